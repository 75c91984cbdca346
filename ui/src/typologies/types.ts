import type { Typology } from '../shell/records';

export type { Typology };

export interface TypologyFormValues {
  code: string;
  name: string;
  description: string;
  deadlineDays: number;
  colorHex: string;
}

/** The id that changes or removes a list entry: the user's own record when there is one. */
export function changeId(t: Pick<Typology, 'id' | 'userTypologyId'>): number {
  return t.userTypologyId ?? t.id;
}

export type TypologyKind = 'default' | 'edited-default' | 'custom';

export function typologyKind(t: Pick<Typology, 'isDefault' | 'isCustom' | 'userTypologyId'>): TypologyKind {
  if (t.isDefault && !t.isCustom) return t.userTypologyId ? 'edited-default' : 'default';
  return 'custom';
}
