// A loopback stand-in for the routing and geocoding service (openrouteservice) the UI asks
// directly: POST /v2/matrix/driving-car answers durations and distances from the test's table,
// GET /geocode/search answers a feature collection for a known postal code. It can be switched
// down (every call a 503) to check the straight-line fallback.
import { createServer } from 'node:http';

/** The base address the UI is built with by default; the browser's requests to it are sent here instead. */
export const ORS_BASE_URL = process.env.TARVO_E2E_ORS_BASE_URL ?? 'https://api.openrouteservice.org';

const CORS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Headers': 'Authorization, Content-Type',
  'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
};

/**
 * `places` maps eight-digit postal codes to { lat, lon, properties }. `legMinutes(i, j)` gives the
 * drive in minutes between the i-th and j-th asked location (default 10).
 */
export async function startFakeOrs({ places = {}, legMinutes = () => 10 } = {}) {
  const requests = [];
  let down = false;
  const server = createServer(async (req, res) => {
    const url = new URL(req.url ?? '/', 'http://x');
    let body = '';
    for await (const chunk of req) body += chunk;
    requests.push({ method: req.method, path: url.pathname, search: url.search, headers: req.headers, body });
    const headers = { 'Content-Type': 'application/json', ...CORS };
    if (req.method === 'OPTIONS') return res.writeHead(204, CORS).end();
    if (down) return res.writeHead(503, headers).end('{"error":"down"}');
    if (req.method === 'POST' && url.pathname === '/v2/matrix/driving-car') {
      let locations;
      try {
        ({ locations } = JSON.parse(body));
      } catch {
        return res.writeHead(400, headers).end('{"error":"bad body"}');
      }
      if (!Array.isArray(locations) || locations.length > 50) return res.writeHead(400, headers).end('{"error":"bad locations"}');
      const n = locations.length;
      const table = (f) => Array.from({ length: n }, (_, i) => Array.from({ length: n }, (_, j) => (i === j ? 0 : f(i, j))));
      return res.writeHead(200, headers).end(
        JSON.stringify({ durations: table((i, j) => legMinutes(i, j) * 60), distances: table((i, j) => legMinutes(i, j) * 1000) }),
      );
    }
    if (req.method === 'GET' && url.pathname === '/geocode/search') {
      const place = places[url.searchParams.get('postalcode') ?? ''];
      const features = place ? [{ type: 'Feature', geometry: { type: 'Point', coordinates: [place.lon, place.lat] }, properties: place.properties ?? {} }] : [];
      return res.writeHead(200, headers).end(JSON.stringify({ type: 'FeatureCollection', features }));
    }
    res.writeHead(404, headers).end('{"error":"unknown"}');
  });
  await new Promise((ok, fail) => server.once('error', fail).listen(0, '127.0.0.1', ok));
  const url = `http://127.0.0.1:${server.address().port}`;

  return {
    url,
    requests,
    /** Every call fails with 503 while down. */
    setDown(value) {
      down = value;
    },
    matrixRequests: () => requests.filter((r) => r.method === 'POST' && r.path === '/v2/matrix/driving-car'),

    /** Sends the context's requests for the service to this fake (see fake-cep.mjs for why). */
    async serve(context) {
      await context.route(`${ORS_BASE_URL}/**`, async (route) => {
        const request = route.request();
        const asked = new URL(request.url());
        const rest = asked.pathname.slice(new URL(ORS_BASE_URL).pathname.replace(/\/$/, '').length);
        const response = await fetch(`${url}${rest}${asked.search}`, {
          method: request.method(),
          headers: { 'Content-Type': request.headers()['content-type'] ?? 'application/json', Authorization: request.headers().authorization ?? '' },
          body: request.method() === 'GET' || request.method() === 'HEAD' ? undefined : request.postDataBuffer() ?? undefined,
        });
        await route.fulfill({ status: response.status, headers: Object.fromEntries(response.headers), body: Buffer.from(await response.arrayBuffer()) });
      });
    },

    close: () =>
      new Promise((ok) => {
        server.closeAllConnections();
        server.close(() => ok());
      }),
  };
}
