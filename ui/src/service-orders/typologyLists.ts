/**
 * The two typology lists the service-order screens read: the form's drop-down and the page's
 * filter. The typology screens change typologies under their own keys.
 */
import { useQuery } from '@tanstack/react-query';
import { useEffect } from 'react';
import { apiClient } from '../shell/api';
import type { Typology } from '../shell/records';

const list = (payload: unknown): Typology[] => (Array.isArray(payload) ? (payload as Typology[]) : []);

export const typologyListKeys = {
  /** The form's drop-down. */
  forChoosing: ['userTypologies'] as const,
  /** The service-orders page's filter. */
  forFiltering: ['typologies', 'list'] as const,
};

export const typologyLists = {
  /** The typologies a service order may be given (the form's drop-down). */
  async getForChoosing(): Promise<Typology[]> {
    return list((await apiClient.get<unknown>('/typologies/user')).data);
  },

  async getForFiltering(): Promise<Typology[]> {
    return list((await apiClient.get<unknown>('/typologies', { all: true })).data);
  },
};

/** The typologies the form offers. A failure only reaches the console. */
export function useTypologiesForChoosing() {
  const query = useQuery({ queryKey: typologyListKeys.forChoosing, queryFn: () => typologyLists.getForChoosing() });
  useEffect(() => {
    if (query.error) console.error('Error loading typologies:', query.error);
  }, [query.error]);
  return query;
}

export function useTypologiesForFiltering() {
  return useQuery({ queryKey: typologyListKeys.forFiltering, queryFn: () => typologyLists.getForFiltering() });
}
