import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../shell/api';
import type { MergeMoveResult, ScannedOSFolder } from '../shell/bridge';
import type { ServiceOrder } from '../shell/records';
import {
  migrateBaseFolder,
  migrationQuestion,
  runFolderSync,
  SYNC_NOT_CONFIGURED,
  syncOSFolders,
  type MigrateDeps,
  type SyncDeps,
  type SyncResult,
  type Toaster,
} from './folderSync';

/** Records every toast as [kind, text]; a dismiss is recorded with its handle. */
function recordingToaster() {
  const shown: [string, string | number | undefined][] = [];
  let next = 0;
  const toast: Toaster = {
    loading: (text) => {
      shown.push(['loading', text]);
      return `t${++next}`;
    },
    dismiss: (handle) => void shown.push(['dismiss', handle]),
    success: (text) => void shown.push(['success', text]),
    warning: (text) => void shown.push(['warning', text]),
    error: (text) => void shown.push(['error', text]),
  };
  return { toast, shown };
}

/** A base folder with scanned folders, and the orders the API holds, searched by "contains". */
function syncWorld(options: {
  basePath?: string | null;
  name?: string | null;
  folders?: ScannedOSFolder[];
  orders?: ServiceOrder[];
  failSearch?: string;
}) {
  const orders = options.orders ?? [];
  const log: string[] = [];
  const deps: SyncDeps = {
    getSettings: vi.fn(async () => ({ defaultOsPath: options.basePath })),
    getMe: vi.fn(async () => ({ name: options.name })),
    scanOSFolders: vi.fn(async () => options.folders ?? []),
    findOrders: vi.fn(async (search: string) => {
      log.push(`search ${search}`);
      await Promise.resolve();
      if (search === options.failSearch) throw ApiError.fromResponse(503, { message: 'Servidor indisponível' });
      log.push(`found ${search}`);
      return orders.filter((o) => (o.identifierNumber ?? '').includes(search));
    }),
    setFolderPath: vi.fn(async (id: number, folderPath: string) => {
      log.push(`update ${id}`);
      const order = orders.find((o) => o.id === id)!;
      order.folderPath = folderPath;
      return order;
    }),
  };
  return { deps, log, orders };
}

let consoleError: ReturnType<typeof vi.spyOn>;
let consoleWarn: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  consoleWarn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe('syncOSFolders', () => {
  it.each([
    ['no base folder', '', 'Ana'],
    ['a null base folder', null, 'Ana'],
    ['no user name', '/dados/OS', ''],
    ['a null user name', '/dados/OS', null],
  ])('with %s records the error and scans nothing', async (_case, basePath, name) => {
    const { deps } = syncWorld({ basePath, name, folders: [{ identifier: 'X', osPath: '/x' }] });
    expect(await syncOSFolders(deps)).toEqual({ matched: 0, updated: 0, errors: [SYNC_NOT_CONFIGURED] });
    expect(deps.scanOSFolders).not.toHaveBeenCalled();
  });

  it('links each folder to the order whose identifier equals it exactly, one folder at a time', async () => {
    const { deps, log, orders } = syncWorld({
      basePath: '/dados/OS',
      name: 'Ana Lima',
      folders: [
        { identifier: '8787.001', osPath: '/dados/OS/Ana Lima/2025/MARCO/8787.001 - B437' },
        { identifier: '8787.002', osPath: '/dados/OS/Ana Lima/2025/MARCO/8787.002 - B437' },
        { identifier: '9999', osPath: '/dados/OS/Ana Lima/2025/MARCO/9999' },
        { identifier: '5555', osPath: '/novo/5555' },
      ],
      orders: [
        // Both contain the scanned identifier; only the exact one is the folder's.
        { id: 1, identifierNumber: '8787.0011', folderPath: '' },
        { id: 2, identifierNumber: '8787.001', folderPath: '' },
        // Already linked to this folder: counted, not updated.
        { id: 3, identifierNumber: '8787.002', folderPath: '/dados/OS/Ana Lima/2025/MARCO/8787.002 - B437' },
        { id: 4, identifierNumber: '5555', folderPath: '/antigo/5555' },
      ],
    });
    expect(await syncOSFolders(deps)).toEqual({ matched: 3, updated: 2, errors: [] });
    expect(deps.scanOSFolders).toHaveBeenCalledWith('/dados/OS', 'Ana Lima');
    expect(orders.map((o) => o.folderPath)).toEqual([
      '',
      '/dados/OS/Ana Lima/2025/MARCO/8787.001 - B437',
      '/dados/OS/Ana Lima/2025/MARCO/8787.002 - B437',
      '/novo/5555',
    ]);
    // Never two folders at once: each search and its update finish before the next search.
    expect(log).toEqual([
      'search 8787.001',
      'found 8787.001',
      'update 2',
      'search 8787.002',
      'found 8787.002',
      'search 9999',
      'found 9999',
      'search 5555',
      'found 5555',
      'update 4',
    ]);
  });

  it('records a failing folder and goes on with the next', async () => {
    const { deps } = syncWorld({
      basePath: '/b',
      name: 'Ana',
      folders: [
        { identifier: 'A1', osPath: '/b/A1' },
        { identifier: 'B2', osPath: '/b/B2' },
      ],
      orders: [{ id: 9, identifierNumber: 'B2', folderPath: '' }],
      failSearch: 'A1',
    });
    expect(await syncOSFolders(deps)).toEqual({ matched: 1, updated: 1, errors: ['Erro ao processar A1: Servidor indisponível'] });
  });

  it('ends with nothing found when the scan finds no folder', async () => {
    const { deps } = syncWorld({ basePath: '/b', name: 'Ana', folders: [] });
    expect(await syncOSFolders(deps)).toEqual({ matched: 0, updated: 0, errors: [] });
    expect(deps.findOrders).not.toHaveBeenCalled();
  });

  it('rejects when the settings or the user cannot be read', async () => {
    const { deps } = syncWorld({ basePath: '/b', name: 'Ana' });
    deps.getMe = vi.fn(async () => {
      throw ApiError.fromResponse(401, { message: 'Sessão inválida ou expirada. Faça login novamente.' });
    });
    await expect(syncOSFolders(deps)).rejects.toThrow('Sessão inválida ou expirada');
    expect(deps.scanOSFolders).not.toHaveBeenCalled();
  });
});

