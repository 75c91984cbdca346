/**
 * The invoicing page: a month's server summary, and the month's completed service orders with
 * every value the bank's billing forms ask for, each copyable, the ready invoice text per order,
 * the invoiced marks and a CSV export of the listed rows.
 */
import { useVirtualizer } from '@tanstack/react-virtual';
import { Check, CheckCircle2, Copy, DollarSign, FileDown, FileSpreadsheet, FileText, Loader2, Search, TrendingUp, X } from 'lucide-react';
import { memo, useCallback, useMemo, useRef, useState, type ReactNode } from 'react';
import { formatBRL, maskPhone, monthLabel } from '../shell/format';
import { toast } from '../shell/toasts';
import { Tip } from '../shell/controls';
import { exportInvoicingCsv, exportInvoicingXlsx } from './exportCsv';
import { CSV_HEADERS } from './csv';
import { useCompletedOrders, useInvoicingReport, useProfile, useToggleInvoiced } from './hooks';
import { currentUtcMonth, invoiceText, listedRows, monthOptions, noDataText, orderTotalCents } from './invoiceRules';
import type { InvoicingOrder, InvoicingReport } from './types';

const controlClass =
  'h-10 rounded-md border border-input bg-background px-3 text-sm placeholder:text-muted-foreground ' +
  'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring disabled:opacity-50';
const buttonBase =
  'inline-flex items-center justify-center gap-2 rounded-md text-sm font-medium transition-colors ' +
  'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring disabled:pointer-events-none disabled:opacity-50';

async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

async function copyWithToasts(text: string) {
  if (await copyText(text)) toast.success('Texto copiado!');
  else toast.error('Erro ao copiar');
}

function SummaryCard({ title, icon, children }: { title: string; icon: ReactNode; children: ReactNode }) {
  return (
    <section aria-label={title} className="rounded-lg border bg-card p-6 text-card-foreground shadow-sm">
      <div className="flex items-center justify-between pb-2">
        <h2 className="text-sm font-medium">{title}</h2>
        {icon}
      </div>
      {children}
    </section>
  );
}

const iconClass = 'size-4 text-muted-foreground';

function Summary({ report, month }: { report: InvoicingReport; month: string }) {
  if (!report.totalOS) {
    return <p className="rounded-lg border p-6 text-center text-muted-foreground">{noDataText(month)}</p>;
  }
  return (
    <div className="grid gap-4 md:grid-cols-2 lg:grid-cols-4">
      <SummaryCard title="Total de OS Concluídas" icon={<FileText className={iconClass} aria-hidden />}>
        <p className="text-2xl font-bold">{report.totalOS ?? 0}</p>
      </SummaryCard>
      <SummaryCard title="OS Faturadas" icon={<CheckCircle2 className={iconClass} aria-hidden />}>
        <p className="text-2xl font-bold text-green-600">{report.invoicedOS ?? 0}</p>
      </SummaryCard>
      <SummaryCard title="Valor Total das OS" icon={<DollarSign className={iconClass} aria-hidden />}>
        <p className="text-2xl font-bold">{formatBRL(report.totalValue ?? 0)}</p>
      </SummaryCard>
      <SummaryCard title="Valor Líquido" icon={<TrendingUp className={iconClass} aria-hidden />}>
        <p className="text-2xl font-bold text-green-600">{formatBRL(report.netValue ?? 0)}</p>
        <p className="text-xs text-muted-foreground">{`Despesas: ${formatBRL(report.totalExpenses ?? 0)}`}</p>
      </SummaryCard>
    </div>
  );
}

/**
 * A cell whose press copies `copy` ("Clique para copiar" as tooltip); one line, cut with an
 * ellipsis. The tooltip is the browser's own: a month draws hundreds of these cells, and a
 * tooltip component per cell made every redraw of the table several times slower.
 */
function CopyCell({ shown, copy, className = '' }: { shown: string; copy: string; className?: string }) {
  const button = (
    <button
      type="button"
      title={copy ? 'Clique para copiar' : undefined}
      aria-label={copy ? undefined : 'Clique para copiar'}
      className={`block max-w-full cursor-copy truncate text-left hover:underline ${className}`}
      onClick={() => void copyWithToasts(copy)}
    >
      {shown}
    </button>
  );
  // The browser's own tooltip keeps a redraw cheap (eleven cells a row); a cell showing only
  // "-" has no words of its own, so it gets the drawn tooltip that names it.
  return <td className={cellClass}>{copy ? button : <Tip label="Clique para copiar">{button}</Tip>}</td>;
}

