import * as Tooltip from '@radix-ui/react-tooltip';
import type { ComponentPropsWithRef, ReactElement } from 'react';

type TipProps = {
  label: string;
  side?: 'top' | 'right' | 'bottom' | 'left';
  children: ReactElement;
} & Omit<ComponentPropsWithRef<'button'>, 'children'>;

/**
 * The tooltip of an icon-only control: `label` shown on hover and keyboard focus. The control
 * carries the same words as its accessible name (aria-label). Each tip brings its own provider,
 * so it works wherever the control is drawn. Props and ref handed to the tip (by a menu trigger
 * wrapping it, say) reach the control.
 */
export function Tip({ label, side = 'top', children, ...forwarded }: TipProps) {
  return (
    <Tooltip.Provider delayDuration={300}>
      <Tooltip.Root>
        <Tooltip.Trigger asChild {...forwarded}>
          {children}
        </Tooltip.Trigger>
        <Tooltip.Portal>
          <Tooltip.Content
            side={side}
            sideOffset={4}
            className="z-50 rounded-md bg-popover px-2 py-1 text-xs text-popover-foreground shadow"
          >
            {label}
          </Tooltip.Content>
        </Tooltip.Portal>
      </Tooltip.Root>
    </Tooltip.Provider>
  );
}
