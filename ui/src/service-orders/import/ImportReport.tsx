/**
 * What an import left undone, kept on the page until the user closes it: toasts vanish after a few
 * seconds, and a long list of refused orders has to be read and worked through.
 */
import { AlertTriangle, X } from 'lucide-react';
import type { ImportResult } from '../../shell/records';
import { Tip } from '../../shell/controls';

/** Whether an import's answer has anything to keep on the page. */
export function needsImportReport(result: ImportResult): boolean {
  return (result.errors ?? []).length > 0 || (result.warnings ?? []).length > 0;
}

export function ImportReport({ result, onClose }: { result: ImportResult; onClose(): void }) {
  const errors = result.errors ?? [];
  const warnings = result.warnings ?? [];
  return (
    <section
      role="region"
      aria-label="Resultado da importação"
      className="flex max-h-56 shrink-0 flex-col gap-2 overflow-y-auto rounded-lg border border-amber-500/50 bg-card p-3 text-sm"
    >
      <div className="flex items-center gap-2">
        <AlertTriangle className="size-4 shrink-0 text-amber-500" aria-hidden />
        <h2 className="flex-1 font-semibold">
          Resultado da importação: {result.success} OS(s) importada(s)
          {errors.length > 0 ? `, ${errors.length} não importada(s)` : ''}
        </h2>
        <Tip label="Fechar resultado da importação">
          <button
            type="button"
            aria-label="Fechar resultado da importação"
            className="rounded-sm p-1 opacity-70 hover:bg-accent hover:opacity-100"
            onClick={onClose}
          >
            <X className="size-4" aria-hidden />
          </button>
        </Tip>
      </div>
      {errors.length > 0 && (
        <div>
          <h3 className="font-medium">Não importadas</h3>
          <ul aria-label="Não importadas" className="list-disc pl-5 text-muted-foreground">
            {errors.map((e, i) => (
              <li key={i}>{e.message}</li>
            ))}
          </ul>
        </div>
      )}
      {warnings.length > 0 && (
        <div>
          <h3 className="font-medium">Importadas com avisos</h3>
          <ul aria-label="Importadas com avisos" className="list-disc pl-5 text-muted-foreground">
            {warnings.map((w, i) => (
              <li key={i}>{w.message}</li>
            ))}
          </ul>
        </div>
      )}
    </section>
  );
}
