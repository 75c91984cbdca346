import * as Tooltip from '@radix-ui/react-tooltip';
import { ClipboardList, LayoutDashboard, Receipt, Route, Wrench, Zap, type LucideIcon } from 'lucide-react';
import { Link, useLocation } from 'react-router';
import { AppPaths } from '../routing/paths';
import { NAV_ITEMS, type NavIconKey } from './navigation';
import { useSidebarStore } from './sidebarStore';

const ICONS: Record<NavIconKey, LucideIcon> = {
  dashboard: LayoutDashboard,
  'service-orders': ClipboardList,
  routes: Route,
  invoicing: Receipt,
  tools: Wrench,
};

/** The navigation column: 256 px wide expanded, 64 px collapsed (titles then in tooltips). */
export function Sidebar() {
  const isExpanded = useSidebarStore((s) => s.isExpanded);
  // The highlight compares the path exactly, like the header's title.
  const { pathname } = useLocation();

  return (
    <aside
      data-expanded={isExpanded}
      className={`flex h-full shrink-0 flex-col border-r bg-card transition-[width] duration-300 ${isExpanded ? 'w-64' : 'w-16'}`}
    >
      <div className="flex h-16 shrink-0 items-center border-b px-4">
        <Link to={AppPaths.DASHBOARD} aria-label="Tarvo" className="flex items-center gap-3 overflow-hidden">
          <span className="flex size-8 shrink-0 items-center justify-center rounded-md bg-primary text-primary-foreground">
            <Zap className="size-5" aria-hidden />
          </span>
          {isExpanded && <span className="text-xl font-bold">Tarvo</span>}
        </Link>
      </div>
      <Tooltip.Provider delayDuration={200}>
        <nav aria-label="Navegação principal" className="flex flex-1 flex-col gap-1 overflow-y-auto p-3">
          {NAV_ITEMS.map(({ title, href, icon }) => {
            const Icon = ICONS[icon];
            const active = pathname === href;
            const link = (
              <Link
                to={href}
                aria-label={isExpanded ? undefined : title}
                aria-current={active ? 'page' : undefined}
                className={`flex h-10 items-center gap-3 rounded-md text-sm font-medium transition-colors ${
                  isExpanded ? 'px-3' : 'justify-center'
                } ${active ? 'bg-primary text-primary-foreground' : 'text-muted-foreground hover:bg-accent hover:text-accent-foreground'}`}
              >
                <Icon className="size-5 shrink-0" aria-hidden />
                {isExpanded && <span className="truncate">{title}</span>}
              </Link>
            );
            if (isExpanded) return <div key={href}>{link}</div>;
            return (
              <Tooltip.Root key={href}>
                <Tooltip.Trigger asChild>{link}</Tooltip.Trigger>
                <Tooltip.Portal>
                  <Tooltip.Content
                    side="right"
                    sideOffset={8}
                    className="z-50 rounded-md bg-primary px-3 py-1.5 text-xs font-medium text-primary-foreground"
                  >
                    {title}
                  </Tooltip.Content>
                </Tooltip.Portal>
              </Tooltip.Root>
            );
          })}
        </nav>
      </Tooltip.Provider>
    </aside>
  );
}
