/** Cache keys of the three typology lists. */
export const typologyKeys = {
  /** Every management list of one user; creating, updating and deleting mark it stale. */
  user: (userId: string | number) => ['user-typologies', userId] as const,
  management: (userId: string | number, search: string) => ['user-typologies', userId, 'list', { search }] as const,
  /** The form's drop-down. */
  forChoosing: ['userTypologies'] as const,
  /** The service-orders page's filter. */
  forFiltering: ['typologies', 'list'] as const,
};
