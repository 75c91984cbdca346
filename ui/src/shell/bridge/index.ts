export { invoke, isInsideHost, type InvokeOptions, type TarvoHostBridge } from './host';
export { openExternal } from './openExternal';
export { fileService, type FileService } from './fileService';
export { getAppVersion } from './appQueries';
export type * from './types';
export { nativeActionAvailable, NATIVE_ONLY_MESSAGE } from './nativeOnly';
