// The status board floor's script (bench/ui/board-floor.html); a file of its own, as the server's
// content security policy allows no inline script.
const COLUMNS = [
  ['Recebida', 'Recebidas', '#3B82F6'],
  ['Em Andamento', 'Em Andamento', '#F59E0B'],
  ['Pausada', 'Pausadas', '#6B7280'],
  ['Vencida', 'Vencidas', '#DC2626'],
  ['Assinatura Pendente', 'Assinatura Pendente', '#8B5CF6'],
  ['Concluída', 'Concluídas', '#10B981'],
  ['Cancelada', 'Canceladas', '#EF4444'],
];
const SHOWN = 16;
const token = JSON.parse(localStorage.getItem('auth-storage')).state.token;
const api = (path, init = {}) =>
  fetch(`/api${path}`, { ...init, headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' } });
const el = (tag, className, text) => {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
};
const markAfterPaint = (name) => requestAnimationFrame(() => setTimeout(() => performance.mark(name), 0));

function card(os) {
  const c = el('div', 'card');
  c.dataset.osId = os.id;
  const top = el('div', 'row');
  const badge = el('span', 'badge', os.typology?.code || 'OS');
  badge.style.color = badge.style.borderColor = os.typology?.colorHex || '#6B7280';
  top.append(badge);
  if (os.deadlineStatus) top.append(el('span', 'badge', os.deadlineStatus));
  c.append(top, el('div', 'mono', os.identifierNumber || `OS-${os.id}`));
  if (os.customer) c.append(el('div', '', os.customer));
  if (os.property) c.append(el('div', 'muted', os.property));
  const total = (Number(os.value) || 0) + (Number(os.offsetValue) || 0);
  c.append(el('b', '', `R$ ${total.toLocaleString('pt-BR', { minimumFractionDigits: 2 })}`));
  c.append(el('div', 'row muted', `Venc: ${os.deadline ?? '-'}${os.receiveDate ? ` Receb: ${os.receiveDate}` : ''}`));
  return c;
}

function render(list) {
  const board = document.getElementById('board');
  board.replaceChildren(
    ...COLUMNS.map(([status, title, color]) => {
      const orders = list.filter((os) => os.status === status);
      const col = el('section', 'col');
      col.dataset.status = status;
      const head = el('header');
      const dot = el('span', 'dot');
      dot.style.background = color;
      const count = el('span', 'count', String(orders.length));
      count.dataset.testid = 'column-count';
      count.style.background = `${color}20`;
      count.style.color = color;
      head.append(dot, el('b', '', title), count);
      const body = el('div', 'body');
      body.append(...orders.slice(0, SHOWN).map(card));
      col.append(head, body);
      return col;
    }),
  );
  markAfterPaint('tarvo:os-board-painted');
}

let list = [];
async function load() {
  const text = await (await api('/os')).text();
  performance.mark('tarvo:os-list-parsed-start');
  list = JSON.parse(text).data;
  performance.mark('tarvo:os-list-parsed');
  render(list);
}

// The benchmark's drop: the status change, then the list again and the board built again.
window.floorDrop = async (id, status) => {
  performance.mark('tarvo:os-drop');
  await api(`/os/${id}/status`, { method: 'PATCH', body: JSON.stringify({ status }) });
  await load();
};
load();
