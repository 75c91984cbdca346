import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { CalendarDays, ChevronLeft, ChevronRight } from 'lucide-react';
import { useCallback } from 'react';
import { monthLabel } from '../shell/format';
import { monthChoices, nextMonth, previousMonth } from './months';
import { Tip } from '../shell/controls';

const barButton = 'inline-flex h-9 items-center justify-center gap-2 rounded-md px-3 text-sm font-medium hover:bg-accent';

/**
 * The month bar, in the page's heading row (a bar floating over the window covered the charts):
 * previous, the month with its list of 24, next.
 */
export function MonthBar({ month, onChange }: { month: string; onChange(month: string): void }) {
  // The list opens on the selected month rather than on the oldest.
  const reveal = useCallback((item: HTMLDivElement | null) => item?.scrollIntoView?.({ block: 'nearest' }), []);
  return (
    <div role="toolbar" aria-label="Mês" className="flex items-center gap-1 rounded-lg border bg-card p-1 text-card-foreground shadow-sm">
      <Tip label="Mês anterior">
        <button type="button" className={barButton} aria-label="Mês anterior" onClick={() => onChange(previousMonth(month))}>
          <ChevronLeft className="size-4" aria-hidden />
        </button>
      </Tip>
      <DropdownMenu.Root>
        <DropdownMenu.Trigger className={`${barButton} min-w-32`}>
          <CalendarDays className="size-4" aria-hidden />
          {monthLabel(month)}
        </DropdownMenu.Trigger>
        <DropdownMenu.Portal>
          <DropdownMenu.Content
            side="bottom"
            align="end"
            sideOffset={8}
            className="z-50 max-h-72 min-w-32 overflow-y-auto rounded-md border bg-popover p-1 text-popover-foreground shadow-md"
          >
            <DropdownMenu.RadioGroup value={month} onValueChange={onChange}>
              {monthChoices().map((m) => (
                <DropdownMenu.RadioItem
                  key={m}
                  value={m}
                  ref={m === month ? reveal : undefined}
                  className="cursor-pointer rounded-sm px-3 py-1.5 text-sm outline-none data-[highlighted]:bg-accent data-[state=checked]:bg-primary data-[state=checked]:text-primary-foreground"
                >
                  {monthLabel(m)}
                </DropdownMenu.RadioItem>
              ))}
            </DropdownMenu.RadioGroup>
          </DropdownMenu.Content>
        </DropdownMenu.Portal>
      </DropdownMenu.Root>
      <Tip label="Mês seguinte">
        <button type="button" className={barButton} aria-label="Mês seguinte" onClick={() => onChange(nextMonth(month))}>
          <ChevronRight className="size-4" aria-hidden />
        </button>
      </Tip>
    </div>
  );
}
