-- The dashboard's quick notes. alert_at is the reminder as the client wrote it
-- ('YYYY-MM-DDTHH:MM', the user's local time) or NULL; the server never acts on it.
CREATE TABLE dashboard_notes (
  id ${ID_PK},
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  content TEXT NOT NULL,
  alert_at TEXT,
  created_at BIGINT NOT NULL
);
CREATE INDEX dashboard_notes_user ON dashboard_notes(user_id, id);

-- The month figures select completed orders by their finish date.
CREATE INDEX service_orders_user_finish ON service_orders(user_id, finish_date);
