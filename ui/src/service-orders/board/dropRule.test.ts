import { describe, expect, it } from 'vitest';
import { judgeDrop, statusIndex } from './dropRule';

const statusById = statusIndex([
  { id: 1, status: 'Recebida' },
  { id: 2, status: 'Recebida' },
  { id: 3, status: 'Vencida' },
  { id: 4, status: 'Cancelada' },
  { id: 5, status: 'Concluída' },
  { id: 6, status: 'Em Andamento' },
]);

describe('releasing a card', () => {
  it.each([
    ['on nothing', 1, null, { kind: 'nothing' }],
    ['on its own column', 1, 'Recebida', { kind: 'nothing' }],
    ['on another card of its column', 1, 2, { kind: 'nothing' }],
    ['on itself', 1, 1, { kind: 'nothing' }],
    ['of an unknown card', 99, 'Pausada', { kind: 'nothing' }],
    ['on a card no longer listed', 1, 98, { kind: 'nothing' }],
    ['on an allowed column', 1, 'Pausada', { kind: 'move', id: 1, status: 'Pausada' }],
    ['on a card of another column', 1, 6, { kind: 'move', id: 1, status: 'Em Andamento' }],
    ['of a completed card on "Recebida"', 5, 'Recebida', { kind: 'move', id: 5, status: 'Recebida' }],
    ['of an expired card on "Assinatura Pendente"', 3, 'Assinatura Pendente', { kind: 'move', id: 3, status: 'Assinatura Pendente' }],
    [
      'of an expired card on "Em Andamento"',
      3,
      'Em Andamento',
      { kind: 'refuse', message: 'Uma OS vencida só pode ser movida para Concluída ou Assinatura Pendente' },
    ],
    [
      'of an expired card on a card of "Em Andamento"',
      3,
      6,
      { kind: 'refuse', message: 'Uma OS vencida só pode ser movida para Concluída ou Assinatura Pendente' },
    ],
    [
      'of an expired card on "Cancelada"',
      3,
      'Cancelada',
      { kind: 'refuse', message: 'Uma OS vencida só pode ser movida para Concluída ou Assinatura Pendente' },
    ],
    ['of a cancelled card anywhere', 4, 'Recebida', { kind: 'refuse', message: 'Uma OS cancelada não pode ser movida para outro status' }],
    ['of a cancelled card on its own column', 4, 'Cancelada', { kind: 'nothing' }],
    ['on "Cancelada"', 6, 'Cancelada', { kind: 'confirm-cancel', id: 6, status: 'Cancelada' }],
    ['on a cancelled card', 1, 4, { kind: 'confirm-cancel', id: 1, status: 'Cancelada' }],
  ] as const)('%s', (_case, active, over, outcome) => {
    expect(judgeDrop(active, over, statusById)).toEqual(outcome);
  });
});
