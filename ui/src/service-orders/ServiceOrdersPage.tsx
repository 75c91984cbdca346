import { Plus, Upload } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useLocation, useNavigate } from 'react-router';
import type { AppNavigationState } from '../shell/routing/paths';
import { toast } from '../shell/toasts';
import { StatusBoard } from './board/StatusBoard';
import { Button, controlLookClass, LazyDialog, LazyPage, lazyNamed } from '../shell/controls';
import {
  useCreateServiceOrder,
  useDeleteServiceOrder,
  useServiceOrders,
  useUpdateOSStatus,
  useUpdateServiceOrder,
  type AfterCreateStep,
} from './hooks';
import { FILTER_STATUS_ORDER, isClosedStatus } from '../shell/records';
import { createOSFolder, folderItemOf } from './import/folderStep';
import { ImportReport, needsImportReport } from './import/ImportReport';
import { reportImport } from './import/reportImport';
import { useImportServiceOrders, type ImportRequest } from './import/useImportServiceOrders';
import { useTypologiesForFiltering } from './typologyLists';
import type { ImportResult, OSExpensesSlot, OSFilters, ServiceOrder, ServiceOrderPayload } from '../shell/records';
import { readViewMode, writeViewMode, type ViewMode } from './viewMode';
import { failureMessage } from '../shell/api';

// The board comes with the page; the table view and the dialogs are fetched when first shown.
const ServiceOrdersTable = lazyNamed(() => import('./table/ServiceOrdersTable'), 'ServiceOrdersTable');
const ServiceOrderDetails = lazyNamed(() => import('./details/ServiceOrderDetails'), 'ServiceOrderDetails');
const ServiceOrderFormDialog = lazyNamed(() => import('./form/ServiceOrderFormDialog'), 'ServiceOrderFormDialog');
const ImportDialog = lazyNamed(() => import('./import/ImportDialog'), 'ImportDialog');

export const CLOSED_EDIT_REFUSAL = 'OS concludeda ou cancelada nao pode ser editada';

// A refusal without the server's words still says what failed.
const errorText = failureMessage;

/** The filter record of the two selects; both on "all" give the empty record. */
export function pageFilters(typology: 'all' | number, status: string): OSFilters {
  const filters: OSFilters = {};
  if (typology !== 'all') filters.typologyId = typology;
  if (status !== 'all') filters.status = status;
  return filters;
}

export interface ServiceOrdersPageProps {
  /** Run with each service order created by hand (the folder step). */
  afterCreate?: AfterCreateStep;
  /** The expense parts of the details view. */
  expenses?: OSExpensesSlot;
}

/** "/service-orders": the toolbar, the chosen view, and the dialogs the page hosts. */
// A service order made by hand gets its folder like an imported one.
const makeFolderOf: AfterCreateStep = (created) => createOSFolder(folderItemOf(created));

