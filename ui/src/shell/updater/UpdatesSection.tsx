/** The settings page's "Atualizações" card: whether this installation updates itself, and how a download goes. */
import { CloudDownload } from 'lucide-react';
import { isInsideHost } from '../bridge/host';
import { Card, CardHeader } from '../pages/Card';
import { progressText, UPDATES_OFF_TITLE, useUpdateStore, type UpdateState } from './updateCheck';

function stateLine(state: UpdateState): string {
  switch (state.status) {
    case 'checking':
      return 'Procurando atualizações...';
    case 'available':
      return `Nova versão disponível: ${state.newVersion ?? ''}`;
    case 'downloading':
      return `Baixando atualização... ${progressText(state.received, state.total)}`;
    case 'ready':
      return 'Atualização instalada!';
    case 'error':
      return 'A última tentativa falhou; o aplicativo tenta de novo a cada hora.';
    default:
      return 'Atualizações automáticas ativas: o aplicativo procura uma nova versão ao abrir e a cada hora.';
  }
}

export function UpdatesSection() {
  const state = useUpdateStore();
  // A browser tab is updated with the site; only the desktop app updates itself.
  if (!isInsideHost()) return null;
  const off = state.status === 'disabled';
  return (
    <Card aria-labelledby="updates-title">
      <CardHeader title="Atualizações" titleId="updates-title" icon={<CloudDownload className="size-5" aria-hidden />} />
      <div className="flex flex-col gap-1.5 px-6 pb-6 text-sm" role="status">
        {off ? (
          <>
            <p className="font-medium">{UPDATES_OFF_TITLE}</p>
            {state.disabledReason && <p className="text-muted-foreground">{state.disabledReason}</p>}
          </>
        ) : (
          <p>{stateLine(state)}</p>
        )}
        {state.status === 'downloading' && (
          <progress className="w-full" max={100} value={state.progress} aria-label="Progresso do download" />
        )}
      </div>
    </Card>
  );
}
