export {
  installUpdate,
  runUpdateCheck,
  startUpdateCheck,
  useUpdateStore,
  failureReason,
  progressText,
  UPDATES_OFF_TITLE,
  UPDATE_CHECK_INTERVAL_MS,
  type UpdateState,
  type UpdateStatus,
} from './updateCheck';
export { checkForUpdate, downloadAndInstall, type DownloadEvent, type UpdateMetadata } from './updaterApi';
export { UpdatesSection } from './UpdatesSection';
