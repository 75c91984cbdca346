import { ChevronLeft, ChevronRight } from 'lucide-react';
import { useLocation } from 'react-router';
import { pageHeading } from './navigation';
import { NotificationBell } from './NotificationBell';
import { useSidebarStore } from './sidebarStore';
import { UserMenu } from './UserMenu';
import { Tip } from '../controls/Tip';

/** The top bar: sidebar button, the page's title and subtitle (from the path alone), bell and user menu. */
export function Header() {
  const { pathname } = useLocation();
  const isExpanded = useSidebarStore((s) => s.isExpanded);
  const toggle = useSidebarStore((s) => s.toggle);
  const { title, subtitle } = pageHeading(pathname);

  return (
    <header className="flex h-16 shrink-0 items-center justify-between border-b bg-card px-6">
      <div className="flex min-w-0 items-center gap-4">
        <Tip label={isExpanded ? 'Recolher menu lateral' : 'Expandir menu lateral'}>
          <button
            type="button"
            onClick={toggle}
            aria-label={isExpanded ? 'Recolher menu lateral' : 'Expandir menu lateral'}
            aria-expanded={isExpanded}
            className="inline-flex size-9 shrink-0 items-center justify-center rounded-md hover:bg-accent focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
          >
            {isExpanded ? <ChevronLeft className="size-5" aria-hidden /> : <ChevronRight className="size-5" aria-hidden />}
          </button>
        </Tip>
        <div className="min-w-0" data-testid="page-heading">
          <p className="truncate text-xl leading-tight font-bold">{title}</p>
          <p className="truncate text-sm text-muted-foreground">{subtitle}</p>
        </div>
      </div>
      <div className="flex shrink-0 items-center gap-4">
        <NotificationBell />
        <UserMenu />
      </div>
    </header>
  );
}
