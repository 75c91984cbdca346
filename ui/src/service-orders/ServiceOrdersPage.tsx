import { PagePlaceholder } from '../shell/pages/PagePlaceholder';

export function ServiceOrdersPage() {
  return (
    <PagePlaceholder title="Ordens de Serviço" subtitle="Gerencie suas ordens de serviço com facilidade" />
  );
}
