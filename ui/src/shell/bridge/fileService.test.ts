// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fileService } from './fileService';

type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

function installHost(invoke: Invoke) {
  const spy = vi.fn(invoke);
  window.__TARVO__ = { invoke: spy };
  return spy;
}

let errors: ReturnType<typeof vi.spyOn>;
let warnings: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
  warnings = vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  delete window.__TARVO__;
});

const folderStructure = {
  base_path: 'D:\\OS',
  os_path: 'D:\\OS\\Ana\\2025\\MAIO\\123 - A',
  documentos_siopi_path: 'D:\\OS\\Ana\\2025\\MAIO\\123 - A\\1 - Documentos SIOPI',
  fotos_vistoria_path: 'D:\\OS\\Ana\\2025\\MAIO\\123 - A\\2 - Fotos',
  laudo_path: 'D:\\OS\\Ana\\2025\\MAIO\\123 - A\\3 - Laudo',
};

// One row per method: how it is called, what reaches the host, what the host answers, what the
// screen gets, and what it gets instead when the command fails.
const methods = [
  {
    name: 'createOSFolderStructure',
    call: () =>
      fileService.createOSFolderStructure('D:\\OS', 'Ana', '123', '2025', 'MAIO', {
        typologyCode: 'A',
        city: 'Recife',
        neighborhood: 'Boa Vista',
        street: 'Rua X',
      }),
    command: 'create_os_folder_structure',
    args: {
      basePath: 'D:\\OS',
      userName: 'Ana',
      identifierNumber: '123',
      year: '2025',
      month: 'MAIO',
      folderData: { typology_code: 'A', city: 'Recife', neighborhood: 'Boa Vista', street: 'Rua X' },
    },
    result: folderStructure,
    answer: {
      basePath: folderStructure.base_path,
      osPath: folderStructure.os_path,
      documentosSiopiPath: folderStructure.documentos_siopi_path,
      fotosVistoriaPath: folderStructure.fotos_vistoria_path,
      laudoPath: folderStructure.laudo_path,
    },
    fallback: null,
    errorLine: 'Error creating OS folder structure:',
  },
  {
    name: 'openFolder',
    call: () => fileService.openFolder('C:\\x'),
    command: 'open_folder',
    args: { path: 'C:\\x' },
    result: null,
    answer: undefined,
    fallback: undefined,
    errorLine: 'Error opening folder:',
  },
  {
    name: 'checkPathExists',
    call: () => fileService.checkPathExists('C:\\x'),
    command: 'check_path_exists',
    args: { path: 'C:\\x' },
    result: true,
    answer: true,
    fallback: false,
    errorLine: 'Error checking path:',
  },
  {
    name: 'deleteOSFolder',
    call: () => fileService.deleteOSFolder('C:\\os'),
    command: 'delete_os_folder',
    args: { osPath: 'C:\\os' },
    result: true,
    answer: true,
    fallback: false,
    errorLine: 'Error deleting OS folder:',
  },
  {
    name: 'writeFile',
    call: () => fileService.writeFile('C:\\os\\a.txt', 'conteúdo'),
    command: 'write_file',
    args: { filePath: 'C:\\os\\a.txt', content: 'conteúdo' },
    result: null,
    answer: undefined,
    fallback: undefined,
    errorLine: 'Error writing file:',
  },
  {
    name: 'scanOSFolders',
    call: () => fileService.scanOSFolders('D:\\OS', 'Ana'),
    command: 'scan_os_folders',
    args: { basePath: 'D:\\OS', userName: 'Ana' },
    result: [
      { identifier: '123', os_path: 'D:\\OS\\Ana\\2025\\MAIO\\123 - A' },
      { identifier: '9.9.9', os_path: 'rel/9.9.9' },
    ],
    answer: [
      { identifier: '123', osPath: 'D:\\OS\\Ana\\2025\\MAIO\\123 - A' },
      { identifier: '9.9.9', osPath: 'rel/9.9.9' },
    ],
    fallback: [],
    errorLine: 'Error scanning OS folders:',
  },
  {
    name: 'mergeMoveOSFolder',
    call: () => fileService.mergeMoveOSFolder('C:\\a', 'D:\\b'),
    command: 'merge_move_os_folder',
    args: { fromPath: 'C:\\a', toPath: 'D:\\b' },
    result: { moved: 3, conflicts: ['D:\\b\\x.pdf'], errors: ['falhou'] },
    answer: { moved: 3, conflicts: ['D:\\b\\x.pdf'], errors: ['falhou'] },
    fallback: null,
    errorLine: 'Error moving OS folder:',
  },
  {
    name: 'openFolderDialog',
    call: () => fileService.openFolderDialog(),
    command: 'open_folder_dialog',
    args: {},
    result: 'C:\\Escolhida',
    answer: 'C:\\Escolhida',
    fallback: null,
    errorLine: 'Error opening folder dialog:',
  },
];

