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
