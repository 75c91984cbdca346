import { Eye } from 'lucide-react';
import { Card, CardHeader } from '../shell/pages/Card';
import { formatInstantDate } from '../shell/format';
import { fillUnderWhite } from '../shell/theme/contrast';
import { alertDeadline, alertLook, alertMoney, alertsToShow, orDash, type AlertEntry } from './alerts';
import { Tip } from '../shell/controls';

const COLUMNS = ['Código', 'Cliente', 'Logradouro', 'Nº', 'Bairro', 'Cidade', 'UF', 'CEP', 'Alerta', 'Vencimento', 'Valor', 'Desloc.', ''];

// Thirteen columns in the card of a 1280 px laptop with the sidebar open: small type and tight
// cells below a wide card, money that may break after "R$", and place names that break between
// words, so the whole row, its open button included, fits without scrolling sideways.
const CELL = 'px-[3px] py-2 align-middle @min-[1000px]:px-1 @min-[1150px]:px-2';

/** An amount that may break after "R$" (its space does not break otherwise). */
function Money({ text }: { text: string }) {
  const cut = text.indexOf('\u00a0');
  if (cut < 0) return <>{text}</>;
  return (
    <>
      {text.slice(0, cut + 1)}
      <wbr />
      {text.slice(cut + 1)}
    </>
  );
}

/** "OS com Alertas": the ten most urgent entries, each with a button that opens the service order. */
export function AlertsTable({ entries, onOpen }: { entries: readonly AlertEntry[]; onOpen(entry: AlertEntry): void }) {
  const rows = alertsToShow(entries);
  return (
    <Card>
      <CardHeader title="OS com Alertas" titleId="dashboard-alerts" />
      <div className="px-4 pb-6 2xl:px-6">
        {rows.length === 0 ? (
          <p className="text-sm text-muted-foreground">Nenhum alerta ativo.</p>
        ) : (
          <div className="@container overflow-x-auto">
            <table aria-labelledby="dashboard-alerts" className="w-full text-[11px] @min-[1000px]:text-xs @min-[1150px]:text-sm">
              <thead>
                <tr className="border-b text-left text-muted-foreground">
                  {COLUMNS.map((c, i) => (
                    <th key={i} scope="col" className={`${CELL} font-medium whitespace-nowrap`}>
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
                      <td className={`${CELL} whitespace-nowrap`}>
                        {/* On the line of the cell's own font: the monospaced font's taller descent would centre it higher. */}
                        <span className="font-mono leading-none">{entry.identifierNumber}</span>
                      </td>
                      <td className={`${CELL} max-w-[120px] truncate`} title={entry.customer ?? undefined}>
                        {entry.customer}
                      </td>
                      <td className={`${CELL} max-w-[150px] truncate`} title={address.addressLine1 ?? undefined}>
                        {orDash(address.addressLine1)}
                      </td>
                      <td className={CELL}>{orDash(address.number)}</td>
                      <td className={`${CELL} break-normal`}>{orDash(address.neighborhood)}</td>
                      <td className={`${CELL} break-normal`}>{orDash(address.city)}</td>
                      <td className={CELL}>{orDash(address.state)}</td>
                      <td className={`${CELL} whitespace-nowrap`}>{orDash(address.zipCode)}</td>
                      <td className={CELL}>
                        <span
                          className="inline-flex rounded-md px-1.5 py-0.5 text-xs font-semibold whitespace-nowrap @min-[1150px]:px-2"
                          // The badge's hue, darkened until its white text reads.
                          style={{ backgroundColor: fillUnderWhite(look.color), color: 'white' }}
                        >
                          {look.label}
                        </span>
                      </td>
                      <td className={`${CELL} whitespace-nowrap`}>{formatInstantDate(alertDeadline(entry))}</td>
                      <td className={CELL}>
                        <Money text={alertMoney(entry.value)} />
                      </td>
                      <td className={CELL}>
                        <Money text={alertMoney(entry.offsetValue)} />
                      </td>
                      <td className={CELL}>
                        <Tip label={`Abrir ${entry.identifierNumber || `OS-${entry.id}`}`}>
                          <button
                            type="button"
                            className="inline-flex size-7 items-center justify-center rounded-md hover:bg-accent @min-[1150px]:size-8"
                            aria-label={`Abrir ${entry.identifierNumber || `OS-${entry.id}`}`}
                            onClick={() => onOpen(entry)}
                          >
                            <Eye className="size-4" aria-hidden />
                          </button>
                        </Tip>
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
