import { fileService, type FileService } from './fileService';

export interface TarvoDebugHandle {
  readonly fileService: FileService;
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
  window.__tarvoDebug = Object.freeze({ fileService });
}
