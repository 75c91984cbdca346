import { Eye } from 'lucide-react';
import { Card, CardHeader } from '../shell/pages/Card';
import { formatInstantDate } from '../shell/format';
import { alertDeadline, alertLook, alertMoney, alertsToShow, orDash, type AlertEntry } from './alerts';

const COLUMNS = ['Código', 'Cliente', 'Logradouro', 'Nº', 'Bairro', 'Cidade', 'UF', 'CEP', 'Alerta', 'Vencimento', 'Valor', 'Desloc.', ''];

/** "OS com Alertas": the ten most urgent entries, each with a button that opens the service order. */
export function AlertsTable({ entries, onOpen }: { entries: readonly AlertEntry[]; onOpen(entry: AlertEntry): void }) {
  const rows = alertsToShow(entries);
  return (
    <Card>
      <CardHeader title="OS com Alertas" titleId="dashboard-alerts" />
      <div className="px-6 pb-6">
        {rows.length === 0 ? (
          <p className="text-sm text-muted-foreground">Nenhum alerta ativo.</p>
        ) : (
          <div className="overflow-x-auto">
            <table aria-labelledby="dashboard-alerts" className="w-full text-sm">
              <thead>
                <tr className="border-b text-left text-muted-foreground">
                  {COLUMNS.map((c, i) => (
                    <th key={i} scope="col" className="px-2 py-2 font-medium whitespace-nowrap">
                      {c}
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {rows.map((entry, i) => {
                  const address = entry.customerAddress ?? {};
                  const look = alertLook(entry.deadlineStatus);
                  return (
                    <tr key={`${entry.id}-${i}`} className="border-b last:border-0">
                      <td className="px-2 py-2 font-mono whitespace-nowrap">{entry.identifierNumber}</td>
                      <td className="max-w-[120px] truncate px-2 py-2" title={entry.customer ?? undefined}>
                        {entry.customer}
                      </td>
                      <td className="max-w-[150px] truncate px-2 py-2" title={address.addressLine1 ?? undefined}>
                        {orDash(address.addressLine1)}
                      </td>
                      <td className="px-2 py-2">{orDash(address.number)}</td>
                      <td className="px-2 py-2">{orDash(address.neighborhood)}</td>
                      <td className="px-2 py-2">{orDash(address.city)}</td>
                      <td className="px-2 py-2">{orDash(address.state)}</td>
                      <td className="px-2 py-2 whitespace-nowrap">{orDash(address.zipCode)}</td>
                      <td className="px-2 py-2">
                        <span
                          className="inline-flex rounded-md px-2 py-0.5 text-xs font-semibold whitespace-nowrap"
                          style={{ backgroundColor: look.color, color: 'white' }}
                        >
                          {look.label}
                        </span>
                      </td>
                      <td className="px-2 py-2 whitespace-nowrap">{formatInstantDate(alertDeadline(entry))}</td>
                      <td className="px-2 py-2 whitespace-nowrap">{alertMoney(entry.value)}</td>
                      <td className="px-2 py-2 whitespace-nowrap">{alertMoney(entry.offsetValue)}</td>
                      <td className="px-2 py-2">
                        <button
                          type="button"
                          className="inline-flex size-8 items-center justify-center rounded-md hover:bg-accent"
                          aria-label={`Abrir ${entry.identifierNumber || `OS-${entry.id}`}`}
                          onClick={() => onOpen(entry)}
                        >
                          <Eye className="size-4" aria-hidden />
                        </button>
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        )}
      </div>
    </Card>
  );
}
