import { Bell, Plus, X } from 'lucide-react';
import { useState } from 'react';
import { Button, Spinner, DatePicker, TimePicker, Tip } from '../shell/controls';
import { Card, CardHeader } from '../shell/pages/Card';
import { MAX_NOTE_LENGTH, noteBody, reminderText, type DashboardNote, type NoteBody } from './notes';

export interface NotesCardProps {
  notes: readonly DashboardNote[];
  saving: boolean;
  /** Saves the note; true when it was saved (the fields are then emptied). */
  onSave(body: NoteBody): Promise<boolean>;
  onDelete(note: DashboardNote): void;
}

/** "Anotações Rápidas": a new note with an optional reminder, and the list of notes. */
export function NotesCard({ notes, saving, onSave, onDelete }: NotesCardProps) {
  const [content, setContent] = useState('');
  const [date, setDate] = useState('');
  const [time, setTime] = useState('');
  const body = noteBody(content, date, time);

  const save = async () => {
    if (!body || saving) return;
    if (await onSave(body)) {
      setContent('');
      setDate('');
      setTime('');
    }
  };

  return (
    <Card>
      <CardHeader title="Anotações Rápidas" />
      <div className="flex flex-col gap-3 px-6 pb-6">
        <label htmlFor="dashboard-note" className="sr-only">
          Anotação
        </label>
        <textarea
          id="dashboard-note"
          className="min-h-[60px] w-full rounded-md border border-input bg-background px-3 py-2 text-sm placeholder:text-muted-foreground focus-visible:ring-2 focus-visible:ring-ring focus-visible:outline-none"
          placeholder="Nova anotação..."
          maxLength={MAX_NOTE_LENGTH}
          value={content}
          onChange={(e) => setContent(e.target.value)}
        />
        <div className="flex flex-wrap items-center gap-2">
          <Bell className="size-4 text-muted-foreground" aria-hidden />
          <span className="text-sm text-muted-foreground">Lembrete:</span>
          <label htmlFor="dashboard-note-date" className="sr-only">
            Data do lembrete
          </label>
          <div className="w-56">
            <DatePicker id="dashboard-note-date" value={date} onChange={setDate} />
          </div>
          <label htmlFor="dashboard-note-time" className="sr-only">
            Horário do lembrete
          </label>
          <div className="w-56">
            <TimePicker id="dashboard-note-time" value={time} onChange={setTime} />
          </div>
          <Button className="ml-auto" disabled={saving || body === null} onClick={() => void save()}>
            {saving ? <Spinner className="size-4" /> : <Plus className="size-4" aria-hidden />}
            Salvar
          </Button>
        </div>
        {notes.length === 0 ? (
          <p className="text-sm text-muted-foreground">Sem anotações</p>
        ) : (
          <ul aria-label="Anotações" className="flex max-h-[200px] flex-col gap-2 overflow-y-auto">
            {notes.map((note) => (
              <li key={note.id} className="flex items-start justify-between gap-2 rounded-md border p-2 text-sm">
                <div className="flex min-w-0 flex-col gap-1">
                  <p className="whitespace-pre-wrap [overflow-wrap:anywhere]">{note.content}</p>
                  {note.alertAt && (
                    <p className="flex items-center gap-1 text-xs text-muted-foreground">
                      <Bell className="size-3" aria-hidden />
                      {reminderText(note.alertAt)}
                    </p>
                  )}
                </div>
                <Tip label="Remover anotação">
                  <button
                    type="button"
                    className="inline-flex size-6 shrink-0 items-center justify-center rounded-md hover:bg-accent"
                    aria-label="Remover anotação"
                    onClick={() => onDelete(note)}
                  >
                    <X className="size-3" aria-hidden />
                  </button>
                </Tip>
              </li>
            ))}
          </ul>
        )}
      </div>
    </Card>
  );
}
