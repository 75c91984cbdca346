import { useQuery, useQueryClient } from '@tanstack/react-query';
import { Building2, Laptop, Server } from 'lucide-react';
import { useState } from 'react';
import { Button, Spinner, controlClass } from '../shell/controls';
import { failureText, isInsideHost } from '../shell/bridge/host';
import { serverChoiceService, type ServerChoice, type ServerChoiceService } from '../shell/bridge/serverChoice';
import { Card, CardHeader } from '../shell/pages/Card';
import { toast } from '../shell/toasts';

export const SERVER_DESKTOP_ONLY = 'A escolha do servidor está disponível apenas no app desktop.';
export const RESTART_TO_APPLY = 'Feche e abra o Tarvo para usar o servidor escolhido.';

const serverKey = ['host', 'server-choice'] as const;

function describe(choice: ServerChoice): string {
  return choice.active === 'office' ? `Em uso agora: servidor do escritório (${choice.activeApiBase}).` : 'Em uso agora: este computador.';
}

/**
 * "Servidor" in "Sistema": this computer's own server or the office's, by address. The app checks
 * the address and keeps the choice; it is used from the next start, and the data on this computer
 * stays where it is.
 */
export function ServerCard({
  service = serverChoiceService,
  insideHost = isInsideHost(),
}: {
  service?: ServerChoiceService;
  insideHost?: boolean;
}) {
  const queryClient = useQueryClient();
  const status = useQuery({ queryKey: serverKey, queryFn: () => service.get(), enabled: insideHost });
  const [address, setAddress] = useState<string | null>(null);
  const [mode, setMode] = useState<'local' | 'office' | null>(null);
  const [busy, setBusy] = useState(false);
  const [refusal, setRefusal] = useState<string | null>(null);
  const data = status.data;

  const save = async (action: () => Promise<ServerChoice>, done: string) => {
    setBusy(true);
    setRefusal(null);
    try {
      const saved = await action();
      queryClient.setQueryData(serverKey, saved);
      setMode(null);
      setAddress(null);
      toast.success(done, { description: RESTART_TO_APPLY });
    } catch (failure) {
      setRefusal(failureText(failure));
    } finally {
      setBusy(false);
    }
  };

  const shown = mode ?? data?.choice ?? 'local';
  const typed = address ?? data?.officeAddress ?? '';
  const changed = data !== undefined && (shown !== data.choice || (shown === 'office' && typed.trim() !== (data.officeAddress ?? '')));

  return (
    <Card>
      <CardHeader
        title="Servidor"
        icon={<Server className="size-5" aria-hidden />}
        description="Onde ficam os dados: neste computador ou no servidor do escritório, compartilhado pela equipe."
      />
      <div className="flex flex-col gap-4 px-6 pb-6">
        {!insideHost ? (
          <p className="text-sm text-muted-foreground">{SERVER_DESKTOP_ONLY}</p>
        ) : status.isPending ? (
          <Spinner className="size-5" />
        ) : status.isError || !data ? (
          <p className="text-sm text-destructive">Não foi possível ler a escolha do servidor.</p>
        ) : (
          <>
            <fieldset className="flex flex-col gap-2" disabled={busy}>
              <legend className="sr-only">Servidor</legend>
              <label className="flex items-center gap-2 text-sm">
                <input
                  type="radio"
                  name="server"
                  value="local"
                  checked={shown === 'local'}
                  onChange={() => {
                    // Back to this computer is one click: nothing to check.
                    if (data.choice === 'office') void save(() => service.chooseLocal(), 'Este computador será usado');
                    else setMode('local');
                  }}
                />
                <Laptop className="size-4" aria-hidden />
                Este computador
              </label>
              <label className="flex items-center gap-2 text-sm">
                <input type="radio" name="server" value="office" checked={shown === 'office'} onChange={() => setMode('office')} />
                <Building2 className="size-4" aria-hidden />
                Servidor do escritório
              </label>
            </fieldset>
            {shown === 'office' && (
              <div className="flex flex-col gap-1.5">
                <label htmlFor="officeServer" className="text-sm font-medium">
                  Endereço do servidor
                </label>
                <input
                  id="officeServer"
                  className={controlClass}
                  placeholder="https://servidor.escritorio.com.br"
                  value={typed}
                  disabled={busy}
                  onChange={(e) => {
                    setAddress(e.target.value);
                    setRefusal(null);
                  }}
                />
                <p className="text-xs text-muted-foreground">
                  Use HTTPS. Sem criptografia, só é aceito um endereço da rede local (como http://192.168.0.10:8787).
                </p>
              </div>
            )}
            {refusal && (
              <p className="text-sm text-destructive" role="alert">
                {refusal}
              </p>
            )}
            <p className="text-sm text-muted-foreground" data-testid="server-in-use">
              {describe(data)}
              {data.choice !== data.active && ` ${RESTART_TO_APPLY}`}
            </p>
            {shown === 'office' && (
              <div>
                <Button
                  disabled={busy || !changed || typed.trim() === ''}
                  onClick={() => void save(() => service.chooseOffice(typed.trim()), 'Servidor do escritório salvo')}
                >
                  {busy ? <Spinner className="size-4" /> : <Server className="size-4" aria-hidden />}
                  {busy ? 'Verificando...' : 'Verificar e salvar'}
                </Button>
              </div>
            )}
            <p className="text-xs text-muted-foreground">Os dados deste computador continuam nele ao trocar de servidor.</p>
          </>
        )}
      </div>
    </Card>
  );
}
