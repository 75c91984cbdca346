import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import {
  cardDeadlineText,
  cardPhone,
  deadlineBadge,
  deadlineTint,
  osLabel,
  osLocation,
  outlinedBadgeStyle,
  shownTypology,
  statusColor,
  whatsappLink,
} from './display';
import { formatOSDate, formatOSMoney } from '../format';
import { inTimeZone, TIME_ZONES } from '../format/timeZone.test-support';
import type { ServiceOrder } from './serviceOrder';

const os = (fields: Partial<ServiceOrder>): ServiceOrder => ({ id: 42, ...fields });

describe('label', () => {
  it.each([
    [{ identifierNumber: '8787.8787.000123456/2024' }, '8787.8787.000123456/2024'],
    [{ identifierNumber: '' }, 'OS-42'],
    [{ identifierNumber: null }, 'OS-42'],
    [{}, 'OS-42'],
  ])('%j reads %s', (fields, label) => {
    expect(osLabel(os(fields))).toBe(label);
  });
});

describe('typology shown', () => {
  it.each([
    [
      'the user’s version wins, colour included',
      { typology: { code: 'A413', colorHex: '#111111' }, userTypology: { code: 'A413', colorHex: '#FF0000' } },
      { code: 'A413', colorHex: '#FF0000' },
    ],
    [
      'the user’s version wins even without a colour',
      { typology: { code: 'A413', colorHex: '#111111' }, userTypology: { code: 'X1' } },
      { code: 'X1', colorHex: '' },
    ],
    [
      'the typology when there is no user version',
      { typology: { code: 'B437', colorHex: '#00FF00' }, userTypology: null },
      { code: 'B437', colorHex: '#00FF00' },
    ],
    ['none without either', {}, null],
  ])('%s', (_case, fields, shown) => {
    expect(shownTypology(os(fields as Partial<ServiceOrder>))).toEqual(shown);
  });
});

describe('status and deadline colours', () => {
  it.each([
    ['Recebida', '#3B82F6'],
    ['Em Andamento', '#F59E0B'],
    ['Pausada', '#6B7280'],
    ['Vencida', '#DC2626'],
    ['Assinatura Pendente', '#8B5CF6'],
    ['Concluída', '#10B981'],
    ['Cancelada', '#EF4444'],
    ['Arquivada', '#6B7280'],
    [null, '#6B7280'],
  ])('%s is drawn in %s', (status, color) => {
    expect(statusColor(status)).toBe(color);
  });

  it('an outlined badge fills with its colour at alpha 0x15; its text keeps the colour where it reads, else a lighter shade', () => {
    expect(outlinedBadgeStyle('#10B981')).toEqual({ borderColor: '#10B981', color: '#10B981', backgroundColor: '#10B98115' });
    const violet = outlinedBadgeStyle('#8B5CF6');
    expect(violet).toMatchObject({ borderColor: '#8B5CF6', backgroundColor: '#8B5CF615' });
    expect(violet.color).not.toBe('#8B5CF6');
  });

  it.each([
    ['ok', null, null],
    ['warning', { label: 'Atenção', color: '#EAB308' }, { background: '#FEF08A', text: '#713F12' }],
    ['danger', { label: 'Urgente', color: '#EF4444' }, { background: '#FCA5A5', text: '#7F1D1D' }],
    ['expired', { label: 'Vencida', color: '#DC2626' }, { background: '#DC2626', text: '#FFFFFF' }],
    [null, null, null],
    ['toString', null, null],
  ])('deadline state %s: badge %j, tint %j', (state, badge, tint) => {
    expect(deadlineBadge(state)).toEqual(badge);
    expect(deadlineTint(state)).toEqual(tint);
  });
});

