-- Which travel figures a route's plan was worked out from: 'engine' (the routing engine),
-- 'straight_line' (no engine set up: the straight-line model), 'fallback' (the engine failed
-- for that plan, so the straight-line model stood in). '' for plans made before this was kept.
ALTER TABLE routes ADD COLUMN travel_model TEXT NOT NULL DEFAULT '';
