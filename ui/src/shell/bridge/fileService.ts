import { failureText, invoke, isInsideHost } from './host';
import type { FolderData, MergeMoveResult, OSFolderData, OSFolderStructure, ScannedOSFolder } from './types';

const NOT_IN_HOST = '[fileService] A interface não está sendo executada dentro do aplicativo desktop Tarvo';

/** Thrown when a command answers something other than its documented result. */
class UnexpectedResult extends Error {
  constructor(what: string, value: unknown) {
    super(`unexpected result (${what}): ${safeJson(value)}`);
  }
}

function safeJson(value: unknown): string {
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function text(record: Record<string, unknown>, key: string, what: string): string {
  const value = record[key];
  if (typeof value !== 'string') throw new UnexpectedResult(what, record);
  return value;
}

function toFolderData(folderData: OSFolderData | null | undefined): FolderData | null {
  if (folderData == null) return null;
  return {
    typology_code: folderData.typologyCode ?? '',
    city: folderData.city ?? '',
    neighborhood: folderData.neighborhood ?? '',
    street: folderData.street ?? '',
  };
}

function toFolderStructure(raw: unknown): OSFolderStructure {
  const what = 'create_os_folder_structure';
  if (!isRecord(raw)) throw new UnexpectedResult(what, raw);
  return {
    basePath: text(raw, 'base_path', what),
    osPath: text(raw, 'os_path', what),
    documentosSiopiPath: text(raw, 'documentos_siopi_path', what),
    fotosVistoriaPath: text(raw, 'fotos_vistoria_path', what),
    laudoPath: text(raw, 'laudo_path', what),
  };
}

function toScannedFolders(raw: unknown): ScannedOSFolder[] {
  const what = 'scan_os_folders';
  if (!Array.isArray(raw)) throw new UnexpectedResult(what, raw);
  return raw.map((item: unknown) => {
    if (!isRecord(item)) throw new UnexpectedResult(what, item);
    return { identifier: text(item, 'identifier', what), osPath: text(item, 'os_path', what) };
  });
}

function toMergeMoveResult(raw: unknown): MergeMoveResult {
  const what = 'merge_move_os_folder';
  const isTextList = (v: unknown) => Array.isArray(v) && v.every((e) => typeof e === 'string');
  if (!isRecord(raw) || typeof raw.moved !== 'number' || !isTextList(raw.conflicts) || !isTextList(raw.errors)) {
    throw new UnexpectedResult(what, raw);
  }
  return raw as unknown as MergeMoveResult;
}

function toBoolean(what: string) {
  return (raw: unknown): boolean => {
    if (typeof raw !== 'boolean') throw new UnexpectedResult(what, raw);
    return raw;
  };
}

function toNothing(): void {}

function toPathOrNull(raw: unknown): string | null {
  if (raw === null || typeof raw === 'string') return raw;
  throw new UnexpectedResult('open_folder_dialog', raw);
}

interface Call<T> {
  command: string;
  args: Record<string, unknown>;
  convert: (raw: unknown) => T;
  fallback: T;
  errorLine: string;
  /** Said on the console when the UI is outside the host; absent = answer the fallback silently. */
  outsideHostLine?: string;
}

/** Runs one command; a screen only ever sees the converted result or the fallback. */
async function run<T>(call: Call<T>): Promise<T> {
  if (!isInsideHost()) {
    if (call.outsideHostLine) console.warn(call.outsideHostLine);
    return call.fallback;
  }
  try {
    return call.convert(await invoke(call.command, call.args));
  } catch (reason) {
    console.error(call.errorLine, failureText(reason));
    return call.fallback;
  }
}

/** The screens' way to the native file commands. Methods never throw. */
export const fileService = {
  createOSFolderStructure(
    basePath: string,
    userName: string,
    identifierNumber: string,
    year: string,
    month: string,
    folderData?: OSFolderData | null,
  ): Promise<OSFolderStructure | null> {
    return run<OSFolderStructure | null>({
      command: 'create_os_folder_structure',
      args: {
        basePath,
        userName,
        identifierNumber,
        year,
        month,
        folderData: toFolderData(folderData),
      },
      convert: toFolderStructure,
      fallback: null,
      errorLine: 'Error creating OS folder structure:',
      outsideHostLine: `${NOT_IN_HOST}; a criação da pasta foi ignorada.`,
    });
  },

  openFolder(path: string): Promise<void> {
    return run<void>({
      command: 'open_folder',
      args: { path },
      convert: toNothing,
      fallback: undefined,
      errorLine: 'Error opening folder:',
      outsideHostLine: `${NOT_IN_HOST}.`,
    });
  },

  checkPathExists(path: string): Promise<boolean> {
    return run({
      command: 'check_path_exists',
      args: { path },
      convert: toBoolean('check_path_exists'),
      fallback: false,
      errorLine: 'Error checking path:',
    });
  },

  deleteOSFolder(osPath: string): Promise<boolean> {
    return run({
      command: 'delete_os_folder',
      args: { osPath },
      convert: toBoolean('delete_os_folder'),
      fallback: false,
      errorLine: 'Error deleting OS folder:',
      outsideHostLine: `${NOT_IN_HOST}; a exclusão da pasta foi ignorada.`,
    });
  },

  writeFile(filePath: string, content: string): Promise<void> {
    return run<void>({
      command: 'write_file',
      args: { filePath, content },
      convert: toNothing,
      fallback: undefined,
      errorLine: 'Error writing file:',
      outsideHostLine: `${NOT_IN_HOST}; a gravação do arquivo foi ignorada.`,
    });
  },

  scanOSFolders(basePath: string, userName: string): Promise<ScannedOSFolder[]> {
    return run<ScannedOSFolder[]>({
      command: 'scan_os_folders',
      args: { basePath, userName },
      convert: toScannedFolders,
      fallback: [],
      errorLine: 'Error scanning OS folders:',
    });
  },

  mergeMoveOSFolder(fromPath: string, toPath: string): Promise<MergeMoveResult | null> {
    return run<MergeMoveResult | null>({
      command: 'merge_move_os_folder',
      args: { fromPath, toPath },
      convert: toMergeMoveResult,
      fallback: null,
      errorLine: 'Error moving OS folder:',
    });
  },

  openFolderDialog(): Promise<string | null> {
    return run<string | null>({
      command: 'open_folder_dialog',
      args: {},
      convert: toPathOrNull,
      fallback: null,
      errorLine: 'Error opening folder dialog:',
    });
  },
};

export type FileService = typeof fileService;
