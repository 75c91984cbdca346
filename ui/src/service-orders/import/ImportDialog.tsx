/**
 * "Importar OS": the bank's order texts as .txt files (chosen, or dropped on the zone) or pasted.
 * The dialog only gathers the texts; the page's import action sends them and reports.
 */
import * as Tabs from '@radix-ui/react-tabs';
import { FileText, Upload, X } from 'lucide-react';
import { useEffect, useRef, useState, type DragEvent } from 'react';
import { isInsideHost } from '../../shell/bridge';
import { toast } from '../../shell/toasts';
import { Button, Modal, Tip } from '../../shell/controls';
import type { ImportFile } from '../../shell/records';
import { readFileBase64 } from './fileBytes';
import type { ImportRequest } from './useImportServiceOrders';

export type ImportMode = 'file' | 'paste';

/** A chosen file: picked or dropped in the page (read on import), or handed over already read by the desktop host. */
export type ChosenFile = { name: string; file: File } | { name: string; contentBase64: string };

/** What the desktop host hands the page for files dropped on its window: each file's bytes in base64. */
type DroppedByHost = { name: string; contentBase64: string } | { name: string; error: string };

export const FILES_DROPPED_EVENT = 'tarvo:files-dropped';

/** Keeps the .txt files (the name must end in exactly ".txt") and says no to each of the others. */
export function acceptTxt<T extends { name: string }>(files: readonly T[]): T[] {
  return files.filter((f) => {
    if (f.name.endsWith('.txt')) return true;
    toast.error(`Arquivo ${f.name} não é .txt`);
    return false;
  });
}

async function readChosen(files: readonly ChosenFile[]): Promise<ImportFile[]> {
  return Promise.all(
    files.map(async (f) => ({ filename: f.name, contentBase64: 'file' in f ? await readFileBase64(f.file) : f.contentBase64 })),
  );
}

export interface ImportDialogProps {
  open: boolean;
  onClose(): void;
  /** The page's import action; the dialog shows "Importando..." while it runs. */
  onImport(request: ImportRequest): Promise<unknown>;
  pending: boolean;
}

// The mode outlives the dialog: it opens again on the tab last used.
let lastMode: ImportMode = 'file';

