import { describe, expect, it } from 'vitest';
import { ApiError, classifyError, failureMessage, type ErrorInfo } from './errors';

const NETWORK: ErrorInfo = {
  status: 0,
  message: 'Não foi possível conectar ao servidor. Verifique sua conexão.',
  type: 'network',
};

const httpError = (status: number, text = '') => ApiError.fromResponse(status, text === '' ? undefined : { message: text });

describe('classifyError', () => {
  it.each<[string, unknown, ErrorInfo]>([
    ['no failure (undefined)', undefined, { status: 500, message: 'Erro desconhecido. Tente novamente.', type: 'unknown' }],
    ['no failure (null)', null, { status: 500, message: 'Erro desconhecido. Tente novamente.', type: 'unknown' }],
    ['a NETWORK_ERROR ApiError', ApiError.network(), NETWORK],
  ])('%s', (_case, failure, expected) => {
    expect(classifyError(failure)).toEqual(expected);
  });

  it.each<[number, string, ErrorInfo['type']]>([
    [400, 'Dados inválidos. Verifique os campos e tente novamente.', 'validation'],
    [404, 'Recurso não encontrado.', 'validation'],
    [409, 'Conflito de dados. O recurso já existe.', 'validation'],
    [422, 'Dados inválidos. Verifique os campos e tente novamente.', 'validation'],
    [429, 'Muitas tentativas. Aguarde um momento e tente novamente.', 'validation'],
    [500, 'Erro interno do servidor. Tente novamente mais tarde.', 'server'],
    [502, 'Serviço indisponível. Tente novamente mais tarde.', 'server'],
    [503, 'Serviço temporariamente indisponível. Tente novamente mais tarde.', 'server'],
    [504, 'Tempo de resposta esgotado. Tente novamente.', 'server'],
    [418, 'Erro inesperado. Tente novamente.', 'validation'],
    [501, 'Erro inesperado. Tente novamente.', 'server'],
    [302, 'Erro inesperado. Tente novamente.', 'unknown'],
  ])('status %i gives its message whatever the server said', (status, message, type) => {
    expect(classifyError(httpError(status, 'Campo obrigatório: nome'))).toEqual({ status, message, type });
  });

  it.each<[string, string]>([
    ['', 'E-mail ou senha incorretos.'],
    ['Credenciais erradas', 'E-mail ou senha incorretos.'],
    ['Session expired', 'Sessão expirada. Faça login novamente.'],
    ['SESSION_INVALID', 'Sessão expirada. Faça login novamente.'],
    ['Sua sessão foi EXPIRADA', 'Sessão expirada. Faça login novamente.'],
  ])('401 with the text %j gives %j', (text, message) => {
    expect(classifyError(httpError(401, text))).toEqual({ status: 401, message, type: 'auth' });
  });

  it.each<[string, string]>([
    ['', 'Você não tem permissão para realizar esta ação.'],
    ['Acesso negado', 'Você não tem permissão para realizar esta ação.'],
    ['Invalid token', 'Credenciais inválidas.'],
    ['CREDENCIAIS recusadas', 'Credenciais inválidas.'],
    ['Chaves INVÁLIDAS', 'Credenciais inválidas.'],
  ])('403 with the text %j gives %j', (text, message) => {
    expect(classifyError(httpError(403, text))).toEqual({ status: 403, message, type: 'auth' });
  });

  it.each([
    'Failed query',
    'connect ECONNREFUSED 127.0.0.1:8787',
    'getaddrinfo ENOTFOUND api',
    'ETIMEDOUT',
    'Network Error',
    'Network request failed',
    'NetworkError when attempting to fetch resource.',
    'Failed to fetch',
    'TypeError: FETCH ERROR',
  ])('the network marker in %j classifies as network', (text) => {
    expect(classifyError(new Error(text))).toEqual(NETWORK);
    expect(classifyError({ error: text, status: 404 })).toEqual(NETWORK);
  });

  it('takes a marker over the status: ETIMEDOUT with status 500 is network', () => {
    expect(classifyError({ status: 500, message: 'read ETIMEDOUT' })).toEqual(NETWORK);
    expect(classifyError(ApiError.fromResponse(500, { message: 'upstream ETIMEDOUT' }))).toEqual(NETWORK);
  });

  it('reads the error field before the message', () => {
    expect(classifyError({ status: 401, error: 'session_expired', message: 'nope' }).message).toBe(
      'Sessão expirada. Faça login novamente.',
    );
    expect(classifyError({ status: 401, error: 'bad_password', message: 'session' }).message).toBe('E-mail ou senha incorretos.');
  });

  it.each<[string, unknown, ErrorInfo]>([
    [
      'an exception without status',
      new Error('boom'),
      { status: 500, message: 'Erro interno do servidor. Tente novamente mais tarde.', type: 'server' },
    ],
    [
      'a native command failure text',
      'Path does not exist: /x',
      { status: 500, message: 'Erro interno do servidor. Tente novamente mais tarde.', type: 'server' },
    ],
    ['a thrown network text', 'Failed to fetch', NETWORK],
    ['a number', 42, { status: 500, message: 'Erro interno do servidor. Tente novamente mais tarde.', type: 'server' }],
    [
      'a status that is not a number',
      { status: '404' },
      { status: 500, message: 'Erro interno do servidor. Tente novamente mais tarde.', type: 'server' },
    ],
  ])('maps %s', (_case, failure, expected) => {
    expect(classifyError(failure)).toEqual(expected);
  });

  it('never throws, even for a failure whose fields cannot be read', () => {
    const hostile = new Proxy(
      {},
      {
        get: () => {
          throw new Error('no');
        },
      },
    );
    expect(classifyError(hostile).type).toBe('unknown');
  });
});

