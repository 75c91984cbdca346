import { z } from 'zod';
import { EMAIL_INVALID, EMAIL_PATTERN, EMAIL_REQUIRED } from './emailRule';

// Each field's first failing check gives its message: "required" is checked before "valid".
const required = (message: string) => z.string().min(1, message);
const email = required(EMAIL_REQUIRED).regex(EMAIL_PATTERN, EMAIL_INVALID);

export const registerSchema = z
  .object({
    name: required('Nome é obrigatório'),
    // The empty option reads "opcional", but a profession must be chosen.
    professionId: required('Profissão é obrigatória'),
    email,
    phone: z.string(),
    cpf: z.string(),
    cnpj: z.string(),
    companyName: z.string(),
    zipCode: required('CEP é obrigatório'),
    street: required('Rua/Logradouro é obrigatório'),
    number: required('Número é obrigatório'),
    neighborhood: required('Bairro é obrigatório'),
    complement: z.string(),
    city: required('Cidade é obrigatória'),
    state: required('Estado é obrigatório'),
    password: z.string().min(8, 'Senha deve ter no mínimo 8 caracteres'),
    confirmPassword: required('Confirme sua senha'),
  })
  .refine((v) => v.confirmPassword === '' || v.confirmPassword === v.password, {
    message: 'As senhas não conferem',
    path: ['confirmPassword'],
  });
export type RegisterValues = z.infer<typeof registerSchema>;

export const recoveryEmailSchema = z.object({ email });
export type RecoveryEmailValues = z.infer<typeof recoveryEmailSchema>;

export const recoveryCodeSchema = z.object({
  // Any six characters: the server decides whether they are a valid code.
  code: z.string().length(6, 'Código deve ter 6 dígitos'),
  newPassword: z.string().min(6, 'Nova senha deve ter pelo menos 6 caracteres'),
});
export type RecoveryCodeValues = z.infer<typeof recoveryCodeSchema>;

const newPassword = z.string().min(6, 'A senha deve ter pelo menos 6 caracteres');
export const resetPasswordSchema = z
  .object({ newPassword, confirmPassword: newPassword })
  .refine((v) => v.confirmPassword.length < 6 || v.confirmPassword === v.newPassword, {
    message: 'As senhas não coincidem',
    path: ['confirmPassword'],
  });
export type ResetPasswordValues = z.infer<typeof resetPasswordSchema>;
