-- A counter per user that every write of the user's service orders or typologies raises in the
-- same transaction, so that an answer built from them (the service-order list) can be kept and
-- served again while the counter stays, by any number of server processes.
ALTER TABLE users ADD COLUMN list_version BIGINT NOT NULL DEFAULT 0;
