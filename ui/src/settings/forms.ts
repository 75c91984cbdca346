/** The two forms of the settings page and how they come from and go to the records. */
import type { ProfileRecord, ProfileUpdate, SettingsRecord, SettingsUpdate } from '../shell/settings';
import type { UserRecord } from '../shell/session/sessionStore';

export interface SystemForm {
  companyName: string;
  defaultOsPath: string;
  whatsappMessage: string;
}

export interface ProfileForm {
  name: string;
  companyName: string;
  cpf: string;
  cnpj: string;
  contractNumber: string;
  street: string;
  complement: string;
  number: string;
  neighborhood: string;
  city: string;
  state: string;
  zipCode: string;
}

export const EMPTY_SYSTEM_FORM: SystemForm = Object.freeze({ companyName: '', defaultOsPath: '', whatsappMessage: '' });

export const EMPTY_PROFILE_FORM: ProfileForm = Object.freeze({
  name: '',
  companyName: '',
  cpf: '',
  cnpj: '',
  contractNumber: '',
  street: '',
  complement: '',
  number: '',
  neighborhood: '',
  city: '',
  state: '',
  zipCode: '',
});

const text = (value: unknown) => (typeof value === 'string' ? value : '');

export function systemFormFrom(record: SettingsRecord | null | undefined): SystemForm {
  return {
    companyName: text(record?.companyName),
    defaultOsPath: text(record?.defaultOsPath),
    whatsappMessage: text(record?.whatsappMessage),
  };
}

export function profileFormFrom(record: ProfileRecord | null | undefined): ProfileForm {
  const address = record?.address ?? {};
  return {
    name: text(record?.name),
    companyName: text(record?.companyName),
    cpf: text(record?.cpf),
    cnpj: text(record?.cnpj),
    contractNumber: text(record?.contractNumber),
    street: text(address.addressLine1),
    complement: text(address.addressLine2),
    number: text(address.number),
    neighborhood: text(address.neighborhood),
    city: text(address.city),
    state: text(address.state),
    zipCode: text(address.zipCode),
  };
}

/** Empty fields are left out of the request by the settings service. */
export function settingsUpdateFrom(form: SystemForm): SettingsUpdate {
  return { companyName: form.companyName, defaultOsPath: form.defaultOsPath, whatsappMessage: form.whatsappMessage };
}

export function profileUpdateFrom(form: ProfileForm): ProfileUpdate {
  return {
    name: form.name,
    companyName: form.companyName,
    cpf: form.cpf,
    cnpj: form.cnpj,
    contractNumber: form.contractNumber,
    address: {
      addressLine1: form.street,
      addressLine2: form.complement,
      number: form.number,
      neighborhood: form.neighborhood,
      city: form.city,
      state: form.state,
      zipCode: form.zipCode,
    },
  };
}

/** The session's user after a saved profile: name and company follow the form unless emptied there. */
export function userAfterProfileSave(user: UserRecord, form: ProfileForm): UserRecord {
  return {
    ...user,
    ...(form.name !== '' ? { name: form.name } : {}),
    ...(form.companyName !== '' ? { companyName: form.companyName } : {}),
  };
}
