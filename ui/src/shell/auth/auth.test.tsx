import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, jsonResponse, textResponse, type Answer, type RecordedCall } from '../api/fakeFetch.test-support';
import { ANA, apiCalls, renderApp, type AppResponder } from '../../app/renderApp.test-support';
import { SESSION_STORAGE_KEY, useSessionStore } from '../session/sessionStore';
import { toast } from '../toasts';

beforeEach(() => {
  useSessionStore.getState().logout();
});

afterEach(() => {
  act(() => {
    toast.dismiss();
  });
  vi.useRealTimers();
});

const signedIn = { data: { user: ANA, session: { token: 'new-access' }, refreshToken: 'new-refresh' }, message: 'ok' };

/** Answers one method and path; everything else falls through to the frame's answers. */
const on =
  (method: string, path: string, answer: Answer | ((call: RecordedCall) => Answer | Promise<Answer>)): AppResponder =>
  (call) =>
    call.method === method && call.path === path ? (typeof answer === 'function' ? answer(call) : answer) : undefined;

const field = (label: string) => screen.getByLabelText(label, { selector: 'input, select' }) as HTMLInputElement;
/** The toast showing `text` (a heading may show the same words). */
const toastFor = async (text: string) =>
  waitFor(() => {
    const found = screen
      .getAllByText(text)
      .map((el) => el.closest<HTMLElement>('[data-sonner-toast]'))
      .find(Boolean);
    expect(found).toBeTruthy();
    return found!;
  });
const location = (router: ReturnType<typeof renderApp>['router']) => router.state.location;

/** The clock's time when the router first reaches `pathname` (null until then). */
function whenLeaving(router: { subscribe(listener: (state: { location: { pathname: string } }) => void): unknown }, pathname: string) {
  let at: number | null = null;
  router.subscribe((state) => {
    if (at === null && state.location.pathname === pathname) at = Date.now();
  });
  return () => at;
}

