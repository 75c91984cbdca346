import type { UserRecord } from '../session/sessionStore';
import { apiClient, type ApiClient } from './ApiClient';
import { optionalText } from './body';

export interface LoginRequest {
  email: string;
  password: string;
}

/** The `data` of a sign-in or registration: what the session store is set from. */
export interface AuthResult {
  user: UserRecord;
  session: { token: string; [field: string]: unknown };
  refreshToken?: string | null;
  [field: string]: unknown;
}

export interface RegisterAddress {
  zipCode: string;
  street: string;
  number: string;
  /** Left out when empty. */
  complement?: string;
  neighborhood: string;
  city: string;
  state: string;
}

export interface RegisterRequest {
  name: string;
  email: string;
  password: string;
  /** phone, cpf, cnpj and companyName are left out when empty; sent as typed (masked) otherwise. */
  phone?: string;
  cpf?: string;
  cnpj?: string;
  companyName?: string;
  professionId: number;
  address: RegisterAddress;
}

/** "/auth/me": the UI reads `name` and `email`. */
export interface MeRecord {
  name?: string | null;
  email?: string | null;
  [field: string]: unknown;
}

export interface ResetPasswordResult {
  message?: string;
  [field: string]: unknown;
}

export interface ValidateResetTokenResult {
  valid: boolean;
  message?: string;
  [field: string]: unknown;
}

export interface AuthService {
  login(credentials: LoginRequest): Promise<AuthResult>;
  register(request: RegisterRequest): Promise<AuthResult>;
  getMe(): Promise<MeRecord>;
  forgotPassword(email: string): Promise<void>;
  resetPassword(code: string, newPassword: string): Promise<ResetPasswordResult>;
  validateResetToken(token: string): Promise<ValidateResetTokenResult>;
}

export function createAuthService(client: ApiClient): AuthService {
  return {
    async login({ email, password }) {
      return (await client.post<AuthResult>('/auth/login', { email, password })).data;
    },

    async register(request) {
      if (!Number.isInteger(request.professionId)) {
        throw new TypeError(`professionId must be an integer, got ${String(request.professionId)}`);
      }
      const { address } = request;
      const body = {
        name: request.name,
        email: request.email,
        password: request.password,
        phone: optionalText(request.phone),
        cpf: optionalText(request.cpf),
        cnpj: optionalText(request.cnpj),
        companyName: optionalText(request.companyName),
        professionId: request.professionId,
        address: {
          zipCode: address.zipCode,
          street: address.street,
          number: address.number,
          complement: optionalText(address.complement),
          neighborhood: address.neighborhood,
          city: address.city,
          state: address.state,
        },
      };
      return (await client.post<AuthResult>('/auth/register', body)).data;
    },

    async getMe() {
      return (await client.get<MeRecord>('/auth/me')).data;
    },

    async forgotPassword(email) {
      await client.post('/auth/forgot-password', { email });
    },

    async resetPassword(code, newPassword) {
      const { data } = await client.post<ResetPasswordResult | null>('/auth/reset-password', { code, newPassword });
      return data ?? {};
    },

    async validateResetToken(token) {
      // Encoded so that a token can never reach another path of the server.
      const { data } = await client.get<ValidateResetTokenResult>(`/auth/validate-reset-token/${encodeURIComponent(token)}`);
      return data;
    },
  };
}

export const authService: AuthService = createAuthService(apiClient);
