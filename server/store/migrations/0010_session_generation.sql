-- Each "sign out everywhere" and each password reset raises the account's session generation.
-- An access token carries the generation it was issued under and is refused once that is no
-- longer current: exact however close the two moments are (a time in seconds was not).
ALTER TABLE users ADD COLUMN session_generation BIGINT NOT NULL DEFAULT 0;
-- Tokens issued before this version carry no generation (read as 0): an account whose
-- sessions were ended before refuses them all, as it may have refused some.
UPDATE users SET session_generation = 1 WHERE sessions_valid_after > 0;
