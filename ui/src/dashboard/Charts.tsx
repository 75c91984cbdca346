import type { ReactNode } from 'react';
import { Bar, BarChart, CartesianGrid, Legend, Line, LineChart, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { Spinner } from '../shell/controls';
import { formatBRL } from '../shell/format';
import { Card, CardHeader } from '../shell/pages/Card';
import type { InvoicingExpenses, MonthlyCount } from './api';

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
};

/** The line chart's month on its axis and in its tooltip alike: the two month digits of YYYY-MM. */
export const invoicingMonthTick = (month: unknown) => String(month).slice(5);

function ChartCard({
  id,
  title,
  loading,
  empty,
  children,
}: {
  id: string;
  title: string;
  loading: boolean;
  empty: boolean;
  children: ReactNode;
}) {
  return (
    <Card aria-labelledby={id}>
      <CardHeader title={title} titleId={id} />
      <div className="h-[250px] px-4 pb-4">
        {loading ? (
          <div className="flex h-full items-center justify-center">
            <Spinner className="size-6" />
          </div>
        ) : empty ? (
          <div className="flex h-full items-center justify-center text-sm text-muted-foreground">Sem dados</div>
        ) : (
          children
        )}
      </div>
    </Card>
  );
}

/** "OS por Mês": one bar per month. */
export function MonthlyChart({ data, loading }: { data: readonly MonthlyCount[]; loading: boolean }) {
  return (
    <ChartCard id="chart-monthly" title="OS por Mês" loading={loading} empty={data.length === 0}>
      <ResponsiveContainer width="100%" height="100%">
        <BarChart data={[...data]}>
          <CartesianGrid strokeDasharray="3 3" />
          <XAxis dataKey="month" tick={axisTick} />
          <YAxis tick={axisTick} allowDecimals={false} />
          <Tooltip {...tooltipTheme} />
          <Bar dataKey="count" name="OS" fill="#3B82F6" radius={[4, 4, 0, 0]} />
        </BarChart>
      </ResponsiveContainer>
    </ChartCard>
  );
}

/** "Faturamento x Despesas": the two money series, month by month. */
export function InvoicingExpensesChart({ data, loading }: { data: readonly InvoicingExpenses[]; loading: boolean }) {
  // The chart draws numbers; amounts arrive as decimal text.
  const points = data.map((d) => ({ month: d.month, invoicing: Number(d.invoicing) || 0, expenses: Number(d.expenses) || 0 }));
  return (
    <ChartCard id="chart-invoicing-expenses" title="Faturamento x Despesas" loading={loading} empty={data.length === 0}>
      <ResponsiveContainer width="100%" height="100%">
        <LineChart data={points}>
          <CartesianGrid strokeDasharray="3 3" />
          <XAxis dataKey="month" tick={axisTick} tickFormatter={invoicingMonthTick} />
          <YAxis tick={axisTick} tickFormatter={(value: number) => `R$${value}`} />
          <Tooltip
            {...tooltipTheme}
            labelFormatter={invoicingMonthTick}
            formatter={(value) => formatBRL(typeof value === 'number' || typeof value === 'string' ? value : 0)}
          />
          <Legend />
          <Line type="monotone" dataKey="invoicing" name="Faturamento" stroke="#22C55E" strokeWidth={2} />
          <Line type="monotone" dataKey="expenses" name="Despesas" stroke="#EF4444" strokeWidth={2} />
        </LineChart>
      </ResponsiveContainer>
    </ChartCard>
  );
}
