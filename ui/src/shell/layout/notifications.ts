import { AppPaths } from '../routing/paths';

export type NotificationId = 'folder' | 'gmail' | 'contract' | 'backup';

export interface AppNotification {
  id: NotificationId;
  type: NotificationId;
  title: string;
  message: string;
  /** Where choosing the notification leads. */
  href: string;
}

/** What the rules read of the settings record and the profile; anything else may be there too. */
export interface NotificationSources {
  settings: { defaultOsPath?: unknown } | null | undefined;
  profile: { hasGmailIntegration?: unknown; contractNumber?: unknown } | null | undefined;
}

const hasValue = (v: unknown) => v !== undefined && v !== null && v !== '';

const record = (v: unknown): Record<string, unknown> => (typeof v === 'object' && v !== null ? (v as Record<string, unknown>) : {});

/** The notifications for what is still missing in the configuration, in the order folder, gmail, contract. */
export function buildNotifications({ settings, profile }: NotificationSources): AppNotification[] {
  const s = record(settings);
  const p = record(profile);
  const list: AppNotification[] = [];
  if (!hasValue(s.defaultOsPath)) {
    list.push({
      id: 'folder',
      type: 'folder',
      title: '📁 Pasta não configurada',
      message: 'Configure o caminho da pasta para gerar OS automaticamente',
      href: AppPaths.SETTINGS,
    });
  }
  if (p.hasGmailIntegration !== true) {
    list.push({
      id: 'gmail',
      type: 'gmail',
      title: '📧 Gmail não conectado',
      message: 'Conecte seu Gmail para importações automáticas',
      href: AppPaths.SETTINGS,
    });
  }
  if (!hasValue(p.contractNumber)) {
    list.push({
      id: 'contract',
      type: 'contract',
      title: '🔢 Número do contrato ausente',
      message: 'Informe o número do contrato nas configurações',
      href: `${AppPaths.SETTINGS}?tab=user#contractNumber`,
    });
  }
  return list;
}
