/**
 * The details view of one service order: header with its actions, badges, four tabs, and the
 * secondary dialogs (delete confirmation, location, expenses). It shows the record the page
 * selected, replaced by the fresh one as soon as the cache has it, so its own pause, resume and
 * completion show at once.
 */
import * as Dialog from '@radix-ui/react-dialog';
import * as Tabs from '@radix-ui/react-tabs';
import * as Tooltip from '@radix-ui/react-tooltip';
import {
  Calendar,
  CalendarCheck,
  CalendarClock,
  Check,
  ClipboardList,
  DollarSign,
  ExternalLink,
  FileText,
  Folder,
  Hash,
  IdCard,
  Mail,
  MapPin,
  MessageCircle,
  Pause,
  Pencil,
  Phone,
  Play,
  Tag,
  Trash2,
  User,
  Home,
  type LucideIcon,
} from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import { fileService, nativeActionAvailable, openExternal } from '../../shell/bridge';
import { ConfirmDialog, Badge, DialogCloseButton, Tip } from '../../shell/controls';
import { fillUnderWhite } from '../../shell/theme/contrast';
import { toast } from '../../shell/toasts';
import {
  deadlineBadge,
  detailsTotal,
  osLabel,
  osLocation,
  outlinedBadgeStyle,
  shownTypology,
  statusColor,
  whatsappLink,
  isClosedStatus,
} from '../../shell/records';
import { formatOSDate, formatOSMoney } from '../../shell/format';
import { usePauseDeadline, useResumeDeadline, useServiceOrder, useUpdateOSStatus } from '../hooks';
import { NoOSExpenses, type OSExpensesParts, type OSExpensesSlot, type ServiceOrder } from '../../shell/records';
import {
  addressDetailLines,
  addressFirstLine,
  coordinatesLine,
  deadlineLines,
  detailsLocationAddress,
  inspectionLine,
  locationLinks,
  locationPoint,
  referenceMonthName,
  type LocationRequest,
} from './detailsRules';
import { LocationDialog } from './LocationDialog';

const NO_TYPOLOGY_COLOR = '#6B7280';
const PAUSED_COLOR = '#F97316';

export interface ServiceOrderDetailsProps {
  open: boolean;
  record: ServiceOrder | null;
  onClose(): void;
  onEdit(os: ServiceOrder): void;
  /** Runs after the user confirmed; the view has closed by then. */
  onDelete(os: ServiceOrder): void;
  /** After a successful pause, resume or completion. */
  onStatusChanged?(): void;
  /** The order's expense parts; none when not given. */
  expenses?: OSExpensesSlot | undefined;
}

/** The text of the delete confirmation, shared with the table view. */
export function deleteConfirmationText(os: Pick<ServiceOrder, 'identifierNumber'> | null): string {
  return `A ação de exclusão não tem volta e vai remover completamente o registro ${os?.identifierNumber ?? ''} da base de dados, perdendo todos os dados associados.`;
}

const iconButton =
  'inline-flex h-9 items-center justify-center gap-1.5 rounded-md border px-2.5 text-sm font-medium hover:bg-accent disabled:opacity-50';

export function ServiceOrderDetails({ expenses: Expenses = NoOSExpenses, ...props }: ServiceOrderDetailsProps) {
  return (
    <Expenses osId={props.record ? props.record.id : null} open={props.open}>
      {(expenses) => <DetailsDialog {...props} expenses={expenses} />}
    </Expenses>
  );
}

