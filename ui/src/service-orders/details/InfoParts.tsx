/** The small parts the details' tabs are made of: labelled rows, boxes, text blocks and tiles. */
import * as Tooltip from '@radix-ui/react-tooltip';
import { MessageCircle, Phone, type LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { openExternal } from '../../shell/bridge';
import { whatsappLink } from '../../shell/records';

export function InfoRow({ icon: Icon, label, value, action }: { icon: LucideIcon; label: string; value: ReactNode; action?: ReactNode }) {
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

export function Box({ title, children, actions }: { title: string; children: ReactNode; actions?: ReactNode }) {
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

/** An icon-only button: its name is also shown as a tooltip on hover and focus. */
export function TipButton({ tip, className, onClick, children }: { tip: string; className: string; onClick(): void; children: ReactNode }) {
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
export function PhoneRow({ label, phone }: { label: string; phone: string | null | undefined }) {
  const action = phone ? (
    <TipButton
      tip={`Abrir WhatsApp (${phone})`}
      className="inline-flex size-6 shrink-0 items-center justify-center rounded-md text-green-500 hover:bg-accent"
      onClick={() => void openExternal(whatsappLink(phone))}
    >
      <MessageCircle className="size-4" aria-hidden />
    </TipButton>
  ) : undefined;
  return <InfoRow icon={Phone} label={label} value={phone} action={action} />;
}

export function TextBox({ title, text }: { title: string; text: string }) {
  return (
    <section aria-label={title} className="rounded-md border p-4">
      <h3 className="mb-1 text-xs font-semibold text-muted-foreground">{title}</h3>
      <p className="text-sm whitespace-pre-line">{text}</p>
    </section>
  );
}

export function MoneyTile({ label, value, highlight = false }: { label: string; value: string; highlight?: boolean }) {
  return (
    <div className={`rounded-md border p-4 ${highlight ? 'border-green-600/50 bg-green-600/10' : ''}`}>
      <p className="text-xs text-muted-foreground">{label}</p>
      <p className={`text-lg font-semibold ${highlight ? 'text-green-500' : ''}`}>{value}</p>
    </div>
  );
}
