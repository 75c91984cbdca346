/** The service-order form's values, its validation schema and the payload it hands on. */
import { z } from 'zod';
import { moneyToDecimal, addDecimals, parseDecimal, toShortestText, ZERO } from '../../shell/format';
import type { DecimalValue, ServiceOrder, ServiceOrderPayload } from '../../shell/records';

const text = z.string();

const addressShape = {
  addressLine1: z.string().min(1, 'Endereço é obrigatório'),
  addressLine2: text,
  number: text,
  neighborhood: text,
  city: text,
  state: text,
  zipCode: text,
};
const ADDRESS_FIELDS = Object.keys(addressShape) as (keyof typeof addressShape)[];

const contactShape = { name: text, phone: text, whatsapp: text, email: text };
const CONTACT_FIELDS = Object.keys(contactShape) as (keyof typeof contactShape)[];

const allEmpty = (value: unknown, fields: readonly string[]) =>
  typeof value === 'object' && value !== null && fields.every((f) => ((value as Record<string, unknown>)[f] ?? '') === '');

/**
 * The form's schema. Only four rules exist; every other field may be empty. Fields the schema
 * does not know are dropped. When editing a record that came without an address (or contact),
 * the blank inputs shown for it do not make one up: left blank, it stays absent.
 */
export function buildOSFormSchema({ hadAddress, hadContact }: { hadAddress: boolean; hadContact: boolean }) {
  const optionalWhenBlank = <T extends z.ZodType>(schema: T, fields: readonly string[], had: boolean) =>
    z.preprocess((v) => (!had && (v === undefined || allEmpty(v, fields)) ? undefined : v), schema.optional());
  return z.object({
    typologyId: z.number({ error: 'Tipologia é obrigatória' }).min(1, 'Tipologia é obrigatória'),
    number: text,
    customer: text,
    customerDocument: text,
    customerPhone: text,
    customerEmail: text,
    property: text,
    receiveDate: text,
    deadline: text,
    deliveryDate: text,
    inspectionDate: text,
    finishDate: text,
    inspectionTime: text,
    inspectionStatus: text,
    value: z.string().min(1, 'Valor é obrigatório'),
    offsetValue: z.string().min(1, 'Valor de deslocamento é obrigatório'),
    observation: text,
    description: text,
    latitude: text.optional(),
    longitude: text.optional(),
    customerAddress: optionalWhenBlank(z.object(addressShape), ADDRESS_FIELDS, hadAddress),
    contact: optionalWhenBlank(z.object(contactShape), CONTACT_FIELDS, hadContact),
  });
}

export type OSFormSchema = ReturnType<typeof buildOSFormSchema>;

export interface OSFormAddress {
  addressLine1: string;
  addressLine2: string;
  number: string;
  neighborhood: string;
  city: string;
  state: string;
  zipCode: string;
}

export interface OSFormContact {
  name: string;
  phone: string;
  whatsapp: string;
  email: string;
}

export interface OSFormValues {
  typologyId: number;
  number: string;
  customer: string;
  customerDocument: string;
  customerPhone: string;
  customerEmail: string;
  property: string;
  receiveDate: string;
  deadline: string;
  deliveryDate: string;
  inspectionDate: string;
  finishDate: string;
  inspectionTime: string;
  inspectionStatus: string;
  /** Money in pt-BR form (1.234,56). */
  value: string;
  offsetValue: string;
  observation: string;
  description: string;
  latitude?: string | undefined;
  longitude?: string | undefined;
  customerAddress?: OSFormAddress | undefined;
  contact?: OSFormContact | undefined;
}

const EMPTY_ADDRESS: OSFormAddress = { addressLine1: '', addressLine2: '', number: '', neighborhood: '', city: '', state: '', zipCode: '' };
const EMPTY_CONTACT: OSFormContact = { name: '', phone: '', whatsapp: '', email: '' };

/** A new service order. */
export function emptyOSFormValues(): OSFormValues {
  return {
    typologyId: 0,
    number: '',
    customer: '',
    customerDocument: '',
    customerPhone: '',
    customerEmail: '',
    property: '',
    receiveDate: '',
    deadline: '',
    deliveryDate: '',
    inspectionDate: '',
    finishDate: '',
    inspectionTime: '',
    inspectionStatus: '',
    value: '',
    offsetValue: '0,00',
    observation: '',
    description: '',
    latitude: undefined,
    longitude: undefined,
    customerAddress: { ...EMPTY_ADDRESS },
    contact: { ...EMPTY_CONTACT },
  };
}

