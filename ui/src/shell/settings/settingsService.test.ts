// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { ApiClient } from '../api/ApiClient';
import { fakeFetch, jsonResponse, textResponse, type Answer, type Responder } from '../api/fakeFetch.test-support';
import { useSessionStore } from '../session/sessionStore';
import { createSettingsService } from './settingsService';

function serviceWith(responder: Responder) {
  const fake = fakeFetch(responder);
  const client = new ApiClient({ baseUrl: 'http://api.test/api', fetch: fake.fetch });
  return { settings: createSettingsService(client), calls: fake.calls };
}

beforeEach(() => {
  useSessionStore.getState().logout();
});

describe('settingsService', () => {
  it('reads both records from the envelope data', async () => {
    const record = { companyName: 'Lima', defaultOsPath: '/home/ana/OS', whatsappMessage: 'Olá {NOME_CLIENTE}' };
    const profile = { name: 'Ana', contractNumber: '123/2025', hasGmailIntegration: false, address: null };
    const { settings, calls } = serviceWith((call) => jsonResponse(200, { data: call.path === '/api/settings' ? record : profile }));
    await expect(settings.getSettings()).resolves.toEqual(record);
    await expect(settings.getProfile()).resolves.toEqual(profile);
    expect(calls.map((c) => [c.method, c.path])).toEqual([
      ['GET', '/api/settings'],
      ['GET', '/api/settings/profile'],
    ]);
  });

  it('updateSettings leaves each empty field out', async () => {
    const { settings, calls } = serviceWith(() => jsonResponse(200, {}));
    await settings.updateSettings({ companyName: 'Lima', defaultOsPath: '', whatsappMessage: 'Oi' });
    await settings.updateSettings({ companyName: '', defaultOsPath: '', whatsappMessage: '' });
    expect(calls.map((c) => [c.method, c.path, c.body])).toEqual([
      ['PUT', '/api/settings', { companyName: 'Lima', whatsappMessage: 'Oi' }],
      ['PUT', '/api/settings', {}],
    ]);
  });

  it('updateProfile always sends name and address.addressLine1, and leaves out the other empty fields', async () => {
    const { settings, calls } = serviceWith(() => jsonResponse(200, {}));
    await settings.updateProfile({
      name: '',
      companyName: '',
      cpf: '123.456.789-01',
      cnpj: '',
      contractNumber: '',
      address: { addressLine1: '', addressLine2: '', number: '10', neighborhood: '', city: 'Santos', state: 'SP', zipCode: '' },
    });
    await settings.updateProfile({ name: 'Ana' });
    expect(calls.map((c) => c.body)).toEqual([
      { name: '', cpf: '123.456.789-01', address: { addressLine1: '', number: '10', city: 'Santos', state: 'SP' } },
      { name: 'Ana', address: { addressLine1: '' } },
    ]);
  });

  it('update calls fail with the API client failure', async () => {
    const { settings } = serviceWith(() => jsonResponse(400, { message: 'Nome muito longo' }));
    await expect(settings.updateProfile({ name: 'x'.repeat(500) })).rejects.toMatchObject({
      name: 'HTTP_400',
      message: 'Nome muito longo',
    });
  });

  describe('getWhatsappMessage', () => {
    it.each<[string, Answer, string]>([
      ['the stored template', jsonResponse(200, { data: { whatsappMessage: 'Olá {NOME_CLIENTE}' } }), 'Olá {NOME_CLIENTE}'],
      ['no template in the record', jsonResponse(200, { data: { companyName: 'Lima' } }), ''],
      ['a null template', jsonResponse(200, { data: { whatsappMessage: null } }), ''],
      ['an empty answer', textResponse(200, ''), ''],
      ['a server failure', jsonResponse(500, { message: 'falhou' }), ''],
      ['an unreachable server', 'network-error', ''],
    ])('answers %s', async (_case, answer, expected) => {
      const { settings, calls } = serviceWith(() => answer);
      await expect(settings.getWhatsappMessage()).resolves.toBe(expected);
      expect(calls[0]!.path).toBe('/api/settings');
    });
  });
});
