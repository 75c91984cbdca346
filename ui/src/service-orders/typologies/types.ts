/** A typology as the typology lists return it (some lists fill only some fields). */
export interface Typology {
  id: number;
  code: string;
  name: string;
  description?: string | null;
  deadlineDays?: number | null;
  /** #RRGGBB, or empty. */
  colorHex?: string | null;
  isDefault?: boolean | null;
  isCustom?: boolean | null;
  /** The user's own record: their typology, or their edited version of a default. */
  userTypologyId?: number | null;
}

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
