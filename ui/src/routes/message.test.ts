import { describe, expect, it } from 'vitest';
import { DEFAULT_VISIT_MESSAGE, encodeMessageText, renderVisitMessage, visitAddressText, visitMessageLink } from './message';

function inTimeZone<T>(timeZone: string, fn: () => T): T {
  const before = process.env.TZ;
  process.env.TZ = timeZone;
  try {
    return fn();
  } finally {
    if (before === undefined) delete process.env.TZ;
    else process.env.TZ = before;
  }
}

const base = { address: { street: 'Rua A', number: '10', neighborhood: 'Centro' } };

describe('visit message', () => {
  it('fills the default message, the company in both places', () => {
    const text = renderVisitMessage({
      ...base,
      template: '',
      engineerName: 'Ana',
      companyName: 'Aval Ltda',
      customer: 'João',
      routeDate: '2025-03-07',
      time: '09:30',
    });
    expect(text).toBe(
      'Olá! Aqui é Ana, responsável técnico da Aval Ltda. Estamos entrando em contato em razão da Ordem de Serviço referente ao cliente João. Gostaríamos de confirmar a visita técnica agendada para o dia 07/03/2025 às 09:30. Por favor, confirme se esta data e horário são convenientes para você. Endereço: Rua A, 10 - Centro. Atenciosamente, Aval Ltda',
    );
  });

  it('uses the defaults for a user without name or company and a stop without customer', () => {
    const text = renderVisitMessage({ address: {}, routeDate: '2025-03-07', time: '08:00' });
    expect(text).toContain('Aqui é Responsável Técnico, responsável técnico da Empresa.');
    expect(text).toContain('cliente cliente.');
    expect(text).toContain('Endereço: não informado.');
    expect(text.endsWith('Atenciosamente, Empresa')).toBe(true);
  });

  it('sends a template without placeholders unchanged', () => {
    expect(renderVisitMessage({ ...base, template: 'Bom dia, até amanhã!' })).toBe('Bom dia, até amanhã!');
  });

  it('replaces in order, so a value holding a later placeholder is replaced too', () => {
    const text = renderVisitMessage({ ...base, template: '{NOME_CLIENTE} / {DATA}', customer: 'Dia {DATA}', routeDate: '2025-12-31' });
    expect(text).toBe('Dia 31/12/2025 / 31/12/2025');
  });

  it.each([
    [{ street: 'Rua B', neighborhood: 'Sé' }, 'Rua B - Sé'],
    [{ street: 'Rua B', number: '5' }, 'Rua B, 5'],
    [{ neighborhood: 'Sé', number: '5' }, 'não informado'],
  ])('address %o reads %s', (address, expected) => {
    expect(visitAddressText(address)).toBe(expected);
  });

  it.each(['UTC', 'America/Sao_Paulo', 'Pacific/Honolulu', 'Asia/Tokyo', 'Pacific/Kiritimati'])(
    'a midnight UTC date keeps its day in %s',
    (zone) => {
      const text = inTimeZone(zone, () => renderVisitMessage({ ...base, template: '{DATA}', routeDate: '2025-03-07T00:00:00.000Z' }));
      expect(text).toBe('07/03/2025');
    },
  );

  it('shows an unreadable date as received', () => {
    expect(renderVisitMessage({ ...base, template: '{DATA}', routeDate: 'amanhã' })).toBe('amanhã');
  });
});

describe('click-to-chat link', () => {
  it.each([
    ['(11) 90000-0000', 'https://wa.me/5511900000000?text=Ol%C3%A1'],
    ['+55 11 90000-0000', 'https://wa.me/555511900000000?text=Ol%C3%A1'],
  ])('phone %s', (phone, link) => {
    expect(visitMessageLink('https://wa.me/', phone, 'Olá')).toBe(link);
  });

  it("keeps only letters, digits and - _ . ! ~ * ' ( ) unencoded", () => {
    expect(encodeMessageText("Aa9-_.!~*'() ,:/?&=+#ç{")).toBe("Aa9-_.!~*'()%20%2C%3A%2F%3F%26%3D%2B%23%C3%A7%7B");
  });

  it('encodes the default message as UTF-8 escapes', () => {
    expect(encodeMessageText(DEFAULT_VISIT_MESSAGE).startsWith('Ol%C3%A1!%20Aqui%20%C3%A9%20%7BNOME_RT%7D')).toBe(true);
  });

  it('a lone surrogate does not break the link', () => {
    expect(encodeMessageText('a\uD800b')).toBe('a%EF%BF%BDb');
  });
});
