-- Expenses and their categories. Dates are 'YYYY-MM-DD' text, money integer centavos.

-- The categories are one list kept by the server (docs/expenses.md); users never change it.
CREATE TABLE expense_categories (
  id ${ID_PK},
  name TEXT NOT NULL,
  position INTEGER NOT NULL
);
INSERT INTO expense_categories (name, position) VALUES ('Combustível', 1);
INSERT INTO expense_categories (name, position) VALUES ('Pedágio', 2);
INSERT INTO expense_categories (name, position) VALUES ('Estacionamento', 3);
INSERT INTO expense_categories (name, position) VALUES ('Alimentação', 4);
INSERT INTO expense_categories (name, position) VALUES ('Hospedagem', 5);
INSERT INTO expense_categories (name, position) VALUES ('Transporte', 6);
INSERT INTO expense_categories (name, position) VALUES ('Cópias e documentos', 7);
INSERT INTO expense_categories (name, position) VALUES ('Taxas e emolumentos', 8);
INSERT INTO expense_categories (name, position) VALUES ('Outros', 9);

-- An expense belongs to a service order, to a route, or to both (recorded on a route for one
-- of its orders). Routes come later; route_id gets its reference then.
CREATE TABLE expenses (
  id ${ID_PK},
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  service_order_id BIGINT REFERENCES service_orders(id) ON DELETE CASCADE,
  route_id BIGINT,
  category_id BIGINT NOT NULL REFERENCES expense_categories(id),
  name TEXT NOT NULL,
  description TEXT,
  expense_date TEXT NOT NULL,
  amount_cents BIGINT NOT NULL,
  currency TEXT NOT NULL DEFAULT 'BRL',
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL
);
CREATE INDEX expenses_user_date ON expenses(user_id, expense_date);
CREATE INDEX expenses_order ON expenses(service_order_id);
CREATE INDEX expenses_route ON expenses(route_id);