export function ServiceOrdersPage({ afterCreate = makeFolderOf, expenses }: ServiceOrdersPageProps = {}) {
  const location = useLocation();
  const navigate = useNavigate();
  const [viewMode, setViewMode] = useState<ViewMode>(() => readViewMode());
  const [typologyFilter, setTypologyFilter] = useState<'all' | number>('all');
  const [statusFilter, setStatusFilter] = useState<string>('all');
  const [formOpen, setFormOpen] = useState(false);
  const [editing, setEditing] = useState<ServiceOrder | null>(null);
  const [details, setDetails] = useState<ServiceOrder | null>(null);
  const [importOpen, setImportOpen] = useState(false);
  const [importReport, setImportReport] = useState<ImportResult | null>(null);

  const filters = useMemo(() => pageFilters(typologyFilter, statusFilter), [typologyFilter, statusFilter]);
  const list = useServiceOrders(filters);
  const typologies = useTypologiesForFiltering();
  const createOS = useCreateServiceOrder(afterCreate);
  const updateOS = useUpdateServiceOrder();
  const changeStatus = useUpdateOSStatus();
  const deleteOS = useDeleteServiceOrder();
  const importOS = useImportServiceOrders();
  const onImport = useCallback(
    async (request: ImportRequest) => {
      try {
        const result = await importOS.mutateAsync(request);
        reportImport(result);
        setImportReport(needsImportReport(result) ? result : null);
      } catch (error) {
        toast.error(errorText(error, 'Erro ao importar OS'));
      }
      setImportOpen(false);
    },
    [importOS.mutateAsync],
  );
  const orders = useMemo(() => list.data ?? [], [list.data]);

  // Sent here by another page to open one service order: as soon as the list holds it.
  const openOSId = (location.state as AppNavigationState | null)?.openOSId;
  useEffect(() => {
    if (openOSId === undefined || openOSId === null) return;
    const found = orders.find((os) => String(os.id) === String(openOSId));
    if (!found) return;
    setDetails(found);
    navigate(location.pathname, { replace: true, state: null });
  }, [openOSId, orders, navigate, location.pathname]);

  const chooseView = (mode: ViewMode) => {
    setViewMode(mode);
    writeViewMode(mode);
  };

  const openDetails = useCallback((os: ServiceOrder) => setDetails(os), []);

  const edit = useCallback((os: ServiceOrder) => {
    if (isClosedStatus(os.status)) {
      toast.error(CLOSED_EDIT_REFUSAL);
      return;
    }
    setDetails(null);
    setEditing(os);
    setFormOpen(true);
  }, []);

  const onChangeStatus = useCallback(
    // A refusal by the server shows nothing: the card simply stays where it was.
    (id: number, status: string) => changeStatus.mutateAsync({ id, status }).catch(() => undefined),
    [changeStatus.mutateAsync],
  );

  // No message either way; a refused delete leaves the order where it was.
  const remove = useCallback(
    (os: ServiceOrder) => {
      setDetails(null);
      deleteOS.mutate(os.id);
    },
    [deleteOS.mutate],
  );

  const closeForm = () => {
    setFormOpen(false);
    setEditing(null);
  };

  const save = async (payload: ServiceOrderPayload) => {
    if (editing) {
      try {
        await updateOS.mutateAsync({ id: editing.id, payload });
      } catch (error) {
        toast.error(errorText(error, 'Erro ao atualizar OS'));
        throw error;
      }
      toast.success('OS atualizada com sucesso');
    } else {
      try {
        await createOS.mutateAsync(payload);
      } catch (error) {
        toast.error(errorText(error, 'Erro ao criar OS'));
        throw error;
      }
      toast.success('OS criada com sucesso');
    }
    closeForm();
  };

  const switchClass = (active: boolean) =>
    `rounded-sm px-3 py-1.5 text-sm font-medium ${active ? 'bg-primary text-primary-foreground' : 'text-muted-foreground hover:text-foreground'}`;

  return (
    <div className="flex h-full min-h-0 flex-col gap-4">
      <h1 className="sr-only">Ordens de Serviço</h1>
      <div className="flex flex-wrap items-center gap-3" role="toolbar" aria-label="Ordens de Serviço">
        <div className="inline-flex rounded-md border bg-card p-1">
          <button
            type="button"
            aria-pressed={viewMode === 'kanban'}
            className={switchClass(viewMode === 'kanban')}
            onClick={() => chooseView('kanban')}
          >
            Kanban
          </button>
          <button
            type="button"
            aria-pressed={viewMode === 'table'}
            className={switchClass(viewMode === 'table')}
            onClick={() => chooseView('table')}
          >
            Tabela
          </button>
        </div>
        <select
          aria-label="Tipologia"
          className={`${controlLookClass} w-56`}
          value={typologyFilter === 'all' ? 'all' : String(typologyFilter)}
          onChange={(e) => setTypologyFilter(e.target.value === 'all' ? 'all' : Number(e.target.value))}
        >
          <option value="all">Todas as tipologias</option>
          {(typologies.data ?? []).map((t) => (
            <option key={t.id} value={String(t.id)}>
              {t.code} - {t.name}
            </option>
          ))}
        </select>
        <select
          aria-label="Status"
          className={`${controlLookClass} w-52`}
          value={statusFilter}
          onChange={(e) => setStatusFilter(e.target.value)}
        >
          <option value="all">Todos os status</option>
          {FILTER_STATUS_ORDER.map((s) => (
            <option key={s} value={s}>
              {s}
            </option>
          ))}
        </select>
        <div className="ml-auto flex gap-2">
          <Button variant="outline" onClick={() => setImportOpen(true)}>
            <Upload className="size-4" aria-hidden />
            Importar
          </Button>
          <Button
            onClick={() => {
              setEditing(null);
              setFormOpen(true);
            }}
          >
            <Plus className="size-4" aria-hidden />
            Nova OS
          </Button>
        </div>
      </div>

      {importReport && <ImportReport result={importReport} onClose={() => setImportReport(null)} />}

      {viewMode === 'kanban' ? (
        <StatusBoard orders={orders} loading={list.isLoading} onOpen={openDetails} onChangeStatus={onChangeStatus} />
      ) : (
        <LazyPage>
          <ServiceOrdersTable
            orders={orders}
            loading={list.isLoading}
            listUpdatedAt={list.dataUpdatedAt}
            onOpenDetails={openDetails}
            onEdit={edit}
            onDelete={remove}
            onChangeStatus={onChangeStatus}
          />
        </LazyPage>
      )}

      <LazyDialog open={importOpen}>
        <ImportDialog open={importOpen} onClose={() => setImportOpen(false)} onImport={onImport} pending={importOS.isPending} />
      </LazyDialog>

      <LazyDialog open={formOpen}>
        <ServiceOrderFormDialog
          open={formOpen}
          record={editing}
          pending={createOS.isPending || updateOS.isPending}
          onClose={closeForm}
          onSave={save}
        />
      </LazyDialog>
      <LazyDialog open={details !== null}>
        <ServiceOrderDetails
          open={details !== null}
          record={details}
          onClose={() => setDetails(null)}
          onEdit={edit}
          onDelete={remove}
          expenses={expenses}
        />
      </LazyDialog>
    </div>
  );
}
