import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, jsonResponse, type Answer } from '../api/fakeFetch.test-support';
import { useSessionStore } from '../session/sessionStore';
import { initialsOf, pageHeading } from './navigation';
import { buildNotifications } from './notifications';
import { ANA, apiCalls, renderApp, signInAs } from '../../app/renderApp.test-support';
import { SIDEBAR_STORAGE_KEY, useSidebarStore } from './sidebarStore';

beforeEach(() => {
  useSessionStore.getState().logout();
  useSidebarStore.setState({ isExpanded: true });
  localStorage.removeItem(SIDEBAR_STORAGE_KEY);
  vi.spyOn(console, 'log').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
});

describe('header title and subtitle', () => {
  it.each([
    ['/dashboard', 'Dashboard', 'Gerencie rapidamente pontos cruciais da sua operação'],
    ['/service-orders', 'Ordens de Serviço', 'Gerencie suas ordens de serviço com facilidade'],
    ['/routes', 'Rotas', 'Gerencie suas rotas de forma centralizada.'],
    ['/invoicing', 'Faturamento', 'Cuide do faturamento da sua operação.'],
    ['/tools', 'Ferramentas', 'Ferramentas úteis pra você.'],
    ['/settings', 'Configurações', 'Ajuste suas preferências.'],
    ['/dashboard/', 'Tarvo', 'Gestão para avaliadores'],
    ['/Dashboard', 'Tarvo', 'Gestão para avaliadores'],
    ['/toString', 'Tarvo', 'Gestão para avaliadores'],
  ])('%s reads %j / %j', (path, title, subtitle) => {
    expect(pageHeading(path)).toEqual({ title, subtitle });
  });
});

describe('initials of the user menu', () => {
  it.each([
    ['Ana', 'A'],
    ['ana maria lima', 'AM'],
    ['Ana Lima', 'AL'],
    ['  Ana', 'A'], // empty pieces add nothing
    ['', '?'],
    [null, '?'],
    [undefined, '?'],
  ])('%j gives %j', (name, initials) => {
    expect(initialsOf(name)).toBe(initials);
  });
});

describe('notification rules', () => {
  const ALL_SET = { settings: { defaultOsPath: 'C:\\OS' }, profile: { hasGmailIntegration: true, contractNumber: '123' } };
  it.each([
    ['nothing set', { settings: {}, profile: {} }, ['folder', 'gmail', 'contract']],
    ['records missing altogether', { settings: null, profile: undefined }, ['folder', 'gmail', 'contract']],
    ['everything set', ALL_SET, []],
    ['an empty folder', { ...ALL_SET, settings: { defaultOsPath: '' } }, ['folder']],
    ['a null folder', { ...ALL_SET, settings: { defaultOsPath: null } }, ['folder']],
    ['Gmail false', { ...ALL_SET, profile: { hasGmailIntegration: false, contractNumber: '1' } }, ['gmail']],
    ['Gmail "true" as text', { ...ALL_SET, profile: { hasGmailIntegration: 'true', contractNumber: '1' } }, ['gmail']],
    ['a null contract', { ...ALL_SET, profile: { hasGmailIntegration: true, contractNumber: null } }, ['contract']],
    ['a contract of spaces (a value)', { ...ALL_SET, profile: { hasGmailIntegration: true, contractNumber: ' ' } }, []],
  ])('%s raises %j', (_case, sources, ids) => {
    expect(buildNotifications(sources).map((n) => n.id)).toEqual(ids);
  });

  it('gives each notification its title, message and destination', () => {
    expect(buildNotifications({ settings: {}, profile: {} })).toEqual([
      {
        id: 'folder',
        type: 'folder',
        title: '📁 Pasta não configurada',
        message: 'Configure o caminho da pasta para gerar OS automaticamente',
        href: '/settings',
      },
      {
        id: 'gmail',
        type: 'gmail',
        title: '📧 Gmail não conectado',
        message: 'Conecte seu Gmail para importações automáticas',
        href: '/settings',
      },
      {
        id: 'contract',
        type: 'contract',
        title: '🔢 Número do contrato ausente',
        message: 'Informe o número do contrato nas configurações',
        href: '/settings?tab=user#contractNumber',
      },
    ]);
  });
});