describe('dates', () => {
  it.each([
    ['2024-03-05', '05/03/2024'],
    ['2024-03-05T00:00:00.000Z', '05/03/2024'],
    ['2024-03-05T23:59:59-03:00', '05/03/2024'],
    ['2024-12-31T23:30:00+14:00', '31/12/2024'],
    ['2024-3-5', '05/03/2024'],
    ['', '-'],
    [null, '-'],
    [undefined, '-'],
    ['amanhã', '-'],
    ['2024/03/05', '-'],
    ['2024-03-xx', '-'],
  ])('%s reads %s in every time zone', (value, shown) => {
    for (const zone of TIME_ZONES) {
      inTimeZone(zone, () => expect(formatOSDate(value), zone).toBe(shown));
    }
  });

  it('the zones used really put a midnight UTC instant on different days', () => {
    const day = (zone: string) => inTimeZone(zone, () => new Date('2024-03-05T00:00:00.000Z').getDate());
    expect(day('Pacific/Kiritimati')).toBe(5);
    expect(day('America/Los_Angeles')).toBe(4);
  });
});

describe('card deadline line', () => {
  // 02:00 UTC on 6 March: still the 5th on the American west coast, already the 6th in Tokyo.
  const now = new Date('2024-03-06T02:00:00.000Z');
  it.each([
    ['America/Los_Angeles', '2024-03-05', 'Venc: 05/03/2024'],
    ['America/Los_Angeles', '2024-03-04T23:00:00.000Z', 'Venceu: 04/03/2024'],
    ['Asia/Tokyo', '2024-03-05', 'Venceu: 05/03/2024'],
    ['Asia/Tokyo', '2024-03-06T00:00:00.000Z', 'Venc: 06/03/2024'],
    ['Asia/Tokyo', '2025-01-01', 'Venc: 01/01/2025'],
    ['UTC', null, 'Venc: -'],
    ['UTC', 'sem data', 'Venc: -'],
  ])('in %s a deadline of %s reads %s', (zone, deadline, text) => {
    inTimeZone(zone, () => expect(cardDeadlineText(deadline, now)).toBe(text));
  });
});

describe('money', () => {
  it.each([
    ['1500.00', 'R$ 1.500,00'],
    ['1234.5', 'R$ 1.234,50'],
    [1234.56, 'R$ 1.234,56'],
    ['0', 'R$ 0,00'],
    ['0.125', 'R$ 0,125'],
    ['1234567.89', 'R$ 1.234.567,89'],
    ['', '-'],
    [null, '-'],
    ['abc', '-'],
  ])('%j reads %s', (value, shown) => {
    expect(formatOSMoney(value)).toBe(shown);
  });
});

describe('location, by the shared table of order places', () => {
  const table = JSON.parse(readFileSync(resolve(process.cwd(), '../testdata/order-places.json'), 'utf8')) as {
    cases: { case: string; order: Partial<ServiceOrder>; place: { latitude: string; longitude: string } | null }[];
  };

  it.each(table.cases)('$case', ({ order, place }) => {
    expect(osLocation(os(order))).toEqual(place);
  });
});

describe('messaging link', () => {
  it.each([
    ['11 98765-4321', undefined, 'https://wa.me/5511987654321'],
    ['(11) 98765-4321', 'Olá, tudo bem?', 'https://wa.me/5511987654321?text=Ol%C3%A1%2C+tudo+bem%3F'],
  ])('%s with message %j', (phone, text, link) => {
    expect(whatsappLink(phone, text, 'https://wa.me')).toBe(link);
  });

  it.each([
    [{ contact: { whatsapp: '11 1', phone: '11 2' }, customerPhone: '11 3' }, '11 1'],
    [{ contact: { whatsapp: '', phone: '11 2' }, customerPhone: '11 3' }, '11 2'],
    [{ contact: null, customerPhone: '11 3' }, '11 3'],
    [{ contact: {}, customerPhone: '' }, null],
  ])('a card with %j offers %s', (fields, phone) => {
    expect(cardPhone(os(fields))).toBe(phone);
  });
});
