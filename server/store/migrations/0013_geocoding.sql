-- Addresses turned into coordinates by the server's geocoder. Answers of the provider are kept
-- (found places and "not found" alike) so one address is asked once; `provider` keeps the
-- answers of two providers apart.
CREATE TABLE geocode_cache (
  provider TEXT NOT NULL,
  query TEXT NOT NULL,
  found INTEGER NOT NULL,
  answer TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  PRIMARY KEY (provider, query)
);

-- One row per order whose address the server locates: 'pending' until asked, then 'found'
-- (latitude and longitude are what was written into the order: while the order still holds
-- them, its coordinates were found automatically and a new address may replace them) or
-- 'failed' with the reason shown to the user. Pending rows are what a restart resumes.
CREATE TABLE geocode_jobs (
  order_id BIGINT PRIMARY KEY REFERENCES service_orders(id) ON DELETE CASCADE,
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  query TEXT NOT NULL,
  state TEXT NOT NULL,
  reason TEXT NOT NULL,
  attempts INTEGER NOT NULL,
  next_at BIGINT NOT NULL,
  queued_at BIGINT NOT NULL,
  latitude TEXT NOT NULL,
  longitude TEXT NOT NULL
);
CREATE INDEX geocode_jobs_due ON geocode_jobs (state, next_at, queued_at);
CREATE INDEX geocode_jobs_user ON geocode_jobs (user_id, state);