const brazilianTwoDecimals = new Intl.NumberFormat('pt-BR', { minimumFractionDigits: 2, maximumFractionDigits: 2 });

/**
 * A stored amount in the form's money form: "R", "$" and white space removed, the first comma read
 * as the point; unreadable gives "" (1500.00 becomes 1.500,00).
 */
export function moneyDisplayForm(value: DecimalValue | null | undefined): string {
  if (value === null || value === undefined) return '';
  const cleaned = String(value)
    .replace(/[R$\s]/g, '')
    .replace(',', '.');
  if (cleaned === '') return '';
  const amount = Number(cleaned);
  return Number.isFinite(amount) ? brazilianTwoDecimals.format(amount) : '';
}

/**
 * `value` plus `offsetValue`, both already decimal text, written as the shortest decimal text of
 * the sum (1500 plus 250.5 gives 1750.5). Summed exactly: 0.1 plus 0.2 is 0.3.
 */
export function totalValue(value: string, offsetValue: string): string {
  return toShortestText(addDecimals(parseDecimal(value) ?? ZERO, parseDecimal(offsetValue) ?? ZERO));
}

const textOf = (v: string | number | null | undefined) => (v === null || v === undefined ? '' : String(v));
const dateOf = (v: string | null | undefined) => textOf(v).slice(0, 10);

/** The values of an existing record, as the form shows them. */
export function osFormValuesFromRecord(os: ServiceOrder): OSFormValues {
  const a = os.customerAddress;
  const c = os.contact;
  return {
    typologyId: os.typologyId ?? 0,
    number: textOf(os.number),
    customer: textOf(os.customer),
    customerDocument: textOf(os.customerDocument),
    customerPhone: textOf(os.customerPhone),
    customerEmail: textOf(os.customerEmail),
    property: textOf(os.property),
    receiveDate: dateOf(os.receiveDate),
    deadline: dateOf(os.deadline),
    deliveryDate: dateOf(os.deliveryDate),
    inspectionDate: dateOf(os.inspectionDate),
    finishDate: dateOf(os.finishDate),
    inspectionTime: textOf(os.inspectionTime),
    inspectionStatus: textOf(os.inspectionStatus),
    value: moneyDisplayForm(os.value),
    offsetValue: moneyDisplayForm(os.offsetValue),
    observation: textOf(os.observation),
    description: textOf(os.description),
    latitude: os.latitude === null || os.latitude === undefined ? undefined : String(os.latitude),
    longitude: os.longitude === null || os.longitude === undefined ? undefined : String(os.longitude),
    customerAddress: a
      ? {
          addressLine1: textOf(a.addressLine1),
          addressLine2: textOf(a.addressLine2),
          number: textOf(a.number),
          neighborhood: textOf(a.neighborhood),
          city: textOf(a.city),
          state: textOf(a.state),
          zipCode: textOf(a.zipCode),
        }
      : undefined,
    contact: c ? { name: textOf(c.name), phone: textOf(c.phone), whatsapp: textOf(c.whatsapp), email: textOf(c.email) } : undefined,
  };
}

/**
 * The payload of validated values: money as decimal text plus `totalValue`. Empty optional fields
 * travel as empty strings; coordinates never set stay out of it.
 */
export function osPayloadFromValues(values: z.output<OSFormSchema>, { hadCoordinates = false } = {}): ServiceOrderPayload {
  const value = moneyToDecimal(values.value);
  const offsetValue = moneyToDecimal(values.offsetValue);
  const payload: ServiceOrderPayload = { ...values, value, offsetValue, totalValue: totalValue(value, offsetValue) };
  for (const name of ['latitude', 'longitude'] as const) {
    const v = values[name];
    // An emptied coordinate of a record that had one is sent empty, so the server forgets it.
    if (v === undefined || (v.trim() === '' && !hadCoordinates)) delete payload[name];
    else payload[name] = v.trim();
  }
  if (payload.customerAddress === undefined) delete payload.customerAddress;
  if (payload.contact === undefined) delete payload.contact;
  return payload;
}
