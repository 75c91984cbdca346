import { z } from 'zod';
import type { TypologyFormValues } from './types';

export const typologySchema = z.object({
  code: z.string().min(1, 'Código é obrigatório').max(20, 'Máximo 20 caracteres'),
  name: z.string().min(1, 'Nome é obrigatório').max(120, 'Máximo 120 caracteres'),
  description: z.string(),
  // An empty entry reads as NaN, which is not a number either.
  deadlineDays: z.number({ error: 'Invalid input' }).positive('Prazo deve ser um número positivo').int('Invalid input'),
  colorHex: z.string().regex(/^(#[0-9a-fA-F]{6})?$/, 'Cor deve estar no formato #RRGGBB'),
}) satisfies z.ZodType<TypologyFormValues>;

export const EMPTY_TYPOLOGY: TypologyFormValues = Object.freeze({
  code: '',
  name: '',
  description: '',
  deadlineDays: 1,
  colorHex: '#000000',
});
