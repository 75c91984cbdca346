import { config } from '../config';
import { onlyDigits } from '../format/masks';

/** The postal-code service's answer; only these fields are used. */
export interface CepLookupResult {
  logradouro?: string;
  complemento?: string;
  bairro?: string;
  localidade?: string;
  uf?: string;
  [field: string]: unknown;
}

export interface CepServiceOptions {
  /** Defaults to the build setting. */
  baseUrl?: string;
  fetch?: typeof fetch;
}

/** The eight digits of a CEP text, or null when it does not hold exactly eight. */
export function cepDigits(text: string): string | null {
  const digits = onlyDigits(text);
  return digits.length === 8 ? digits : null;
}

/**
 * Looks a CEP up in the postal-code service, straight from the UI (no API server, no token).
 * Answers null for a text without exactly eight digits (no request), for a CEP the service does
 * not know, and for any failure; nothing is shown or logged, the form just keeps what was typed.
 */
export async function lookupCep(cepText: string, options: CepServiceOptions = {}): Promise<CepLookupResult | null> {
  const cep = cepDigits(cepText);
  if (cep === null) return null;
  const baseUrl = (options.baseUrl ?? config.viaCepBaseUrl).replace(/\/+$/, '');
  const fetchFn = options.fetch ?? globalThis.fetch.bind(globalThis);
  try {
    const response = await fetchFn(`${baseUrl}/${cep}/json/`);
    if (!response.ok) return null;
    const body: unknown = await response.json();
    if (typeof body !== 'object' || body === null || Array.isArray(body)) return null;
    if ((body as { erro?: unknown }).erro) return null;
    return body as CepLookupResult;
  } catch {
    return null;
  }
}

/** The five address fields a lookup fills, each "" when the service gave none. The number is never touched. */
export interface CepAddressFields {
  street: string;
  complement: string;
  neighborhood: string;
  city: string;
  state: string;
}

export function addressFieldsFromLookup(result: CepLookupResult): CepAddressFields {
  const text = (value: unknown) => (typeof value === 'string' ? value : '');
  return {
    street: text(result.logradouro),
    complement: text(result.complemento),
    neighborhood: text(result.bairro),
    city: text(result.localidade),
    state: text(result.uf),
  };
}
