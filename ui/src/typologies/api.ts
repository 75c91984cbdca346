/** The typology service: one operation per API call, each returning the response's `data`. */
import { apiClient, type QueryParams } from '../shell/api';
import type { Typology, TypologyFormValues } from './types';

const list = (payload: unknown): Typology[] => (Array.isArray(payload) ? (payload as Typology[]) : []);

export const typologyService = {
  async getAll(params: QueryParams = {}): Promise<Typology[]> {
    return list((await apiClient.get<unknown>('/typologies', params)).data);
  },

  async create(values: TypologyFormValues): Promise<Typology> {
    return (await apiClient.post<Typology>('/typologies', values)).data;
  },

  async update(id: number, values: TypologyFormValues): Promise<Typology> {
    return (await apiClient.put<Typology>(`/typologies/${id}`, values)).data;
  },

  async delete(id: number): Promise<void> {
    await apiClient.delete(`/typologies/${id}`);
  },
};