const orDash = (v: string | null | undefined) => (v ? v : '-');
const orEmpty = (v: string | null | undefined) => v ?? '';

// Every cell holds one line: the rows keep one height, which the virtual list relies on.
const cellClass = 'h-10 overflow-hidden whitespace-nowrap px-2 py-1';

interface Row {
  os: InvoicingOrder;
  totalCents: number;
  text: string;
}

function InvoiceTextCell({ text }: { text: string }) {
  return (
    <td className={cellClass}>
      <div className="flex items-center gap-1">
        <span
          title={text}
          className="min-w-0 flex-1 cursor-copy truncate"
          onClick={() =>
            void copyText(text).then((ok) => {
              if (ok) toast.success('Copiado!');
            })
          }
        >
          {text}
        </span>
        <Tip label="Copiar texto pronto">
          <button
            type="button"
            aria-label="Copiar texto pronto"
            className={`${buttonBase} size-8 shrink-0 hover:bg-accent`}
            onClick={() => void copyWithToasts(text)}
          >
            <Copy className="size-4" aria-hidden />
          </button>
        </Tip>
      </div>
    </td>
  );
}

function InvoicedButton({ os, pending, onToggle }: { os: InvoicingOrder; pending: boolean; onToggle(): void }) {
  const invoiced = os.isInvoiced === true;
  return (
    <td className={cellClass}>
      <button
        type="button"
        disabled={pending}
        aria-pressed={invoiced}
        onClick={onToggle}
        className={
          invoiced
            ? `${buttonBase} h-8 gap-1 bg-green-600 px-2 text-white no-underline hover:bg-green-700`
            : `${buttonBase} h-8 gap-1 border px-2 no-underline hover:bg-accent`
        }
      >
        {invoiced ? <Check className="size-4" aria-hidden /> : <X className="size-4" aria-hidden />}
        {invoiced ? 'Faturada' : 'Não'}
      </button>
    </td>
  );
}

// The table shows the columns the exported file has, in the same order. Fixed widths where the
// value has a known shape (phones, CEPs, amounts, the action), the rest shares what is left, so
// the whole table fits the content area from 1366 pixels on without a sideways scroll.
const HEADERS = CSV_HEADERS;
const COLUMN_WIDTHS = [
  '6.5rem',
  '4.5rem',
  undefined,
  '7.75rem',
  undefined,
  '3.5rem',
  undefined,
  undefined,
  '2.75rem',
  '5.75rem',
  '7rem',
  '9rem',
  '7.25rem',
];

/** Below this many rows every row is drawn; above it only those in view (and a few around them). */
export const VIRTUAL_FROM_ROWS = 60;
const ROW_HEIGHT = 41;

function InvoicingRow({
  row,
  index,
  pending,
  onToggle,
  measure,
}: {
  row: Row;
  index: number;
  pending: boolean;
  onToggle(os: InvoicingOrder): void;
  measure?: (element: HTMLTableRowElement | null) => void;
}) {
  const { os, totalCents, text } = row;
  const a = os.customerAddress ?? {};
  const phone = os.contact?.phone;
  const total = formatBRL(totalCents / 100);
  return (
    <tr
      ref={measure}
      data-index={index}
      data-os-id={os.id}
      aria-rowindex={index + 2}
      data-invoiced={os.isInvoiced === true}
      className={`border-t ${os.isInvoiced ? 'text-muted-foreground line-through' : ''}`}
    >
      <CopyCell shown={orEmpty(os.identifierNumber)} copy={orEmpty(os.identifierNumber)} className="font-medium" />
      <CopyCell shown={orDash(os.number)} copy={orEmpty(os.number)} />
      <CopyCell shown={orDash(os.customer)} copy={orEmpty(os.customer)} />
      <CopyCell shown={phone ? maskPhone(phone) : '-'} copy={orEmpty(phone)} />
      <CopyCell shown={orDash(a.addressLine1)} copy={orEmpty(a.addressLine1)} />
      <CopyCell shown={orDash(a.number)} copy={orEmpty(a.number)} />
      <CopyCell shown={orDash(a.neighborhood)} copy={orEmpty(a.neighborhood)} />
      <CopyCell shown={orDash(a.city)} copy={orEmpty(a.city)} />
      <CopyCell shown={orDash(a.state)} copy={orEmpty(a.state)} />
      <CopyCell shown={orDash(a.zipCode)} copy={orEmpty(a.zipCode)} />
      <CopyCell shown={total} copy={total} className="font-medium text-green-600" />
      <InvoiceTextCell text={text} />
      <InvoicedButton os={os} pending={pending} onToggle={() => onToggle(os)} />
    </tr>
  );
}

