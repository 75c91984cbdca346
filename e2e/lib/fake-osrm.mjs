// A loopback stand-in for an OSRM-compatible routing engine, for tarvo-server's --routing-url:
// GET /table/v1/driving/{lng,lat;…}?annotations=duration,distance answers the duration (s) and
// distance (m) matrix, GET /route/v1/driving/{lng,lat;…}?overview=full&geometries=geojson a
// road path through the points. Figures are the straight line at 36 km/h (10 m/s), the path the
// points themselves with a midpoint between each pair, so a test can tell the engine's answer
// from the server's own model. `fail: true` answers 503 to everything (the server then falls
// back to its own model). A coordinate list the real engine would refuse (percent-encoded
// separators, exponents, fewer than two points) is answered 400 InvalidUrl, as it does.
import { createServer } from 'node:http';

// As strict as the real engine: the coordinate list is read as sent, "lng,lat;lng,lat…" with
// plain decimals in range; nothing is percent-decoded, so "%2C" or "%3B" is an invalid URL.
const DECIMAL = /^-?\d+(\.\d+)?$/;
function parsePoints(text) {
  const points = [];
  for (const pair of text.split(';')) {
    const parts = pair.split(',');
    if (parts.length !== 2 || !parts.every((p) => DECIMAL.test(p))) return null;
    const [lng, lat] = parts.map(Number);
    if (Math.abs(lng) > 180 || Math.abs(lat) > 90) return null;
    points.push([lng, lat]);
  }
  return points.length >= 2 ? points : null;
}

function metres([lng1, lat1], [lng2, lat2]) {
  const rad = Math.PI / 180;
  const h =
    Math.sin(((lat2 - lat1) * rad) / 2) ** 2 +
    Math.cos(lat1 * rad) * Math.cos(lat2 * rad) * Math.sin(((lng2 - lng1) * rad) / 2) ** 2;
  return 2 * 6371008.8 * Math.asin(Math.min(1, Math.sqrt(h)));
}

export async function startFakeOsrm({ fail = false } = {}) {
  const requests = [];
  const server = createServer((req, res) => {
    const path = new URL(req.url ?? '/', 'http://x').pathname;
    requests.push(path);
    const send = (status, body) =>
      res.writeHead(status, { 'Content-Type': 'application/json' }).end(JSON.stringify(body));
    if (fail) return send(503, { code: 'Unavailable' });
    const m = /^\/(table|route)\/v1\/driving\/([^/]+)$/.exec(path);
    const points = m && parsePoints(m[2]);
    if (req.method !== 'GET' || !points) return send(400, { code: 'InvalidUrl' });
    if (m[1] === 'table') {
      const distances = points.map((a) => points.map((b) => metres(a, b)));
      const durations = distances.map((row) => row.map((d) => d / 10));
      return send(200, { code: 'Ok', durations, distances });
    }
    const coordinates = [];
    points.forEach((p, i) => {
      if (i > 0) {
        const q = points[i - 1];
        coordinates.push([(p[0] + q[0]) / 2, (p[1] + q[1]) / 2]);
      }
      coordinates.push(p);
    });
    let distance = 0;
    for (let i = 1; i < points.length; i++) distance += metres(points[i - 1], points[i]);
    return send(200, {
      code: 'Ok',
      routes: [{ distance, duration: distance / 10, geometry: { type: 'LineString', coordinates } }],
    });
  });
  await new Promise((ok, failed) => server.once('error', failed).listen(0, '127.0.0.1', ok));
  const url = `http://127.0.0.1:${server.address().port}`;
  return {
    /** Give this to tarvo-server as --routing-url. */
    url,
    /** Paths asked for so far, e.g. "/table/v1/driving/-46.6,-23.5;…". */
    requests,
    close: () => new Promise((ok) => server.close(() => ok())),
  };
}