function DetailsDialog({
  open,
  record,
  onClose,
  onEdit,
  onDelete,
  onStatusChanged,
  expenses,
}: Omit<ServiceOrderDetailsProps, 'expenses'> & { expenses: OSExpensesParts }) {
  const fresh = useServiceOrder(open && record ? record.id : null);
  const os = record && fresh.data && fresh.data.id === record.id ? fresh.data : record;
  const pause = usePauseDeadline();
  const resume = useResumeDeadline();
  const changeStatus = useUpdateOSStatus();
  const [tab, setTab] = useState('details');
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [location, setLocation] = useState<LocationRequest | null>(null);

  // Each opening starts on "Detalhes", with no secondary dialog.
  useEffect(() => {
    if (!open) return;
    setTab('details');
    setConfirmDelete(false);
    setLocation(null);
  }, [open, record?.id]);

  const run = async (call: Promise<unknown>, success: string, failure: string) => {
    try {
      await call;
    } catch {
      toast.error(failure);
      return;
    }
    toast.success(success);
    onStatusChanged?.();
  };

  const typology = os ? shownTypology(os) : null;
  const deadline = os && os.status !== 'Vencida' ? deadlineBadge(os.deadlineStatus) : null;
  const closed = os ? isClosedStatus(os.status) : false;
  const paused = Boolean(os?.deadlinePausedAt);
  const deadlinePending = pause.isPending || resume.isPending;

  return (
    <>
      <Dialog.Root
        open={open && os !== null}
        onOpenChange={(next) => {
          if (!next) onClose();
        }}
      >
        <Dialog.Portal>
          <Dialog.Overlay className="fixed inset-0 z-50 bg-black/70" />
          <Dialog.Content
            aria-describedby={undefined}
            className="fixed top-1/2 left-1/2 z-50 flex max-h-[90vh] w-[95vw] max-w-5xl -translate-x-1/2 -translate-y-1/2 flex-col gap-4 rounded-lg border bg-card p-6 text-card-foreground shadow-lg"
          >
            {os && (
              <Tooltip.Provider delayDuration={300}>
                <div className="flex flex-wrap items-start justify-between gap-4 pr-8">
                  <div className="flex items-center gap-3">
                    <FileText className="size-6 text-primary" aria-hidden />
                    <div>
                      <Dialog.Title className="text-lg font-semibold">{osLabel(os)}</Dialog.Title>
                      {os.number && <p className="text-sm text-muted-foreground">Ref: {os.number}</p>}
                    </div>
                  </div>
                  <div className="flex flex-wrap items-center gap-2">
                    {!closed && (
                      <button
                        type="button"
                        className={`${iconButton} border-orange-500 text-orange-500`}
                        disabled={deadlinePending}
                        onClick={() =>
                          void (paused
                            ? run(resume.mutateAsync(os.id), 'Prazo retomado com sucesso', 'Erro ao retomar prazo')
                            : run(pause.mutateAsync(os.id), 'Prazo pausado com sucesso', 'Erro ao pausar prazo'))
                        }
                      >
                        {paused ? <Play className="size-4" aria-hidden /> : <Pause className="size-4" aria-hidden />}
                        {deadlinePending ? '...' : paused ? 'Retomar' : 'Pausar'}
                      </button>
                    )}
                    <TipButton tip="Editar" className={iconButton} onClick={() => onEdit(os)}>
                      <Pencil className="size-4" aria-hidden />
                    </TipButton>
                    {os.folderPath && (
                      <TipButton
                        tip="Abrir pasta"
                        className={`${iconButton} text-blue-500`}
                        onClick={() => openFolder(os.folderPath as string)}
                      >
                        <Folder className="size-4" aria-hidden />
                      </TipButton>
                    )}
                    <TipButton tip="Excluir" className={`${iconButton} text-red-500`} onClick={() => setConfirmDelete(true)}>
                      <Trash2 className="size-4" aria-hidden />
                    </TipButton>
                    <TipButton tip="Adicionar despesa" className={iconButton} onClick={expenses.openNew}>
                      <DollarSign className="size-4" aria-hidden />
                    </TipButton>
                    {!closed && (
                      <button
                        type="button"
                        className={`${iconButton} border-green-700 bg-green-700 text-white hover:bg-green-800`}
                        disabled={changeStatus.isPending}
                        onClick={() =>
                          void run(
                            changeStatus.mutateAsync({ id: os.id, status: 'Concluída' }),
                            'OS concluída com sucesso',
                            'Erro ao concluir OS',
                          )
                        }
                      >
                        <Check className="size-4" aria-hidden />
                        {changeStatus.isPending ? '...' : 'Concluir'}
                      </button>
                    )}
                  </div>
                </div>

                <div className="flex flex-wrap gap-2" data-testid="details-badges">
                  {typology && (
                    <Badge
                      style={{
                        backgroundColor: fillUnderWhite(typology.colorHex || NO_TYPOLOGY_COLOR),
                        borderColor: 'transparent',
                        color: '#FFFFFF',
                      }}
                    >
                      <Tag className="size-3" aria-hidden />
                      {typology.code}
                    </Badge>
                  )}
                  {os.status && <Badge style={outlinedBadgeStyle(statusColor(os.status))}>{os.status}</Badge>}
                  {deadline && <Badge style={outlinedBadgeStyle(deadline.color)}>{deadline.label}</Badge>}
                  {paused && <Badge style={{ borderColor: PAUSED_COLOR, color: PAUSED_COLOR }}>Prazo Pausado</Badge>}
                </div>

                <Tabs.Root value={tab} onValueChange={setTab} className="flex min-h-0 flex-1 flex-col gap-4">
                  <Tabs.List className="grid grid-cols-4 gap-1 rounded-md bg-muted p-1">
                    {[
                      ['details', 'Detalhes'],
                      ['customer', 'Cliente'],
                      ['dates', 'Datas'],
                      ['financial', 'Financeiro'],
                    ].map(([value, label]) => (
                      <Tabs.Trigger
                        key={value}
                        value={value!}
                        className="rounded-sm px-3 py-1.5 text-sm font-medium text-muted-foreground data-[state=active]:bg-background data-[state=active]:text-foreground"
                      >
                        {label}
                      </Tabs.Trigger>
                    ))}
                  </Tabs.List>
                  <div className="min-h-0 flex-1 overflow-y-auto pr-1">
                    <Tabs.Content value="details" className="flex flex-col gap-4">
                      <DetailsTab os={os} />
                    </Tabs.Content>
                    <Tabs.Content value="customer" className="flex flex-col gap-4">
                      <CustomerTab os={os} onLocate={setLocation} />
                    </Tabs.Content>
                    <Tabs.Content value="dates" className="flex flex-col gap-4">
                      <DatesTab os={os} />
                    </Tabs.Content>
                    <Tabs.Content value="financial" className="flex flex-col gap-4">
                      <div className="grid grid-cols-1 gap-3 sm:grid-cols-3">
                        <MoneyTile label="Valor do Serviço" value={formatOSMoney(os.value)} />
                        <MoneyTile label="Adiantamento" value={formatOSMoney(os.offsetValue)} />
                        <MoneyTile label="Total" value={formatOSMoney(detailsTotal(os))} highlight />
                      </div>
                      {expenses.section}
                    </Tabs.Content>
                  </div>
                </Tabs.Root>
              </Tooltip.Provider>
            )}
            <DialogCloseButton />
          </Dialog.Content>
        </Dialog.Portal>
      </Dialog.Root>

      <ConfirmDialog
        open={confirmDelete && os !== null}
        onOpenChange={setConfirmDelete}
        title="Excluir OS"
        description={deleteConfirmationText(os)}
        cancelText="Manter"
        confirmText="Excluir"
        destructive
        onConfirm={() => {
          setConfirmDelete(false);
          onClose();
          if (os) onDelete(os);
        }}
      />
      <LocationDialog request={location} onClose={() => setLocation(null)} />
    </>
  );
}

