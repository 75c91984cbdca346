/**
 * What a service order is worth, by the two rules the screens use. They differ on purpose: the
 * details view and the board show what the record holds, the invoicing page bills something for
 * every completed order. Both add exactly (no binary fractions). testdata/order-totals.json pins
 * them, and the server's invoicing rule reads the same table.
 */
import { addDecimals, parseDecimal, ZERO, type Decimal } from '../format';
import type { DecimalValue } from './serviceOrder';

type Amount = DecimalValue | null | undefined;

export interface OrderAmounts {
  value?: Amount;
  offsetValue?: Amount;
  totalValue?: Amount;
}

/** Details view: fee plus travel allowance when both are present, else the stored total; null when neither. */
export function detailsTotal(os: OrderAmounts): Decimal | null {
  const value = parseDecimal(os.value);
  const offset = parseDecimal(os.offsetValue);
  if (value && offset) return addDecimals(value, offset);
  return parseDecimal(os.totalValue);
}

/** Board card: fee plus travel allowance, each counting as 0 when missing. */
export function cardTotal(os: OrderAmounts): Decimal {
  return addDecimals(parseDecimal(os.value) ?? ZERO, parseDecimal(os.offsetValue) ?? ZERO);
}

/** Missing, null, empty text and the number 0 are absent; the text "0.00" is present. */
function billed(v: Amount): boolean {
  return v !== undefined && v !== null && v !== '' && v !== 0;
}

/**
 * Invoicing: fee plus travel allowance when both are present, else the stored total, else the
 * fee, else 0. A present amount that cannot be read counts as 0.
 */
export function invoicingTotal(os: OrderAmounts): Decimal {
  const read = (v: Amount) => parseDecimal(v) ?? ZERO;
  if (billed(os.value) && billed(os.offsetValue)) return addDecimals(read(os.value), read(os.offsetValue));
  if (billed(os.totalValue)) return read(os.totalValue);
  return billed(os.value) ? read(os.value) : ZERO;
}
