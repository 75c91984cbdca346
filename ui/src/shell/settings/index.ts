export {
  createSettingsService,
  settingsKeys,
  settingsService,
  type ProfileAddress,
  type ProfileAddressUpdate,
  type ProfileRecord,
  type ProfileUpdate,
  type SettingsRecord,
  type SettingsService,
  type SettingsUpdate,
} from './settingsService';
export { useProfile, useSettings, useUpdateProfile, useUpdateSettings } from './hooks';