describe('ApiError.fromResponse', () => {
  it.each<[string, number, unknown, string]>([
    ['a text body, unchanged', 502, '<html>Bad Gateway</html>', '<html>Bad Gateway</html>'],
    ['the body message', 400, { message: 'E-mail inválido', error: 'invalid' }, 'E-mail inválido'],
    ['the body error without a message', 400, { error: 'invalid_email' }, 'invalid_email'],
    ['the error when the message is empty', 400, { message: '', error: 'invalid_email' }, 'invalid_email'],
    ['an empty object written out', 400, {}, '{}'],
    ['another object written out', 409, { code: 7 }, '{"code":7}'],
    ['an array written out', 422, ['a', 'b'], '["a","b"]'],
    ['no body: the classified text for the status', 404, undefined, 'Recurso não encontrado.'],
    ['no body on 401', 401, undefined, 'E-mail ou senha incorretos.'],
    ['no body on an unlisted status', 418, undefined, 'Erro inesperado. Tente novamente.'],
    ['an empty text body', 500, '', 'Erro interno do servidor. Tente novamente mais tarde.'],
  ])('%s', (_case, status, body, message) => {
    const error = ApiError.fromResponse(status, body);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toBeInstanceOf(Error);
    expect(error).toMatchObject({ name: `HTTP_${status}`, message, status, body });
  });

  it('a network failure has no status and no body', () => {
    expect(ApiError.network()).toMatchObject({
      name: 'NETWORK_ERROR',
      message: 'Não foi possível conectar ao servidor. Verifique sua conexão.',
      status: undefined,
      body: undefined,
    });
  });
});

describe('failureMessage', () => {
  const ACTION = 'Erro ao importar OS';
  it.each<[string, unknown, string]>([
    ['an empty JSON object', ApiError.fromResponse(500, {}), 'Erro ao importar OS: resposta sem mensagem do servidor (HTTP 500)'],
    ['no body at all', ApiError.fromResponse(502, undefined), 'Erro ao importar OS: resposta sem mensagem do servidor (HTTP 502)'],
    ['a blank message', ApiError.fromResponse(400, { message: '  ' }), 'Erro ao importar OS: resposta sem mensagem do servidor (HTTP 400)'],
    [
      'fields without words',
      ApiError.fromResponse(422, { details: [1] }),
      'Erro ao importar OS: resposta sem mensagem do servidor (HTTP 422)',
    ],
    ['an array', ApiError.fromResponse(500, []), 'Erro ao importar OS: resposta sem mensagem do servidor (HTTP 500)'],
    ['the server’s message', ApiError.fromResponse(409, { message: 'OS já existe' }), 'OS já existe'],
    ['the server’s error field', ApiError.fromResponse(400, { error: 'Arquivo vazio' }), 'Arquivo vazio'],
    ['a text body', ApiError.fromResponse(500, 'Falha no banco'), 'Falha no banco'],
    ['a network failure', ApiError.network(), 'Não foi possível conectar ao servidor. Verifique sua conexão.'],
    ['another exception', new Error('boom'), 'boom'],
    ['a thrown value that is no error', { message: 42 }, ACTION],
  ])('%s', (_case, failure, expected) => {
    expect(failureMessage(failure, ACTION)).toBe(expected);
    expect(failureMessage(failure, ACTION)).not.toContain('{}');
  });
});
