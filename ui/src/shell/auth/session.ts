import { useQueryClient } from '@tanstack/react-query';
import { useCallback } from 'react';
import type { AuthResult } from '../api';
import { useSessionStore } from '../session/sessionStore';

/** Stores the session of a sign-in or registration; nothing of the previous user's cache survives it. */
export function useStartSession() {
  const queryClient = useQueryClient();
  return useCallback(
    (result: AuthResult) => {
      queryClient.clear();
      useSessionStore.getState().setUser(result.user, result.session?.token ?? null, result.refreshToken ?? null);
    },
    [queryClient],
  );
}

/** The `message` of a failure's response body, when the server sent one. */
export function serverMessage(failure: unknown): string | null {
  const body = typeof failure === 'object' && failure !== null ? (failure as { body?: unknown }).body : undefined;
  const message = typeof body === 'object' && body !== null ? (body as { message?: unknown }).message : undefined;
  return typeof message === 'string' && message.trim() !== '' ? message : null;
}

/** The server's message for one field of a refused request (its body's `fields`), if any. */
export function serverFieldMessage(failure: unknown, name: string): string | null {
  const body = typeof failure === 'object' && failure !== null ? (failure as { body?: unknown }).body : undefined;
  const fields = typeof body === 'object' && body !== null ? (body as { fields?: unknown }).fields : undefined;
  const message = typeof fields === 'object' && fields !== null ? (fields as Record<string, unknown>)[name] : undefined;
  return typeof message === 'string' && message.trim() !== '' ? message : null;
}
