/** The visit-confirmation message: its placeholders, how it is rendered and the click-to-chat link. */
import { formatRouteDate } from '../shell/format';

export const DEFAULT_VISIT_MESSAGE =
  'Olá! Aqui é {NOME_RT}, responsável técnico da {EMPRESA}. Estamos entrando em contato em razão da Ordem de Serviço referente ao cliente {NOME_CLIENTE}. Gostaríamos de confirmar a visita técnica agendada para o dia {DATA} às {HORARIO}. Por favor, confirme se esta data e horário são convenientes para você. Endereço: {ENDERECO}. Atenciosamente, {EMPRESA}';

export const MESSAGE_PLACEHOLDERS = ['{NOME_RT}', '{EMPRESA}', '{NOME_CLIENTE}', '{DATA}', '{HORARIO}', '{ENDERECO}'] as const;

export interface VisitAddress {
  street?: string | null | undefined;
  number?: string | null | undefined;
  neighborhood?: string | null | undefined;
}

export interface VisitMessageValues {
  template?: string | null | undefined;
  engineerName?: string | null | undefined;
  companyName?: string | null | undefined;
  customer?: string | null | undefined;
  routeDate?: string | null | undefined;
  /** The stop's planned time, else the route's start time, as received. */
  time?: string | null | undefined;
  address: VisitAddress;
}

const orDefault = (value: string | null | undefined, fallback: string) => (value ? value : fallback);

/** "{street}, {number} - {neighborhood}" with the missing parts left out; "não informado" without a street. */
export function visitAddressText({ street, number, neighborhood }: VisitAddress): string {
  if (!street) return 'não informado';
  return `${street}${number ? `, ${number}` : ''}${neighborhood ? ` - ${neighborhood}` : ''}`;
}

/**
 * The message with every placeholder replaced in the fixed order; values go in literally, so a
 * value holding a later placeholder is replaced in its turn.
 */
export function renderVisitMessage(values: VisitMessageValues): string {
  const replacements: [string, string][] = [
    ['{NOME_RT}', orDefault(values.engineerName, 'Responsável Técnico')],
    ['{EMPRESA}', orDefault(values.companyName, 'Empresa')],
    ['{NOME_CLIENTE}', orDefault(values.customer, 'cliente')],
    ['{DATA}', formatRouteDate(values.routeDate)],
    ['{HORARIO}', values.time ?? ''],
    ['{ENDERECO}', visitAddressText(values.address)],
  ];
  let text = values.template ? values.template : DEFAULT_VISIT_MESSAGE;
  for (const [placeholder, value] of replacements) text = text.split(placeholder).join(value);
  return text;
}

/**
 * Percent-encoding that keeps only A-Z, a-z, 0-9 and - _ . ! ~ * ' ( ) (encodeURIComponent's
 * unreserved set); everything else becomes the escapes of its UTF-8 bytes.
 */
export function encodeMessageText(text: string): string {
  // A lone surrogate has no UTF-8 form (encodeURIComponent would throw): send the replacement character.
  return encodeURIComponent(text.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, '\uFFFD'));
}

/** Click-to-chat link: "55" always put in front of the phone's digits, the message as `text`. */
export function visitMessageLink(baseUrl: string, phone: string, message: string): string {
  return `${baseUrl.replace(/\/+$/, '')}/55${phone.replace(/\D/g, '')}?text=${encodeMessageText(message)}`;
}