function InfoRow({ icon: Icon, label, value, action }: { icon: LucideIcon; label: string; value: ReactNode; action?: ReactNode }) {
  const empty = value === null || value === undefined || value === '';
  return (
    <div className="flex items-start gap-3">
      {action ?? <Icon className="mt-0.5 size-4 shrink-0 text-muted-foreground" aria-hidden />}
      <div className="min-w-0">
        <p className="text-xs text-muted-foreground">{label}</p>
        <div className="text-sm break-words">{empty ? '-' : value}</div>
      </div>
    </div>
  );
}

function Box({ title, children, actions }: { title: string; children: ReactNode; actions?: ReactNode }) {
  return (
    <section aria-label={title} className="flex flex-col gap-3 rounded-md border p-4">
      <div className="flex items-center justify-between gap-2">
        <h3 className="text-sm font-semibold">{title}</h3>
        {actions && <div className="flex gap-1">{actions}</div>}
      </div>
      {children}
    </section>
  );
}

function openFolder(path: string) {
  if (nativeActionAvailable()) void fileService.openFolder(path);
}

/** An icon-only button: its name is also shown as a tooltip on hover and focus. */
function TipButton({ tip, className, onClick, children }: { tip: string; className: string; onClick(): void; children: ReactNode }) {
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>
        <button type="button" aria-label={tip} className={className} onClick={onClick}>
          {children}
        </button>
      </Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content sideOffset={4} className="z-50 rounded-md bg-popover px-2 py-1 text-xs text-popover-foreground shadow">
          {tip}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}

