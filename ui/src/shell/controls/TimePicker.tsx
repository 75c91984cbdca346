import * as Popover from '@radix-ui/react-popover';
import { Clock } from 'lucide-react';
import { useState } from 'react';

export interface TimePickerProps {
  /** HH:mm (24-hour), or "" when no time is chosen yet. */
  value: string;
  onChange(value: string): void;
  placeholder?: string;
  disabled?: boolean;
  id?: string;
  className?: string;
  'aria-invalid'?: boolean;
}

const pad = (n: number) => String(n).padStart(2, '0');
// Pure: a bundle that never shows this picker leaves it, and its popover library, out.
const HOURS = /* @__PURE__ */ Array.from({ length: 24 }, (_, h) => pad(h));
const MINUTES = /* @__PURE__ */ Array.from({ length: 60 }, (_, m) => pad(m));

/** The hour and minute of an "HH:mm" text (seconds, if any, are ignored), or null. */
export function parseTime(text: string | null | undefined): { hour: string; minute: string } | null {
  const m = /^([01]\d|2[0-3]):([0-5]\d)/.exec(text ?? '');
  return m ? { hour: m[1]!, minute: m[2]! } : null;
}

/**
 * A time-of-day field: a button with a clock icon showing HH:mm, opening a column of hours and a
 * column of minutes. Choosing an hour keeps the minutes (00 when none); choosing a minute closes it.
 */
export function TimePicker({
  value,
  onChange,
  placeholder = 'Selecione um horário',
  disabled,
  id,
  className = '',
  'aria-invalid': ariaInvalid,
}: TimePickerProps) {
  const [open, setOpen] = useState(false);
  const time = parseTime(value);
  const shown = time ? `${time.hour}:${time.minute}` : '';

  const column = (label: string, items: string[], current: string | undefined, pick: (item: string) => void) => (
    <div role="listbox" aria-label={label} className="flex max-h-56 flex-1 flex-col gap-0.5 overflow-y-auto pr-1">
      {items.map((item) => (
        <button
          key={item}
          type="button"
          role="option"
          aria-selected={item === current}
          className={`rounded-md px-2 py-1 text-sm ${item === current ? 'bg-primary text-primary-foreground' : 'hover:bg-accent'}`}
          onClick={() => pick(item)}
        >
          {item}
        </button>
      ))}
    </div>
  );

  return (
    <Popover.Root open={open} onOpenChange={setOpen}>
      <Popover.Trigger
        id={id}
        type="button"
        disabled={disabled}
        aria-invalid={ariaInvalid}
        className={`flex h-10 w-full items-center gap-2 rounded-md border border-input bg-background px-3 text-left text-sm disabled:cursor-not-allowed disabled:opacity-50 aria-invalid:border-destructive ${className}`}
      >
        <Clock className="size-4 text-muted-foreground" aria-hidden />
        <span className={shown ? 'tabular-nums' : 'text-muted-foreground'}>{shown || placeholder}</span>
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content
          align="start"
          sideOffset={4}
          className="z-50 flex w-40 gap-2 rounded-md border bg-popover p-2 text-popover-foreground shadow-md"
        >
          {column('Hora', HOURS, time?.hour, (hour) => onChange(`${hour}:${time?.minute ?? '00'}`))}
          {column('Minuto', MINUTES, time?.minute, (minute) => {
            onChange(`${time?.hour ?? '00'}:${minute}`);
            setOpen(false);
          })}
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
