// Temporary: screenshots of the board and the table at two laptop sizes (not committed).
import { launchChromium } from './lib/browser.mjs';
import { callApi, startTarvoServer } from './lib/server.mjs';
import { apiAccount, openSignedInPage } from './lib/session.mjs';
const tag = process.argv[2];
const opts = process.argv[3] ? { uiDist: process.argv[3] } : {};
const server = await startTarvoServer(opts);
const browser = await launchChromium();
try {
  const account = await apiAccount(server, 'Tereza Souza', { tag: 'shots' });
  const statuses = ['Recebida', 'Em Andamento', 'Pausada', 'Vencida', 'Assinatura Pendente', 'Concluída', 'Cancelada'];
  for (let i = 1; i <= 10; i += 1) {
    const { body } = await callApi(server, 'POST', '/os', { token: account.token, body: {
      identifierNumber: `8041.2024.00${String(i).padStart(2, '0')}`, typologyId: 1, customer: `Cliente Número ${i} da Silva`,
      value: '1500.00', offsetValue: '250.50', deadline: `2027-01-${String(i).padStart(2, '0')}`, receiveDate: '2026-12-01',
      customerAddress: { addressLine1: `Rua das Palmeiras Compridas ${i}`, number: '120', neighborhood: 'Jardim Paulista', city: 'São José dos Campos', state: 'SP', zipCode: '01415-000' } } });
  }
  for (const viewport of [{ width: 1366, height: 768 }, { width: 1280, height: 800 }]) {
    const context = await browser.newContext({ viewport });
    context.setDefaultTimeout(120000); context.setDefaultNavigationTimeout(120000);
    const page = await context.newPage();
    await page.goto(`${server.url}/login`);
    await page.evaluate((text) => localStorage.setItem('auth-storage', text), account.stored);
    await page.evaluate(() => localStorage.setItem('tarvo-os-view-mode', 'kanban'));
    await page.goto(`${server.url}/service-orders`);
    await page.locator('[data-testid="status-board"]').waitFor();
    await page.waitForTimeout(1000);
    await page.screenshot({ path: `/tmp/fix12-shots/${tag}-board-${viewport.width}.png` });
    await page.getByRole('button', { name: 'Tabela' }).click();
    await page.locator('[data-os-row]').first().waitFor();
    await page.waitForTimeout(500);
    await page.screenshot({ path: `/tmp/fix12-shots/${tag}-table-${viewport.width}.png` });
    await page.goto(`${server.url}/dashboard`);
    await page.getByRole('toolbar', { name: 'Mês' }).waitFor();
    await page.waitForTimeout(1500);
    await page.screenshot({ path: `/tmp/fix12-shots/${tag}-dashboard-${viewport.width}.png` });
    await context.close();
  }
} finally {
  await browser.close();
  await server.stop();
}