export function ImportDialog({ open, onClose, onImport, pending }: ImportDialogProps) {
  const [mode, setMode] = useState<ImportMode>(lastMode);
  const [files, setFiles] = useState<ChosenFile[]>([]);
  const [content, setContent] = useState('');
  const [dragOver, setDragOver] = useState(false);
  const [reading, setReading] = useState(false);
  const input = useRef<HTMLInputElement>(null);

  // However the dialog closes (here, or by the page once the import is reported), it forgets
  // the files and the text.
  useEffect(() => {
    if (open) return;
    setFiles([]);
    setContent('');
    setDragOver(false);
  }, [open]);

  const chooseMode = (next: ImportMode) => {
    lastMode = next;
    setMode(next);
  };
  const addFiles = (chosen: readonly ChosenFile[]) => {
    const accepted = acceptTxt(chosen);
    if (accepted.length > 0) setFiles((list) => [...list, ...accepted]);
  };
  const close = () => onClose();

  // Inside the desktop host a dropped file reaches the page without its content; the host reads
  // it and hands it over in this event instead.
  const fileModeOpen = open && mode === 'file';
  useEffect(() => {
    if (!fileModeOpen) return;
    const onDropped = (event: Event) => {
      const detail = (event as CustomEvent<DroppedByHost[]>).detail;
      if (!Array.isArray(detail)) return;
      setDragOver(false);
      const readable: ChosenFile[] = [];
      for (const item of detail) {
        if ('error' in item) toast.error(`Não foi possível ler o arquivo ${item.name}: ${item.error}`);
        else if (typeof item.contentBase64 === 'string') readable.push({ name: item.name, contentBase64: item.contentBase64 });
      }
      addFiles(readable);
    };
    window.addEventListener(FILES_DROPPED_EVENT, onDropped);
    return () => window.removeEventListener(FILES_DROPPED_EVENT, onDropped);
  }, [fileModeOpen]);

  const onDrop = (event: DragEvent<HTMLDivElement>) => {
    event.preventDefault();
    setDragOver(false);
    if (isInsideHost()) return; // the host's event brings these files
    addFiles(Array.from(event.dataTransfer.files, (file) => ({ name: file.name, file })));
  };

  const submit = async () => {
    if (mode === 'file') {
      if (files.length === 0) {
        toast.error('Selecione pelo menos um arquivo');
        return;
      }
      toast.info(`Importando ${files.length} arquivo(s)...`);
      let read: ImportFile[];
      setReading(true);
      try {
        read = await readChosen(files);
      } catch (error) {
        toast.error(error instanceof Error && error.message ? error.message : 'Erro ao ler os arquivos');
        return;
      } finally {
        setReading(false);
      }
      await onImport({ files: read, sourceType: 'file_import' });
    } else {
      if (content.trim() === '') {
        toast.error('Cole o conteúdo a ser importado');
        return;
      }
      toast.info('Importando...');
      await onImport({ content, sourceType: 'copy_paste' });
    }
  };

  const tabClass =
    'rounded-sm px-2 py-1.5 text-sm font-medium text-muted-foreground data-[state=active]:bg-background data-[state=active]:text-foreground';

  return (
    <Modal
      open={open}
      onOpenChange={(next) => {
        if (!next) close();
      }}
      title="Importar OS"
      description="Importe ordens de serviço por arquivo ou copiar e colar."
      className="max-w-2xl"
    >
      <Tabs.Root value={mode} onValueChange={(v) => chooseMode(v as ImportMode)} className="flex min-h-0 flex-col gap-4">
        <Tabs.List className="grid grid-cols-2 gap-1 rounded-md bg-muted p-1">
          <Tabs.Trigger value="file" className={tabClass}>
            Arquivo
          </Tabs.Trigger>
          <Tabs.Trigger value="paste" className={tabClass}>
            Copiar e Colar
          </Tabs.Trigger>
        </Tabs.List>

        <Tabs.Content value="file" className="flex min-h-0 flex-col gap-2">
          <span className="text-sm font-medium" id="import-files-label">
            Arquivos (.txt)
          </span>
          <div
            role="button"
            tabIndex={0}
            aria-labelledby="import-files-label"
            data-testid="import-drop-zone"
            data-drag-over={dragOver ? 'true' : undefined}
            className={`flex cursor-pointer flex-col items-center justify-center gap-2 rounded-lg border-2 border-dashed p-8 text-center transition-colors ${
              dragOver ? 'border-primary bg-primary/10' : 'border-input hover:bg-accent/50'
            }`}
            onClick={() => input.current?.click()}
            onKeyDown={(e) => {
              if (e.key === 'Enter' || e.key === ' ') {
                e.preventDefault();
                input.current?.click();
              }
            }}
            onDragOver={(e) => {
              e.preventDefault();
              setDragOver(true);
            }}
            onDragLeave={() => setDragOver(false)}
            onDrop={onDrop}
          >
            <Upload className="size-8 text-muted-foreground" aria-hidden />
            {files.length > 0 ? (
              <p className="text-sm font-medium">{files.length} arquivo(s) selecionado(s)</p>
            ) : (
              <>
                <p className="text-sm font-medium">Arraste arquivos aqui ou clique para selecionar</p>
                <p className="text-xs text-muted-foreground">Apenas arquivos .txt</p>
              </>
            )}
          </div>
          <input
            ref={input}
            type="file"
            multiple
            accept=".txt"
            className="hidden"
            data-testid="import-file-input"
            onChange={(e) => {
              addFiles(Array.from(e.target.files ?? [], (file) => ({ name: file.name, file })));
              e.target.value = ''; // the same file may be chosen again
            }}
          />
          {files.length > 0 && (
            <ul className="flex max-h-48 flex-col gap-1 overflow-y-auto" aria-label="Arquivos selecionados">
              {files.map((f, i) => (
                <li key={i} className="flex items-center gap-2 rounded-md border px-3 py-1.5 text-sm">
                  <FileText className="size-4 shrink-0 text-muted-foreground" aria-hidden />
                  <span className="min-w-0 flex-1 truncate">{f.name}</span>
                  <Tip label={`Remover ${f.name}`}>
                    <button
                      type="button"
                      aria-label={`Remover ${f.name}`}
                      className="rounded-sm p-1 opacity-70 hover:bg-accent hover:opacity-100"
                      onClick={() => setFiles((list) => list.filter((_, j) => j !== i))}
                    >
                      <X className="size-4" aria-hidden />
                    </button>
                  </Tip>
                </li>
              ))}
            </ul>
          )}
        </Tabs.Content>

        <Tabs.Content value="paste" className="flex min-h-0 flex-col gap-2">
          <label htmlFor="import-content" className="text-sm font-medium">
            Conteúdo
          </label>
          <textarea
            id="import-content"
            className="min-h-[200px] w-full rounded-md border border-input bg-background p-3 font-mono text-sm placeholder:text-muted-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
            placeholder="Cole o conteúdo aqui..."
            value={content}
            onChange={(e) => setContent(e.target.value)}
          />
        </Tabs.Content>
      </Tabs.Root>

      <div className="flex justify-end gap-2">
        <Button variant="outline" onClick={close}>
          Fechar
        </Button>
        <Button onClick={() => void submit()} disabled={pending || reading}>
          {pending || reading ? 'Importando...' : 'Importar'}
        </Button>
      </div>
    </Modal>
  );
}
