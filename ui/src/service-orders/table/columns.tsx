/**
 * The table's columns: what each cell shows of an order, and how wide each column is.
 */
import { createColumnHelper, type ColumnDef } from '@tanstack/react-table';
import { MapPin } from 'lucide-react';
import type { ReactNode } from 'react';
import { Tip } from '../../shell/controls';
import { formatOSDate, formatOSMoney } from '../../shell/format';
import { deadlineTint, osLocation, outlinedBadgeStyle, shownTypology, statusColor, tintedBadgeStyle } from '../../shell/records';
import type { ServiceOrder } from '../../shell/records';
import { tableLocationAddress } from '../details/detailsRules';
import { RowMenu } from './RowMenu';
import type { RowActions } from './useRowActions';
import { deadlineCell, SEARCHED_VALUES } from './tableRules';

const dash = (text: string) => (text === '' ? '-' : text);

const column = createColumnHelper<ServiceOrder>();

// The table is laid out at a fixed width: every column but the street gets a width in em (so it
// follows the font size) that holds its values, and the street takes what is left. Address texts
// show on at most two lines, broken between words only, with the whole text in their title. On a
// narrow box (a 1280 px laptop with the sidebar open) identifiers and money may break at their
// separators, so that every column, money, deadline and row menu included, fits without
// scrolling sideways.
export const COLUMN_WIDTHS: Readonly<Record<string, string>> = {
  identifierNumber: 'w-[6.4em] @min-[1020px]:w-[8.9em]',
  number: 'w-[4.4em] @min-[1500px]:w-[7.9em]',
  typology: 'w-[5.9em]',
  status: 'w-[8.2em] @min-[1500px]:w-[9.6em]',
  addressNumber: 'w-[4em]',
  // Room for a long single word ("Funcionários", "Independência"): these break between words only.
  neighborhood: 'w-[7.6em]',
  city: 'w-[7.6em]',
  state: 'w-[2.4em]',
  zipCode: 'w-[6.2em]',
  location: 'w-[3.3em]',
  value: 'w-[6.4em] @min-[1020px]:w-[8.2em]',
  offsetValue: 'w-[5.4em] @min-[1020px]:w-[6.9em]',
  receiveDate: 'w-[6.4em]',
  deadline: 'w-[6.4em]',
  actions: 'w-[3.3em]',
};

// A badge sized by the table's font whose text may wrap ("Assinatura Pendente").
const TABLE_BADGE = 'inline-flex items-center rounded-md border px-[0.45em] py-[0.1em] leading-tight font-semibold';

/** Text that may break after each of `separators` when its column is narrow. */
function Breakable({ text, separators }: { text: string; separators: string }) {
  const parts: ReactNode[] = [];
  let start = 0;
  for (let i = 0; i < text.length; i += 1) {
    if (separators.includes(text[i]!) && i + 1 < text.length) {
      parts.push(text.slice(start, i + 1), <wbr key={i} />);
      start = i + 1;
    }
  }
  parts.push(text.slice(start));
  return <>{parts}</>;
}

// Money may break after "R$" when its column is narrow, never inside the amount ("125.000,0 / 0").
function MoneyCell({ text }: { text: string }) {
  const space = text.search(/\s/);
  if (space < 0) return <span className="whitespace-nowrap">{text}</span>;
  return (
    <span className="whitespace-normal">
      {text.slice(0, space)} <span className="whitespace-nowrap">{text.slice(space + 1)}</span>
    </span>
  );
}

function plain(id: keyof typeof SEARCHED_VALUES, header: string, className = '') {
  return column.accessor(SEARCHED_VALUES[id], {
    id,
    header,
    // A value longer than its column breaks rather than being cut.
    cell: (info) => <span className={`whitespace-normal wrap-break-word ${className}`}>{dash(info.getValue())}</span>,
  });
}

