/** Money and month texts shared by every screen, so the same value reads the same everywhere. */
import { MONTH_ABBREVIATIONS } from './dates';

const brl = new Intl.NumberFormat('pt-BR', {
  style: 'currency',
  currency: 'BRL',
  // No "-R$ 0,00" for a negative zero or an amount that rounds to zero.
  signDisplay: 'negative',
});

/**
 * An amount in the pt-BR currency form: "R$", a non-breaking space, "." between thousands and two
 * decimals after "," (1234.5 reads "R$ 1.234,50"). Text is read as a decimal number with a point
 * (the API server's form); an absent or unreadable amount reads as zero rather than "R$ NaN".
 */
export function formatBRL(value: number | string | null | undefined): string {
  let amount: number;
  if (typeof value === 'number') amount = value;
  else if (typeof value === 'string' && value.trim() !== '') amount = Number(value.trim());
  else amount = 0;
  return brl.format(Number.isFinite(amount) ? amount : 0);
}

/** "2025-03" reads "Mar/2025"; a text that is not a month "yyyy-MM" is returned unchanged. */
export function monthLabel(month: string): string {
  const match = /^(\d{4})-(\d{2})$/.exec(month);
  const abbreviation = match ? MONTH_ABBREVIATIONS[Number(match[2]) - 1] : undefined;
  return match && abbreviation ? `${abbreviation}/${match[1]}` : month;
}

export interface BrazilianState {
  value: string;
  label: string;
}

export const BRAZILIAN_STATES: readonly BrazilianState[] = Object.freeze([
  { value: 'AC', label: 'Acre' },
  { value: 'AL', label: 'Alagoas' },
  { value: 'AP', label: 'Amapá' },
  { value: 'AM', label: 'Amazonas' },
  { value: 'BA', label: 'Bahia' },
  { value: 'CE', label: 'Ceará' },
  { value: 'DF', label: 'Distrito Federal' },
  { value: 'ES', label: 'Espírito Santo' },
  { value: 'GO', label: 'Goiás' },
  { value: 'MA', label: 'Maranhão' },
  { value: 'MT', label: 'Mato Grosso' },
  { value: 'MS', label: 'Mato Grosso do Sul' },
  { value: 'MG', label: 'Minas Gerais' },
  { value: 'PA', label: 'Pará' },
  { value: 'PB', label: 'Paraíba' },
  { value: 'PR', label: 'Paraná' },
  { value: 'PE', label: 'Pernambuco' },
  { value: 'PI', label: 'Piauí' },
  { value: 'RJ', label: 'Rio de Janeiro' },
  { value: 'RN', label: 'Rio Grande do Norte' },
  { value: 'RS', label: 'Rio Grande do Sul' },
  { value: 'RO', label: 'Rondônia' },
  { value: 'RR', label: 'Roraima' },
  { value: 'SC', label: 'Santa Catarina' },
  { value: 'SP', label: 'São Paulo' },
  { value: 'SE', label: 'Sergipe' },
  { value: 'TO', label: 'Tocantins' },
]);
