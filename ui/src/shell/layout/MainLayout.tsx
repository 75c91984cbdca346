import { ClipboardList, LayoutDashboard, Receipt, Route, Settings, Wrench } from 'lucide-react';
import type { ComponentType } from 'react';
import { NavLink, Outlet } from 'react-router';
import { AppPaths } from '../routing/paths';

interface NavItem {
  title: string;
  href: string;
  Icon: ComponentType<{ className?: string }>;
}

const NAV_ITEMS: NavItem[] = [
  { title: 'Dashboard', href: AppPaths.DASHBOARD, Icon: LayoutDashboard },
  { title: 'Ordens de Serviço', href: AppPaths.SERVICE_ORDERS, Icon: ClipboardList },
  { title: 'Rotas', href: AppPaths.ROUTES, Icon: Route },
  { title: 'Faturamento', href: AppPaths.INVOICING, Icon: Receipt },
  { title: 'Ferramentas', href: AppPaths.TOOLS, Icon: Wrench },
];

const linkClass = ({ isActive }: { isActive: boolean }) =>
  `flex items-center gap-3 rounded-md px-3 py-2 text-sm ${
    isActive ? 'bg-primary/15 text-primary' : 'text-muted-foreground hover:bg-accent'
  }`;

/** The frame of the main pages; it stays mounted while only the content area changes. */
export function MainLayout() {
  return (
    <div className="flex min-h-screen">
      <nav aria-label="Navegação principal" className="flex w-60 flex-col gap-1 border-r bg-card p-3">
        {NAV_ITEMS.map(({ title, href, Icon }) => (
          <NavLink key={href} to={href} className={linkClass}>
            <Icon className="size-4" />
            {title}
          </NavLink>
        ))}
        <div className="mt-auto">
          <NavLink to={AppPaths.SETTINGS} className={linkClass}>
            <Settings className="size-4" />
            Configurações
          </NavLink>
        </div>
      </nav>
      <main className="flex-1 overflow-auto">
        <Outlet />
      </main>
    </div>
  );
}
