import { apiClient, type ApiClient } from '../api/ApiClient';
import { optionalText } from '../api/body';

/** The user's settings ("/settings"). "No value" may arrive as absent, null or empty. */
export interface SettingsRecord {
  companyName?: string | null;
  /** Base folder of the service-order folders; empty means none is set. */
  defaultOsPath?: string | null;
  /** The visit-confirmation template with its placeholders. */
  whatsappMessage?: string | null;
  [field: string]: unknown;
}

export interface ProfileAddress {
  addressLine1?: string | null;
  addressLine2?: string | null;
  number?: string | null;
  neighborhood?: string | null;
  city?: string | null;
  state?: string | null;
  zipCode?: string | null;
  [field: string]: unknown;
}

/** The user's profile ("/settings/profile"). */
export interface ProfileRecord {
  name?: string | null;
  companyName?: string | null;
  cpf?: string | null;
  cnpj?: string | null;
  contractNumber?: string | null;
  address?: ProfileAddress | null;
  /** Set by the API server alone. */
  hasGmailIntegration?: boolean | null;
  [field: string]: unknown;
}

/** Empty texts are left out of the request. */
export interface SettingsUpdate {
  companyName?: string;
  defaultOsPath?: string;
  whatsappMessage?: string;
}

export interface ProfileAddressUpdate {
  /** Always sent, also empty. */
  addressLine1?: string;
  addressLine2?: string;
  number?: string;
  neighborhood?: string;
  city?: string;
  state?: string;
  zipCode?: string;
}

export interface ProfileUpdate {
  /** Always sent, also empty. */
  name: string;
  companyName?: string;
  cpf?: string;
  cnpj?: string;
  contractNumber?: string;
  address?: ProfileAddressUpdate;
}

export interface SettingsService {
  getSettings(): Promise<SettingsRecord>;
  updateSettings(update: SettingsUpdate): Promise<void>;
  getProfile(): Promise<ProfileRecord>;
  updateProfile(update: ProfileUpdate): Promise<void>;
  /** The settings' template, or "" when there is none or the call fails in any way. Never rejects. */
  getWhatsappMessage(): Promise<string>;
}

/** Query-cache keys of these records. */
export const settingsKeys = {
  /** The settings record. */
  settings: () => ['settings'] as const,
  /** The profile; the invoicing page reads it under this key. */
  profile: () => ['profile'] as const,
};

export function createSettingsService(client: ApiClient): SettingsService {
  return {
    async getSettings() {
      return (await client.get<SettingsRecord>('/settings')).data;
    },

    async updateSettings(update) {
      await client.put('/settings', {
        companyName: optionalText(update.companyName),
        defaultOsPath: optionalText(update.defaultOsPath),
        whatsappMessage: optionalText(update.whatsappMessage),
      });
    },

    async getProfile() {
      return (await client.get<ProfileRecord>('/settings/profile')).data;
    },

    async updateProfile(update) {
      const address = update.address ?? {};
      await client.put('/settings/profile', {
        name: update.name,
        companyName: optionalText(update.companyName),
        cpf: optionalText(update.cpf),
        cnpj: optionalText(update.cnpj),
        contractNumber: optionalText(update.contractNumber),
        address: {
          addressLine1: address.addressLine1 ?? '',
          addressLine2: optionalText(address.addressLine2),
          number: optionalText(address.number),
          neighborhood: optionalText(address.neighborhood),
          city: optionalText(address.city),
          state: optionalText(address.state),
          zipCode: optionalText(address.zipCode),
        },
      });
    },

    async getWhatsappMessage() {
      try {
        const { data } = await client.get<SettingsRecord | null>('/settings');
        const message = data?.whatsappMessage;
        return typeof message === 'string' ? message : '';
      } catch {
        return '';
      }
    },
  };
}

export const settingsService: SettingsService = createSettingsService(apiClient);
