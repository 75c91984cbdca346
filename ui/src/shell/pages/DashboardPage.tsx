import { PagePlaceholder } from './PagePlaceholder';

export function DashboardPage() {
  return (
    <PagePlaceholder title="Dashboard" subtitle="Gerencie rapidamente pontos cruciais da sua operação" />
  );
}