// A mark replaces only its own order in the list, so every other row keeps its props and is not
// drawn again; a search changes the texts (the count is in each), so then every row is.
const InvoicingRowMemo = memo(
  InvoicingRow,
  (a, b) =>
    a.row.os === b.row.os &&
    a.row.text === b.row.text &&
    a.row.totalCents === b.row.totalCents &&
    a.index === b.index &&
    a.pending === b.pending &&
    a.onToggle === b.onToggle &&
    a.measure === b.measure,
);

function InvoicingTable({ rows, month }: { rows: readonly Row[]; month: string }) {
  const toggle = useToggleInvoiced();
  const scroller = useRef<HTMLDivElement>(null);
  const virtual = rows.length >= VIRTUAL_FROM_ROWS;
  const virtualizer = useVirtualizer({
    count: virtual ? rows.length : 0,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 8,
    getItemKey: (index) => rows[index]?.os.id ?? index,
  });
  const onToggle = useCallback(
    (os: InvoicingOrder) => {
      const invoiced = os.isInvoiced !== true;
      toggle.mutate(
        { id: os.id, invoiced, month },
        {
          onSuccess: () => toast.success(invoiced ? 'OS marcada para faturamento' : 'OS desmarcada do faturamento'),
          onError: (error) => toast.error(error instanceof Error && error.message ? error.message : 'Erro ao atualizar'),
        },
      );
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps -- mutate is stable; the object around it is not
    [toggle.mutate, month],
  );
  if (rows.length === 0) {
    return <p className="rounded-lg border p-6 text-center text-muted-foreground">Nenhuma OS concluída encontrada.</p>;
  }
  const sumCents = rows.reduce((sum, r) => sum + r.totalCents, 0);
  const pendingId = toggle.isPending ? toggle.variables?.id : undefined;
  const items = virtual ? virtualizer.getVirtualItems() : null;
  const before = items && items.length > 0 ? items[0]!.start : 0;
  const after = items && items.length > 0 ? virtualizer.getTotalSize() - items[items.length - 1]!.end : 0;
  const shown = items ? items.map((item) => ({ index: item.index, row: rows[item.index]! })) : rows.map((row, index) => ({ index, row }));
  return (
    <div ref={scroller} data-testid="invoicing-scroller" className="max-h-[calc(100vh-16rem)] min-h-64 overflow-y-auto rounded-lg border">
      <table className="w-full table-fixed text-[13px]" aria-rowcount={rows.length + 2} data-month={month}>
        <colgroup>
          {COLUMN_WIDTHS.map((width, i) => (
            <col key={i} style={width ? { width } : undefined} />
          ))}
        </colgroup>
        <thead className="sticky top-0 z-10 bg-muted text-left">
          <tr aria-rowindex={1}>
            {HEADERS.map((h, i) => (
              <th key={i} className="truncate whitespace-nowrap px-2 py-2 font-medium">
                {h}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {before > 0 && <tr aria-hidden style={{ height: before }} />}
          {shown.map(({ index, row }) => (
            <InvoicingRowMemo
              key={row.os.id}
              row={row}
              index={index}
              pending={pendingId === row.os.id}
              onToggle={onToggle}
              measure={virtual ? virtualizer.measureElement : undefined}
            />
          ))}
          {after > 0 && <tr aria-hidden style={{ height: after }} />}
        </tbody>
        <tfoot className="sticky bottom-0 bg-muted font-semibold">
          <tr className="border-t" aria-rowindex={rows.length + 2}>
            <td colSpan={10} className="px-2 py-2 text-right">
              Totais:
            </td>
            <td className="whitespace-nowrap px-2 py-2 text-green-600" data-testid="invoicing-sum">
              {formatBRL(sumCents / 100)}
            </td>
            <td />
            <td />
          </tr>
        </tfoot>
      </table>
    </div>
  );
}

type ExportKind = 'csv' | 'xlsx';

export function InvoicingPage() {
  const [month, setMonth] = useState(() => currentUtcMonth(new Date()));
  const [search, setSearch] = useState('');
  const [exporting, setExporting] = useState<ExportKind | null>(null);
  const months = useMemo(() => monthOptions(new Date()), []);
  const orders = useCompletedOrders(month);
  const report = useInvoicingReport(month);
  const profile = useProfile();
  const contractNumber = profile.data?.contractNumber ?? null;
  // The first list decides when the page shows; a month change keeps the page and waits in the table.
  const [firstLoaded, setFirstLoaded] = useState(false);
  if (!firstLoaded && !orders.isPending) setFirstLoaded(true);

  const rows: Row[] = useMemo(() => {
    const listed = listedRows(orders.data ?? [], month, search);
    const currentYear = new Date().getFullYear();
    return listed.map((os) => {
      const totalCents = orderTotalCents(os);
      return { os, totalCents, text: invoiceText({ count: listed.length, contractNumber, currentYear, number: os.number, totalCents }) };
    });
  }, [orders.data, month, search, contractNumber]);

  if (!firstLoaded) {
    return (
      <div className="flex justify-center p-12">
        <Loader2 className="size-8 animate-spin text-primary" aria-label="Carregando" />
      </div>
    );
  }

  const onExport = async (kind: ExportKind) => {
    setExporting(kind);
    try {
      if (kind === 'csv') {
        const outcome = await exportInvoicingCsv(rows, month);
        if (outcome.kind === 'saved') toast.success(`CSV salvo em ${outcome.path}`);
        else toast.success('CSV exportado');
      } else {
        const outcome = await exportInvoicingXlsx(rows, month);
        if (outcome.kind === 'saved') toast.success(`Planilha salva em ${outcome.path}`);
        else toast.success('Planilha exportada');
      }
    } catch (error) {
      const fallback = kind === 'csv' ? 'Erro ao exportar CSV' : 'Erro ao exportar planilha';
      toast.error(error instanceof Error && error.message ? error.message : fallback);
    } finally {
      setExporting(null);
    }
  };

  return (
    <>
      <div className="space-y-6">
        <div className="flex flex-wrap items-center gap-3">
          <select aria-label="Mês de referência" className={controlClass} value={month} onChange={(e) => setMonth(e.target.value)}>
            {!months.includes(month) && <option value={month}>{monthLabel(month)}</option>}
            {months.map((m) => (
              <option key={m} value={m}>
                {monthLabel(m)}
              </option>
            ))}
          </select>
          <div className="relative min-w-48 flex-1">
            <Search className="absolute left-3 top-1/2 size-4 -translate-y-1/2 text-muted-foreground" aria-hidden />
            <input
              type="search"
              aria-label="Buscar"
              placeholder="Buscar..."
              className={`${controlClass} w-full pl-9`}
              value={search}
              onChange={(e) => setSearch(e.target.value)}
            />
          </div>
          <button
            type="button"
            className={`${buttonBase} h-10 border px-4 hover:bg-accent`}
            disabled={exporting !== null || rows.length === 0}
            onClick={() => void onExport('csv')}
          >
            <FileDown className="size-4" aria-hidden />
            Exportar CSV
          </button>
          <button
            type="button"
            className={`${buttonBase} h-10 border px-4 hover:bg-accent`}
            disabled={exporting !== null || rows.length === 0}
            onClick={() => void onExport('xlsx')}
          >
            <FileSpreadsheet className="size-4" aria-hidden />
            Exportar Excel
          </button>
        </div>
        {report.data && <Summary report={report.data} month={month} />}
        {orders.isPending ? (
          <div className="flex justify-center p-12">
            <Loader2 className="size-8 animate-spin text-primary" aria-label="Carregando" />
          </div>
        ) : (
          <InvoicingTable rows={rows} month={month} />
        )}
      </div>
    </>
  );
}