describe('sign-in', () => {
  it('checks the fields on submit, sends nothing while they fail, and checks again as the user types', async () => {
    const user = userEvent.setup();
    const { calls } = renderApp(['/login']);
    expect(field('E-mail')).toHaveFocus();
    await user.click(screen.getByRole('button', { name: 'Entrar' }));
    expect(await screen.findByText('E-mail é obrigatório')).toBeInTheDocument();
    expect(screen.getByText('Senha é obrigatória')).toBeInTheDocument();
    expect(field('E-mail')).toHaveAttribute('aria-invalid', 'true');

    await user.type(field('E-mail'), 'ana');
    expect(await screen.findByText('E-mail inválido')).toBeInTheDocument();
    await user.type(field('E-mail'), '@example.com');
    await waitFor(() => expect(screen.queryByText('E-mail inválido')).not.toBeInTheDocument());
    await user.type(field('Senha'), ' ');
    await waitFor(() => expect(screen.queryByText('Senha é obrigatória')).not.toBeInTheDocument()); // spaces count
    expect(apiCalls(calls, '/api/auth/login')).toHaveLength(0);
  });

  it('shows and hides the password with the eye button', async () => {
    const user = userEvent.setup();
    renderApp(['/login']);
    expect(field('Senha')).toHaveAttribute('type', 'password');
    await user.click(screen.getByRole('button', { name: 'Mostrar senha' }));
    expect(field('Senha')).toHaveAttribute('type', 'text');
    await user.click(screen.getByRole('button', { name: 'Ocultar senha' }));
    expect(field('Senha')).toHaveAttribute('type', 'password');
  });

  it('stores the session, clears the cache, welcomes the user at the bottom right for 3 s and lands on /dashboard', async () => {
    const user = userEvent.setup();
    const { router, calls, queryClient } = renderApp(['/login'], on('POST', '/api/auth/login', jsonResponse(200, signedIn)));
    queryClient.setQueryData(['os', 'list'], ['from a previous session']);
    await user.type(field('E-mail'), 'ana@example.com');
    await user.type(field('Senha'), 'segredo');
    await user.click(screen.getByRole('button', { name: 'Entrar' }));

    const welcome = await toastFor('Bem vindo Ana Lima');
    expect(welcome.dataset.type).toBe('success');
    expect([welcome.dataset.yPosition, welcome.dataset.xPosition]).toEqual(['bottom', 'right']);
    await waitFor(() => expect(location(router).pathname).toBe('/dashboard'));
    expect(apiCalls(calls, '/api/auth/login')[0]!.body).toEqual({ email: 'ana@example.com', password: 'segredo' });
    expect(JSON.parse(localStorage.getItem(SESSION_STORAGE_KEY)!)).toEqual({
      state: { user: ANA, token: 'new-access', refreshToken: 'new-refresh', isAuthenticated: true },
      version: 0,
    });
    expect(queryClient.getQueryData(['os', 'list'])).toBeUndefined();
  });

  it.each([
    ['a user turned away from /invoicing lands there', ['/invoicing'], '/invoicing'],
    ['a user who opened /login directly lands on /dashboard', ['/login'], '/dashboard'],
  ])('%s', async (_case, entries, landing) => {
    const user = userEvent.setup();
    const { router } = renderApp(entries, on('POST', '/api/auth/login', jsonResponse(200, signedIn)));
    await user.type(await screen.findByLabelText('E-mail'), 'ana@example.com');
    await user.type(field('Senha'), 'segredo');
    await user.click(screen.getByRole('button', { name: 'Entrar' }));
    await waitFor(() => expect(location(router).pathname).toBe(landing));
  });

  it.each([
    ['a wrong e-mail or password (401)', jsonResponse(401, { message: 'E-mail ou senha inválidos' }), 'E-mail ou senha incorretos.'],
    ['an unreachable server', 'network-error' as const, 'Não foi possível conectar ao servidor. Verifique sua conexão.'],
    ['too many attempts (429)', jsonResponse(429, { message: 'Aguarde' }), 'Muitas tentativas. Aguarde um momento e tente novamente.'],
    ['an error page (502)', textResponse(502, '<html>Bad Gateway</html>'), 'Serviço indisponível. Tente novamente mais tarde.'],
  ])('%s shows the classified message and stays on /login, signed out', async (_case, answer, message) => {
    const user = userEvent.setup();
    const { router } = renderApp(['/login'], on('POST', '/api/auth/login', answer));
    await user.type(field('E-mail'), 'ana@example.com');
    await user.type(field('Senha'), 'errada');
    await user.click(screen.getByRole('button', { name: 'Entrar' }));
    expect((await toastFor(message)).dataset.type).toBe('error');
    expect(location(router).pathname).toBe('/login');
    expect(useSessionStore.getState().isAuthenticated).toBe(false);
    expect(screen.getByRole('button', { name: 'Entrar' })).toBeEnabled();
  });

  it('reads "Entrando..." and is disabled while the request runs', async () => {
    const user = userEvent.setup();
    const answer = deferred<Answer>();
    renderApp(
      ['/login'],
      on('POST', '/api/auth/login', () => answer.promise),
    );
    await user.type(field('E-mail'), 'ana@example.com');
    await user.type(field('Senha'), 'segredo');
    await user.click(screen.getByRole('button', { name: 'Entrar' }));
    expect(await screen.findByRole('button', { name: 'Entrando...' })).toBeDisabled();
    answer.resolve(jsonResponse(401, {}));
    expect(await screen.findByRole('button', { name: 'Entrar' })).toBeEnabled();
  });
});

