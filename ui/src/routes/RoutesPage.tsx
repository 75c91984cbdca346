import { PagePlaceholder } from '../shell/pages/PagePlaceholder';

export function RoutesPage() {
  return <PagePlaceholder title="Rotas" subtitle="Gerencie suas rotas de forma centralizada." />;
}
