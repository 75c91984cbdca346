/**
 * The tools page: quick links to the bank's systems and the research-sheet checklist, whose marks
 * live only in this computer's local storage.
 */
import { Building2, Check, ClipboardList, ExternalLink, Home, Landmark, Plus, Search, Wrench } from 'lucide-react';
import { useState, type MouseEvent, type ReactNode } from 'react';
import { openExternal } from '../shell/bridge';
import { config } from '../shell/config';
import { useAllOrders } from './api';
import { isMarked, readMarks, researchSheetRows, shownTypology, toggleMark, writeMarks, type ResearchSheetMark } from './researchSheets';
import { Tip } from '../shell/controls';

interface BankSystem {
  id: string;
  name: string;
  tile: string;
  url: string;
  icon: ReactNode;
}

const BANK_SYSTEMS: readonly BankSystem[] = [
  { id: 'siopi', name: 'SIOPI', tile: 'bg-blue-500', url: config.siopiUrl, icon: <Landmark className="size-6" aria-hidden /> },
  { id: 'simil', name: 'SIMIL', tile: 'bg-emerald-500', url: config.similUrl, icon: <Building2 className="size-6" aria-hidden /> },
  {
    id: 'atender-habitacao',
    name: 'Atender Habitação',
    tile: 'bg-orange-500',
    url: config.atenderHabitacaoUrl,
    icon: <Home className="size-6" aria-hidden />,
  },
];

function openSystem(event: MouseEvent<HTMLAnchorElement>, url: string) {
  // The host's opener hands the address to the system browser; in a browser this is a new window.
  event.preventDefault();
  void openExternal(url);
}

function ResearchSheets() {
  const orders = useAllOrders();
  const [search, setSearch] = useState('');
  const [marks, setMarks] = useState<ResearchSheetMark[]>(() => readMarks(localStorage));
  const all = orders.data ?? [];
  const count = researchSheetRows(all, '').length;
  const rows = researchSheetRows(all, search);

  const toggle = (osId: number) => {
    const next = toggleMark(marks, osId, new Date());
    writeMarks(localStorage, next);
    setMarks(next);
  };

  return (
    <section aria-labelledby="fichas-title" className="rounded-lg border bg-card text-card-foreground shadow-sm">
      <div className="flex flex-col gap-4 p-6">
        <h2 id="fichas-title" className="flex items-center gap-2 text-lg font-semibold">
          <ClipboardList className="size-5" aria-hidden />
          {`Fichas de Pesquisa (${count})`}
        </h2>
        <div className="relative">
          <Search className="absolute left-3 top-1/2 size-4 -translate-y-1/2 text-muted-foreground" aria-hidden />
          <input
            type="search"
            aria-label="Buscar OS"
            placeholder="Buscar OS..."
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            className="h-10 w-full rounded-md border border-input bg-background pl-9 pr-3 text-sm placeholder:text-muted-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
          />
        </div>
        {rows.length === 0 ? (
          <p className="py-6 text-center text-sm text-muted-foreground">Nenhuma OS com tipologia de ficha de pesquisa</p>
        ) : (
          <ul className="divide-y rounded-md border">
            {rows.map((os) => {
              const typology = shownTypology(os);
              const marked = isMarked(marks, os.id);
              const color = typology?.colorHex || undefined;
              return (
                <li key={os.id} data-os-id={os.id} className="flex items-center gap-3 px-4 py-2">
                  <span className="font-mono text-sm">{os.identifierNumber}</span>
                  <span className="flex-1 truncate text-sm">{os.customer}</span>
                  <span
                    className="rounded-md border px-2 py-0.5 text-xs font-semibold text-white"
                    style={{ backgroundColor: color, borderColor: color }}
                  >
                    {typology?.code}
                  </span>
                  <Tip label={`Ficha de pesquisa de ${os.identifierNumber ?? os.id}`}>
                    <button
                      type="button"
                      aria-pressed={marked}
                      aria-label={`Ficha de pesquisa de ${os.identifierNumber ?? os.id}`}
                      onClick={() => toggle(os.id)}
                      className={`inline-flex size-8 items-center justify-center rounded-md ${
                        marked ? 'bg-green-600 text-white hover:bg-green-700' : 'border hover:bg-accent'
                      }`}
                    >
                      {marked ? <Check className="size-4" aria-hidden /> : <Plus className="size-4" aria-hidden />}
                    </button>
                  </Tip>
                </li>
              );
            })}
          </ul>
        )}
      </div>
    </section>
  );
}

export function ToolsPage() {
  return (
    <div className="mx-auto max-w-5xl space-y-8 p-6">
      <div className="flex flex-col items-center gap-2 text-center">
        <Wrench className="size-10 text-primary" aria-hidden />
        <h1 className="text-2xl font-bold">Ferramentas</h1>
        <p className="text-muted-foreground">Acesse rapidamente os sistemas da CAIXA</p>
      </div>
      <div className="grid gap-4 md:grid-cols-3">
        {BANK_SYSTEMS.map((s) => (
          <a
            key={s.id}
            href={s.url}
            target="_blank"
            rel="noopener noreferrer"
            data-system={s.id}
            onClick={(e) => openSystem(e, s.url)}
            className="flex items-center gap-4 rounded-lg border bg-card p-6 shadow-sm transition-colors hover:bg-accent"
          >
            <span className={`flex size-12 items-center justify-center rounded-lg text-white ${s.tile}`}>{s.icon}</span>
            <span className="flex-1 text-lg font-semibold">{s.name}</span>
            <ExternalLink className="size-4 text-muted-foreground" aria-hidden />
          </a>
        ))}
      </div>
      <ResearchSheets />
    </div>
  );
}
