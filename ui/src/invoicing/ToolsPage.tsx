import { PagePlaceholder } from '../shell/pages/PagePlaceholder';

export function ToolsPage() {
  return <PagePlaceholder title="Ferramentas" subtitle="Ferramentas úteis pra você." />;
}
