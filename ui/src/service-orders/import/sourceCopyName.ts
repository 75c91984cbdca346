/** The characters a file or folder name may not hold on any of the systems the folders live on. */
const INVALID_NAME_CHARS = new Set(['/', '\\', '?', '%', '*', ':', '|', '"', '<', '>']);
const CLEAN_NAME_MAX_CHARS = 50;

/** The host's folder-name rule: each invalid character becomes "-", then the first 50 characters (not UTF-16 units). */
export function cleanName(name: string): string {
  return Array.from(name, (c) => (INVALID_NAME_CHARS.has(c) ? '-' : c))
    .slice(0, CLEAN_NAME_MAX_CHARS)
    .join('');
}

/**
 * The name of the source text's copy in the order's folder: the identifier with the source file's
 * extension (".txt" when it has none), cleaned so that it can only name a file inside the folder.
 * Null when no such name remains (an identifier of dots only).
 */
export function sourceCopyName(identifierNumber: string, sourceFilename: string): string | null {
  const dot = sourceFilename.lastIndexOf('.');
  const extension = dot >= 0 ? sourceFilename.slice(dot) : '.txt';
  const name = cleanName(identifierNumber + extension);
  if (name === '' || /^\.+$/.test(name)) return null;
  return name;
}
