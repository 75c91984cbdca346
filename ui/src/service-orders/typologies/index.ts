export { TypologiesScreen } from './TypologiesScreen';
export { typologyService } from './api';
export { typologyKeys } from './queryKeys';
export { useTypologiesForChoosing, useTypologiesForFiltering, useManagedTypologies } from './hooks';
export type { Typology, TypologyFormValues } from './types';
