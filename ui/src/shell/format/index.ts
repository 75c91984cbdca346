export { formatBRL, monthLabel, MONTH_ABBREVIATIONS, BRAZILIAN_STATES, type BrazilianState } from './format';
export { maskPhone, maskCep, maskCpf, maskCnpj, maskMoney, moneyToDecimal, onlyDigits } from './masks';
export {
  addDecimals,
  formatOSMoney,
  parseDecimal,
  toBrazilianText,
  toShortestText,
  ZERO,
  type Decimal,
} from './decimal';
export { calendarDate, formatOSDate, localToday } from './dates';
