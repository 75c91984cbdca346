-- Accounts, their sessions and password resets, and the two per-user records of the
-- settings page. Times are Unix seconds.
CREATE TABLE users (
  id ${ID_PK},
  email TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  name TEXT NOT NULL,
  phone TEXT NOT NULL DEFAULT '',
  cpf TEXT NOT NULL DEFAULT '',
  cnpj TEXT NOT NULL DEFAULT '',
  company_name TEXT NOT NULL DEFAULT '',
  profession_id INTEGER,
  address_line1 TEXT NOT NULL DEFAULT '',
  address_number TEXT NOT NULL DEFAULT '',
  address_line2 TEXT NOT NULL DEFAULT '',
  neighborhood TEXT NOT NULL DEFAULT '',
  city TEXT NOT NULL DEFAULT '',
  state TEXT NOT NULL DEFAULT '',
  zip_code TEXT NOT NULL DEFAULT '',
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL
);

-- Only a hash of each refresh token is kept.
CREATE TABLE refresh_tokens (
  id ${ID_PK},
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  token_hash TEXT NOT NULL UNIQUE,
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL,
  revoked_at BIGINT
);
CREATE INDEX refresh_tokens_user ON refresh_tokens(user_id);

-- A reset is reached either by its 6-digit code or by the token of its link; the code
-- alone identifies the user, so two pending resets never share one.
CREATE TABLE password_resets (
  id ${ID_PK},
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  code_hash TEXT NOT NULL,
  token_hash TEXT NOT NULL UNIQUE,
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL,
  used_at BIGINT
);
CREATE UNIQUE INDEX password_resets_pending_code ON password_resets(code_hash) WHERE used_at IS NULL;
CREATE INDEX password_resets_user ON password_resets(user_id);

CREATE TABLE settings (
  user_id BIGINT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  company_name TEXT NOT NULL DEFAULT '',
  default_os_path TEXT NOT NULL DEFAULT '',
  whatsapp_message TEXT NOT NULL DEFAULT '',
  updated_at BIGINT NOT NULL
);

-- The profile's name, company, tax numbers and address are the account's own columns;
-- this table holds what only the profile has.
CREATE TABLE profiles (
  user_id BIGINT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  contract_number TEXT NOT NULL DEFAULT '',
  has_gmail_integration ${BOOL} NOT NULL DEFAULT ${FALSE},
  updated_at BIGINT NOT NULL
);

CREATE TABLE server_state (
  name TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
