/** The tools page's one call: every service order, under the service orders' own cache key. */
import { useQuery } from '@tanstack/react-query';
import { apiClient } from '../shell/api';
import type { ToolsOrder } from './researchSheets';

export const toolsKeys = {
  allOrders: () => ['os', 'list', {}] as const,
};

export async function getAllOrders(): Promise<ToolsOrder[]> {
  const payload = (await apiClient.get<unknown>('/os')).data;
  return Array.isArray(payload) ? (payload as ToolsOrder[]) : [];
}

export function useAllOrders() {
  return useQuery({ queryKey: toolsKeys.allOrders(), queryFn: getAllOrders });
}