describe('fileService inside the host', () => {
  it.each(methods)('$name sends its command and converts the answer', async (m) => {
    const invoke = installHost(async () => m.result);
    await expect(m.call()).resolves.toEqual(m.answer);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith(m.command, m.args);
    expect(errors).not.toHaveBeenCalled();
  });

  it.each(methods)('$name logs a failure and answers its fallback', async (m) => {
    installHost(async () => {
      throw 'Path does not exist: C:\\x';
    });
    await expect(m.call()).resolves.toEqual(m.fallback);
    expect(errors).toHaveBeenCalledWith(m.errorLine, 'Path does not exist: C:\\x');
  });

  it.each(methods)('$name survives a host whose invoke throws synchronously', async (m) => {
    installHost(() => {
      throw new Error('bridge broken');
    });
    await expect(m.call()).resolves.toEqual(m.fallback);
    expect(errors).toHaveBeenCalledWith(m.errorLine, 'bridge broken');
  });

  it.each([
    ['createOSFolderStructure', () => fileService.createOSFolderStructure('b', 'u', 'i', 'y', 'm'), { os_path: 1 }, null],
    ['checkPathExists', () => fileService.checkPathExists('p'), 'yes', false],
    ['scanOSFolders', () => fileService.scanOSFolders('b', 'u'), [{ identifier: 'x' }], []],
    ['mergeMoveOSFolder', () => fileService.mergeMoveOSFolder('a', 'b'), { moved: '3' }, null],
    ['openFolderDialog', () => fileService.openFolderDialog(), 42, null],
  ] as const)('%s treats a malformed answer as a failure', async (_name, call, raw, fallback) => {
    installHost(async () => raw);
    await expect(call()).resolves.toEqual(fallback);
    expect(errors).toHaveBeenCalledTimes(1);
    expect(String(errors.mock.calls[0]?.[1])).toContain('unexpected result');
  });

  it('openFolderDialog answers null when the user cancels', async () => {
    installHost(async () => null);
    await expect(fileService.openFolderDialog()).resolves.toBeNull();
    expect(errors).not.toHaveBeenCalled();
  });

  it.each([
    ['only a city', { city: 'Recife' }, { typology_code: '', city: 'Recife', neighborhood: '', street: '' }],
    ['null parts', { typologyCode: null, street: null }, { typology_code: '', city: '', neighborhood: '', street: '' }],
    ['no folder data', undefined, null],
    ['null folder data', null, null],
  ])('createOSFolderStructure sends folder data given %s', async (_case, folderData, sent) => {
    const invoke = installHost(async () => folderStructure);
    await fileService.createOSFolderStructure('b', 'u', '1', '2025', 'MAIO', folderData);
    expect(invoke.mock.calls[0]?.[1]).toHaveProperty('folderData', sent);
  });
});

describe('fileService outside the host', () => {
  const notInHost = '[fileService] A interface não está sendo executada dentro do aplicativo desktop Tarvo';
  const lines: Record<string, string | null> = {
    createOSFolderStructure: `${notInHost}; a criação da pasta foi ignorada.`,
    openFolder: `${notInHost}.`,
    checkPathExists: null,
    deleteOSFolder: `${notInHost}; a exclusão da pasta foi ignorada.`,
    writeFile: `${notInHost}; a gravação do arquivo foi ignorada.`,
    scanOSFolders: null,
    mergeMoveOSFolder: null,
    openFolderDialog: null,
  };

  it.each(methods)('$name answers its fallback without reaching any host', async (m) => {
    await expect(m.call()).resolves.toEqual(m.fallback);
    const line = lines[m.name];
    if (line === null) expect(warnings).not.toHaveBeenCalled();
    else expect(warnings.mock.calls).toEqual([[line]]);
    expect(errors).not.toHaveBeenCalled();
  });

  it('a later host appearing is noticed on the next call', async () => {
    await expect(fileService.checkPathExists('p')).resolves.toBe(false);
    const invoke = installHost(async () => true);
    await expect(fileService.checkPathExists('p')).resolves.toBe(true);
    expect(invoke).toHaveBeenCalledOnce();
  });
});
