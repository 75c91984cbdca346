import { useState } from 'react';
import { useNavigate } from 'react-router';
import { Spinner } from '../shell/controls';
import type { AppNavigationState } from '../shell/routing/paths';
import { AppPaths } from '../shell/routing/paths';
import { toast } from '../shell/toasts';
import type { AlertEntry } from './alerts';
import { AlertsTable } from './AlertsTable';
import { InvoicingExpensesChart, MonthlyChart } from './Charts';
import {
  useCreateNote,
  useDashboardNotes,
  useDashboardStats,
  useDashboardWarnings,
  useDeleteNote,
  useInvoicingExpenses,
  useMonthlyCounts,
} from './hooks';
import { MonthBar } from './MonthBar';
import { currentMonth, yearAndMonth } from './months';
import type { DashboardNote, NoteBody } from './notes';
import { NotesCard } from './NotesCard';
import { StatCards } from './StatCards';

/** "/dashboard": the chosen month's figures and charts, the deadline alerts and the quick notes. */
export function DashboardPage() {
  const navigate = useNavigate();
  // Each visit starts at the clock's month.
  const [month, setMonth] = useState(() => currentMonth());
  const { year, month: monthNumber } = yearAndMonth(month);

  const stats = useDashboardStats(year, monthNumber);
  const warnings = useDashboardWarnings();
  const monthly = useMonthlyCounts(year, monthNumber);
  const invoicingExpenses = useInvoicingExpenses(year, monthNumber);
  const notes = useDashboardNotes();
  const createNote = useCreateNote();
  const deleteNote = useDeleteNote();

  const openAlert = (entry: AlertEntry) => {
    const state: AppNavigationState = { openOSId: entry.id };
    navigate(AppPaths.SERVICE_ORDERS, { state });
  };

  const saveNote = async (body: NoteBody) => {
    try {
      await createNote.mutateAsync(body);
    } catch (failure) {
      console.error('Erro ao salvar anotação:', failure);
      return false;
    }
    toast.success('Anotação salva!');
    return true;
  };

  const removeNote = (note: DashboardNote) => {
    deleteNote.mutate(note.id, {
      onSuccess: () => toast.success('Anotação removida'),
      onError: (failure) => console.error('Erro ao remover anotação:', failure),
    });
  };

  // Until the figures first arrive (a failure counts as arrived: the figures then read 0). A later
  // change of month keeps the page: the parts that reload show it themselves.
  if (stats.isPending) {
    return (
      <div className="flex h-64 items-center justify-center">
        <Spinner className="size-8" label="Carregando" />
      </div>
    );
  }

  return (
    <div className="flex flex-col gap-6">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <h1 className="text-2xl font-bold">Dashboard</h1>
        <MonthBar month={month} onChange={setMonth} />
      </div>
      <StatCards stats={stats.data} loading={stats.isPlaceholderData} />
      <AlertsTable entries={warnings.data ?? []} onOpen={openAlert} />
      <div className="grid gap-4 lg:grid-cols-2">
        <MonthlyChart data={monthly.data ?? []} loading={monthly.isPending || monthly.isPlaceholderData} />
        <InvoicingExpensesChart
          data={invoicingExpenses.data ?? []}
          loading={invoicingExpenses.isPending || invoicingExpenses.isPlaceholderData}
        />
      </div>
      <NotesCard notes={notes.data ?? []} saving={createNote.isPending} onSave={saveNote} onDelete={removeNote} />
    </div>
  );
}
