/**
 * The desktop host injects `window.__TARVO__` at document start. Its presence is the one test for
 * "running inside the host"; in a plain browser it is absent and every native command answers its
 * fallback instead.
 */
export interface TarvoHostBridge {
  /** Runs one native command; resolves with its JSON result, rejects with its failure text. */
  invoke(command: string, args: Record<string, unknown>, options?: InvokeOptions): Promise<unknown>;
}

/** Passed through to the host unchanged; the host currently defines no option. */
export type InvokeOptions = Readonly<Record<string, unknown>>;

declare global {
  interface Window {
    __TARVO__?: TarvoHostBridge;
  }
}

function hostBridge(): TarvoHostBridge | undefined {
  if (typeof window === 'undefined') return undefined;
  const bridge = window.__TARVO__;
  return bridge != null && typeof bridge.invoke === 'function' ? bridge : undefined;
}

export function isInsideHost(): boolean {
  return hostBridge() !== undefined;
}

/** The text of a failure, whatever shape the host (or a thrown exception) gave it. */
export function failureText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  try {
    return JSON.stringify(reason) ?? String(reason);
  } catch {
    return String(reason);
  }
}

/**
 * Invokes a native command by name. Resolves with the command's result; rejects with its failure
 * text (always a string), also when the UI is not inside the host.
 */
export async function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}, options?: InvokeOptions): Promise<T> {
  const bridge = hostBridge();
  if (!bridge) throw 'the desktop host bridge is not available';
  try {
    return (await (options === undefined ? bridge.invoke(command, args) : bridge.invoke(command, args, options))) as T;
  } catch (reason) {
    throw failureText(reason);
  }
}
