// A loopback stand-in for the postal-code service (ViaCEP): GET /ws/{8 digits}/json/ answers the
// address of a known CEP, `{"erro": "true"}` for an unknown one, 400 for anything else, with
// the open CORS header the real service sends.
import { createServer } from 'node:http';

/** The base address the UI is built with by default; the browser's requests to it are sent here instead. */
export const VIACEP_BASE_URL = process.env.TARVO_E2E_VIACEP_BASE_URL ?? 'https://viacep.com.br/ws';

export const KNOWN_CEPS = Object.freeze({
  '01001000': {
    cep: '01001-000',
    logradouro: 'Praça da Sé',
    complemento: 'lado ímpar',
    bairro: 'Sé',
    localidade: 'São Paulo',
    uf: 'SP',
    ibge: '3550308',
    ddd: '11',
  },
  '50030230': {
    cep: '50030-230',
    logradouro: 'Avenida Marquês de Olinda',
    complemento: '',
    bairro: 'Recife',
    localidade: 'Recife',
    uf: 'PE',
    ibge: '2611606',
    ddd: '81',
  },
});

export async function startFakeCep(addresses = KNOWN_CEPS) {
  const requests = [];
  const server = createServer((req, res) => {
    const path = new URL(req.url ?? '/', 'http://x').pathname;
    requests.push(path);
    const headers = { 'Content-Type': 'application/json; charset=utf-8', 'Access-Control-Allow-Origin': '*' };
    const m = /^\/ws\/(\d{8})\/json\/?$/.exec(path);
    if (req.method !== 'GET' || !m) {
      res.writeHead(400, headers).end(JSON.stringify({ erro: true }));
      return;
    }
    const found = addresses[m[1]];
    res.writeHead(200, headers).end(JSON.stringify(found ?? { erro: 'true' }));
  });
  await new Promise((ok, fail) => server.once('error', fail).listen(0, '127.0.0.1', ok));
  const url = `http://127.0.0.1:${server.address().port}`;

  return {
    url,
    /** Paths asked for so far, e.g. "/ws/01001000/json/". */
    requests,

    /**
     * Sends the context's requests for the postal-code service to this fake. Playwright only lets
     * a request continue to the same scheme, so the test fetches the fake's answer and hands it
     * to the page unchanged (status, headers, body).
     */
    async serve(context) {
      await context.route(`${VIACEP_BASE_URL}/**`, async (route) => {
        const asked = new URL(route.request().url());
        const base = new URL(VIACEP_BASE_URL);
        const rest = asked.pathname.slice(base.pathname.replace(/\/$/, '').length);
        const response = await fetch(`${url}/ws${rest}${asked.search}`);
        await route.fulfill({
          status: response.status,
          headers: Object.fromEntries(response.headers),
          body: Buffer.from(await response.arrayBuffer()),
        });
      });
    },

    close: () =>
      new Promise((ok) => {
        server.closeAllConnections();
        server.close(() => ok());
      }),
  };
}
