import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { Bell, RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { settingsService } from '../settings';
import { buildNotifications, type AppNotification } from './notifications';

/**
 * The bell listing what is still missing in the configuration. The list is loaded when the frame
 * appears, at every opening and on the refresh button; a load that fails keeps the list it had.
 */
export function NotificationBell() {
  const navigate = useNavigate();
  const [notifications, setNotifications] = useState<AppNotification[]>([]);
  // Loads may overlap (an opening during the first load); the last to finish sets the list.
  const [loadsRunning, setLoadsRunning] = useState(0);
  const mounted = useRef(true);

  const load = useCallback(async () => {
    setLoadsRunning((n) => n + 1);
    try {
      const [settings, profile] = await Promise.all([settingsService.getSettings(), settingsService.getProfile()]);
      console.log('[NotificationBell] Settings response:', settings);
      console.log('[NotificationBell] Profile response:', profile);
      const list = buildNotifications({ settings, profile });
      console.log('[NotificationBell] New notifications:', list);
      if (mounted.current) setNotifications(list);
    } catch (error) {
      console.error('Error checking notifications:', error);
    } finally {
      if (mounted.current) setLoadsRunning((n) => n - 1);
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    void load();
    return () => {
      mounted.current = false;
    };
  }, [load]);

  const loading = loadsRunning > 0;
  const count = notifications.length;

  return (
    <DropdownMenu.Root
      onOpenChange={(open) => {
        if (open) void load();
      }}
    >
      <DropdownMenu.Trigger
        aria-label={count > 0 ? `Notificações (${count})` : 'Notificações'}
        className="relative inline-flex size-10 items-center justify-center rounded-md hover:bg-accent hover:text-accent-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
      >
        <Bell className="size-5" aria-hidden />
        {count > 0 && (
          <span
            data-testid="notification-badge"
            aria-hidden
            className="absolute top-1 right-1 flex size-4 items-center justify-center rounded-full text-[10px] leading-none text-white"
            style={{ backgroundColor: 'rgb(239 68 68)' }}
          >
            {count}
          </span>
        )}
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          align="end"
          sideOffset={8}
          className="z-50 w-72 rounded-md border bg-popover p-1 text-popover-foreground shadow-md"
        >
          <div className="flex items-center justify-between px-2 py-1.5">
            <DropdownMenu.Label className="text-sm font-semibold">Notificações</DropdownMenu.Label>
            <DropdownMenu.Item
              aria-label="Atualizar notificações"
              className="rounded-sm p-1 outline-none hover:bg-accent focus:bg-accent"
              onSelect={(event) => {
                event.preventDefault(); // refreshing keeps the menu open
                void load();
              }}
            >
              <RefreshCw className={`size-4 ${loading ? 'animate-spin' : ''}`} aria-hidden data-spinning={loading} />
            </DropdownMenu.Item>
          </div>
          <DropdownMenu.Separator className="-mx-1 my-1 h-px bg-border" />
          {loading ? (
            <DropdownMenu.Item disabled className="px-2 py-1.5 text-sm text-muted-foreground">
              Carregando...
            </DropdownMenu.Item>
          ) : count === 0 ? (
            <div className="px-2 py-3 text-center text-sm" style={{ color: 'rgb(22 163 74)' }}>
              Tudo ok! ✅
            </div>
          ) : (
            notifications.map((n) => (
              <DropdownMenu.Item
                key={n.id}
                className="flex cursor-pointer flex-col items-start gap-0.5 rounded-sm px-2 py-2 outline-none hover:bg-accent focus:bg-accent"
                onSelect={() => navigate(n.href)}
              >
                <span className="text-sm font-medium" style={{ color: 'rgb(217 119 6)' }}>
                  {n.title}
                </span>
                <span className="text-xs text-muted-foreground">{n.message}</span>
              </DropdownMenu.Item>
            ))
          )}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
