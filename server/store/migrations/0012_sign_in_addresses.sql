-- Sign-in failures are counted per account and client address: a run of them locks that address
-- out of that account for a while. Across addresses they only slow the account down
-- (users.failed_logins and users.locked_until, now "addresses never seen wait until"), and an
-- address the account has signed in from before is not slowed at all.
CREATE TABLE sign_in_failures (
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  address TEXT NOT NULL,
  failures INTEGER NOT NULL,
  locked_until BIGINT NOT NULL,
  PRIMARY KEY (user_id, address)
);

-- Addresses the account has signed in from (the latest few).
CREATE TABLE sign_in_addresses (
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  address TEXT NOT NULL,
  last_at BIGINT NOT NULL,
  PRIMARY KEY (user_id, address)
);
