// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { useSessionStore } from '../session/sessionStore';
import { ApiClient } from './ApiClient';
import { createAuthService, type RegisterRequest } from './authService';
import { fakeFetch, jsonResponse, type Responder } from './fakeFetch.test-support';

const BASE = 'http://api.test/api';

function serviceWith(responder: Responder) {
  const fake = fakeFetch(responder);
  return { auth: createAuthService(new ApiClient({ baseUrl: BASE, fetch: fake.fetch })), calls: fake.calls };
}

const signedIn = {
  user: { id: 5, name: 'Ana', email: 'ana@example.com' },
  session: { token: 'acc' },
  refreshToken: 'ref',
};

const registration: RegisterRequest = {
  name: 'Ana Lima',
  email: 'ana@example.com',
  password: 'segredo123',
  phone: '11 98765-4321',
  cpf: '123.456.789-01',
  cnpj: '12.345.678/0001-95',
  companyName: 'Lima Engenharia',
  professionId: 2,
  address: {
    zipCode: '01310-100',
    street: 'Avenida Paulista',
    number: '1000',
    complement: 'Sala 5',
    neighborhood: 'Bela Vista',
    city: 'São Paulo',
    state: 'SP',
  },
};

beforeEach(() => {
  useSessionStore.getState().logout();
});

describe('authService wire formats', () => {
  it('login posts email and password and answers the envelope data', async () => {
    const { auth, calls } = serviceWith(() => jsonResponse(200, { data: signedIn, message: 'ok' }));
    await expect(auth.login({ email: 'ana@example.com', password: 'x' })).resolves.toEqual(signedIn);
    expect(calls.map((c) => [c.method, c.url, c.body])).toEqual([
      ['POST', `${BASE}/auth/login`, { email: 'ana@example.com', password: 'x' }],
    ]);
  });

  it('register sends every field, the masked texts as typed and professionId as an integer', async () => {
    const { auth, calls } = serviceWith(() => jsonResponse(201, { data: signedIn }));
    await expect(auth.register(registration)).resolves.toEqual(signedIn);
    expect(calls[0]!.path).toBe('/api/auth/register');
    expect(calls[0]!.body).toEqual(registration);
  });

  it('register leaves out empty phone, cpf, cnpj, companyName and complement', async () => {
    const { auth, calls } = serviceWith(() => jsonResponse(201, { data: signedIn }));
    await auth.register({
      ...registration,
      phone: '',
      cpf: '',
      cnpj: '',
      companyName: '',
      address: { ...registration.address, complement: '' },
    });
    const body = calls[0]!.body as Record<string, unknown>;
    expect(Object.keys(body)).toEqual(['name', 'email', 'password', 'professionId', 'address']);
    expect(Object.keys(body.address as object)).toEqual(['zipCode', 'street', 'number', 'neighborhood', 'city', 'state']);
  });

  it('register refuses a professionId that is not an integer without calling the server', async () => {
    const { auth, calls } = serviceWith(() => jsonResponse(201, {}));
    await expect(auth.register({ ...registration, professionId: Number('abc') })).rejects.toThrow(TypeError);
    expect(calls).toHaveLength(0);
  });

  it('getMe reads /auth/me', async () => {
    const { auth, calls } = serviceWith(() => jsonResponse(200, { data: { name: 'Ana', email: 'a@b.c' } }));
    await expect(auth.getMe()).resolves.toEqual({ name: 'Ana', email: 'a@b.c' });
    expect([calls[0]!.method, calls[0]!.path]).toEqual(['GET', '/api/auth/me']);
  });

  it('forgotPassword posts the email and answers nothing', async () => {
    const { auth, calls } = serviceWith(() => jsonResponse(200, { message: 'Enviado' }));
    await expect(auth.forgotPassword('ana@example.com')).resolves.toBeUndefined();
    expect([calls[0]!.path, calls[0]!.body]).toEqual(['/api/auth/forgot-password', { email: 'ana@example.com' }]);
  });

  it('resetPassword posts code and newPassword and answers the optional message', async () => {
    const { auth, calls } = serviceWith(() => jsonResponse(200, { data: { message: 'Senha alterada' } }));
    await expect(auth.resetPassword('123456', 'nova-senha')).resolves.toEqual({ message: 'Senha alterada' });
    expect([calls[0]!.path, calls[0]!.body]).toEqual(['/api/auth/reset-password', { code: '123456', newPassword: 'nova-senha' }]);
  });

  it('validateResetToken puts the token, encoded, as the last path segment', async () => {
    const { auth, calls } = serviceWith(() => jsonResponse(200, { data: { valid: false, message: 'Expirado' } }));
    await expect(auth.validateResetToken('abc/../x?y')).resolves.toEqual({ valid: false, message: 'Expirado' });
    expect(calls[0]!.url).toBe(`${BASE}/auth/validate-reset-token/abc%2F..%2Fx%3Fy`);
  });

  it('a refused sign-in rejects with the 401 and never tries a refresh', async () => {
    const { auth, calls } = serviceWith(() => jsonResponse(401, { message: 'E-mail ou senha inválidos' }));
    await expect(auth.login({ email: 'a@b.c', password: 'x' })).rejects.toMatchObject({
      name: 'HTTP_401',
      message: 'E-mail ou senha inválidos',
    });
    expect(calls).toHaveLength(1);
  });
});
