export {
  ApiClient,
  apiClient,
  buildQueryString,
  toAppResponse,
  NO_ACCESS_TOKEN_IN_REFRESH,
  type ApiClientOptions,
  type AppResponse,
  type HttpMethod,
  type QueryParams,
  type QueryValue,
  type SessionAccess,
} from './ApiClient';
export {
  ApiError,
  classifyError,
  failureMessage,
  NETWORK_ERROR_MESSAGE,
  NETWORK_ERROR_NAME,
  NETWORK_MARKERS,
  STATUS_MESSAGES,
  type ErrorInfo,
  type ErrorType,
} from './errors';
export { optionalText } from './body';
export {
  authService,
  createAuthService,
  type AuthResult,
  type AuthService,
  type LoginRequest,
  type MeRecord,
  type RegisterAddress,
  type RegisterRequest,
  type ResetPasswordResult,
  type ValidateResetTokenResult,
} from './authService';
