import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { useQueryClient } from '@tanstack/react-query';
import { LogOut, Settings } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { authService } from '../api';
import { AppPaths, type AppNavigationState } from '../routing/paths';
import { useSessionStore } from '../session/sessionStore';
import { initialsOf } from './navigation';

interface MenuUser {
  name: string | null;
  email: string | null;
}

const text = (v: unknown) => (typeof v === 'string' && v !== '' ? v : null);

const itemClass = 'flex cursor-pointer items-center gap-2 rounded-sm px-2 py-1.5 text-sm outline-none hover:bg-accent focus:bg-accent';

/** The signed-in user's menu: the settings page and signing out. */
export function UserMenu() {
  const queryClient = useQueryClient();
  const navigate = useNavigate();
  const location = useLocation();
  const [user, setUser] = useState<MenuUser>({ name: null, email: null });

  // Asked once per frame; the menu keeps its placeholders when the call fails.
  useEffect(() => {
    let live = true;
    authService.getMe().then(
      (me) => {
        if (live) setUser({ name: text(me?.name), email: text(me?.email) });
      },
      (error: unknown) => console.error('Erro ao buscar dados do usuário:', error),
    );
    return () => {
      live = false;
    };
  }, []);

  const signOut = () => {
    queryClient.clear();
    useSessionStore.getState().logout();
    // The same `from` that the route guard records, so signing in again returns to this page.
    const state: AppNavigationState = {
      from: { pathname: location.pathname, search: location.search, hash: location.hash },
    };
    navigate(AppPaths.LOGIN, { state });
  };

  const initials = initialsOf(user.name);

  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger
        aria-label="Menu do usuário"
        className="flex items-center gap-3 rounded-lg border border-secondary p-1 pr-1 text-left hover:bg-accent focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring md:pr-3"
      >
        <span className="flex size-10 shrink-0 items-center justify-center rounded-full bg-muted text-sm font-semibold">{initials}</span>
        <span className="hidden min-w-0 flex-col md:flex">
          <span className="truncate text-sm font-medium">{user.name ?? 'Usuário'}</span>
          <span className="truncate text-xs text-muted-foreground">{user.email ?? ''}</span>
        </span>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          align="end"
          sideOffset={8}
          className="z-50 w-56 rounded-md border bg-popover p-1 text-popover-foreground shadow-md"
        >
          <DropdownMenu.Label className="px-2 py-1.5">
            <p className="truncate text-sm font-medium">{user.name ?? 'Usuário'}</p>
            <p className="truncate text-xs text-muted-foreground">{user.email ?? ''}</p>
          </DropdownMenu.Label>
          <DropdownMenu.Separator className="-mx-1 my-1 h-px bg-border" />
          <DropdownMenu.Item className={itemClass} onSelect={() => navigate(AppPaths.SETTINGS)}>
            <Settings className="size-4" aria-hidden />
            Configurações
          </DropdownMenu.Item>
          <DropdownMenu.Separator className="-mx-1 my-1 h-px bg-border" />
          <DropdownMenu.Item
            className={`${itemClass} hover:bg-error hover:text-error-foreground focus:bg-error focus:text-error-foreground`}
            onSelect={signOut}
          >
            <LogOut className="size-4" aria-hidden />
            Sair
          </DropdownMenu.Item>
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
