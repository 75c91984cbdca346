export { formatBRL, monthLabel, BRAZILIAN_STATES, type BrazilianState } from './format';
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
export { addDecimals, formatOSMoney, parseDecimal, toBrazilianText, toCents, toShortestText, ZERO, type Decimal } from './decimal';
export {
  calendarDate,
  dayMonthYear,
  daysInMonth,
  formatInstantDate,
  formatOSDate,
  formatPickedDate,
  formatRouteDate,
  isoDate,
  localToday,
  MONTH_ABBREVIATIONS,
  MONTH_NAMES,
  realCalendarDate,
  type CalendarDate,
} from './dates';
