export interface PasswordRule {
  id: 'length' | 'upper' | 'lower' | 'number' | 'special';
  label: string;
  test(password: string): boolean;
}

/** Shown while a password is typed. Only informative: the form itself asks just for 8 characters. */
export const PASSWORD_RULES: readonly PasswordRule[] = Object.freeze([
  { id: 'length', label: 'Mínimo 8 caracteres', test: (p: string) => p.length >= 8 },
  { id: 'upper', label: 'Uma letra maiúscula', test: (p: string) => /[A-Z]/.test(p) },
  { id: 'lower', label: 'Uma letra minúscula', test: (p: string) => /[a-z]/.test(p) },
  { id: 'number', label: 'Um número', test: (p: string) => /[0-9]/.test(p) },
  { id: 'special', label: 'Um caractere especial', test: (p: string) => /[!#$%^&*(),.?:{}|<>@"]/.test(p) },
]);
