// A loopback stand-in for the server's geocoder (a Nominatim-compatible search API), for
// tarvo-server's --geocoder-url: GET /search with the structured `street` ("{number} {street}"),
// `city`, `state` or `postalcode` answers a list with the place it knows, or an empty list.
// `places` maps a street as sent, or a CEP's eight digits, to { lat, lon, road, suburb, city,
// state (two letters), postcode }; `anyStreet` places every other street (near Belo Horizonte, by
// its text) so an import of real-looking addresses gets coordinates. `setMode('slow' | 'refuse')`
// makes it answer after two seconds, or 503.
import { createServer } from 'node:http';

function placeOf(text) {
  let h = 0;
  for (const c of text) h = (h * 31 + c.codePointAt(0)) >>> 0;
  return { lat: -19.92 + ((h % 1000) - 500) / 20000, lon: -43.94 + (((h >>> 10) % 1000) - 500) / 20000 };
}

export async function startFakeGeocoder({ places = {}, anyStreet = false } = {}) {
  const requests = [];
  let mode = 'answer';
  const server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://x');
    const params = Object.fromEntries(url.searchParams);
    requests.push({ path: url.pathname, params, userAgent: req.headers['user-agent'] ?? '' });
    const send = (status, body) => res.writeHead(status, { 'Content-Type': 'application/json' }).end(JSON.stringify(body));
    if (mode === 'refuse') return send(503, { error: 'busy' });
    const answer = () => {
      if (!url.pathname.endsWith('/search')) return send(404, []);
      const key = params.street ?? (params.postalcode ?? '').replace(/\D/g, '');
      let known = places[key];
      if (!known && anyStreet && params.street) known = { ...placeOf(params.street), road: params.street.replace(/^\d+\s+/, ''), city: params.city };
      if (!known) return send(200, []);
      return send(200, [
        {
          lat: String(known.lat),
          lon: String(known.lon),
          display_name: [known.road, known.suburb, known.city].filter(Boolean).join(', '),
          address: {
            road: known.road,
            suburb: known.suburb,
            city: known.city,
            'ISO3166-2-lvl4': known.state ? `BR-${known.state}` : undefined,
            postcode: known.postcode,
          },
        },
      ]);
    };
    if (mode === 'slow') setTimeout(answer, 2000);
    else answer();
  });
  await new Promise((ok, failed) => server.once('error', failed).listen(0, '127.0.0.1', ok));
  const url = `http://127.0.0.1:${server.address().port}`;
  return {
    /** Give this to tarvo-server as --geocoder-url (with --geocoder nominatim). */
    url,
    /** Requests so far: { path, params, userAgent }. */
    requests,
    setMode: (next) => {
      mode = next;
    },
    close: () => new Promise((ok) => server.close(() => ok())),
  };
}

/** The flags that point a tarvo-server at this stand-in. */
export const geocoderArgs = (fake, intervalMs = 0) => ['--geocoder', 'nominatim', '--geocoder-url', fake.url, '--geocoder-interval', String(intervalMs)];
