import { PagePlaceholder } from './PagePlaceholder';

export function SettingsPage() {
  return <PagePlaceholder title="Configurações" subtitle="Ajuste suas preferências." />;
}
