import { useSortable } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { AlertTriangle, Clock, MessageCircle, XCircle } from 'lucide-react';
import { memo, useEffect, useRef, useState, type CSSProperties, type KeyboardEvent, type MouseEvent, type PointerEvent } from 'react';
import { createPortal } from 'react-dom';
import { openExternal } from '../../shell/bridge';
import { Badge } from '../../shell/controls';
import { toBrazilianText, formatOSDate } from '../../shell/format';
import {
  cardDeadlineText,
  cardPhone,
  cardTotal,
  deadlineBadge,
  deadlineTint,
  osLabel,
  outlinedBadgeStyle,
  shownTypology,
  statusColor,
  tintedBadgeStyle,
  whatsappLink,
} from '../../shell/records';
import type { ServiceOrder } from '../../shell/records';

const DEADLINE_ICONS = { Atenção: Clock, Urgente: AlertTriangle, Vencida: XCircle } as const;

const stop = (event: PointerEvent | MouseEvent | KeyboardEvent) => event.stopPropagation();

const TIP_DELAY_MS = 300;

/**
 * The card's WhatsApp button with its tooltip. The tooltip is drawn only while wanted (hover or
 * keyboard focus, after a short delay): a tooltip component on each of a hundred cards made the
 * board's first render markedly slower.
 */
function WhatsAppButton({ phone, color }: { phone: string; color: string | undefined }) {
  const button = useRef<HTMLButtonElement>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const [at, setAt] = useState<DOMRect | null>(null);
  const show = () => {
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setAt(button.current?.getBoundingClientRect() ?? null), TIP_DELAY_MS);
  };
  const hide = () => {
    clearTimeout(timer.current);
    setAt(null);
  };
  useEffect(() => () => clearTimeout(timer.current), []);
  return (
    <>
      <button
        ref={button}
        type="button"
        aria-label="Abrir WhatsApp"
        className="inline-flex size-7 shrink-0 items-center justify-center rounded-md text-green-500 hover:bg-black/10"
        style={color ? { color } : undefined}
        // The button acts on its own: no drag starts from it and the card does not open.
        onPointerDown={(event) => {
          stop(event);
          hide();
        }}
        onKeyDown={stop}
        onPointerEnter={show}
        onPointerLeave={hide}
        onFocus={show}
        onBlur={hide}
        onClick={(event) => {
          event.stopPropagation();
          void openExternal(whatsappLink(phone));
        }}
      >
        <MessageCircle className="size-4" aria-hidden />
      </button>
      {at &&
        createPortal(
          <div
            role="tooltip"
            className="pointer-events-none fixed z-50 -translate-x-1/2 -translate-y-full rounded-md bg-popover px-2 py-1 text-xs text-popover-foreground shadow"
            style={{ left: at.left + at.width / 2, top: at.top - 4 }}
          >
            Abrir WhatsApp
          </div>,
          document.body,
        )}
    </>
  );
}

/** What a card shows; a function of the record alone (and today's date). */
export const OSCardView = memo(function OSCardView({ os, now }: { os: ServiceOrder; now?: Date }) {
  const tint = deadlineTint(os.deadlineStatus);
  const typology = shownTypology(os);
  const typologyColor = typology?.colorHex || statusColor(os.status);
  const deadline = deadlineBadge(os.deadlineStatus);
  const amount = cardTotal(os);
  const phone = cardPhone(os);
  const DeadlineIcon = deadline ? DEADLINE_ICONS[deadline.label as keyof typeof DEADLINE_ICONS] : null;

  return (
    <div
      className="flex flex-col gap-1.5 rounded-lg border bg-card p-2.5 text-card-foreground shadow-sm 2xl:p-3"
      style={tint ? { backgroundColor: tint.background, color: tint.text, borderColor: tint.background } : undefined}
      data-tint={tint ? os.deadlineStatus : undefined}
    >
      <div className="flex items-center justify-between gap-2">
        <Badge style={tint ? tintedBadgeStyle(tint) : outlinedBadgeStyle(typologyColor)} className="font-mono" data-testid="typology-badge">
          {typology?.code || 'OS'}
        </Badge>
        {deadline && (
          <Badge style={tint ? tintedBadgeStyle(tint) : outlinedBadgeStyle(deadline.color)}>
            {DeadlineIcon && <DeadlineIcon className="size-3" aria-hidden />}
            {deadline.label}
          </Badge>
        )}
      </div>
      <p className="font-mono text-xs">{osLabel(os)}</p>
      {/* On a tint the secondary lines keep the tint's text colour: faded, they fell under 4.5:1. */}
      {os.customer && <p className="line-clamp-2 text-sm font-medium">{os.customer}</p>}
      {os.property && <p className={`truncate text-xs ${tint ? '' : 'text-muted-foreground'}`}>{os.property}</p>}
      <p className="text-sm">
        <span className="font-bold whitespace-nowrap">R$ {toBrazilianText(amount)}</span>
        {amount.digits > 0n && !amount.negative && <span className={`ml-1 text-xs ${tint ? '' : 'text-muted-foreground'}`}>valor</span>}
      </p>
      <div className={`flex items-center justify-between gap-1 text-xs ${tint ? '' : 'text-muted-foreground'}`}>
        {/* On a narrow card the two dates stack; a label never parts from its date. */}
        <div className="flex min-w-0 flex-wrap gap-x-2">
          <span className="whitespace-nowrap">{cardDeadlineText(os.deadline, now)}</span>
          {os.receiveDate && <span className="whitespace-nowrap">Receb: {formatOSDate(os.receiveDate)}</span>}
        </div>
        {phone && <WhatsAppButton phone={phone} color={tint?.text} />}
      </div>
    </div>
  );
});

/** A card on the board: draggable by pointer (after 5 px) and by keyboard; a click opens it. */
export const SortableOSCard = memo(function SortableOSCard({
  os,
  now,
  onOpen,
}: {
  os: ServiceOrder;
  now: Date;
  onOpen(os: ServiceOrder): void;
}) {
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id: os.id });
  const style: CSSProperties = {
    transform: CSS.Translate.toString(transform),
    transition,
    opacity: isDragging ? 0.5 : undefined,
  };
  return (
    <div
      ref={setNodeRef}
      style={style}
      {...attributes}
      {...listeners}
      aria-roledescription="OS"
      aria-label={osLabel(os)}
      data-os-id={os.id}
      className="cursor-grab touch-none rounded-lg focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
      onClick={() => onOpen(os)}
      onKeyDown={(event) => {
        // Space picks the card up (the drag's own handler); Enter opens it unless a drag is under way.
        if (event.key === 'Enter' && !isDragging) {
          event.preventDefault();
          onOpen(os);
          return;
        }
        listeners?.onKeyDown?.(event);
      }}
    >
      <OSCardView os={os} now={now} />
    </div>
  );
});
