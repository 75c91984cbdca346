import { failureMessage } from '../shell/api';

/**
 * The failed call's own message (the API client's, in Portuguese), else the screen's fallback;
 * a refusal without the server's words says what failed and its status.
 */
export function getApiErrorMessage(error: unknown, fallback: string): string {
  return failureMessage(error, fallback);
}
