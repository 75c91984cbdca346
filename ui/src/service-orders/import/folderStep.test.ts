import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ServiceOrder } from '../../shell/records';
import { createOSFolder, createOSFolders, folderItemOf, yearAndMonth, type FolderItem, type FolderStepDeps } from './folderStep';
import { cleanName, sourceCopyName } from './sourceCopyName';
import { folderItemsFor, runImport } from './useImportServiceOrders';

interface Fake extends FolderStepDeps {
  log: string[];
}

/** Host, settings, user and service calls that write what they were asked into one log. */
function fakeDeps({ basePath = '/base', name = 'Ana' as string | null, failFor = '' } = {}): Fake {
  const log: string[] = [];
  return {
    log,
    now: () => new Date(2026, 0, 7),
    settings: { getSettings: async () => ({ defaultOsPath: basePath }) },
    auth: { getMe: async () => ({ name }) },
    files: {
      async createOSFolderStructure(base, user, id, year, month, data) {
        log.push(`create ${base}|${user}|${id}|${year}|${month}|${data?.typologyCode}|${data?.city}|${data?.neighborhood}|${data?.street}`);
        if (id === failFor) throw new Error('disco cheio');
        const osPath = `${base}/${user}/${year}/${month}/${id}`;
        return { basePath: base, osPath, documentosSiopiPath: '', fotosVistoriaPath: '', laudoPath: '' };
      },
      async writeFile(path, content) {
        log.push(`write ${path} = ${content}`);
      },
    },
    orders: {
      async update(id, payload) {
        log.push(`update ${id} ${JSON.stringify(payload)}`);
      },
    },
  };
}

const item = (over: Partial<FolderItem> = {}): FolderItem => ({ osId: 7, identifierNumber: '8041', referenceMonth: '2024-03', ...over });

afterEach(() => vi.restoreAllMocks());

describe('the folder of one service order', () => {
  it('is made under the base folder, the user, the year and month of the record, and its path stored', async () => {
    const deps = fakeDeps();
    const record: ServiceOrder = {
      id: 7,
      identifierNumber: '8041',
      status: 'Recebida',
      referenceMonth: '2024-03',
      typology: { code: 'B437' },
      customerAddress: { city: 'Santos', neighborhood: 'Gonzaga', addressLine1: 'Rua A' },
    };
    await createOSFolder(folderItemOf(record), deps);
    expect(deps.log).toEqual([
      'create /base|Ana|8041|2024|03|B437|Santos|Gonzaga|Rua A',
      'update 7 {"folderPath":"/base/Ana/2024/03/8041"}',
    ]);
  });

  it.each([
    ['2024-03', ['2024', '03']],
    ['', ['2026', '01']],
    [null, ['2026', '01']],
    ['2024', ['2024', '01']],
  ] as const)('takes year and month from %j', (month, expected) => {
    expect(yearAndMonth(month, new Date(2026, 0, 7))).toEqual(expected);
  });

  it('names the user "usuario" when the account has no name, and sends empty folder data when the record has none', async () => {
    const deps = fakeDeps({ name: '' });
    await createOSFolder(item(), deps);
    expect(deps.log[0]).toBe('create /base|usuario|8041|2024|03||||');
  });

  it('stops with its console line when there is no base folder or no id, and silently without an identifier', async () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    for (const [deps, it] of [
      [fakeDeps({ basePath: '' }), item()],
      [fakeDeps(), item({ osId: null })],
    ] as const) {
      await createOSFolder(it, deps);
      expect(deps.log).toEqual([]);
    }
    expect(log.mock.calls).toEqual([
      ['[createOSFolder] Pasta não configurada ou OS sem ID'],
      ['[createOSFolder] Pasta não configurada ou OS sem ID'],
    ]);
    const deps = fakeDeps();
    await createOSFolder(item({ identifierNumber: '' }), deps);
    expect(deps.log).toEqual([]);
    expect(log).toHaveBeenCalledTimes(2);
  });

  it('reports a failure on the console and never throws', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const deps = fakeDeps({ failFor: '8041' });
    await expect(createOSFolder(item(), deps)).resolves.toBeUndefined();
    expect(error).toHaveBeenCalledWith('[createOSFolder] Erro ao criar pasta:', expect.any(Error));
  });
});

