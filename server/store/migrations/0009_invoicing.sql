-- The moment an order was marked invoiced (Unix seconds), kept while the mark stands.
ALTER TABLE service_orders ADD COLUMN invoiced_at BIGINT;

-- The invoicing report reads a month's completed orders and a month's expenses: these indexes
-- hold every column it needs, so neither database visits the wide rows themselves.
CREATE INDEX service_orders_invoicing ON service_orders(user_id, status, finish_date, is_invoiced, value_cents,
  offset_value_cents, total_value_cents);
CREATE INDEX expenses_user_date_amount ON expenses(user_id, expense_date, amount_cents);
