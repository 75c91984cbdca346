import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { allowedColumns, checkTransition } from './transitions';
import { OS_STATUSES } from '../shell/records';

const CANCELLED = 'Uma OS cancelada não pode ser movida para outro status';
const EXPIRED = 'Uma OS vencida só pode ser movida para Concluída ou Assinatura Pendente';
const SIGNATURE = 'Uma OS em assinatura pendente só pode ser movida para Concluída ou Vencida';

describe('transition rule', () => {
  it.each([
    // current, target, refusal message (null = allowed)
    ['Cancelada', 'Recebida', CANCELLED],
    ['Cancelada', 'Concluída', CANCELLED],
    ['Cancelada', 'Cancelada', CANCELLED],
    ['Vencida', 'Em Andamento', EXPIRED],
    ['Vencida', 'Recebida', EXPIRED],
    ['Vencida', 'Cancelada', EXPIRED],
    ['Vencida', 'Assinatura Pendente', null],
    ['Vencida', 'Concluída', null],
    ['Assinatura Pendente', 'Em Andamento', SIGNATURE],
    ['Assinatura Pendente', 'Cancelada', SIGNATURE],
    ['Assinatura Pendente', 'Concluída', null],
    ['Assinatura Pendente', 'Vencida', null],
    ['Concluída', 'Recebida', null],
    ['Recebida', 'Vencida', null],
    ['Em Andamento', 'Cancelada', null],
    ['Pausada', 'Assinatura Pendente', null],
    ['Arquivada', 'Recebida', null],
    ['concluída', 'Recebida', null],
  ])('%s → %s', (current, target, message) => {
    expect(checkTransition(current, target)).toEqual(message === null ? { allowed: true } : { allowed: false, message });
  });
});

describe('columns marked while dragging', () => {
  const ALL = [...OS_STATUSES];
  it.each([
    ['Recebida', ALL],
    ['Em Andamento', ALL],
    ['Pausada', ALL],
    ['Concluída', ALL],
    ['Arquivada', ALL],
    [null, ALL],
    ['Vencida', ['Assinatura Pendente', 'Concluída']],
    ['Assinatura Pendente', ['Vencida', 'Concluída']],
    ['Cancelada', []],
  ])('a %s card marks %j', (status, marked) => {
    expect(allowedColumns(status)).toEqual(marked);
  });
});

// The same table the server's tests read (the tests run from ui/), so the board and the server cannot drift apart.
describe('the shared move table', () => {
  interface Move {
    from: string;
    allowed: string[];
    refusal?: string;
  }
  const table = JSON.parse(readFileSync(resolve(process.cwd(), '../testdata/status-transitions.json'), 'utf8')) as {
    statuses: string[];
    moves: Move[];
  };

  it('lists the seven statuses in board order', () => {
    expect(table.statuses).toEqual([...OS_STATUSES]);
    expect(table.moves.map((m) => m.from)).toEqual([...OS_STATUSES]);
  });

  it.each(table.moves)('moves out of $from', (move) => {
    for (const target of table.statuses) {
      expect(checkTransition(move.from, target), `${move.from} → ${target}`).toEqual(
        move.allowed.includes(target) ? { allowed: true } : { allowed: false, message: move.refusal },
      );
    }
    expect(allowedColumns(move.from)).toEqual(OS_STATUSES.filter((s) => move.allowed.includes(s)));
  });
});