/** A phone row whose icon opens WhatsApp when the phone is set. */
function PhoneRow({ label, phone }: { label: string; phone: string | null | undefined }) {
  const tip = `Abrir WhatsApp (${phone ?? ''})`;
  const action = phone ? (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>
        <button
          type="button"
          aria-label={tip}
          className="inline-flex size-6 shrink-0 items-center justify-center rounded-md text-green-500 hover:bg-accent"
          onClick={() => void openExternal(whatsappLink(phone))}
        >
          <MessageCircle className="size-4" aria-hidden />
        </button>
      </Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content sideOffset={4} className="z-50 rounded-md bg-popover px-2 py-1 text-xs text-popover-foreground shadow">
          {tip}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  ) : undefined;
  return <InfoRow icon={Phone} label={label} value={phone} action={action} />;
}

function TextBox({ title, text }: { title: string; text: string }) {
  return (
    <section aria-label={title} className="rounded-md border p-4">
      <h3 className="mb-1 text-xs font-semibold text-muted-foreground">{title}</h3>
      <p className="text-sm whitespace-pre-line">{text}</p>
    </section>
  );
}

function DetailsTab({ os }: { os: ServiceOrder }) {
  return (
    <>
      <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
        <InfoRow icon={Calendar} label="Mês de Referência" value={referenceMonthName(os.referenceMonth)} />
        <InfoRow icon={Hash} label="Número de Identificação" value={os.identifierNumber} />
      </div>
      {os.description && <TextBox title="Descrição" text={os.description} />}
      {os.observation && <TextBox title="Observações" text={os.observation} />}
      {os.inspectionStatus && <TextBox title="Status da Vistoria" text={os.inspectionStatus} />}
    </>
  );
}

