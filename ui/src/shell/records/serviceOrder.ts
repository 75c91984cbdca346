/** The service-order record as the API server sends and accepts it. */

/** The seven statuses, in board order (the order of the status board's columns). */
export const OS_STATUSES = ['Recebida', 'Em Andamento', 'Pausada', 'Vencida', 'Assinatura Pendente', 'Concluída', 'Cancelada'] as const;

export type OSStatus = (typeof OS_STATUSES)[number];

export const DEADLINE_STATES = ['ok', 'warning', 'danger', 'expired'] as const;
export type DeadlineStatus = (typeof DEADLINE_STATES)[number];

/** Money and coordinates travel as decimal text; a plain number is read the same way. */
export type DecimalValue = string | number;

export interface AddressRecord {
  addressLine1?: string | null;
  number?: string | null;
  addressLine2?: string | null;
  neighborhood?: string | null;
  city?: string | null;
  /** Two-letter code of the federative unit. */
  state?: string | null;
  zipCode?: string | null;
  latitude?: DecimalValue | null;
  longitude?: DecimalValue | null;
}

export interface ContactRecord {
  name?: string | null;
  phone?: string | null;
  whatsapp?: string | null;
  email?: string | null;
  relationship?: string | null;
  preferredTime?: string | null;
  notes?: string | null;
  isMainContact?: boolean | null;
}

/** The typology as a service order embeds it. */
export interface EmbeddedTypology {
  id?: number | null;
  code?: string | null;
  name?: string | null;
  colorHex?: string | null;
}

export interface ServiceOrder {
  id: number;
  identifierNumber?: string | null;
  number?: string | null;
  /** YYYY-MM */
  referenceMonth?: string | null;
  /** One of the seven statuses; anything else is drawn grey and belongs to no column. */
  status?: string | null;
  typologyId?: number | null;
  typology?: EmbeddedTypology | null;
  /** The user's own version of the typology; takes its place for the code and colour shown. */
  userTypology?: EmbeddedTypology | null;
  customer?: string | null;
  customerDocument?: string | null;
  customerPhone?: string | null;
  customerEmail?: string | null;
  property?: string | null;
  customerAddress?: AddressRecord | null;
  contact?: ContactRecord | null;
  receiveDate?: string | null;
  deadline?: string | null;
  effectiveDeadline?: string | null;
  deadlinePausedAt?: string | null;
  deadlineStatus?: string | null;
  deliveryDate?: string | null;
  inspectionDate?: string | null;
  /** HH:mm */
  inspectionTime?: string | null;
  inspectionStatus?: string | null;
  finishDate?: string | null;
  value?: DecimalValue | null;
  offsetValue?: DecimalValue | null;
  totalValue?: DecimalValue | null;
  observation?: string | null;
  description?: string | null;
  latitude?: DecimalValue | null;
  longitude?: DecimalValue | null;
  folderPath?: string | null;
  routeId?: number | null;
  isInvoiced?: boolean | null;
}

/** What the list of service orders is filtered by; every field is optional. */
export interface OSFilters {
  status?: string | readonly string[];
  typologyId?: number;
  /** YYYY-MM */
  referenceMonth?: string;
  search?: string;
  dateFrom?: string;
  dateTo?: string;
}

/** The answer of both import calls. */
export interface ImportResult {
  success: number;
  created: number[];
  /** The created orders themselves, in the order of `created` (absent from older servers). */
  records?: ServiceOrder[];
  /** Refused items. */
  errors: { message: string }[];
  /** Items created all the same, with a remark (an unknown typology). */
  warnings?: { message: string }[];
}

/** A file to import: its bytes in base64 (the server decides their encoding), or text already read. */
export type ImportFile = { filename: string; contentBase64: string } | { filename: string; content: string };

/** The body of a create or update: the form's payload, or a partial record such as `{ folderPath }`. */
export type ServiceOrderPayload = Partial<Omit<ServiceOrder, 'id'>>;