describe('registration', () => {
  const REQUIRED_MESSAGES = [
    'Nome é obrigatório',
    'Profissão é obrigatória',
    'E-mail é obrigatório',
    'CEP é obrigatório',
    'Rua/Logradouro é obrigatório',
    'Número é obrigatório',
    'Bairro é obrigatório',
    'Cidade é obrigatória',
    'Estado é obrigatório',
    'Senha deve ter no mínimo 8 caracteres',
    'Confirme sua senha',
  ];

  async function fillValidForm(user: ReturnType<typeof userEvent.setup>, overrides: Record<string, string> = {}) {
    const values: Record<string, string> = {
      'Nome Completo': 'Ana Lima',
      'E-mail': 'ana@example.com',
      CEP: '50030230',
      'Rua/Logradouro': 'Rua da Aurora',
      Número: '12',
      Bairro: 'Boa Vista',
      Cidade: 'Recife',
      Senha: 'abcdefgh',
      'Confirmar Senha': 'abcdefgh',
      ...overrides,
    };
    await user.selectOptions(field('Profissão'), overrides['Profissão'] ?? '2');
    await user.selectOptions(field('Estado'), overrides.Estado ?? 'PE');
    for (const [label, value] of Object.entries(values)) {
      if (label === 'Profissão' || label === 'Estado') continue;
      await user.clear(field(label));
      if (value !== '') await user.type(field(label), value);
    }
  }

  it('refuses an empty form with every required message, marks the fields and sends nothing', async () => {
    const user = userEvent.setup();
    const { calls } = renderApp(['/register']);
    await user.click(screen.getByRole('button', { name: 'Criar conta' }));
    for (const message of REQUIRED_MESSAGES) expect(await screen.findByText(message)).toBeInTheDocument();
    expect(field('Nome Completo')).toHaveAttribute('aria-invalid', 'true');
    expect(field('Telefone')).not.toHaveAttribute('aria-invalid');
    expect(apiCalls(calls, '/api/auth/register')).toHaveLength(0);
  });

  it('refuses "Profissão" left at its first option, whatever that option says', async () => {
    const user = userEvent.setup();
    const { calls } = renderApp(['/register'], on('GET', '/ws/50030230/json/', jsonResponse(200, { erro: true })));
    expect(
      within(field('Profissão'))
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual(['Selecione sua profissão (opcional)', 'Arquiteto', 'Engenheiro']);
    await fillValidForm(user, { Profissão: '' });
    await user.click(screen.getByRole('button', { name: 'Criar conta' }));
    expect(await screen.findByText('Profissão é obrigatória')).toBeInTheDocument();
    expect(apiCalls(calls, '/api/auth/register')).toHaveLength(0);
  });

  it.each([
    // field, typed or pasted, shown
    ['Telefone', 'type', '11987654321', '11 98765-4321'],
    ['Telefone', 'type', '1187654321', '11 87654-321'],
    ['Telefone', 'paste', '(11) 98765-4321', '11 98765-4321'],
    ['CPF', 'type', '12345678901', '123.456.789-01'],
    ['CPF', 'type', '123456789012', '123.456.789-01'], // the field holds no more
    ['CPF', 'paste', '123456789012', '123456789012'], // more digits than the mask holds: as typed
    ['CNPJ', 'type', '12345678000195', '12.345.678/0001-95'],
    ['CNPJ', 'type', '1234567800019', '12.345.678/00019'],
    ['CEP', 'type', '123456', '12345-6'],
    ['CEP', 'paste', '123456789', '123456789'],
  ])('%s: %s %j shows %j', async (label, how, input, shown) => {
    const user = userEvent.setup();
    const { calls } = renderApp(['/register']);
    await user.click(field(label));
    if (how === 'paste') await user.paste(input);
    else await user.type(field(label), input);
    expect(field(label)).toHaveValue(shown);
    expect(calls.filter((c) => c.path.startsWith('/ws/'))).toHaveLength(0); // none is an 8-digit CEP
  });

  it('fills street, complement, neighbourhood, city and state from the CEP, never the number', async () => {
    const user = userEvent.setup();
    const { calls } = renderApp(
      ['/register'],
      on('GET', '/ws/01001000/json/', jsonResponse(200, { logradouro: 'Praça da Sé', bairro: 'Sé', localidade: 'São Paulo', uf: 'SP' })),
    );
    await user.type(field('Número'), '100');
    await user.type(field('Complemento'), 'Apto 3');
    await user.type(field('CEP'), '01001000');

    await waitFor(() => expect(field('Rua/Logradouro')).toHaveValue('Praça da Sé'));
    expect(field('CEP')).toHaveValue('01001-000');
    expect(field('Bairro')).toHaveValue('Sé');
    expect(field('Cidade')).toHaveValue('São Paulo');
    expect(field('Estado')).toHaveValue('SP');
    expect(field('Complemento')).toHaveValue(''); // the answer had none
    expect(field('Número')).toHaveValue('100');
    const lookups = calls.filter((c) => c.path.startsWith('/ws/'));
    expect(lookups.map((c) => c.url)).toEqual(['https://viacep.com.br/ws/01001000/json/']);
    expect(lookups[0]!.headers.Authorization).toBeUndefined();
  });

  it('leaves the address as typed when the CEP does not exist', async () => {
    const user = userEvent.setup();
    const { calls } = renderApp(['/register'], on('GET', '/ws/99999999/json/', jsonResponse(200, { erro: 'true' })));
    await user.type(field('Rua/Logradouro'), 'Rua A');
    await user.type(field('Complemento'), 'Casa');
    await user.type(field('CEP'), '99999999');
    await waitFor(() => expect(calls.filter((c) => c.path === '/ws/99999999/json/')).toHaveLength(1));
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(field('Rua/Logradouro')).toHaveValue('Rua A');
    expect(field('Complemento')).toHaveValue('Casa');
  });

  it('lists the password rules only while a password is typed, each met or not', async () => {
    const user = userEvent.setup();
    renderApp(['/register']);
    expect(screen.queryByText('Requisitos da senha:')).not.toBeInTheDocument();
    await user.type(field('Senha'), 'abcdefgh');
    const met = () =>
      Object.fromEntries(
        within(screen.getByRole('group', { name: 'Requisitos da senha' }))
          .getAllByRole('listitem')
          .map((li) => [li.textContent, li.dataset.met === 'true']),
      );
    expect(met()).toEqual({
      'Mínimo 8 caracteres': true,
      'Uma letra maiúscula': false,
      'Uma letra minúscula': true,
      'Um número': false,
      'Um caractere especial': false,
    });
    await user.clear(field('Senha'));
    await user.type(field('Senha'), 'Ab1"');
    expect(met()).toEqual({
      'Mínimo 8 caracteres': false,
      'Uma letra maiúscula': true,
      'Uma letra minúscula': true,
      'Um número': true,
      'Um caractere especial': true,
    });
    await user.clear(field('Senha'));
    expect(screen.queryByText('Requisitos da senha:')).not.toBeInTheDocument();
  });

  it('refuses a confirmation that differs, under the confirmation field', async () => {
    const user = userEvent.setup();
    const { calls } = renderApp(['/register'], on('GET', '/ws/50030230/json/', jsonResponse(200, { erro: true })));
    await fillValidForm(user, { 'Confirmar Senha': 'abcdefgX' });
    await user.click(screen.getByRole('button', { name: 'Criar conta' }));
    expect(await screen.findByText('As senhas não conferem')).toBeInTheDocument();
    expect(field('Confirmar Senha')).toHaveAttribute('aria-invalid', 'true');
    expect(field('Senha')).not.toHaveAttribute('aria-invalid');
    expect(apiCalls(calls, '/api/auth/register')).toHaveLength(0);
  });

  it('accepts eight lower-case letters, sends the masked texts and leaves out empty optional fields', async () => {
    const user = userEvent.setup();
    const { router, calls } = renderApp(['/register'], (call) => {
      if (call.path === '/api/auth/register') return jsonResponse(201, signedIn);
      if (call.path === '/ws/50030230/json/') return jsonResponse(200, { erro: true });
      return undefined;
    });
    await fillValidForm(user);
    await user.type(field('CPF'), '12345678901');
    await user.click(screen.getByRole('button', { name: 'Criar conta' }));

    expect((await toastFor('Conta criada com sucesso!')).dataset.type).toBe('success');
    await waitFor(() => expect(location(router).pathname).toBe('/dashboard'));
    expect(apiCalls(calls, '/api/auth/register')[0]!.body).toEqual({
      name: 'Ana Lima',
      email: 'ana@example.com',
      password: 'abcdefgh',
      cpf: '123.456.789-01',
      professionId: 2,
      address: { zipCode: '50030-230', street: 'Rua da Aurora', number: '12', neighborhood: 'Boa Vista', city: 'Recife', state: 'PE' },
    });
    expect(useSessionStore.getState()).toMatchObject({ user: ANA, token: 'new-access', refreshToken: 'new-refresh' });
  });

  it('shows "Conflito de dados. O recurso já existe." for an e-mail in use and stays', async () => {
    const user = userEvent.setup();
    const answer = deferred<Answer>();
    const { router } = renderApp(['/register'], (call) => {
      if (call.path === '/api/auth/register') return answer.promise;
      if (call.path === '/ws/50030230/json/') return jsonResponse(200, { erro: true });
      return undefined;
    });
    await fillValidForm(user);
    await user.click(screen.getByRole('button', { name: 'Criar conta' }));
    expect(await screen.findByRole('button', { name: 'Criando conta...' })).toBeDisabled();
    answer.resolve(jsonResponse(409, { message: 'E-mail já cadastrado' }));
    await toastFor('Conflito de dados. O recurso já existe.');
    expect(location(router).pathname).toBe('/register');
    expect(screen.getByRole('button', { name: 'Criar conta' })).toBeEnabled();
  });
});

describe('password recovery by e-mailed code', () => {
  async function reachCodeStep(user: ReturnType<typeof userEvent.setup>, respond: AppResponder = () => undefined) {
    const app = renderApp(['/password-recovery'], async (call) =>
      call.path === '/api/auth/forgot-password' ? jsonResponse(200, { data: null, message: 'ok' }) : respond(call),
    );
    await user.type(field('E-mail'), 'ana@example.com');
    await user.click(screen.getByRole('button', { name: 'Enviar código' }));
    await screen.findByText('Informe o código enviado para ana@example.com e sua nova senha');
    return app;
  }

  it('sends the code to the e-mail and switches to the code step', async () => {
    const user = userEvent.setup();
    const { calls } = await reachCodeStep(user);
    expect(screen.getByRole('heading', { name: 'Redefinir senha' })).toBeInTheDocument();
    expect(await toastFor('Código enviado para seu e-mail!')).toBeTruthy();
    expect(apiCalls(calls, '/api/auth/forgot-password')[0]!.body).toEqual({ email: 'ana@example.com' });
    expect(field('Código de verificação')).toHaveValue('');
    expect(field('Nova senha')).toHaveValue('');
  });

  it.each([
    [
      'the server message',
      jsonResponse(429, { message: 'Muitas solicitações. Tente mais tarde.' }),
      'Muitas solicitações. Tente mais tarde.',
    ],
    ['the fixed text without one', textResponse(500, 'Internal Server Error'), 'Erro ao enviar e-mail de recuperação'],
    ['the fixed text without a connection', 'network-error' as const, 'Erro ao enviar e-mail de recuperação'],
  ])('a failed sending shows %s and stays on the e-mail step', async (_case, answer, message) => {
    const user = userEvent.setup();
    renderApp(['/password-recovery'], on('POST', '/api/auth/forgot-password', answer));
    await user.type(field('E-mail'), 'ana@example.com');
    await user.click(screen.getByRole('button', { name: 'Enviar código' }));
    await toastFor(message);
    expect(screen.getByRole('heading', { name: 'Recuperar senha' })).toBeInTheDocument();
  });

  it('takes any six characters as a code, checks the new password, and goes to /login 2 s after success', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    const { router, calls } = await reachCodeStep(
      user,
      on('POST', '/api/auth/reset-password', jsonResponse(200, { data: { message: 'feito' } })),
    );

    await user.type(field('Código de verificação'), 'abc');
    await user.type(field('Nova senha'), '12345');
    await user.click(screen.getByRole('button', { name: 'Redefinir senha' }));
    expect(await screen.findByText('Código deve ter 6 dígitos')).toBeInTheDocument();
    expect(screen.getByText('Nova senha deve ter pelo menos 6 caracteres')).toBeInTheDocument();
    expect(field('Código de verificação')).toHaveAttribute('maxLength', '6');

    await user.type(field('Código de verificação'), 'defgh'); // the seventh character does not fit
    await user.type(field('Nova senha'), '6');
    const leftAt = whenLeaving(router, '/login');
    const clickedAt = Date.now();
    await user.click(screen.getByRole('button', { name: 'Redefinir senha' }));
    await toastFor('Senha redefinida com sucesso!');
    const toastAt = Date.now();
    expect(apiCalls(calls, '/api/auth/reset-password')[0]!.body).toEqual({ code: 'abcdef', newPassword: '123456' });

    // The clock runs on with the machine too: the redirect is judged by the clock, not by how
    // long this machine took between the steps.
    await act(() => vi.advanceTimersByTimeAsync(2100));
    expect(location(router).pathname).toBe('/login');
    expect(leftAt()! - clickedAt).toBeGreaterThanOrEqual(2000);
    expect(leftAt()! - toastAt).toBeLessThanOrEqual(2000);
  });

  it.each([
    ['the server message', jsonResponse(400, { message: 'Código inválido ou expirado.' }), 'Código inválido ou expirado.'],
    ['the fixed text without one', jsonResponse(500, {}), 'Erro ao redefinir senha'],
  ])('a refused code shows %s and keeps the step', async (_case, answer, message) => {
    const user = userEvent.setup();
    const { router } = await reachCodeStep(user, on('POST', '/api/auth/reset-password', answer));
    await user.type(field('Código de verificação'), '123456');
    await user.type(field('Nova senha'), 'nova-senha');
    await user.click(screen.getByRole('button', { name: 'Redefinir senha' }));
    await toastFor(message);
    expect(screen.getByRole('button', { name: 'Redefinir senha' })).toBeEnabled();
    expect(location(router).pathname).toBe('/password-recovery');
  });

  it('"Reenviar" returns to the e-mail step without sending anything', async () => {
    const user = userEvent.setup();
    const { calls } = await reachCodeStep(user);
    await user.click(screen.getByRole('button', { name: 'Reenviar' }));
    expect(screen.getByRole('heading', { name: 'Recuperar senha' })).toBeInTheDocument();
    expect(apiCalls(calls, '/api/auth/forgot-password')).toHaveLength(1);
  });
});

