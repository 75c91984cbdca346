-- Refresh tokens rotate: each use hands out a new token of the same family and marks the used
-- one; a marked token presented again means it was copied, and ends its whole family.
ALTER TABLE refresh_tokens ADD COLUMN family TEXT NOT NULL DEFAULT '';
ALTER TABLE refresh_tokens ADD COLUMN rotated_at BIGINT;
UPDATE refresh_tokens SET family = token_hash WHERE family = '';
CREATE INDEX refresh_tokens_family ON refresh_tokens(family);

-- Access tokens issued before this time are refused by every call that checks the session
-- (a password reset, "sign out everywhere").
ALTER TABLE users ADD COLUMN sessions_valid_after BIGINT NOT NULL DEFAULT 0;
-- Failed sign-ins of the account from any address since its last success, and until when
-- sign-in stays closed.
ALTER TABLE users ADD COLUMN failed_logins INTEGER NOT NULL DEFAULT 0;
ALTER TABLE users ADD COLUMN locked_until BIGINT NOT NULL DEFAULT 0;

-- Attempt counters (sign-in, registration, recovery) in fixed windows, kept here so that every
-- server on the database counts together.
CREATE TABLE attempt_counters (
  counter_key TEXT PRIMARY KEY,
  window_start BIGINT NOT NULL,
  attempts INTEGER NOT NULL
);
CREATE INDEX attempt_counters_window ON attempt_counters(window_start);
