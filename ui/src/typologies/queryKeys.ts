/** Cache keys of the typology management lists (the service-order screens keep their own two). */
export const typologyKeys = {
  /** Every management list of one user; creating, updating and deleting mark it stale. */
  user: (userId: string | number) => ['user-typologies', userId] as const,
  management: (userId: string | number, search: string) => ['user-typologies', userId, 'list', { search }] as const,
};
