-- Typologies and service orders. Times are Unix seconds; calendar dates are 'YYYY-MM-DD'
-- text (they compare and sort as text on both databases); money is integer centavos.

-- One table for three kinds of row: a default every user has (user_id NULL), a user's edited
-- version of a default (user_id and default_id set) and a user's own typology (user_id set,
-- default_id NULL). Defaults and users' rows share one id sequence, so an id alone says which
-- row a call names.
CREATE TABLE typologies (
  id ${ID_PK},
  user_id BIGINT REFERENCES users(id) ON DELETE CASCADE,
  default_id BIGINT REFERENCES typologies(id),
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  deadline_days INTEGER NOT NULL,
  color_hex TEXT NOT NULL DEFAULT '',
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL
);
-- At most one edited version of a default per user; also the path from an order's default
-- typology to the user's version of it.
CREATE UNIQUE INDEX typologies_user_version ON typologies(user_id, default_id) WHERE default_id IS NOT NULL;
CREATE INDEX typologies_user ON typologies(user_id);

-- The default set (docs/service-orders.md). Users edit their own copies; these rows never change.
INSERT INTO typologies (code, name, description, deadline_days, color_hex, created_at, updated_at) VALUES
  ('A413', 'Avaliação de imóvel urbano', 'Laudo de avaliação com ficha de pesquisa de mercado', 5, '#2563EB', 0, 0);
INSERT INTO typologies (code, name, description, deadline_days, color_hex, created_at, updated_at) VALUES
  ('B437', 'Avaliação de imóvel residencial', 'Laudo de avaliação com ficha de pesquisa de mercado', 5, '#EA580C', 0, 0);
INSERT INTO typologies (code, name, description, deadline_days, color_hex, created_at, updated_at) VALUES
  ('B438', 'Avaliação de imóvel residencial em construção', 'Laudo de avaliação com ficha de pesquisa de mercado', 7, '#0D9488', 0, 0);

-- Per user and year, the last number given to a service order created by hand (M2025-0001…).
CREATE TABLE service_order_sequences (
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  year INTEGER NOT NULL,
  last_number BIGINT NOT NULL,
  PRIMARY KEY (user_id, year)
);

-- The address and the contact are one each per order, so they are columns here, each with a
-- flag telling an absent sub-record from an empty one.
CREATE TABLE service_orders (
  id ${ID_PK},
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  identifier_number TEXT NOT NULL,
  number TEXT NOT NULL DEFAULT '',
  reference_month TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL,
  -- A default's id or the user's own typology; a user's edited version is found through
  -- typologies_user_version, so editing or restoring a default shows on every order at once.
  typology_id BIGINT REFERENCES typologies(id),
  customer TEXT NOT NULL DEFAULT '',
  customer_document TEXT NOT NULL DEFAULT '',
  customer_phone TEXT NOT NULL DEFAULT '',
  customer_email TEXT NOT NULL DEFAULT '',
  property TEXT NOT NULL DEFAULT '',
  has_address ${BOOL} NOT NULL DEFAULT ${FALSE},
  address_line1 TEXT NOT NULL DEFAULT '',
  address_number TEXT NOT NULL DEFAULT '',
  address_line2 TEXT NOT NULL DEFAULT '',
  neighborhood TEXT NOT NULL DEFAULT '',
  city TEXT NOT NULL DEFAULT '',
  state TEXT NOT NULL DEFAULT '',
  zip_code TEXT NOT NULL DEFAULT '',
  address_latitude TEXT NOT NULL DEFAULT '',
  address_longitude TEXT NOT NULL DEFAULT '',
  has_contact ${BOOL} NOT NULL DEFAULT ${FALSE},
  contact_name TEXT NOT NULL DEFAULT '',
  contact_phone TEXT NOT NULL DEFAULT '',
  contact_whatsapp TEXT NOT NULL DEFAULT '',
  contact_email TEXT NOT NULL DEFAULT '',
  contact_relationship TEXT NOT NULL DEFAULT '',
  contact_preferred_time TEXT NOT NULL DEFAULT '',
  contact_notes TEXT NOT NULL DEFAULT '',
  contact_is_main ${BOOL} NOT NULL DEFAULT ${FALSE},
  receive_date TEXT,
  deadline TEXT,
  -- The deadline as a day number (days since 1970-01-01), so that both databases can order
  -- a list by effective deadline with integer arithmetic.
  deadline_day BIGINT,
  delivery_date TEXT,
  inspection_date TEXT,
  finish_date TEXT,
  inspection_time TEXT NOT NULL DEFAULT '',
  inspection_status TEXT NOT NULL DEFAULT '',
  -- The running pause, and the whole days of the pauses that ended.
  deadline_paused_at BIGINT,
  paused_days BIGINT NOT NULL DEFAULT 0,
  value_cents BIGINT,
  offset_value_cents BIGINT,
  total_value_cents BIGINT,
  observation TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  latitude TEXT NOT NULL DEFAULT '',
  longitude TEXT NOT NULL DEFAULT '',
  folder_path TEXT NOT NULL DEFAULT '',
  -- Set by routes and invoicing when they come; kept here so the record's shape is whole.
  route_id BIGINT,
  is_invoiced ${BOOL} NOT NULL DEFAULT ${FALSE},
  -- 'manual' for orders made in the form; imports will record their own source type.
  source_type TEXT NOT NULL DEFAULT 'manual',
  -- Lower-case, accent-free words of identifier, number, customer, property and address,
  -- written with the row, so that search behaves the same on both databases.
  search_text TEXT NOT NULL DEFAULT '',
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL
);
-- The folder of an order is named after its identifier: one per user.
CREATE UNIQUE INDEX service_orders_identifier ON service_orders(user_id, identifier_number);
CREATE INDEX service_orders_user_status ON service_orders(user_id, status);
CREATE INDEX service_orders_typology ON service_orders(typology_id);