describe('"Sincronizar Pastas"', () => {
  it('replaces the loading toast by the counts and writes the errors to the console', async () => {
    const { toast, shown } = recordingToaster();
    const result: SyncResult = { matched: 4, updated: 1, errors: ['Erro ao processar X: falhou'] };
    expect(await runFolderSync(async () => result, toast)).toBe(result);
    expect(shown).toEqual([
      ['loading', 'Sincronizando pastas...'],
      ['dismiss', 't1'],
      ['success', '4 pastas encontradas, 1 atualizadas'],
    ]);
    expect(consoleError).toHaveBeenCalledWith('[syncOSFolders] Erros:', ['Erro ao processar X: falhou']);
  });

  it('shows a classified error when the run itself fails', async () => {
    const { toast, shown } = recordingToaster();
    const run = () => Promise.reject(new TypeError('Failed to fetch'));
    expect(await runFolderSync(run, toast)).toBeNull();
    expect(shown).toEqual([
      ['loading', 'Sincronizando pastas...'],
      ['dismiss', 't1'],
      ['error', 'Não foi possível conectar ao servidor. Verifique sua conexão.'],
    ]);
  });
});

/** A host whose picker answers `picked` and whose move answers `moved` (or throws it). */
function migrateWorld(picked: string | null, moved: MergeMoveResult | null | Error, answer = true) {
  const { toast, shown } = recordingToaster();
  const migrating: boolean[] = [];
  const deps = {
    openFolderDialog: vi.fn(async () => picked),
    mergeMoveOSFolder: vi.fn(async () => {
      if (moved instanceof Error) throw moved;
      return moved;
    }),
    confirm: vi.fn(async () => answer),
    sync: vi.fn(async () => ({ matched: 0, updated: 0, errors: [] })),
    setMigrating: (m: boolean) => void migrating.push(m),
    toast,
  } satisfies MigrateDeps;
  return { deps, shown, migrating };
}

