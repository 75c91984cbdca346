import type { OSFilters } from './serviceOrder';

/**
 * The query string of a filter record, form-encoded (UTF-8 escapes, a space as "+"): one "status"
 * pair per status, "typologyId" whenever given (0 included), then "referenceMonth", "search",
 * "dateFrom" and "dateTo" when not empty.
 */
export function osFilterQueryString(filters: OSFilters = {}): string {
  const params = new URLSearchParams();
  const statuses = filters.status === undefined ? [] : typeof filters.status === 'string' ? [filters.status] : filters.status;
  for (const status of statuses) if (status !== '') params.append('status', status);
  if (typeof filters.typologyId === 'number' && Number.isFinite(filters.typologyId)) {
    params.append('typologyId', String(filters.typologyId));
  }
  for (const name of ['referenceMonth', 'search', 'dateFrom', 'dateTo'] as const) {
    const value = filters[name];
    if (typeof value === 'string' && value !== '') params.append(name, value);
  }
  return params.toString();
}

/** "/os", or "/os?" followed by the filter's query string. */
export function osListPath(filters: OSFilters = {}): string {
  const query = osFilterQueryString(filters);
  return query === '' ? '/os' : `/os?${query}`;
}
