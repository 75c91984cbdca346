import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { jsonResponse, type RecordedCall } from '../shell/api/fakeFetch.test-support';
import { ANA, renderApp, signInAs } from '../app/renderApp.test-support';
import { useSessionStore } from '../shell/session/sessionStore';
import { toast } from '../shell/toasts';

const SETTINGS = { companyName: 'Lima Engenharia', defaultOsPath: '/dados/OS', whatsappMessage: 'Olá {NOME_CLIENTE}' };
const PROFILE = {
  name: 'Ana Lima',
  companyName: 'Lima Engenharia',
  cpf: '123.456.789-01',
  cnpj: '',
  contractNumber: '4321/2023',
  address: {
    addressLine1: 'Rua A',
    addressLine2: 'Sala 2',
    number: '10',
    neighborhood: 'Centro',
    city: 'Belo Horizonte',
    state: 'MG',
    zipCode: '30160-011',
  },
  hasGmailIntegration: false,
};

interface World {
  settings?: unknown;
  profile?: unknown;
  failLoad?: boolean;
  failPut?: string;
  cep?: Record<string, unknown>;
}

function respondAs(world: World) {
  return (call: RecordedCall) => {
    if (call.url.startsWith('https://viacep.com.br/ws/')) {
      const digits = call.path.split('/')[2] ?? '';
      const found = world.cep?.[digits];
      return jsonResponse(200, found ?? { erro: true });
    }
    if (call.method === 'GET' && call.path === '/api/settings') {
      return world.failLoad ? jsonResponse(500, { message: 'falhou' }) : jsonResponse(200, { data: world.settings ?? SETTINGS });
    }
    if (call.method === 'GET' && call.path === '/api/settings/profile') return jsonResponse(200, { data: world.profile ?? PROFILE });
    if (call.method === 'PUT' && (call.path === '/api/settings' || call.path === '/api/settings/profile')) {
      if (world.failPut === call.path) return jsonResponse(400, { message: 'Campo inválido' });
      return jsonResponse(200, { data: call.body });
    }
    if (call.method === 'GET' && call.path.startsWith('/api/typologies')) return jsonResponse(200, { data: [] });
    return undefined;
  };
}

const puts = (calls: RecordedCall[], path: string) => calls.filter((c) => c.method === 'PUT' && c.path === path);

let scrolled: Element[];
beforeEach(() => {
  useSessionStore.getState().logout();
  signInAs();
  scrolled = [];
  // jsdom lays nothing out; the page's scroll request is what is checked.
  Element.prototype.scrollIntoView = vi.fn(function (this: Element) {
    scrolled.push(this);
  });
});

afterEach(() => {
  act(() => {
    toast.dismiss();
  });
  vi.restoreAllMocks();
});

