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

/** A member of an object, or undefined for anything else. */
function member(value: unknown, name: string): unknown {
  return typeof value === 'object' && value !== null ? (value as Record<string, unknown>)[name] : undefined;
}

function text(value: unknown): string | null {
  return typeof value === 'string' && value.trim() !== '' ? value : null;
}

/** The `message` of a failure's response body, when the server sent one. */
export function serverMessage(failure: unknown): string | null {
  return text(member(member(failure, 'body'), 'message'));
}

/** The server's message for one field of a refused request (its body's `fields`), if any. */
export function serverFieldMessage(failure: unknown, name: string): string | null {
  return text(member(member(member(failure, 'body'), 'fields'), name));
}