describe('sidebar', () => {
  it('highlights the entry of the exact path only', async () => {
    signInAs();
    const { router } = renderApp(['/routes']);
    const nav = await screen.findByRole('navigation', { name: 'Navegação principal' });
    expect(
      within(nav)
        .getAllByRole('link')
        .map((a) => a.textContent),
    ).toEqual(['Dashboard', 'Ordens de Serviço', 'Rotas', 'Faturamento', 'Ferramentas']);
    expect(within(nav).getByRole('link', { name: 'Rotas' })).toHaveAttribute('aria-current', 'page');
    await act(() => router.navigate('/dashboard/'));
    await screen.findByText('Gestão para avaliadores');
    expect(within(nav).queryAllByRole('link', { current: 'page' })).toHaveLength(0);
  });

  it('collapses and expands with the header button, keeping the width in "sidebar-storage"', async () => {
    const user = userEvent.setup();
    signInAs();
    renderApp(['/dashboard']);
    await user.click(await screen.findByRole('button', { name: 'Recolher menu lateral' }));
    expect(JSON.parse(localStorage.getItem(SIDEBAR_STORAGE_KEY)!)).toEqual({ state: { isExpanded: false }, version: 0 });
    const nav = screen.getByRole('navigation', { name: 'Navegação principal' });
    // Collapsed: icons only, the titles stay the links' names.
    expect(within(nav).queryByText('Rotas')).not.toBeInTheDocument();
    expect(within(nav).getByRole('link', { name: 'Rotas' })).toBeInTheDocument();
    expect(screen.queryByText('Tarvo', { selector: 'span' })).not.toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'Expandir menu lateral' }));
    expect(JSON.parse(localStorage.getItem(SIDEBAR_STORAGE_KEY)!)).toEqual({ state: { isExpanded: true }, version: 0 });
    expect(within(nav).getByText('Rotas')).toBeInTheDocument();
  });

  it.each([
    ['a collapsed sidebar', JSON.stringify({ state: { isExpanded: false }, version: 0 }), false],
    ['an expanded sidebar', JSON.stringify({ state: { isExpanded: true }, version: 0 }), true],
    ['nothing stored: expanded', null, true],
    ['text that is not JSON: expanded', 'not json', true],
    ['a value of the wrong kind: expanded', JSON.stringify({ state: { isExpanded: 'no' }, version: 0 }), true],
  ])('a restart restores %s', async (_case, stored, expanded) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    if (stored !== null) localStorage.setItem(SIDEBAR_STORAGE_KEY, stored);
    vi.resetModules(); // a new program start reads the store afresh
    const { useSidebarStore: restarted } = await import('./sidebarStore');
    expect(restarted.getState().isExpanded).toBe(expanded);
  });
});