describe('the folders of an import', () => {
  it('are made one after the other, a failing one skipped, with each source copy named after its identifier', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const deps = fakeDeps({ failFor: 'B' });
    let running = 0;
    const create = deps.files.createOSFolderStructure;
    deps.files.createOSFolderStructure = async (...args) => {
      running += 1;
      expect(running).toBe(1);
      await new Promise((r) => setTimeout(r, 1));
      try {
        return await create(...args);
      } finally {
        running -= 1;
      }
    };
    await createOSFolders(
      [
        item({ osId: 1, identifierNumber: 'A', sourceFile: { filename: 'lote.TXT', content: 'texto A' } }),
        item({ osId: 2, identifierNumber: 'B', sourceFile: { filename: 'b.txt', content: 'texto B' } }),
        item({ osId: 3, identifierNumber: '' }),
        item({ osId: 4, identifierNumber: 'C/D', sourceFile: { filename: 'OS-C/D', content: 'colado', pasted: true } }),
        item({ osId: 5, identifierNumber: '8041.2024.77', sourceFile: { filename: 'OS-8041.2024.77', content: 'colado', pasted: true } }),
      ],
      deps,
    );
    expect(deps.log.filter((l) => !l.startsWith('create'))).toEqual([
      'update 1 {"folderPath":"/base/Ana/2024/03/A"}',
      'write /base/Ana/2024/03/A/A.TXT = texto A',
      'update 4 {"folderPath":"/base/Ana/2024/03/C/D"}',
      'write /base/Ana/2024/03/C/D/C-D.txt = colado',
      'update 5 {"folderPath":"/base/Ana/2024/03/8041.2024.77"}',
      'write /base/Ana/2024/03/8041.2024.77/8041.2024.77.txt = colado',
    ]);
    expect(error).toHaveBeenCalledWith('[createOSFolders] Erro ao criar pasta:', expect.any(Error));
  });

  it('makes nothing without a base folder, and says so once', async () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    const deps = fakeDeps({ basePath: '' });
    await createOSFolders([item(), item({ osId: 8 })], deps);
    expect(deps.log).toEqual([]);
    expect(log.mock.calls).toEqual([['[createOSFolders] Pasta não configurada']]);
  });
});

describe('the name of the source copy', () => {
  it.each([
    ['8041', 'lote.txt', '8041.txt'],
    ['8041', 'OS-8041', '8041.txt'],
    ['8041', 'arquivo.final.TXT', '8041.TXT'],
    ['../../x', 'a.txt', '..-..-x.txt'],
    ['a:b*c', 'a.txt', 'a-b-c.txt'],
    ['.', 'x.', null],
    ['1'.repeat(60), 'a.txt', '1'.repeat(50)],
  ])('identifier %j with source %j is %j', (id, file, expected) => {
    expect(sourceCopyName(id, file)).toBe(expected);
  });

  it('counts characters, not UTF-16 units, as the host does', () => {
    expect(Array.from(cleanName('😀'.repeat(60)))).toHaveLength(50);
  });
});

