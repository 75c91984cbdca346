/**
 * Input masks. A form applies one to a field's whole text on every change and keeps the result.
 * Each keeps only the digits and rebuilds the text from them; more digits than the mask holds
 * leave the text exactly as typed (so a paste is never silently cut).
 */

export function onlyDigits(text: string): string {
  return text.replace(/\D/g, '');
}

/** 11 98765-4321; no parentheses. */
export function maskPhone(text: string): string {
  const d = onlyDigits(text);
  if (d.length > 11) return text;
  if (d.length <= 2) return d;
  if (d.length <= 7) return `${d.slice(0, 2)} ${d.slice(2)}`;
  return `${d.slice(0, 2)} ${d.slice(2, 7)}-${d.slice(7)}`;
}

/** 12345-678 */
export function maskCep(text: string): string {
  const d = onlyDigits(text);
  if (d.length > 8) return text;
  if (d.length <= 5) return d;
  return `${d.slice(0, 5)}-${d.slice(5)}`;
}

/** 123.456.789-01 */
export function maskCpf(text: string): string {
  const d = onlyDigits(text);
  if (d.length > 11) return text;
  if (d.length <= 3) return d;
  if (d.length <= 6) return `${d.slice(0, 3)}.${d.slice(3)}`;
  if (d.length <= 9) return `${d.slice(0, 3)}.${d.slice(3, 6)}.${d.slice(6)}`;
  return `${d.slice(0, 3)}.${d.slice(3, 6)}.${d.slice(6, 9)}-${d.slice(9)}`;
}

/** 12.345.678/0001-95 */
export function maskCnpj(text: string): string {
  const d = onlyDigits(text);
  if (d.length > 14) return text;
  if (d.length <= 2) return d;
  if (d.length <= 5) return `${d.slice(0, 2)}.${d.slice(2)}`;
  if (d.length <= 8) return `${d.slice(0, 2)}.${d.slice(2, 5)}.${d.slice(5)}`;
  if (d.length <= 13) return `${d.slice(0, 2)}.${d.slice(2, 5)}.${d.slice(5, 8)}/${d.slice(8)}`;
  return `${d.slice(0, 2)}.${d.slice(2, 5)}.${d.slice(5, 8)}/${d.slice(8, 12)}-${d.slice(12)}`;
}

/** A customer's tax number: the CPF form up to 11 digits, the CNPJ form beyond. */
export function maskCpfCnpj(text: string): string {
  return onlyDigits(text).length <= 11 ? maskCpf(text) : maskCnpj(text);
}

/** What the phone mask makes of a full number, shown as the phone fields' placeholder. */
export const PHONE_PLACEHOLDER = '00 00000-0000';

/**
 * The digits read as centavos, in pt-BR form with two decimals and "." between thousands
 * (123456 shows 1.234,56). Worked on the digit text itself, so no amount loses precision.
 */
export function maskMoney(text: string): string {
  const d = onlyDigits(text);
  if (d === '') return '';
  const centavos = d.replace(/^0+/, '').padStart(3, '0');
  const whole = centavos.slice(0, -2).replace(/\B(?=(\d{3})+(?!\d))/g, '.');
  return `${whole},${centavos.slice(-2)}`;
}

/**
 * The money mask while the user edits: erasing down to nothing but zeros ("0,0" after a
 * backspace on "0,01"... "0,00") empties the field, which the mask alone would refill with "0,00".
 */
export function maskMoneyEdit(text: string, erasing: boolean): string {
  if (erasing && /^0*$/.test(onlyDigits(text))) return '';
  return maskMoney(text);
}

/** A masked money text back to the API server's decimal text: 1.234,56 becomes 1234.56. */
export function moneyToDecimal(text: string): string {
  if (text === '') return '';
  return text.replace(/\./g, '').replace(',', '.');
}