describe('migrateBaseFolder', () => {
  it.each([
    ['no destination', '   ', '/antiga', 'Defina e salve o caminho base (destino) antes de migrar.', false],
    ['the same folder', '/dados/OS', '/dados/OS', 'A pasta de origem e o destino são iguais.', true],
    ['the same folder once trimmed', '  /dados/OS ', '/dados/OS', 'A pasta de origem e o destino são iguais.', true],
  ])('refuses %s with its message and moves nothing', async (_case, field, picked, message, pickerOpened) => {
    const { deps, shown, migrating } = migrateWorld(picked, { moved: 1, conflicts: [], errors: [] });
    await migrateBaseFolder(field, deps);
    expect(shown).toEqual([['error', message]]);
    expect(deps.openFolderDialog).toHaveBeenCalledTimes(pickerOpened ? 1 : 0);
    expect(deps.confirm).not.toHaveBeenCalled();
    expect(deps.mergeMoveOSFolder).not.toHaveBeenCalled();
    expect(migrating).toEqual([]);
  });

  it.each([
    ['no folder is picked', null, true],
    ['the question is declined', '/antiga', false],
  ])('stops without a word when %s', async (_case, picked, answer) => {
    const { deps, shown, migrating } = migrateWorld(picked, { moved: 1, conflicts: [], errors: [] }, answer);
    await migrateBaseFolder('/dados/OS', deps);
    expect(shown).toEqual([]);
    expect(deps.mergeMoveOSFolder).not.toHaveBeenCalled();
    expect(migrating).toEqual([]);
  });

  it('asks with both folders, line by line', async () => {
    const { deps } = migrateWorld('/antiga', { moved: 0, conflicts: [], errors: [] });
    await migrateBaseFolder(' /dados/OS ', deps);
    expect(deps.confirm).toHaveBeenCalledWith(migrationQuestion('/antiga', '/dados/OS'));
    expect(migrationQuestion('/antiga', '/dados/OS').split('\n')).toEqual([
      'Mover o conteúdo de:',
      '/antiga',
      '',
      'para o caminho base:',
      '/dados/OS',
      '',
      'Arquivos que já existirem no destino NÃO serão sobrescritos — as duas versões são mantidas. Deseja continuar?',
    ]);
    expect(deps.mergeMoveOSFolder).toHaveBeenCalledWith('/antiga', '/dados/OS');
  });

  it('leaves folders that differ only in letter case or a trailing separator to the host', async () => {
    for (const picked of ['/Dados/OS', '/dados/OS/']) {
      const { deps } = migrateWorld(picked, { moved: 0, conflicts: [], errors: [] });
      await migrateBaseFolder('/dados/OS', deps);
      expect(deps.mergeMoveOSFolder).toHaveBeenCalledWith(picked, '/dados/OS');
    }
  });

  it.each<[string, MergeMoveResult, [string, string][], unknown[][], unknown[][]]>([
    ['moved files only', { moved: 5, conflicts: [], errors: [] }, [['success', '5 arquivo(s) movido(s) com sucesso.']], [], []],
    [
      'conflicts and no errors: only the warning',
      { moved: 3, conflicts: ['a.pdf', 'b.jpg'], errors: [] },
      [['warning', '3 arquivo(s) movido(s). 2 preservado(s) por já existirem no destino (veja o console).']],
      [['[migrate] Conflitos preservados (não sobrescritos):', ['a.pdf', 'b.jpg']]],
      [],
    ],
    [
      'errors besides a success',
      { moved: 2, conflicts: [], errors: ['sem permissão: x'] },
      [
        ['success', '2 arquivo(s) movido(s) com sucesso.'],
        ['error', '1 erro(s) durante a migração (veja o console).'],
      ],
      [],
      [['[migrate] Erros:', ['sem permissão: x']]],
    ],
  ])('reports %s, then re-links the orders', async (_case, result, toasts, warnings, errors) => {
    const { deps, shown, migrating } = migrateWorld('/antiga', result);
    await migrateBaseFolder('/dados/OS', deps);
    expect(shown).toEqual([['loading', 'Migrando pastas...'], ['dismiss', 't1'], ...toasts]);
    expect(consoleWarn.mock.calls).toEqual(warnings);
    expect(consoleError.mock.calls).toEqual(errors);
    expect(deps.sync).toHaveBeenCalledTimes(1);
    expect(migrating).toEqual([true, false]);
  });

  it('says it is for the desktop app when the host gives no result, and does not re-link', async () => {
    const { deps, shown, migrating } = migrateWorld('/antiga', null);
    await migrateBaseFolder('/dados/OS', deps);
    expect(shown).toEqual([
      ['loading', 'Migrando pastas...'],
      ['dismiss', 't1'],
      ['error', 'Não foi possível migrar (disponível apenas no app desktop).'],
    ]);
    expect(deps.sync).not.toHaveBeenCalled();
    expect(migrating).toEqual([true, false]);
  });

  it.each([
    ['the move', 'move'],
    ['the re-linking', 'sync'],
  ])('shows a classified error when %s throws, and clears the busy mark', async (_case, where) => {
    const failure = ApiError.fromResponse(401, { message: 'Sessão inválida ou expirada. Faça login novamente.' });
    const { deps, shown, migrating } = migrateWorld('/antiga', where === 'move' ? failure : { moved: 1, conflicts: [], errors: [] });
    if (where === 'sync') deps.sync.mockRejectedValueOnce(failure);
    await migrateBaseFolder('/dados/OS', deps);
    expect(shown.at(-1)).toEqual(['error', 'Sessão expirada. Faça login novamente.']);
    expect(shown.filter(([kind]) => kind === 'dismiss').length).toBeGreaterThanOrEqual(1);
    expect(migrating).toEqual([true, false]);
  });
});
