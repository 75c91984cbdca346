import { useEffect, useState } from 'react';
import type { ServiceOrder } from '../../shell/records';
import { useServiceOrder } from '../hooks';
import type { LocationRequest } from './detailsRules';

/**
 * The dialog's own state: the record shown (the page's, replaced by the cache's fresh copy of the
 * same order as soon as it arrives), the open tab and the secondary dialogs. Each opening starts
 * on "Detalhes", with no secondary dialog.
 */
export function useDetailsDialog(open: boolean, record: ServiceOrder | null) {
  const fresh = useServiceOrder(open && record ? record.id : null);
  const os = record && fresh.data && fresh.data.id === record.id ? fresh.data : record;
  const [tab, setTab] = useState('details');
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [location, setLocation] = useState<LocationRequest | null>(null);

  useEffect(() => {
    if (!open) return;
    setTab('details');
    setConfirmDelete(false);
    setLocation(null);
  }, [open, record?.id]);

  return { os, tab, setTab, confirmDelete, setConfirmDelete, location, setLocation };
}