function breakable(id: keyof typeof SEARCHED_VALUES, header: string, separators: string, className = '') {
  return column.accessor(SEARCHED_VALUES[id], {
    id,
    header,
    cell: (info) => (
      <span className={`whitespace-normal wrap-break-word ${className}`}>
        <Breakable text={dash(info.getValue())} separators={separators} />
      </span>
    ),
  });
}

function addressText(id: keyof typeof SEARCHED_VALUES, header: string) {
  return column.accessor(SEARCHED_VALUES[id], {
    id,
    header,
    cell: (info) => {
      const text = dash(info.getValue());
      return (
        <span className="line-clamp-2 break-normal whitespace-normal" title={text}>
          {text}
        </span>
      );
    },
  });
}

/** The columns, in the order they show; `actions` serve the location button and the row menu. */
export function buildColumns(actions: RowActions): ColumnDef<ServiceOrder, string>[] {
  return [
    breakable('identifierNumber', 'OS', './-', 'font-medium'),
    breakable('number', 'Número Ref.', './-', 'font-mono'),
    column.accessor((os) => shownTypology(os)?.code ?? '', {
      id: 'typology',
      header: 'Tipologia',
      cell: (info) => {
        const code = info.getValue();
        if (code === '') return '-';
        const tint = deadlineTint(info.row.original.deadlineStatus);
        return (
          <span className={`${TABLE_BADGE} whitespace-nowrap`} style={tint ? tintedBadgeStyle(tint) : undefined}>
            {code}
          </span>
        );
      },
    }),
    column.accessor(SEARCHED_VALUES.status, {
      id: 'status',
      header: 'Status',
      cell: (info) => {
        const status = info.getValue();
        if (status === '') return '-';
        const tint = deadlineTint(info.row.original.deadlineStatus);
        return (
          <span
            className={`${TABLE_BADGE} whitespace-normal`}
            style={tint ? tintedBadgeStyle(tint) : outlinedBadgeStyle(statusColor(status))}
          >
            {status}
          </span>
        );
      },
    }),
    addressText('addressLine1', 'Rua'),
    plain('addressNumber', 'Nº'),
    addressText('neighborhood', 'Bairro'),
    addressText('city', 'Cidade'),
    plain('state', 'UF'),
    plain('zipCode', 'CEP'),
    column.display({
      id: 'location',
      header: 'Local',
      cell: ({ row }) => {
        const os = row.original;
        const location = osLocation(os);
        if (!location) return null;
        return (
          <Tip label="Ver localização">
            <button
              type="button"
              aria-label="Ver localização"
              className="inline-flex size-7 items-center justify-center rounded-md hover:bg-black/10"
              onClick={() =>
                actions.locate({ ...location, ...(os.customerAddress ? { address: tableLocationAddress(os.customerAddress) } : {}) })
              }
            >
              <MapPin className="size-4" aria-hidden />
            </button>
          </Tip>
        );
      },
    }),
    column.accessor(SEARCHED_VALUES.value, {
      id: 'value',
      header: 'Valor',
      cell: (info) => <MoneyCell text={formatOSMoney(info.row.original.value)} />,
    }),
    column.accessor(SEARCHED_VALUES.offsetValue, {
      id: 'offsetValue',
      header: 'Desloc.',
      cell: (info) => <MoneyCell text={formatOSMoney(info.row.original.offsetValue)} />,
    }),
    column.accessor(SEARCHED_VALUES.receiveDate, {
      id: 'receiveDate',
      header: 'Data Receb.',
      cell: (info) => formatOSDate(info.getValue()),
    }),
    column.accessor(SEARCHED_VALUES.deadline, {
      id: 'deadline',
      header: 'Prazo',
      cell: (info) => {
        const { text, adjusted } = deadlineCell(info.row.original);
        return adjusted ? (
          <span className="font-bold">
            {text} <span className="text-xs font-normal">(ajust.)</span>
          </span>
        ) : (
          text
        );
      },
    }),
    column.display({
      id: 'actions',
      cell: ({ row }) => <RowMenu os={row.original} actions={actions} />,
    }),
  ] as ColumnDef<ServiceOrder, string>[];
}
