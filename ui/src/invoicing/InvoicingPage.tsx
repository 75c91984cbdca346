import { PagePlaceholder } from '../shell/pages/PagePlaceholder';

export function InvoicingPage() {
  return <PagePlaceholder title="Faturamento" subtitle="Cuide do faturamento da sua operação." />;
}
