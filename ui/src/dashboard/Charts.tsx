import { Suspense, type ReactNode } from 'react';
import { lazyNamed, Spinner } from '../shell/controls';
import { Card, CardHeader } from '../shell/pages/Card';
import type { InvoicingExpenses, MonthlyCount } from './api';

const MonthlyBars = lazyNamed(() => import('./chartBodies'), 'MonthlyBars');
const InvoicingExpensesLines = lazyNamed(() => import('./chartBodies'), 'InvoicingExpensesLines');

function CenteredSpinner() {
  return (
    <div className="flex h-full items-center justify-center">
      <Spinner className="size-6" />
    </div>
  );
}

// The card and its title come with the page; the drawing, with its chart library, when it arrives.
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
          <CenteredSpinner />
        ) : empty ? (
          <div className="flex h-full items-center justify-center text-sm text-muted-foreground">Sem dados</div>
        ) : (
          <Suspense fallback={<CenteredSpinner />}>{children}</Suspense>
        )}
      </div>
    </Card>
  );
}

/** "OS por Mês": one bar per month. */
export function MonthlyChart({ data, loading }: { data: readonly MonthlyCount[]; loading: boolean }) {
  return (
    <ChartCard id="chart-monthly" title="OS por Mês" loading={loading} empty={data.length === 0}>
      <MonthlyBars data={data} />
    </ChartCard>
  );
}

/** "Faturamento x Despesas": the two money series, month by month. */
export function InvoicingExpensesChart({ data, loading }: { data: readonly InvoicingExpenses[]; loading: boolean }) {
  return (
    <ChartCard id="chart-invoicing-expenses" title="Faturamento x Despesas" loading={loading} empty={data.length === 0}>
      <InvoicingExpensesLines data={data} />
    </ChartCard>
  );
}