describe('which text goes into which folder', () => {
  const records = (n: number): ServiceOrder[] =>
    Array.from({ length: n }, (_, i) => ({ id: i + 1, identifierNumber: `N${i + 1}`, status: 'Recebida' }));
  const files = (n: number) => Array.from({ length: n }, (_, i) => ({ filename: `f${i + 1}.txt`, content: `conteúdo ${i + 1}` }));

  it('pairs file n with order n when the counts match', () => {
    expect(folderItemsFor(records(3), { files: files(3), sourceType: 'file_import' }).map((i) => i.sourceFile?.filename)).toEqual([
      'f1.txt',
      'f2.txt',
      'f3.txt',
    ]);
  });

  it('copies no file when one file made several orders', () => {
    expect(folderItemsFor(records(3), { files: files(1), sourceType: 'file_import' }).map((i) => i.sourceFile)).toEqual([
      undefined,
      undefined,
      undefined,
    ]);
  });

  it.each([
    ['UTF-8', [0x4a, 0x6f, 0xc3, 0xa3, 0x6f], 'João'],
    ['UTF-8 with its mark', [0xef, 0xbb, 0xbf, 0x4a, 0x6f, 0xc3, 0xa3, 0x6f], 'João'],
    ['Windows-1252', [0x4a, 0x6f, 0xe3, 0x6f, 0x20, 0x80], 'João €'],
    ['Windows-1252 with a pair that looks like UTF-8', [0xc3, 0xa9, 0x20, 0xe7], 'Ã© ç'],
  ])('copies a file sent as bytes in %s as the text the server read', (_case, bytes, text) => {
    const file = { filename: 'a.txt', contentBase64: Buffer.from(bytes).toString('base64') };
    expect(folderItemsFor(records(1), { files: [file], sourceType: 'file_import' })[0]!.sourceFile).toEqual({
      filename: 'a.txt',
      content: text,
    });
  });

  it('copies the whole pasted text into every order of a paste', () => {
    const items = folderItemsFor([...records(1), { id: 9, identifierNumber: '', status: 'Recebida' }], {
      content: 'TEXTO',
      sourceType: 'copy_paste',
    });
    expect(items.map((i) => i.sourceFile)).toEqual([
      { filename: 'OS-N1', content: 'TEXTO', pasted: true },
      { filename: 'OS-9', content: 'TEXTO', pasted: true },
    ]);
  });
});

describe('the import change', () => {
  const orders = (created: number[]) => ({
    importFromFiles: vi.fn(async () => ({ success: created.length, created, errors: [] })),
    importFromContent: vi.fn(async () => ({ success: created.length, created, errors: [] })),
    getById: vi.fn(async (id: number): Promise<ServiceOrder> => ({ id, identifierNumber: `N${id}`, status: 'Recebida' })),
  });

  it('fails without files or text, before any call', async () => {
    const o = orders([]);
    await expect(runImport({ sourceType: 'copy_paste' }, { orders: o, makeFolders: vi.fn() })).rejects.toThrow(
      'Nenhum conteúdo ou arquivo fornecido',
    );
    expect(o.importFromContent).not.toHaveBeenCalled();
  });

  it('reads the created records and waits for their folders before answering', async () => {
    const o = orders([4, 5]);
    const steps: string[] = [];
    const result = await runImport(
      { content: 'OS: 4', sourceType: 'copy_paste' },
      { orders: o, makeFolders: async (items) => void steps.push(items.map((i) => i.osId).join(',')) },
    );
    expect(o.importFromContent).toHaveBeenCalledWith('OS: 4', 'copy_paste');
    expect(steps).toEqual(['4,5']);
    expect(result.created).toEqual([4, 5]);
  });

  it('takes the created orders from the answer without reading them again', async () => {
    const o = orders([4, 5]);
    const answered = [
      { id: 4, identifierNumber: 'A4', status: 'Recebida' },
      { id: 5, identifierNumber: 'A5', status: 'Recebida' },
    ];
    o.importFromContent.mockResolvedValue({ success: 2, created: [4, 5], records: answered, errors: [] } as never);
    const items: string[][] = [];
    await runImport(
      { content: 'TEXTO', sourceType: 'copy_paste' },
      { orders: o, makeFolders: async (list) => void items.push(list.map((i) => i.sourceFile?.filename ?? '')) },
    );
    expect(o.getById).not.toHaveBeenCalled();
    expect(items).toEqual([['OS-A4', 'OS-A5']]);
  });

  it('still answers the result when the records cannot be read', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const o = orders([4]);
    o.getById.mockRejectedValue(new Error('offline'));
    const makeFolders = vi.fn();
    await expect(
      runImport({ files: [{ filename: 'a.txt', content: 'x' }], sourceType: 'file_import' }, { orders: o, makeFolders }),
    ).resolves.toMatchObject({ success: 1 });
    expect(makeFolders).not.toHaveBeenCalled();
    expect(error).toHaveBeenCalledWith('[createOSFolders] Erro ao criar pasta:', expect.any(Error));
  });
});
