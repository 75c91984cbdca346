/** The settings and the profile on the query cache: the settings page, the bell and the invoicing page share them. */
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { settingsKeys, settingsService, type ProfileUpdate, type SettingsUpdate } from './settingsService';

/** How a view asks: `retry: false` for one that reports a failure at once. */
export interface RecordQueryOptions {
  retry?: boolean;
}

export function useSettings(options: RecordQueryOptions = {}) {
  return useQuery({ queryKey: settingsKeys.settings(), queryFn: () => settingsService.getSettings(), ...options });
}

export function useProfile(options: RecordQueryOptions = {}) {
  return useQuery({
    ...options,
    queryKey: settingsKeys.profile(),
    queryFn: async () => {
      const profile = await settingsService.getProfile();
      if (!profile) throw new Error('Falha ao carregar perfil');
      return profile;
    },
  });
}

/** Saves the settings; then every view of them (the bell, the visit messages) reads them again. */
export function useUpdateSettings() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (update: SettingsUpdate) => settingsService.updateSettings(update),
    onSuccess: () => queryClient.invalidateQueries({ queryKey: settingsKeys.settings() }),
  });
}

/** Saves the profile; then every view of it reads it again. */
export function useUpdateProfile() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (update: ProfileUpdate) => settingsService.updateProfile(update),
    onSuccess: () => queryClient.invalidateQueries({ queryKey: settingsKeys.profile() }),
  });
}
