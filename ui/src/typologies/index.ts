export { TypologiesScreen } from './TypologiesScreen';
export { typologyService } from './api';
export { typologyKeys } from './queryKeys';
export { useDeleteTypology, useManagedTypologies, useSaveTypology } from './hooks';
export type { Typology, TypologyFormValues } from './types';
