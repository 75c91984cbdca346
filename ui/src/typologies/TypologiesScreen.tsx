import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { createColumnHelper, flexRender, getCoreRowModel, useReactTable } from '@tanstack/react-table';
import { MoreHorizontal, Pencil, Plus, RotateCcw, Search, Trash2 } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { ConfirmDialog, Badge, Button, Spinner, controlClass, Tip } from '../shell/controls';
import { toast } from '../shell/toasts';
import { useDeleteTypology, useManagedTypologies, useSaveTypology } from './hooks';
import { TypologyFormDialog } from './TypologyFormDialog';
import { changeId, typologyKind, type Typology, type TypologyFormValues } from './types';
import { failureMessage } from '../shell/api';

export const SEARCH_PAUSE_MS = 500;

// A refusal without the server's words still says what failed.
const errorText = failureMessage;

/** The text typed, handed on only after a pause of `ms` since the last keystroke. */
function useDebounced(value: string, ms: number): string {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const timer = setTimeout(() => setSettled(value), ms);
    return () => clearTimeout(timer);
  }, [value, ms]);
  return settled;
}

const column = createColumnHelper<Typology>();

/** The typology manager: the "Tipologias" tab of the settings page. */
export function TypologiesScreen() {
  const [searchText, setSearchText] = useState('');
  const search = useDebounced(searchText, SEARCH_PAUSE_MS);
  const list = useManagedTypologies(search);
  const save = useSaveTypology();
  const remove = useDeleteTypology();

  const [form, setForm] = useState<{ open: boolean; id: number | null; initial: TypologyFormValues | null }>({
    open: false,
    id: null,
    initial: null,
  });
  const [removing, setRemoving] = useState<Typology | null>(null);

  const columns = useMemo(
    () => [
      column.accessor('code', { header: 'Código', cell: (c) => <span className="font-mono">{c.getValue()}</span> }),
      column.accessor('name', { header: 'Nome' }),
      column.accessor('deadlineDays', { header: 'Prazo (dias)', cell: (c) => `${c.getValue() ?? ''} dias` }),
      column.accessor('colorHex', {
        header: 'Cor',
        cell: (c) => {
          const hex = c.getValue();
          return (
            <span className="flex items-center gap-2">
              <span className="size-4 rounded-full border" style={{ backgroundColor: hex || '#ccc' }} aria-hidden />
              <span className="font-mono text-xs">{hex || '-'}</span>
            </span>
          );
        },
      }),
      column.display({
        id: 'kind',
        header: 'Tipo',
        cell: ({ row }) => {
          const kind = typologyKind(row.original);
          return (
            <span className="flex gap-1">
              <Badge className="border-muted-foreground/40">{kind === 'custom' ? 'Personalizada' : 'Padrão'}</Badge>
              {kind === 'edited-default' && <Badge className="border-amber-500 text-amber-500">Editada</Badge>}
            </span>
          );
        },
      }),
      column.display({
        id: 'actions',
        header: '',
        cell: ({ row }) => {
          const t = row.original;
          const kind = typologyKind(t);
          return (
            <DropdownMenu.Root>
              <Tip label={`Ações de ${t.code}`}>
                <DropdownMenu.Trigger
                  className="inline-flex size-8 items-center justify-center rounded-md hover:bg-accent"
                  aria-label={`Ações de ${t.code}`}
                >
                  <MoreHorizontal className="size-4" aria-hidden />
                </DropdownMenu.Trigger>
              </Tip>
              <DropdownMenu.Portal>
                <DropdownMenu.Content
                  align="end"
                  className="z-50 min-w-40 rounded-md border bg-popover p-1 text-popover-foreground shadow-md"
                >
                  <DropdownMenu.Item
                    className="flex cursor-pointer items-center gap-2 rounded-sm px-2 py-1.5 text-sm outline-none data-[highlighted]:bg-accent"
                    onSelect={() =>
                      setForm({
                        open: true,
                        id: changeId(t),
                        initial: {
                          code: t.code ?? '',
                          name: t.name ?? '',
                          description: t.description ?? '',
                          deadlineDays: t.deadlineDays ?? 1,
                          colorHex: t.colorHex || '#000000',
                        },
                      })
                    }
                  >
                    <Pencil className="size-4" aria-hidden />
                    Editar
                  </DropdownMenu.Item>
                  {kind !== 'default' && (
                    <DropdownMenu.Item
                      className="flex cursor-pointer items-center gap-2 rounded-sm px-2 py-1.5 text-sm text-red-500 outline-none data-[highlighted]:bg-accent"
                      onSelect={() => setRemoving(t)}
                    >
                      {kind === 'custom' ? <Trash2 className="size-4" aria-hidden /> : <RotateCcw className="size-4" aria-hidden />}
                      {kind === 'custom' ? 'Excluir' : 'Restaurar Padrão'}
                    </DropdownMenu.Item>
                  )}
                </DropdownMenu.Content>
              </DropdownMenu.Portal>
            </DropdownMenu.Root>
          );
        },
      }),
    ],
    [],
  );

  const rows = useMemo(() => list.data ?? [], [list.data]);
  const table = useReactTable({
    data: rows,
    columns,
    getCoreRowModel: getCoreRowModel(),
    getRowId: (t) => `${t.isCustom ? 'custom' : 'default'}-${t.id}-${t.userTypologyId ?? ''}`,
  });

  const onSave = async (values: TypologyFormValues) => {
    try {
      await save.mutateAsync({ id: form.id, values });
    } catch (error) {
      toast.error(errorText(error, 'Erro ao salvar tipologia'));
      throw error;
    }
    toast.success(form.id === null ? 'Tipologia criada com sucesso!' : 'Tipologia atualizada com sucesso!');
    setForm({ open: false, id: null, initial: null });
  };

  const confirmRemove = async () => {
    if (!removing) return;
    try {
      await remove.mutateAsync(changeId(removing));
    } catch (error) {
      toast.error(errorText(error, 'Erro ao remover tipologia'));
      return;
    }
    toast.success('Tipologia removida com sucesso!');
    setRemoving(null);
  };

  return (
    <section className="flex flex-col gap-4 rounded-lg border bg-card p-6" aria-labelledby="typologies-title">
      <div className="flex flex-wrap items-start justify-between gap-4">
        <div>
          <h2 id="typologies-title" className="text-lg font-semibold">
            Tipologias
          </h2>
          <p className="text-sm text-muted-foreground">Gerencie suas tipologias personalizadas e edite as tipologias padrão.</p>
        </div>
        <Button onClick={() => setForm({ open: true, id: null, initial: null })}>
          <Plus className="size-4" aria-hidden />
          Nova Tipologia
        </Button>
      </div>
      <div className="relative">
        <Search className="pointer-events-none absolute top-1/2 left-3 size-4 -translate-y-1/2 text-muted-foreground" aria-hidden />
        <input
          type="search"
          aria-label="Buscar tipologias"
          placeholder="Buscar tipologias..."
          className={`${controlClass} pl-10`}
          value={searchText}
          onChange={(e) => setSearchText(e.target.value)}
        />
      </div>
      <div className="overflow-x-auto rounded-md border">
        <table className="w-full text-sm">
          <thead className="bg-muted/50 text-left">
            {table.getHeaderGroups().map((group) => (
              <tr key={group.id}>
                {group.headers.map((h) => (
                  <th key={h.id} className="px-3 py-2 font-medium text-muted-foreground">
                    {flexRender(h.column.columnDef.header, h.getContext())}
                  </th>
                ))}
              </tr>
            ))}
          </thead>
          <tbody>
            {list.isLoading ? (
              <tr>
                <td colSpan={columns.length} className="py-8">
                  <div className="flex justify-center" role="status" aria-label="Carregando">
                    <Spinner />
                  </div>
                </td>
              </tr>
            ) : table.getRowModel().rows.length === 0 ? (
              <tr>
                <td colSpan={columns.length} className="py-8 text-center text-muted-foreground">
                  Nenhuma tipologia encontrada
                </td>
              </tr>
            ) : (
              table.getRowModel().rows.map((row) => (
                <tr key={row.id} className="border-t">
                  {row.getVisibleCells().map((cell) => (
                    <td key={cell.id} className="px-3 py-2">
                      {flexRender(cell.column.columnDef.cell, cell.getContext())}
                    </td>
                  ))}
                </tr>
              ))
            )}
          </tbody>
        </table>
      </div>

      <TypologyFormDialog
        open={form.open}
        initial={form.initial}
        saving={save.isPending}
        onClose={() => setForm({ open: false, id: null, initial: null })}
        onSave={onSave}
      />
      <ConfirmDialog
        open={removing !== null}
        onOpenChange={(open) => {
          if (!open) setRemoving(null);
        }}
        title="Excluir Tipologia"
        description={`Tem certeza que deseja excluir a tipologia "${removing?.name ?? ''}"? Esta ação não pode ser desfeita.`}
        confirmText="Excluir"
        destructive
        isLoading={remove.isPending}
        onConfirm={() => void confirmRemove()}
      />
    </section>
  );
}