describe('settings page', () => {
  it('opens the tab the address names and brings the fragment’s field into view once loaded', async () => {
    renderApp(['/service-orders', '/settings?tab=user#contractNumber'], respondAs({}));
    const contract = await screen.findByLabelText('Número do Contrato');
    expect(screen.getByRole('tab', { name: 'Usuário' })).toHaveAttribute('aria-selected', 'true');
    expect(contract).toHaveValue('4321/2023');
    expect(contract).toHaveAttribute('id', 'contractNumber');
    await waitFor(() => expect(scrolled).toContain(contract));
  });

  it('follows the address when it is opened again while another tab is shown', async () => {
    const { router } = renderApp(['/settings?tab=user#contractNumber'], respondAs({}));
    await screen.findByLabelText('Número do Contrato');
    await userEvent.click(screen.getByRole('tab', { name: 'Sistema' }));
    expect(await screen.findByLabelText('Caminho base')).toBeInTheDocument();
    scrolled = [];
    await act(() => router.navigate('/settings?tab=user#contractNumber'));
    expect(screen.getByRole('tab', { name: 'Usuário' })).toHaveAttribute('aria-selected', 'true');
    await waitFor(() => expect(scrolled).toContain(screen.getByLabelText('Número do Contrato')));
    // A changed parameter switches the tab too.
    await act(() => router.navigate('/settings?tab=typologies'));
    expect(screen.getByRole('tab', { name: 'Tipologias' })).toHaveAttribute('aria-selected', 'true');
  });

  it.each([
    ['no parameter', '/settings'],
    ['an unknown tab', '/settings?tab=outra'],
  ])('shows "Sistema" with %s, with the forms as loaded', async (_case, path) => {
    renderApp([path], respondAs({}));
    expect(await screen.findByLabelText('Caminho base')).toHaveValue('/dados/OS');
    expect(screen.getByRole('tab', { name: 'Sistema' })).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByLabelText('Mensagem padrão')).toHaveValue('Olá {NOME_CLIENTE}');
    expect(screen.getByLabelText('Mensagem padrão')).toHaveAttribute('placeholder', expect.stringMatching(/^Olá! Aqui é \{NOME_RT\}/));
    expect(screen.getByText('{NOME_RT}, {EMPRESA}, {NOME_CLIENTE}, {DATA}, {HORARIO}, {ENDERECO}')).toBeInTheDocument();
  });

  it('saves the system form leaving an emptied field out of the body', async () => {
    const { calls } = renderApp(['/settings'], respondAs({}));
    const path = await screen.findByLabelText('Caminho base');
    await userEvent.clear(path);
    await userEvent.click(screen.getByRole('button', { name: 'Salvar Preferências' }));
    expect(await screen.findByText('Configurações do sistema salvas!')).toBeInTheDocument();
    // The company name has no field on this tab but is kept.
    expect(puts(calls, '/api/settings').map((c) => c.body)).toEqual([
      { companyName: 'Lima Engenharia', whatsappMessage: 'Olá {NOME_CLIENTE}' },
    ]);
    expect(puts(calls, '/api/settings/profile')).toEqual([]);
  });

  it('shows the classified failure when saving fails, and the button is usable again', async () => {
    renderApp(['/settings'], respondAs({ failPut: '/api/settings' }));
    await screen.findByLabelText('Caminho base');
    await userEvent.click(screen.getByRole('button', { name: 'Salvar Preferências' }));
    expect(await screen.findByText('Dados inválidos. Verifique os campos e tente novamente.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Salvar Preferências' })).toBeEnabled();
  });

  it('keeps the forms empty and says so on the console when a record cannot be read', async () => {
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    renderApp(['/settings?tab=user'], respondAs({ failLoad: true }));
    expect(await screen.findByLabelText('Nome')).toHaveValue('');
    expect(screen.getByLabelText('Número do Contrato')).toHaveValue('');
    expect(consoleError).toHaveBeenCalledWith('Erro ao carregar dados:', expect.anything());
  });

  it('masks the tax numbers and the CEP, and fills the address from a CEP of eight digits', async () => {
    renderApp(
      ['/settings?tab=user'],
      respondAs({ cep: { '01001000': { logradouro: 'Praça da Sé', bairro: 'Sé', localidade: 'São Paulo', uf: 'SP' } } }),
    );
    const cpf = await screen.findByLabelText('CPF');
    await userEvent.clear(cpf);
    await userEvent.type(cpf, '98765432100');
    expect(cpf).toHaveValue('987.654.321-00');
    await userEvent.type(screen.getByLabelText('CNPJ'), '12345678000195');
    expect(screen.getByLabelText('CNPJ')).toHaveValue('12.345.678/0001-95');
    const cep = screen.getByLabelText('CEP');
    await userEvent.clear(cep);
    await userEvent.type(cep, '01001000');
    expect(cep).toHaveValue('01001-000');
    await waitFor(() => expect(screen.getByLabelText('Logradouro')).toHaveValue('Praça da Sé'));
    // Each field the service left out is emptied; the number is never touched.
    expect(screen.getByLabelText('Complemento')).toHaveValue('');
    expect(screen.getByLabelText('Bairro')).toHaveValue('Sé');
    expect(screen.getByLabelText('Cidade')).toHaveValue('São Paulo');
    expect(screen.getByLabelText('Estado')).toHaveValue('SP');
    expect(screen.getByLabelText('Número')).toHaveValue('10');
  });

  it('leaves the address as typed when the CEP is unknown', async () => {
    renderApp(['/settings?tab=user'], respondAs({}));
    const cep = await screen.findByLabelText('CEP');
    await userEvent.clear(cep);
    await userEvent.type(cep, '99999999');
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(screen.getByLabelText('Logradouro')).toHaveValue('Rua A');
  });

  it.each([
    ['an emptied name keeps the session’s', '', 'Nova Empresa', { name: 'Ana Lima', companyName: 'Nova Empresa' }],
    ['a new name and company replace the session’s', 'Ana Souza', 'Souza Ltda', { name: 'Ana Souza', companyName: 'Souza Ltda' }],
  ])('saves the profile: %s, tokens untouched', async (_case, name, company, expected) => {
    const { calls } = renderApp(['/settings?tab=user'], respondAs({}));
    const nameField = await screen.findByLabelText('Nome');
    await userEvent.clear(nameField);
    if (name) await userEvent.type(nameField, name);
    await userEvent.clear(screen.getByLabelText('Nome da Empresa'));
    await userEvent.type(screen.getByLabelText('Nome da Empresa'), company);
    await userEvent.clear(screen.getByLabelText('Logradouro'));
    await userEvent.click(screen.getByRole('button', { name: 'Salvar Preferências' }));
    expect(await screen.findByText('Dados do usuário salvos!')).toBeInTheDocument();
    expect(puts(calls, '/api/settings/profile').map((c) => c.body)).toEqual([
      {
        name,
        companyName: company,
        cpf: '123.456.789-01',
        contractNumber: '4321/2023',
        address: {
          addressLine1: '',
          addressLine2: 'Sala 2',
          number: '10',
          neighborhood: 'Centro',
          city: 'Belo Horizonte',
          state: 'MG',
          zipCode: '30160-011',
        },
      },
    ]);
    const session = useSessionStore.getState();
    expect(session.user).toEqual({ ...ANA, ...expected });
    expect([session.token, session.refreshToken, session.isAuthenticated]).toEqual(['access-token', 'refresh-token', true]);
  });

  it('says outside the desktop app that the folder sync needs it, instead of counting nothing', async () => {
    renderApp(['/settings'], respondAs({}));
    await userEvent.click(await screen.findByRole('button', { name: 'Sincronizar Pastas' }));
    expect(await screen.findByText('Ação disponível apenas no app desktop.')).toBeInTheDocument();
    expect(screen.queryByText(/pastas encontradas/)).toBeNull();
    expect(screen.queryByText('Sincronizando pastas...')).toBeNull();
  });

  it('asks for a destination before migrating', async () => {
    renderApp(['/settings'], respondAs({ settings: { ...SETTINGS, defaultOsPath: '' } }));
    await userEvent.click(await screen.findByRole('button', { name: 'Migrar pasta base' }));
    expect(await screen.findByText('Defina e salve o caminho base (destino) antes de migrar.')).toBeInTheDocument();
  });

  it('migrates through the desktop app: question, move, counts, then the re-linking', async () => {
    const invoked: { command: string; args: unknown }[] = [];
    window.__TARVO__ = {
      invoke: async (command: string, args: unknown) => {
        // The app's own update check at start-up is no part of the migration.
        if (command === 'updater_check') return null;
        if (command === 'updater_status') return { enabled: true, reason: null };
        invoked.push({ command, args });
        if (command === 'open_folder_dialog') return '/antiga/OS';
        if (command === 'merge_move_os_folder') return { moved: 3, conflicts: ['x.pdf', 'y.pdf'], errors: [] };
        if (command === 'scan_os_folders') return [];
        throw new Error(`unexpected ${command}`);
      },
    } as unknown as typeof window.__TARVO__;
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    renderApp(['/settings'], respondAs({}));
    await userEvent.click(await screen.findByRole('button', { name: 'Migrar pasta base' }));
    const question = await screen.findByRole('dialog', { name: 'Migrar pasta base' });
    expect(within(question).getByText(/Mover o conteúdo de:/)).toHaveTextContent('/antiga/OS');
    await userEvent.click(within(question).getByRole('button', { name: 'Confirmar' }));
    expect(
      await screen.findByText('3 arquivo(s) movido(s). 2 preservado(s) por já existirem no destino (veja o console).'),
    ).toBeInTheDocument();
    await waitFor(() => expect(invoked.map((i) => i.command)).toEqual(['open_folder_dialog', 'merge_move_os_folder', 'scan_os_folders']));
    expect(invoked[1]!.args).toEqual({ fromPath: '/antiga/OS', toPath: '/dados/OS' });
    expect(screen.queryByText(/com sucesso/)).toBeNull();
    await waitFor(() => expect(screen.getByRole('button', { name: 'Migrar pasta base' })).toBeEnabled());
  });
});