describe('user menu', () => {
  it('shows the user of /auth/me, asked once while the frame stays', async () => {
    const user = userEvent.setup();
    signInAs();
    const { router, calls } = renderApp(['/dashboard']);
    const trigger = await screen.findByRole('button', { name: 'Menu do usuário' });
    await within(trigger).findByText('Ana Lima');
    expect(within(trigger).getByText('ana@example.com')).toBeInTheDocument();
    expect(within(trigger).getByText('AL')).toBeInTheDocument();

    await user.click(screen.getByRole('link', { name: 'Rotas' }));
    await act(() => router.navigate('/tools'));
    expect(apiCalls(calls, '/api/auth/me')).toHaveLength(1);
  });

  it('keeps its placeholders when /auth/me fails, and says so on the console', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    signInAs();
    renderApp(['/dashboard'], (call) => (call.path === '/api/auth/me' ? jsonResponse(500, { message: 'falhou' }) : undefined));
    await waitFor(() => expect(errors).toHaveBeenCalledWith('Erro ao buscar dados do usuário:', expect.objectContaining({ status: 500 })));
    const trigger = screen.getByRole('button', { name: 'Menu do usuário' });
    expect(within(trigger).getByText('Usuário')).toBeInTheDocument();
    expect(within(trigger).getByText('?')).toBeInTheDocument();
  });

  it('"Configurações" opens the settings page', async () => {
    const user = userEvent.setup();
    signInAs();
    const { router } = renderApp(['/dashboard']);
    await user.click(await screen.findByRole('button', { name: 'Menu do usuário' }));
    await user.click(await screen.findByRole('menuitem', { name: 'Configurações' }));
    await waitFor(() => expect(router.state.location.pathname).toBe('/settings'));
  });

  it('"Sair" clears the cache and the session without calling the server, and lands on /login with from', async () => {
    const user = userEvent.setup();
    signInAs();
    const { router, calls, queryClient } = renderApp(['/invoicing?mes=2025-03'], (call) => {
      if (call.path === '/api/os') return jsonResponse(200, { data: [] });
      if (call.path === '/api/invoicing/report') return jsonResponse(200, { data: { totalOS: 0 } });
      return undefined;
    });
    queryClient.setQueryData(['invoicing', '2025-03'], { total: 1 });
    const trigger = await screen.findByRole('button', { name: 'Menu do usuário' });
    await within(trigger).findByText('Ana Lima');
    // The page's own reads come first (late on a busy machine): only what "Sair" causes counts.
    await waitFor(() => expect(apiCalls(calls, '/api/invoicing/report')).toHaveLength(1));
    await waitFor(() => expect(apiCalls(calls, '/api/os')).toHaveLength(1));
    const before = calls.length;

    await user.click(trigger);
    await user.click(await screen.findByRole('menuitem', { name: 'Sair' }));

    await screen.findByRole('heading', { name: 'Bem-vindo de volta' });
    expect(router.state.location.pathname).toBe('/login');
    expect(router.state.location.state).toEqual({ from: { pathname: '/invoicing', search: '?mes=2025-03', hash: '' } });
    expect(useSessionStore.getState()).toMatchObject({ user: null, token: null, refreshToken: null, isAuthenticated: false });
    expect(queryClient.getQueryData(['invoicing', '2025-03'])).toBeUndefined();
    expect(calls.slice(before)).toEqual([]);
  });
});