describe('password reset by link', () => {
  it('without a token says so and goes to /login at once', async () => {
    const { router, calls } = renderApp(['/reset-password']);
    await toastFor('Token de recuperação não encontrado');
    await waitFor(() => expect(location(router).pathname).toBe('/login'));
    expect(calls.filter((c) => c.path.includes('validate-reset-token'))).toHaveLength(0);
  });

  it('validates the token, then resets the password with it and goes to /login', async () => {
    const user = userEvent.setup();
    const { router, calls } = renderApp(['/reset-password?token=a/b c'], (call) => {
      if (call.path.startsWith('/api/auth/validate-reset-token/')) return jsonResponse(200, { data: { valid: true } });
      if (call.path === '/api/auth/reset-password') return jsonResponse(200, { data: { message: 'Senha redefinida com sucesso' } });
      return undefined;
    });
    expect(screen.getByText('Validando token de recuperação...')).toBeInTheDocument();
    await screen.findByRole('heading', { name: 'Redefinir senha' });
    expect(calls.find((c) => c.path.includes('validate-reset-token'))!.url).toMatch(/\/validate-reset-token\/a%2Fb%20c$/);
    expect(field('Nova senha')).toHaveFocus();

    await user.type(field('Nova senha'), '12345');
    await user.type(field('Confirmar senha'), '123456');
    await user.click(screen.getByRole('button', { name: 'Redefinir senha' }));
    expect(await screen.findByText('A senha deve ter pelo menos 6 caracteres')).toBeInTheDocument();
    await user.type(field('Nova senha'), '7');
    await user.click(screen.getByRole('button', { name: 'Redefinir senha' }));
    expect(await screen.findByText('As senhas não coincidem')).toBeInTheDocument();
    await user.clear(field('Confirmar senha'));
    await user.type(field('Confirmar senha'), '123457');
    await user.click(screen.getByRole('button', { name: 'Redefinir senha' }));

    await toastFor('Senha redefinida com sucesso');
    await waitFor(() => expect(location(router).pathname).toBe('/login'));
    expect(apiCalls(calls, '/api/auth/reset-password')[0]!.body).toEqual({ code: 'a/b c', newPassword: '123457' });
  });

  it('a failed reset shows "Erro ao redefinir senha" and keeps the form', async () => {
    const user = userEvent.setup();
    renderApp(['/reset-password?token=t1'], (call) => {
      if (call.path === '/api/auth/validate-reset-token/t1') return jsonResponse(200, { data: { valid: true } });
      if (call.path === '/api/auth/reset-password') return jsonResponse(400, { message: 'Token expirado' });
      return undefined;
    });
    await user.type(await screen.findByLabelText('Nova senha'), '123456');
    await user.type(field('Confirmar senha'), '123456');
    await user.click(screen.getByRole('button', { name: 'Redefinir senha' }));
    await toastFor('Erro ao redefinir senha');
    expect(screen.getByRole('button', { name: 'Redefinir senha' })).toBeEnabled();
  });

  it.each([
    [
      'the server says why',
      jsonResponse(200, { data: { valid: false, message: 'Token inválido ou expirado.' } }),
      'Token inválido ou expirado.',
    ],
    ['the server says nothing', jsonResponse(200, { data: { valid: false } }), 'Token inválido'],
    ['the validation call fails', 'network-error' as const, 'Token inválido'],
  ])('an invalid token (%s) shows the invalid state and goes to /login 3 s later', async (_case, answer, message) => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const startedAt = Date.now();
    const { router } = renderApp(['/reset-password?token=old'], on('GET', '/api/auth/validate-reset-token/old', answer));
    const leftAt = whenLeaving(router, '/login');
    await toastFor(message);
    const shownAt = Date.now();
    expect(screen.getByRole('heading', { name: 'Token inválido' })).toBeInTheDocument();
    expect(screen.getByText('O token de recuperação é inválido ou expirou. Solicite um novo.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Solicitar novo token' })).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(3100));
    expect(location(router).pathname).toBe('/login');
    expect(leftAt()! - startedAt).toBeGreaterThanOrEqual(3000);
    expect(leftAt()! - shownAt).toBeLessThanOrEqual(3000);
  });

  it('"Solicitar novo token" opens the recovery screen, and the pending redirect is dropped with the screen', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    const { router } = renderApp(
      ['/reset-password?token=old'],
      on('GET', '/api/auth/validate-reset-token/old', jsonResponse(200, { data: { valid: false } })),
    );
    await user.click(await screen.findByRole('button', { name: 'Solicitar novo token' }));
    expect(location(router).pathname).toBe('/password-recovery');
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(location(router).pathname).toBe('/password-recovery');
  });
});

describe('the frame of the public screens', () => {
  it.each([
    ['/login', false],
    ['/register', true],
  ])('%s: logo link, tagline, footer; back button %s', async (path, back) => {
    renderApp([path]);
    expect(screen.getByRole('link', { name: 'Tarvo' })).toHaveAttribute('href', '/');
    expect(screen.getByText('TARVO')).toBeInTheDocument();
    expect(screen.getByText('Sistema de Gestão para Responsáveis Técnicos')).toBeInTheDocument();
    expect(screen.getByText(`© ${new Date().getFullYear()} Tarvo. Todos os direitos reservados.`)).toBeInTheDocument();
    const backLink = screen.queryByRole('link', { name: 'Voltar para login' });
    if (back) expect(backLink).toHaveAttribute('href', '/login');
    else expect(backLink).not.toBeInTheDocument();
  });
});
