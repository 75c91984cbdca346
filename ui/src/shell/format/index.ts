export { formatBRL, monthLabel, MONTH_ABBREVIATIONS, BRAZILIAN_STATES, type BrazilianState } from './format';
export {
  maskPhone,
  maskCep,
  maskCpf,
  maskCnpj,
  maskCpfCnpj,
  maskMoney,
  maskMoneyEdit,
  moneyToDecimal,
  onlyDigits,
  PHONE_PLACEHOLDER,
} from './masks';
export { addDecimals, formatOSMoney, parseDecimal, toBrazilianText, toShortestText, ZERO, type Decimal } from './decimal';
export { calendarDate, formatOSDate, localToday } from './dates';
