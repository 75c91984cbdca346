import { useQuery, useQueryClient } from '@tanstack/react-query';
import { DatabaseBackup, FolderCheck, History, Upload } from 'lucide-react';
import { useState } from 'react';
import { classifyError } from '../shell/api';
import { Button, Spinner, controlClass } from '../shell/controls';
import { Card, CardHeader } from '../shell/pages/Card';
import { useSessionStore } from '../shell/session/sessionStore';
import { toast } from '../shell/toasts';
import {
  backupKeys,
  backupService,
  formatSize,
  formatTakenAt,
  restoreQuestion,
  type BackupCopy,
  type BackupService,
} from '../shell/settings/backups';
import { useConfirmQuestion } from './useConfirmQuestion';

/**
 * The local database's backups in "Sistema": the last good copy, "Fazer backup agora", the folder
 * and "Restaurar backup…" of a listed copy or of a file. A restore ends every session: the user
 * signs in again on the restored data.
 */
export function BackupCard({ service = backupService }: { service?: BackupService }) {
  const queryClient = useQueryClient();
  const status = useQuery({ queryKey: backupKeys.status(), queryFn: () => service.status() });
  const [busy, setBusy] = useState<'backup' | 'folder' | 'restore' | null>(null);
  const [folder, setFolder] = useState<string | null>(null);
  const [file, setFile] = useState('');
  const [confirm, ask] = useConfirmQuestion('Restaurar backup');
  const data = status.data;

  const run = async (what: 'backup' | 'folder' | 'restore', action: () => Promise<void>) => {
    setBusy(what);
    try {
      await action();
    } catch (failure) {
      toast.error(classifyError(failure).message);
    } finally {
      setBusy(null);
      void queryClient.invalidateQueries({ queryKey: backupKeys.status() });
    }
  };

  const restore = (source: { copy: BackupCopy } | { path: string }) =>
    run('restore', async () => {
      if (!(await ask(restoreQuestion(source)))) return;
      await service.restore('copy' in source ? { name: source.copy.name } : { path: source.path });
      toast.success('Backup restaurado. Entre novamente.');
      queryClient.clear();
      useSessionStore.getState().logout();
    });

  return (
    <Card>
      <CardHeader
        title="Backups"
        icon={<DatabaseBackup className="size-5" aria-hidden />}
        description="Cópias automáticas do banco de dados deste computador (diárias, semanais e mensais)."
      />
      <div className="flex flex-col gap-4 px-6 pb-6">
        {status.isPending ? (
          <Spinner className="size-5" />
        ) : status.isError || !data ? (
          <p className="text-sm text-destructive">Não foi possível carregar a situação dos backups.</p>
        ) : !data.available ? (
          <p className="text-sm text-muted-foreground">
            Este servidor usa PostgreSQL: os backups são feitos com o pg_dump pelo administrador do servidor.
          </p>
        ) : (
          <>
            <p className="text-sm" data-testid="backup-last-good">
              {data.lastGood
                ? `Último backup: ${formatTakenAt(data.lastGood.takenAt)} (${formatSize(data.lastGood.size)})`
                : 'Nenhum backup feito ainda.'}
            </p>
            {data.lastFailure && (
              <p className="text-sm text-destructive" role="alert">
                {data.lastFailure}
              </p>
            )}
            <div>
              <Button disabled={busy !== null} onClick={() => void run('backup', async () => void (await service.backupNow()))}>
                {busy === 'backup' ? <Spinner className="size-4" /> : <DatabaseBackup className="size-4" aria-hidden />}
                Fazer backup agora
              </Button>
            </div>
            <div className="flex flex-col gap-1.5">
              <label htmlFor="backupFolder" className="text-sm font-medium">
                Pasta de backups
              </label>
              <div className="flex gap-2">
                <input
                  id="backupFolder"
                  className={controlClass}
                  value={folder ?? data.folder}
                  readOnly={!data.folderChangeable}
                  onChange={(e) => setFolder(e.target.value)}
                />
                {data.folderChangeable && (
                  <Button
                    variant="outline"
                    className="shrink-0"
                    disabled={busy !== null || folder === null || folder === data.folder}
                    onClick={() =>
                      void run('folder', async () => {
                        await service.setFolder((folder ?? '').trim());
                        setFolder(null);
                        toast.success('Pasta de backups salva');
                      })
                    }
                  >
                    <FolderCheck className="size-4" aria-hidden />
                    Salvar pasta
                  </Button>
                )}
              </div>
              <p className="text-xs text-muted-foreground">
                Uma pasta sincronizada (OneDrive, Google Drive) guarda as cópias fora deste computador.
              </p>
            </div>
            <div className="flex flex-col gap-2">
              <h3 className="text-sm font-medium">Restaurar backup…</h3>
              {!data.restoreAllowed ? (
                <p className="text-sm text-muted-foreground">
                  Este servidor atende outros computadores: a restauração é feita no próprio servidor.
                </p>
              ) : data.copies.length === 0 ? (
                <p className="text-sm text-muted-foreground">Nenhuma cópia na pasta.</p>
              ) : (
                <ul className="flex max-h-64 flex-col gap-1 overflow-auto" aria-label="Cópias">
                  {data.copies.map((copy) => (
                    <li key={copy.name} className="flex items-center justify-between gap-2 text-sm">
                      <span>
                        {formatTakenAt(copy.takenAt)} · {formatSize(copy.size)}
                        {!copy.automatic && <span className="text-muted-foreground"> · {copy.name}</span>}
                      </span>
                      <Button
                        variant="outline"
                        disabled={busy !== null}
                        aria-label={`Restaurar backup de ${formatTakenAt(copy.takenAt)}`}
                        onClick={() => void restore({ copy })}
                      >
                        <History className="size-4" aria-hidden />
                        Restaurar
                      </Button>
                    </li>
                  ))}
                </ul>
              )}
              {data.restoreAllowed && (
                <div className="flex gap-2">
                  <input
                    aria-label="Arquivo de backup"
                    className={controlClass}
                    placeholder="Caminho completo de um arquivo de backup"
                    value={file}
                    onChange={(e) => setFile(e.target.value)}
                  />
                  <Button
                    variant="outline"
                    className="shrink-0"
                    disabled={busy !== null || file.trim() === ''}
                    onClick={() => void restore({ path: file.trim() })}
                  >
                    <Upload className="size-4" aria-hidden />
                    Restaurar arquivo
                  </Button>
                </div>
              )}
            </div>
          </>
        )}
      </div>
      {confirm}
    </Card>
  );
}
