export { formatBRL, monthLabel, MONTH_ABBREVIATIONS, BRAZILIAN_STATES, type BrazilianState } from './format';
export { maskPhone, maskCep, maskCpf, maskCnpj, maskMoney, moneyToDecimal, onlyDigits } from './masks';
