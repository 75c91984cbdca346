import { AppPaths } from '../routing/paths';

export type NavIconKey = 'dashboard' | 'service-orders' | 'routes' | 'invoicing' | 'tools';

export interface NavItem {
  title: string;
  href: string;
  icon: NavIconKey;
}

/** The sidebar's entries, in display order. The settings page has none: the user menu and the bell lead there. */
export const NAV_ITEMS: readonly NavItem[] = Object.freeze([
  { title: 'Dashboard', href: AppPaths.DASHBOARD, icon: 'dashboard' },
  { title: 'Ordens de Serviço', href: AppPaths.SERVICE_ORDERS, icon: 'service-orders' },
  { title: 'Rotas', href: AppPaths.ROUTES, icon: 'routes' },
  { title: 'Faturamento', href: AppPaths.INVOICING, icon: 'invoicing' },
  { title: 'Ferramentas', href: AppPaths.TOOLS, icon: 'tools' },
]);

export const PAGE_TITLES: Readonly<Record<string, string>> = Object.freeze({
  [AppPaths.DASHBOARD]: 'Dashboard',
  [AppPaths.SERVICE_ORDERS]: 'Ordens de Serviço',
  [AppPaths.ROUTES]: 'Rotas',
  [AppPaths.INVOICING]: 'Faturamento',
  [AppPaths.TOOLS]: 'Ferramentas',
  [AppPaths.SETTINGS]: 'Configurações',
});

export const PAGE_SUBTITLES: Readonly<Record<string, string>> = Object.freeze({
  [AppPaths.DASHBOARD]: 'Gerencie rapidamente pontos cruciais da sua operação',
  [AppPaths.SERVICE_ORDERS]: 'Gerencie suas ordens de serviço com facilidade',
  [AppPaths.ROUTES]: 'Gerencie suas rotas de forma centralizada.',
  [AppPaths.INVOICING]: 'Cuide do faturamento da sua operação.',
  [AppPaths.TOOLS]: 'Ferramentas úteis pra você.',
  [AppPaths.SETTINGS]: 'Ajuste suas preferências.',
});

const DEFAULT_TITLE = 'Tarvo';
const DEFAULT_SUBTITLE = 'Gestão para avaliadores';

const own = (table: Readonly<Record<string, string>>, path: string) =>
  Object.prototype.hasOwnProperty.call(table, path) ? table[path] : undefined;

/**
 * The header's title and subtitle, by the exact path: unlike the router, a variant such as
 * "/dashboard/" or "/Dashboard" is not recognised.
 */
export function pageHeading(pathname: string): { title: string; subtitle: string } {
  return {
    title: own(PAGE_TITLES, pathname) ?? DEFAULT_TITLE,
    subtitle: own(PAGE_SUBTITLES, pathname) ?? DEFAULT_SUBTITLE,
  };
}

/** Up to two upper-case initials: the first character of each space-separated piece of the name; "?" without a name. */
export function initialsOf(name: string | null | undefined): string {
  if (!name) return '?';
  return name
    .split(' ')
    .map((piece) => piece.charAt(0))
    .join('')
    .toUpperCase()
    .slice(0, 2);
}
