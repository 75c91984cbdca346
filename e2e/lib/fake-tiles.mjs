// A loopback stand-in for the map tile server: GET /{z}/{x}/{y}.png answers a 1×1 PNG and
// records the tile asked for.
import { createServer } from 'node:http';

/** The template the UI is built with by default; the browser's tile requests are sent here instead. */
export const TILE_URL_PATTERN = process.env.TARVO_E2E_TILE_PATTERN ?? 'https://*.tile.openstreetmap.org/**';

const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64');

export async function startFakeTiles() {
  const tiles = [];
  const server = createServer((req, res) => {
    const path = new URL(req.url ?? '/', 'http://x').pathname;
    const m = /^\/(\d+)\/(\d+)\/(\d+)\.png$/.exec(path);
    if (req.method !== 'GET' || !m) return res.writeHead(404).end();
    tiles.push(path);
    res.writeHead(200, { 'Content-Type': 'image/png', 'Access-Control-Allow-Origin': '*' }).end(PNG);
  });
  await new Promise((ok, fail) => server.once('error', fail).listen(0, '127.0.0.1', ok));
  const url = `http://127.0.0.1:${server.address().port}`;
  return {
    url,
    /** Tile paths served so far, e.g. "/13/3037/4645.png". */
    tiles,
    async serve(context) {
      await context.route(TILE_URL_PATTERN, async (route) => {
        const response = await fetch(`${url}${new URL(route.request().url()).pathname}`);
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