function CustomerTab({ os, onLocate }: { os: ServiceOrder; onLocate(request: LocationRequest): void }) {
  const address = os.customerAddress;
  const location = osLocation(os);
  const point = location ? locationPoint(location) : null;
  const contact = os.contact;
  return (
    <>
      {os.customer ? (
        <Box title="Dados do Cliente">
          <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
            <InfoRow icon={User} label="Nome" value={os.customer} />
            <InfoRow icon={IdCard} label="Documento" value={os.customerDocument} />
            <PhoneRow label="Telefone" phone={os.customerPhone} />
            <InfoRow icon={Mail} label="E-mail" value={os.customerEmail} />
            <InfoRow icon={Home} label="Imóvel" value={os.property} />
          </div>
        </Box>
      ) : (
        <p className="text-sm text-muted-foreground">Nenhum dado de cliente cadastrado.</p>
      )}
      {address ? (
        <Box
          title="Endereço do Cliente"
          actions={
            location && point ? (
              <>
                <Tip label="Ver localização">
                  <button
                    type="button"
                    aria-label="Ver localização"
                    className="inline-flex size-8 items-center justify-center rounded-md hover:bg-accent"
                    onClick={() => onLocate({ ...location, address: detailsLocationAddress(address) })}
                  >
                    <MapPin className="size-4" aria-hidden />
                  </button>
                </Tip>
                <Tip label="Abrir no mapa">
                  <a
                    aria-label="Abrir no mapa"
                    className="inline-flex size-8 items-center justify-center rounded-md hover:bg-accent"
                    href={locationLinks(point).googleMaps}
                    target="_blank"
                    rel="noopener noreferrer"
                  >
                    <ExternalLink className="size-4" aria-hidden />
                  </a>
                </Tip>
              </>
            ) : undefined
          }
        >
          <div className="flex flex-col gap-1 text-sm">
            <p className="font-medium">{addressFirstLine(address)}</p>
            {addressDetailLines(address).map((line) => (
              <p key={line} className="text-muted-foreground">
                {line}
              </p>
            ))}
            {point && <p className="font-mono text-xs text-muted-foreground">{coordinatesLine(point)}</p>}
          </div>
        </Box>
      ) : (
        <p className="text-sm text-muted-foreground">Nenhum endereço cadastrado.</p>
      )}
      {contact && (
        <Box title="Contato">
          <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
            <InfoRow icon={User} label="Nome" value={contact.name} />
            <PhoneRow label="Telefone" phone={contact.phone} />
            <PhoneRow label="WhatsApp" phone={contact.whatsapp} />
            <InfoRow icon={Mail} label="E-mail" value={contact.email} />
            {contact.relationship && <InfoRow icon={User} label="Relacionamento" value={contact.relationship} />}
            {contact.notes && (
              <InfoRow icon={ClipboardList} label="Observações" value={<span className="whitespace-pre-line">{contact.notes}</span>} />
            )}
          </div>
        </Box>
      )}
    </>
  );
}

function DatesTab({ os }: { os: ServiceOrder }) {
  const deadline = deadlineLines(os);
  return (
    <>
      <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
        <InfoRow icon={Calendar} label="Data de Recebimento" value={formatOSDate(os.receiveDate)} />
        <InfoRow
          icon={CalendarClock}
          label="Prazo"
          value={
            <>
              <span>{deadline.shown}</span>
              {deadline.original && <span className="block text-xs text-muted-foreground">{deadline.original}</span>}
              {deadline.pausedAt && <span className="block text-xs text-orange-500">{deadline.pausedAt}</span>}
            </>
          }
        />
        <InfoRow icon={CalendarCheck} label="Data de Entrega" value={formatOSDate(os.deliveryDate)} />
        <InfoRow icon={Check} label="Data de Conclusão" value={formatOSDate(os.finishDate)} />
      </div>
      {(os.inspectionDate || os.inspectionTime) && (
        <Box title="Dados da Vistoria">
          <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
            <InfoRow icon={CalendarClock} label="Data da Vistoria" value={inspectionLine(os)} />
            {os.inspectionStatus && <InfoRow icon={ClipboardList} label="Status da Vistoria" value={os.inspectionStatus} />}
          </div>
        </Box>
      )}
    </>
  );
}

function MoneyTile({ label, value, highlight = false }: { label: string; value: string; highlight?: boolean }) {
  return (
    <div className={`rounded-md border p-4 ${highlight ? 'border-green-600/50 bg-green-600/10' : ''}`}>
      <p className="text-xs text-muted-foreground">{label}</p>
      <p className={`text-lg font-semibold ${highlight ? 'text-green-500' : ''}`}>{value}</p>
    </div>
  );
}
