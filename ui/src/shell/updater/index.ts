export {
  installUpdate,
  runUpdateCheck,
  startUpdateCheck,
  useUpdateStore,
  UPDATE_CHECK_INTERVAL_MS,
  type UpdateState,
  type UpdateStatus,
} from './updateCheck';
export { checkForUpdate, downloadAndInstall, type DownloadEvent, type UpdateMetadata } from './updaterApi';
