import * as Popover from '@radix-ui/react-popover';
import { CalendarDays, ChevronLeft, ChevronRight } from 'lucide-react';
import { useState } from 'react';
import { formatPickedDate, isoDate, realCalendarDate } from '../format';
import { addMonths, calendarWeeks, monthTitle, today, WEEKDAY_HEADERS } from './calendar';
import { Tip } from './Tip';

export interface DatePickerProps {
  /** YYYY-MM-DD, or "" when no date is chosen yet. */
  value: string;
  onChange(value: string): void;
  placeholder?: string;
  disabled?: boolean;
  id?: string;
  className?: string;
  'aria-invalid'?: boolean;
}

/**
 * A button showing the date (dd/MM/yyyy) that opens a month calendar. A date once chosen can be
 * changed but not emptied.
 */
export function DatePicker({
  value,
  onChange,
  placeholder = 'Selecione uma data',
  disabled,
  id,
  className = '',
  'aria-invalid': ariaInvalid,
}: DatePickerProps) {
  const [open, setOpen] = useState(false);
  const chosen = realCalendarDate(value);
  const shown = formatPickedDate(value);
  const now = today();
  const [view, setView] = useState(() => chosen ?? now);

  const openChange = (next: boolean) => {
    // Each opening starts on the chosen date's month, or on today's.
    if (next) setView(realCalendarDate(value) ?? today());
    setOpen(next);
  };
  const move = (delta: number) => setView((v) => ({ ...addMonths(v.year, v.month, delta), day: 1 }));
  const todayIso = isoDate(now);

  return (
    <Popover.Root open={open} onOpenChange={openChange}>
      <Popover.Trigger
        id={id}
        type="button"
        disabled={disabled}
        aria-invalid={ariaInvalid}
        className={`flex h-10 w-full items-center gap-2 rounded-md border border-input bg-background px-3 text-left text-sm disabled:cursor-not-allowed disabled:opacity-50 aria-invalid:border-destructive ${className}`}
      >
        <CalendarDays className="size-4 text-muted-foreground" aria-hidden />
        <span className={shown ? '' : 'text-muted-foreground'}>{shown || placeholder}</span>
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content
          align="start"
          sideOffset={4}
          className="z-50 w-72 rounded-md border bg-popover p-3 text-popover-foreground shadow-md"
        >
          <div className="mb-2 flex items-center justify-between">
            <Tip label="Mês anterior">
              <button type="button" aria-label="Mês anterior" className="rounded-md p-1 hover:bg-accent" onClick={() => move(-1)}>
                <ChevronLeft className="size-4" aria-hidden />
              </button>
            </Tip>
            <span className="text-sm font-medium" aria-live="polite">
              {monthTitle(view.year, view.month)}
            </span>
            <Tip label="Próximo mês">
              <button type="button" aria-label="Próximo mês" className="rounded-md p-1 hover:bg-accent" onClick={() => move(1)}>
                <ChevronRight className="size-4" aria-hidden />
              </button>
            </Tip>
          </div>
          <table role="grid" className="w-full border-collapse text-center text-sm">
            <thead>
              <tr>
                {WEEKDAY_HEADERS.map((d) => (
                  <th key={d} scope="col" className="pb-1 text-xs font-normal text-muted-foreground">
                    {d}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {calendarWeeks(view.year, view.month).map((week) => (
                <tr key={week[0]!.iso}>
                  {week.map((d) => {
                    const selected = chosen !== null && d.iso === isoDate(chosen);
                    const isToday = d.iso === todayIso;
                    return (
                      <td key={d.iso} className="p-0.5">
                        <button
                          type="button"
                          aria-label={formatPickedDate(d.iso)}
                          aria-pressed={selected}
                          aria-current={isToday ? 'date' : undefined}
                          data-outside={d.inMonth ? undefined : ''}
                          className={`size-8 rounded-md text-sm ${
                            selected
                              ? 'bg-primary text-primary-foreground'
                              : `${isToday ? 'border border-primary' : ''} ${d.inMonth ? '' : 'text-muted-foreground opacity-50'} hover:bg-accent`
                          }`}
                          onClick={() => {
                            onChange(d.iso);
                            setOpen(false);
                          }}
                        >
                          {d.day}
                        </button>
                      </td>
                    );
                  })}
                </tr>
              ))}
            </tbody>
          </table>
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
