/** The details' four tabs: the order, its customer, its dates and its money. */
import * as Tabs from '@radix-ui/react-tabs';
import {
  Calendar,
  CalendarCheck,
  CalendarClock,
  Check,
  ClipboardList,
  ExternalLink,
  Hash,
  IdCard,
  Home,
  Mail,
  MapPin,
  User,
} from 'lucide-react';
import type { ReactNode } from 'react';
import { Tip } from '../../shell/controls';
import { formatOSDate, formatOSMoney } from '../../shell/format';
import { detailsTotal, osLocation, type ServiceOrder } from '../../shell/records';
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
import { Box, InfoRow, MoneyTile, PhoneRow, TextBox } from './InfoParts';

const TABS = [
  ['details', 'Detalhes'],
  ['customer', 'Cliente'],
  ['dates', 'Datas'],
  ['financial', 'Financeiro'],
] as const;

export interface DetailsTabsProps {
  os: ServiceOrder;
  tab: string;
  onTabChange(tab: string): void;
  onLocate(request: LocationRequest): void;
  /** The order's expenses, below its money. */
  expenses: ReactNode;
}

export function DetailsTabs({ os, tab, onTabChange, onLocate, expenses }: DetailsTabsProps) {
  return (
    <Tabs.Root value={tab} onValueChange={onTabChange} className="flex min-h-0 flex-1 flex-col gap-4">
      <Tabs.List className="grid grid-cols-4 gap-1 rounded-md bg-muted p-1">
        {TABS.map(([value, label]) => (
          <Tabs.Trigger
            key={value}
            value={value}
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
          <CustomerTab os={os} onLocate={onLocate} />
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
          {expenses}
        </Tabs.Content>
      </div>
    </Tabs.Root>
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