describe('notification bell', () => {
  const settingsWith = (defaultOsPath: string) => jsonResponse(200, { data: { defaultOsPath } });
  const profileWith = (contractNumber: string, hasGmailIntegration: boolean) =>
    jsonResponse(200, { data: { name: ANA.name, contractNumber, hasGmailIntegration } });

  it('shows a badge with the count and, opened, the three notifications in order', async () => {
    const user = userEvent.setup();
    signInAs();
    renderApp(['/dashboard']);
    const bell = await screen.findByRole('button', { name: 'Notificações (3)' });
    expect(within(bell).getByText('3')).toBeInTheDocument();
    await user.click(bell);
    const menu = await screen.findByRole('menu');
    expect(within(menu).getByText('Notificações')).toBeInTheDocument();
    await waitFor(() =>
      expect(
        within(menu)
          .getAllByRole('menuitem')
          .map((i) => i.textContent),
      ).toEqual([
        '', // the refresh button
        '📁 Pasta não configuradaConfigure o caminho da pasta para gerar OS automaticamente',
        '📧 Gmail não conectadoConecte seu Gmail para importações automáticas',
        '🔢 Número do contrato ausenteInforme o número do contrato nas configurações',
      ]),
    );
  });

  it('with everything configured has no badge and shows "Tudo ok! ✅"', async () => {
    const user = userEvent.setup();
    signInAs();
    renderApp(['/dashboard'], (call) => {
      if (call.path === '/api/settings') return settingsWith('C:\\OS');
      if (call.path === '/api/settings/profile') return profileWith('123', true);
      return undefined;
    });
    const bell = await screen.findByRole('button', { name: 'Notificações' });
    await user.click(bell);
    expect(await within(await screen.findByRole('menu')).findByText('Tudo ok! ✅')).toBeInTheDocument();
    expect(screen.queryByTestId('notification-badge')).not.toBeInTheDocument();
  });

  it('choosing the contract notification opens the settings on the user tab at the contract field', async () => {
    const user = userEvent.setup();
    signInAs();
    const { router } = renderApp(['/routes']);
    await user.click(await screen.findByRole('button', { name: 'Notificações (3)' }));
    await user.click(await screen.findByRole('menuitem', { name: /Número do contrato ausente/ }));
    await waitFor(() =>
      expect(router.state.location).toMatchObject({ pathname: '/settings', search: '?tab=user', hash: '#contractNumber' }),
    );
    expect(screen.queryByRole('menu')).not.toBeInTheDocument();
  });

  it('loads again at every opening and on refresh, showing "Carregando..." meanwhile', async () => {
    const user = userEvent.setup();
    signInAs();
    let contract = '';
    let pending: ReturnType<typeof deferred<Answer>> | null = null;
    const { calls } = renderApp(['/dashboard'], (call) => {
      if (call.path === '/api/settings') return settingsWith('C:\\OS');
      if (call.path === '/api/settings/profile') return pending ? pending.promise : profileWith(contract, true);
      return undefined;
    });
    await screen.findByRole('button', { name: 'Notificações (1)' });
    expect(apiCalls(calls, '/api/settings')).toHaveLength(1);

    contract = '123';
    pending = deferred<Answer>();
    await user.click(screen.getByRole('button', { name: 'Notificações (1)' }));
    const menu = await screen.findByRole('menu');
    const loading = await within(menu).findByRole('menuitem', { name: 'Carregando...' });
    expect(loading).toHaveAttribute('aria-disabled', 'true');
    expect(within(menu).queryByText(/Número do contrato/)).not.toBeInTheDocument();
    expect(menu.querySelector('[data-spinning="true"]')).not.toBeNull();
    pending.resolve(profileWith(contract, true));
    pending = null;
    expect(await within(menu).findByText('Tudo ok! ✅')).toBeInTheDocument();
    expect(apiCalls(calls, '/api/settings')).toHaveLength(2);

    contract = '';
    await user.click(within(menu).getByRole('menuitem', { name: 'Atualizar notificações' }));
    expect(await within(menu).findByText('🔢 Número do contrato ausente')).toBeInTheDocument();
    expect(apiCalls(calls, '/api/settings/profile')).toHaveLength(3);
    expect(screen.getByRole('menu')).toBe(menu); // refreshing keeps the menu open
  });

  it('a failed load keeps the list it had and says so on the console', async () => {
    const user = userEvent.setup();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    signInAs();
    let fail = false;
    renderApp(['/dashboard'], (call) => {
      if (call.path === '/api/settings/profile' && fail) return jsonResponse(503, {});
      return undefined;
    });
    await screen.findByRole('button', { name: 'Notificações (3)' });
    fail = true;
    await user.click(screen.getByRole('button', { name: 'Notificações (3)' }));
    await waitFor(() => expect(errors).toHaveBeenCalledWith('Error checking notifications:', expect.objectContaining({ status: 503 })));
    const menu = screen.getByRole('menu');
    await waitFor(() => expect(within(menu).queryByText('Carregando...')).not.toBeInTheDocument());
    expect(within(menu).getByText('📁 Pasta não configurada')).toBeInTheDocument();
    expect(screen.getByTestId('notification-badge')).toHaveTextContent('3');
  });

  it('writes each load to the console with its tags', async () => {
    const logs = vi.mocked(console.log);
    signInAs();
    renderApp(['/dashboard']);
    await screen.findByRole('button', { name: 'Notificações (3)' });
    const tags = logs.mock.calls.map((c) => c[0]);
    expect(tags).toEqual(
      expect.arrayContaining([
        '[NotificationBell] Settings response:',
        '[NotificationBell] Profile response:',
        '[NotificationBell] New notifications:',
      ]),
    );
    const listed = logs.mock.calls.find((c) => c[0] === '[NotificationBell] New notifications:')![1] as { id: string }[];
    expect(listed.map((n) => n.id)).toEqual(['folder', 'gmail', 'contract']);
  });
});
