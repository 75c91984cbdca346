import { APP_VERSION } from '../config';
import { fileService, type FileService } from './fileService';

export interface TarvoDebugHandle {
  readonly fileService: FileService;
  /** The UI's version, built from the same setting as the host's. */
  readonly version: string;
}

declare global {
  interface Window {
    __tarvoDebug?: TarvoDebugHandle;
  }
}

/**
 * Lets support staff and the end-to-end suites call the shipped `fileService` from the console
 * or a driver. It grants nothing new: inside the host the bridge object is global anyway, and
 * outside it every method only answers its fallback.
 */
export function exposeDebugHandle(): void {
  window.__tarvoDebug = Object.freeze({ fileService, version: APP_VERSION });
}
