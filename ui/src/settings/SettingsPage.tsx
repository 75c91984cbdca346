import * as Tabs from '@radix-ui/react-tabs';
import { useQueryClient } from '@tanstack/react-query';
import { FolderOpen, ListTree, User } from 'lucide-react';
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { useLocation, useSearchParams } from 'react-router';
import { osKeys, serviceOrderService } from '../shell/records';
import { Spinner } from '../shell/controls';
import { authService, classifyError } from '../shell/api';
import { fileService, nativeActionAvailable } from '../shell/bridge';
import { maskCep, maskCnpj, maskCpf } from '../shell/format';
import { addressFieldsFromLookup, cepDigits, lookupCep } from '../shell/geo';
import { useSessionStore } from '../shell/session/sessionStore';
import { settingsService, useProfile, useSettings, useUpdateProfile, useUpdateSettings } from '../shell/settings';
import { toast } from '../shell/toasts';
import { migrateBaseFolder, runFolderSync, syncOSFolders, type SyncDeps } from './folderSync';
import {
  EMPTY_PROFILE_FORM,
  EMPTY_SYSTEM_FORM,
  profileFormFrom,
  profileUpdateFrom,
  settingsUpdateFrom,
  systemFormFrom,
  userAfterProfileSave,
  type ProfileForm,
  type SystemForm,
} from './forms';
import { SystemTab } from './SystemTab';
import { useConfirmQuestion } from './useConfirmQuestion';
import { UserTab } from './UserTab';

export const SETTINGS_TABS = ['system', 'user', 'typologies'] as const;
export type SettingsTab = (typeof SETTINGS_TABS)[number];

/** The tab named by the address's `tab` parameter; "system" when it names none. */
export function tabOf(param: string | null): SettingsTab {
  return (SETTINGS_TABS as readonly string[]).includes(param ?? '') ? (param as SettingsTab) : 'system';
}

/** How long the page waits, once the element is shown, before bringing the fragment's element into view. */
export const FRAGMENT_SCROLL_DELAY_MS = 100;

const READ_ONCE = { retry: false } as const;

const MASKS: Partial<Record<keyof ProfileForm, (text: string) => string>> = {
  cpf: maskCpf,
  cnpj: maskCnpj,
  zipCode: maskCep,
};

const syncDeps: SyncDeps = {
  getSettings: () => settingsService.getSettings(),
  getMe: () => authService.getMe(),
  scanOSFolders: (basePath, userName) => fileService.scanOSFolders(basePath, userName),
  findOrders: (search) => serviceOrderService.getAll({ search }),
  setFolderPath: (id, folderPath) => serviceOrderService.update(id, { folderPath }),
};

