-- Routes: a planned field day and its stops, the service orders in visiting order. Dates are
-- 'YYYY-MM-DD' text, times 'HH:MM'. What the server works out for the order of the stops
-- (distance, road path, map link, planned times) is kept with them, so reading a route never
-- waits on a routing engine.
CREATE TABLE routes (
  id ${ID_PK},
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  status TEXT NOT NULL,
  route_date TEXT NOT NULL,
  start_time TEXT NOT NULL,
  end_time TEXT NOT NULL,
  visit_duration_minutes INTEGER NOT NULL,
  vehicle_plate TEXT,
  route_description TEXT,
  use_user_address ${BOOL} NOT NULL DEFAULT ${FALSE},
  optimized_order ${BOOL} NOT NULL DEFAULT ${TRUE},
  -- The start address; has_start_address tells an empty address from none.
  has_start_address ${BOOL} NOT NULL DEFAULT ${FALSE},
  start_street TEXT NOT NULL DEFAULT '',
  start_number TEXT NOT NULL DEFAULT '',
  start_neighborhood TEXT NOT NULL DEFAULT '',
  start_city TEXT NOT NULL DEFAULT '',
  start_state TEXT NOT NULL DEFAULT '',
  start_zip_code TEXT NOT NULL DEFAULT '',
  start_latitude TEXT NOT NULL DEFAULT '',
  start_longitude TEXT NOT NULL DEFAULT '',
  -- Metres, NULL before the first plan.
  estimated_meters BIGINT,
  -- [[lng,lat],…] as JSON text.
  route_geometry TEXT NOT NULL DEFAULT '[]',
  google_maps_url TEXT NOT NULL DEFAULT '',
  -- Raised by every write: a plan worked out from an older version is not written.
  version BIGINT NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL
);
CREATE INDEX routes_user_date ON routes(user_id, route_date);

CREATE TABLE route_stops (
  id ${ID_PK},
  route_id BIGINT NOT NULL REFERENCES routes(id) ON DELETE CASCADE,
  service_order_id BIGINT NOT NULL REFERENCES service_orders(id) ON DELETE CASCADE,
  sequence INTEGER NOT NULL,
  confirmed ${BOOL} NOT NULL DEFAULT ${FALSE},
  planned_visit_date TEXT,
  planned_visit_time TEXT NOT NULL DEFAULT '',
  UNIQUE (route_id, service_order_id)
);
CREATE INDEX route_stops_order ON route_stops(service_order_id);
