import { ClipboardList, DollarSign, TrendingUp, TriangleAlert } from 'lucide-react';
import type { ReactNode } from 'react';
import { Spinner } from '../shell/controls';
import { formatBRL } from '../shell/format';
import type { DashboardStats } from './api';

function StatCard({
  title,
  icon,
  figure,
  note,
  loading,
}: {
  title: string;
  icon: ReactNode;
  figure: string;
  note: string;
  loading: boolean;
}) {
  return (
    <section aria-label={title} aria-busy={loading || undefined} className="rounded-lg border bg-card p-6 text-card-foreground shadow-sm">
      <div className="flex items-center justify-between pb-2">
        <h2 className="text-sm font-medium">{title}</h2>
        {icon}
      </div>
      {loading ? (
        <div className="flex h-8 items-center">
          <Spinner className="size-5 text-muted-foreground" label="Carregando" />
        </div>
      ) : (
        <p className="text-2xl font-bold">{figure}</p>
      )}
      <p className="text-xs text-muted-foreground">{note}</p>
    </section>
  );
}

const iconClass = 'size-4 text-muted-foreground';

/** The month's four totals; a missing figure counts as 0. `loading`: another month's are on their way. */
export function StatCards({ stats, loading = false }: { stats: DashboardStats | undefined; loading?: boolean }) {
  const s = stats ?? {};
  return (
    <div className="grid gap-4 md:grid-cols-2 lg:grid-cols-4">
      <StatCard
        title="Total de OS"
        icon={<ClipboardList className={iconClass} aria-hidden />}
        figure={String(s.totalOS ?? 0)}
        note={`${s.completedOS ?? 0} concluídas`}
        loading={loading}
      />
      <StatCard
        title="Valor Recebido"
        icon={<DollarSign className={iconClass} aria-hidden />}
        figure={formatBRL(s.totalValue ?? 0)}
        note="OS concluídas"
        loading={loading}
      />
      <StatCard
        title="Valor a Receber"
        icon={<TrendingUp className={iconClass} aria-hidden />}
        figure={formatBRL(s.pendingValue ?? 0)}
        note="OS pendentes"
        loading={loading}
      />
      <StatCard
        title="Despesas Totais"
        icon={<TriangleAlert className={iconClass} aria-hidden />}
        figure={formatBRL(s.totalExpenses ?? 0)}
        note="Todas as OS"
        loading={loading}
      />
    </div>
  );
}
