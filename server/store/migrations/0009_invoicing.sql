-- The moment an order was marked invoiced (Unix seconds), kept while the mark stands.
ALTER TABLE service_orders ADD COLUMN invoiced_at BIGINT;
