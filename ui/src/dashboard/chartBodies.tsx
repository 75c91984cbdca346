// The charts' drawings on recharts, a large library: fetched only once the dashboard shows them.
import { Bar, BarChart, CartesianGrid, Legend, Line, LineChart, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { formatBRL, monthLabel } from '../shell/format';
import type { InvoicingExpenses, MonthlyCount } from './api';

/** The line chart's month on its axis: the two month digits of YYYY-MM. */
export const invoicingMonthTick = (month: unknown) => String(month).slice(5);

/** The line chart's tooltip title: the month by name and year ("Jul/2025"), not its digits. */
export const invoicingMonthTitle = (month: unknown) => monthLabel(String(month));

const axisTick = { fontSize: 12, fill: 'hsl(var(--muted-foreground))' };

// Tooltips in the theme's colours (recharts draws white boxes of its own otherwise).
const tooltipTheme = {
  contentStyle: {
    backgroundColor: 'hsl(var(--popover))',
    border: '1px solid hsl(var(--border))',
    borderRadius: '0.375rem',
    color: 'hsl(var(--popover-foreground))',
    fontSize: 13,
  },
  labelStyle: { color: 'hsl(var(--popover-foreground))', fontWeight: 600 },
  itemStyle: { color: 'hsl(var(--popover-foreground))' },
  cursor: { fill: 'hsl(var(--muted))', stroke: 'hsl(var(--border))' },
  // Portuguese puts no space before the colon ("Faturamento: R$ 10,00").
  separator: ': ',
};

export function MonthlyBars({ data }: { data: readonly MonthlyCount[] }) {
  return (
    <ResponsiveContainer width="100%" height="100%">
      <BarChart data={[...data]}>
        <CartesianGrid strokeDasharray="3 3" />
        <XAxis dataKey="month" tick={axisTick} />
        <YAxis tick={axisTick} allowDecimals={false} />
        <Tooltip {...tooltipTheme} />
        <Bar dataKey="count" name="OS" fill="#3B82F6" radius={[4, 4, 0, 0]} />
      </BarChart>
    </ResponsiveContainer>
  );
}

export function InvoicingExpensesLines({ data }: { data: readonly InvoicingExpenses[] }) {
  // The chart draws numbers; amounts arrive as decimal text.
  const points = data.map((d) => ({ month: d.month, invoicing: Number(d.invoicing) || 0, expenses: Number(d.expenses) || 0 }));
  return (
    <ResponsiveContainer width="100%" height="100%">
      <LineChart data={points}>
        <CartesianGrid strokeDasharray="3 3" />
        <XAxis dataKey="month" tick={axisTick} tickFormatter={invoicingMonthTick} />
        <YAxis tick={axisTick} tickFormatter={(value: number) => `R$${value}`} />
        <Tooltip
          {...tooltipTheme}
          labelFormatter={invoicingMonthTitle}
          formatter={(value) => formatBRL(typeof value === 'number' || typeof value === 'string' ? value : 0)}
        />
        <Legend />
        <Line type="monotone" dataKey="invoicing" name="Faturamento" stroke="#22C55E" strokeWidth={2} />
        <Line type="monotone" dataKey="expenses" name="Despesas" stroke="#EF4444" strokeWidth={2} />
      </LineChart>
    </ResponsiveContainer>
  );
}