function fragmentId(hash: string): string {
  const raw = hash.replace(/^#/, '');
  try {
    return decodeURIComponent(raw);
  } catch {
    return raw;
  }
}

const triggerClass =
  'inline-flex items-center justify-center gap-2 rounded-sm px-3 py-1.5 text-sm font-medium text-muted-foreground ' +
  'data-[state=active]:bg-background data-[state=active]:text-foreground data-[state=active]:shadow-sm';

/** "/settings": the base folder and its folder tools, the WhatsApp message, the profile and the typologies. */
export interface SettingsPageProps {
  /** The "Tipologias" tab's screen, which belongs to the typologies feature. */
  typologies?: ReactNode;
}

export function SettingsPage({ typologies = null }: SettingsPageProps = {}) {
  const location = useLocation();
  const [searchParams] = useSearchParams();
  const queryClient = useQueryClient();
  const tabParam = tabOf(searchParams.get('tab'));
  const [tab, setTab] = useState<SettingsTab>(tabParam);
  // A failure is said at once, as the page then shows its forms empty.
  const settingsRecord = useSettings(READ_ONCE);
  const profileRecord = useProfile(READ_ONCE);
  const updateSettings = useUpdateSettings();
  const updateProfile = useUpdateProfile();
  const loading = settingsRecord.isPending || profileRecord.isPending;
  const [system, setSystem] = useState<SystemForm>(EMPTY_SYSTEM_FORM);
  const [profile, setProfile] = useState<ProfileForm>(EMPTY_PROFILE_FORM);
  // The forms start from the records as first read; later reads (after a save) leave the typing alone.
  const [formsFilled, setFormsFilled] = useState(false);
  if (!formsFilled && settingsRecord.data && profileRecord.data) {
    setFormsFilled(true);
    setSystem(systemFormFrom(settingsRecord.data));
    setProfile(profileFormFrom(profileRecord.data));
  }
  const [savingSystem, setSavingSystem] = useState(false);
  const [savingUser, setSavingUser] = useState(false);
  const [migrating, setMigrating] = useState(false);
  const [question, ask] = useConfirmQuestion('Migrar pasta base');

  // Every arrival (also at the very same address) shows the tab the address names.
  useEffect(() => setTab(tabParam), [tabParam, location.key]);

  const loadFailure = loading ? null : (settingsRecord.error ?? profileRecord.error);
  useEffect(() => {
    if (loadFailure) console.error('Erro ao carregar dados:', loadFailure);
  }, [loadFailure]);

  useEffect(() => {
    if (loading || !location.hash) return;
    const id = fragmentId(location.hash);
    const timer = setTimeout(
      () => document.getElementById(id)?.scrollIntoView({ behavior: 'smooth', block: 'center' }),
      FRAGMENT_SCROLL_DELAY_MS,
    );
    return () => clearTimeout(timer);
  }, [loading, location.hash, location.key, tab]);

  const sync = useCallback(async () => {
    const result = await syncOSFolders(syncDeps);
    // Re-linked orders carry a new folder path: the service-order views fetch again.
    if (result.updated > 0) void queryClient.invalidateQueries({ queryKey: osKeys.all });
    return result;
  }, [queryClient]);

  const pickFolder = async () => {
    if (!nativeActionAvailable()) return;
    const chosen = await fileService.openFolderDialog();
    if (chosen) setSystem((form) => ({ ...form, defaultOsPath: chosen }));
  };

  const migrate = () =>
    migrateBaseFolder(system.defaultOsPath, {
      // In a browser the picker says that it needs the desktop app, and the migration stops there.
      openFolderDialog: () => (nativeActionAvailable() ? fileService.openFolderDialog() : Promise.resolve(null)),
      mergeMoveOSFolder: (from, to) => fileService.mergeMoveOSFolder(from, to),
      confirm: ask,
      sync,
      setMigrating,
      toast,
    });

  const saveSystem = async () => {
    setSavingSystem(true);
    try {
      await updateSettings.mutateAsync(settingsUpdateFrom(system));
      toast.success('Configurações do sistema salvas!');
    } catch (failure) {
      toast.error(classifyError(failure).message);
    } finally {
      setSavingSystem(false);
    }
  };

  const setProfileField = (field: keyof ProfileForm, raw: string) => {
    const value = MASKS[field]?.(raw) ?? raw;
    setProfile((form) => ({ ...form, [field]: value }));
    if (field !== 'zipCode' || cepDigits(value) === null) return;
    void lookupCep(value).then((found) => {
      if (!found) return;
      // An answer for a CEP the field no longer holds is dropped.
      setProfile((form) => (form.zipCode === value ? { ...form, ...addressFieldsFromLookup(found) } : form));
    });
  };

  const saveUser = async () => {
    setSavingUser(true);
    const saved = profile;
    try {
      await updateProfile.mutateAsync(profileUpdateFrom(saved));
      const session = useSessionStore.getState();
      if (session.user) session.setUser(userAfterProfileSave(session.user, saved), session.token, session.refreshToken);
      toast.success('Dados do usuário salvos!');
    } catch (failure) {
      toast.error(classifyError(failure).message);
    } finally {
      setSavingUser(false);
    }
  };

  if (loading) {
    return (
      <div className="flex h-[50vh] items-center justify-center">
        <Spinner className="size-8" label="Carregando" />
      </div>
    );
  }

  return (
    <div className="mx-auto flex w-full max-w-4xl flex-col gap-6">
      <h1 className="text-2xl font-bold">Configurações</h1>
      <Tabs.Root value={tab} onValueChange={(value) => setTab(tabOf(value))} className="flex flex-col gap-6">
        <Tabs.List className="grid grid-cols-3 gap-1 rounded-md bg-muted p-1">
          <Tabs.Trigger value="system" className={triggerClass}>
            <FolderOpen className="size-4" aria-hidden />
            Sistema
          </Tabs.Trigger>
          <Tabs.Trigger value="user" className={triggerClass}>
            <User className="size-4" aria-hidden />
            Usuário
          </Tabs.Trigger>
          <Tabs.Trigger value="typologies" className={triggerClass}>
            <ListTree className="size-4" aria-hidden />
            Tipologias
          </Tabs.Trigger>
        </Tabs.List>
        <Tabs.Content value="system">
          <SystemTab
            form={system}
            onChange={setSystem}
            saving={savingSystem}
            migrating={migrating}
            onSave={() => void saveSystem()}
            onPickFolder={() => void pickFolder()}
            // In a browser there are no folders to scan: say that the desktop app is needed.
            onSync={() => {
              if (nativeActionAvailable()) void runFolderSync(sync, toast);
            }}
            onMigrate={() => void migrate()}
          />
        </Tabs.Content>
        <Tabs.Content value="user">
          <UserTab form={profile} onField={setProfileField} saving={savingUser} onSave={() => void saveUser()} />
        </Tabs.Content>
        <Tabs.Content value="typologies">{typologies}</Tabs.Content>
      </Tabs.Root>
      {question}
    </div>
  );
}
