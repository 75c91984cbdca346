import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { Bell, RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useMemo } from 'react';
import { useNavigate } from 'react-router';
import { useQuery } from '@tanstack/react-query';
import { backupKeys, backupService, backupWarning } from '../settings/backups';
import { AppPaths } from '../routing/paths';
import { useProfile, useSettings } from '../settings';
import { buildNotifications, type AppNotification } from './notifications';

// The bell asks again when opened: a failure there is said at once and the list it had stays.
const BELL_QUERY = { retry: false } as const;

/**
 * The bell listing what is still missing in the configuration, from the settings and the profile
 * on the query cache: loaded when the frame appears, again at every opening and on the refresh
 * button, and whenever a save elsewhere makes them stale. A load that fails keeps the list it had.
 */
export function NotificationBell() {
  const navigate = useNavigate();
  const settings = useSettings(BELL_QUERY);
  const profile = useProfile(BELL_QUERY);
  const { refetch: refetchSettings } = settings;
  const { refetch: refetchProfile } = profile;
  // Where the local database's backups stand: a failed or old one is worth a warning.
  const backups = useQuery({ queryKey: backupKeys.status(), queryFn: () => backupService.status(), ...BELL_QUERY });
  const { refetch: refetchBackups } = backups;

  const notifications = useMemo(() => {
    const list: AppNotification[] =
      settings.data && profile.data ? buildNotifications({ settings: settings.data, profile: profile.data }) : [];
    const warning = backupWarning(backups.data, Date.now() / 1000);
    if (warning) list.push({ id: 'backup', type: 'backup', ...warning, href: AppPaths.SETTINGS });
    return list;
  }, [settings.data, profile.data, backups.data]);

  useEffect(() => {
    if (!settings.data || !profile.data) return;
    console.log('[NotificationBell] Settings response:', settings.data);
    console.log('[NotificationBell] Profile response:', profile.data);
    console.log('[NotificationBell] New notifications:', notifications);
  }, [settings.data, profile.data, notifications]);

  const failure = settings.error ?? profile.error;
  const failedAt = Math.max(settings.errorUpdatedAt, profile.errorUpdatedAt);
  useEffect(() => {
    if (failure) console.error('Error checking notifications:', failure);
  }, [failure, failedAt]);

  const load = useCallback(
    () => void Promise.all([refetchSettings(), refetchProfile(), refetchBackups()]),
    [refetchSettings, refetchProfile, refetchBackups],
  );

  const loading = settings.isFetching || profile.isFetching;
  const count = notifications.length;

  return (
    <DropdownMenu.Root
      onOpenChange={(open) => {
        if (open) load();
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
            // One shade darker than red-500, so that the white count reads (4.8:1).
            style={{ backgroundColor: 'rgb(220 38 38)' }}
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
                load();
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
