/** The failed call's own message (the API client's, in Portuguese), else the screen's fallback. */
export function getApiErrorMessage(error: unknown, fallback: string): string {
  return error instanceof Error && error.message !== '' ? error.message : fallback;
}
