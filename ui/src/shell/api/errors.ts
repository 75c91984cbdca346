/** Failures of API calls and the Portuguese texts that screens show for any failure. */

export const NETWORK_ERROR_NAME = 'NETWORK_ERROR';
export const NETWORK_ERROR_MESSAGE = 'Não foi possível conectar ao servidor. Verifique sua conexão.';
export const UNKNOWN_ERROR_MESSAGE = 'Erro desconhecido. Tente novamente.';
export const UNEXPECTED_ERROR_MESSAGE = 'Erro inesperado. Tente novamente.';
export const SESSION_EXPIRED_MESSAGE = 'Sessão expirada. Faça login novamente.';
export const WRONG_CREDENTIALS_MESSAGE = 'E-mail ou senha incorretos.';
export const INVALID_CREDENTIALS_MESSAGE = 'Credenciais inválidas.';
export const FORBIDDEN_MESSAGE = 'Você não tem permissão para realizar esta ação.';

export const STATUS_MESSAGES: Readonly<Record<number, string>> = Object.freeze({
  400: 'Dados inválidos. Verifique os campos e tente novamente.',
  403: FORBIDDEN_MESSAGE,
  404: 'Recurso não encontrado.',
  409: 'Conflito de dados. O recurso já existe.',
  422: 'Dados inválidos. Verifique os campos e tente novamente.',
  429: 'Muitas tentativas. Aguarde um momento e tente novamente.',
  500: 'Erro interno do servidor. Tente novamente mais tarde.',
  502: 'Serviço indisponível. Tente novamente mais tarde.',
  503: 'Serviço temporariamente indisponível. Tente novamente mais tarde.',
  504: 'Tempo de resposta esgotado. Tente novamente.',
});

/** Texts of failures that never reached the server, whatever layer reported them. */
export const NETWORK_MARKERS: readonly string[] = Object.freeze([
  'Failed query',
  'ECONNREFUSED',
  'ENOTFOUND',
  'ETIMEDOUT',
  'Network Error',
  'Network request failed',
  'NetworkError',
  'failed to fetch',
  'fetch error',
]);

/** A failed API call: "HTTP_{status}" with the server's status and body, or "NETWORK_ERROR". */
export class ApiError extends Error {
  override name: string;
  readonly status: number | undefined;
  /** The parsed response body: a JSON value, or the raw text when it was not JSON. */
  readonly body: unknown;

  constructor(name: string, message: string, status?: number, body?: unknown) {
    super(message);
    this.name = name;
    this.status = status;
    this.body = body;
  }

  static network(): ApiError {
    return new ApiError(NETWORK_ERROR_NAME, NETWORK_ERROR_MESSAGE);
  }

  /**
   * From an error response: the server's text (the body itself when it is text; otherwise its
   * `message`, else its `error`, else the body written out as JSON), or the classified text for
   * the status when the server gave none. `body` undefined means the response had no body.
   */
  static fromResponse(status: number, body: unknown): ApiError {
    const text = serverText(body);
    const message = text !== '' ? text : classifyError({ status }).message;
    return new ApiError(`HTTP_${status}`, message, status, body);
  }
}

function serverText(body: unknown): string {
  if (body === undefined || body === null) return '';
  if (typeof body === 'string') return body;
  if (typeof body === 'object' && !Array.isArray(body)) {
    const { message, error } = body as { message?: unknown; error?: unknown };
    if (typeof message === 'string' && message !== '') return message;
    if (typeof error === 'string' && error !== '') return error;
  }
  try {
    return JSON.stringify(body) ?? '';
  } catch {
    return String(body);
  }
}

/** Whether an error body carries the server's own words: a text, or a `message` or `error` field. */
function hasServerWords(body: unknown): boolean {
  if (typeof body === 'string') return body.trim() !== '';
  if (typeof body !== 'object' || body === null || Array.isArray(body)) return false;
  const { message, error } = body as { message?: unknown; error?: unknown };
  return (typeof message === 'string' && message.trim() !== '') || (typeof error === 'string' && error.trim() !== '');
}

/**
 * What a screen's toast says about a failed call: the server's own words when it gave some; for a
 * refusal without any (an empty body, "{}"), what failed and the status, e.g. "Erro ao importar
 * OS: resposta sem mensagem do servidor (HTTP 500)"; otherwise the failure's message, else
 * `action`, the screen's own text for the failure.
 */
export function failureMessage(error: unknown, action: string): string {
  try {
    if (error instanceof ApiError && error.status !== undefined && !hasServerWords(error.body)) {
      return `${action}: resposta sem mensagem do servidor (HTTP ${error.status})`;
    }
    return error instanceof Error && typeof error.message === 'string' && error.message !== '' ? error.message : action;
  } catch {
    return action;
  }
}

export type ErrorType = 'network' | 'auth' | 'server' | 'validation' | 'unknown';

export interface ErrorInfo {
  /** 0 for a failure that reached no server. */
  status: number;
  message: string;
  type: ErrorType;
}

function containsAny(text: string, words: readonly string[]): boolean {
  const lower = text.toLowerCase();
  return words.some((w) => lower.includes(w.toLowerCase()));
}

function field(failure: unknown, name: string): unknown {
  return typeof failure === 'object' && failure !== null ? (failure as Record<string, unknown>)[name] : undefined;
}

/** The text a failure carries: its `error` field, else its `message`; a thrown text is itself. */
function failureText(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  const error = field(failure, 'error');
  if (typeof error === 'string') return error;
  const message = field(failure, 'message');
  return typeof message === 'string' ? message : '';
}

/** Any failure (an ApiError, a native command's failure, an exception) as the text to show. Never throws. */
export function classifyError(failure: unknown): ErrorInfo {
  try {
    return classify(failure);
  } catch {
    // A failure whose fields cannot even be read (a hostile getter, a revoked proxy).
    return { status: 500, message: UNKNOWN_ERROR_MESSAGE, type: 'unknown' };
  }
}

function classify(failure: unknown): ErrorInfo {
  if (failure === null || failure === undefined) {
    return { status: 500, message: UNKNOWN_ERROR_MESSAGE, type: 'unknown' };
  }
  if (field(failure, 'name') === NETWORK_ERROR_NAME) {
    return { status: 0, message: NETWORK_ERROR_MESSAGE, type: 'network' };
  }
  const rawStatus = field(failure, 'status');
  const status = typeof rawStatus === 'number' && Number.isFinite(rawStatus) ? rawStatus : 500;
  const text = failureText(failure);
  if (containsAny(text, NETWORK_MARKERS)) {
    return { status: 0, message: NETWORK_ERROR_MESSAGE, type: 'network' };
  }
  if (status === 401) {
    const expired = containsAny(text, ['session', 'expirada']);
    return { status, message: expired ? SESSION_EXPIRED_MESSAGE : WRONG_CREDENTIALS_MESSAGE, type: 'auth' };
  }
  if (status === 403) {
    const invalid = containsAny(text, ['credenciais', 'inválidas', 'invalid']);
    return { status, message: invalid ? INVALID_CREDENTIALS_MESSAGE : FORBIDDEN_MESSAGE, type: 'auth' };
  }
  const type: ErrorType = status >= 500 ? 'server' : status >= 400 ? 'validation' : 'unknown';
  return { status, message: STATUS_MESSAGES[status] ?? UNEXPECTED_ERROR_MESSAGE, type };
}
