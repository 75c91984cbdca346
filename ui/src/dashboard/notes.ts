/** Quick notes: the body a save sends, and how a reminder reads. */

export interface DashboardNote {
  id: number | string;
  content: string;
  /** Date-time of the reminder, or absent. */
  alertAt?: string | null;
  [field: string]: unknown;
}

/** The most characters the server keeps in a note. */
export const MAX_NOTE_LENGTH = 2000;

export interface NoteBody {
  content: string;
  alertAt?: string;
}

/**
 * The body of a new note, or null when its text holds only blanks. The text goes as typed; a
 * reminder needs a date (YYYY-MM-DD), at 00:00 when no time (HH:MM) is given; a time alone is ignored.
 */
export function noteBody(content: string, date: string, time: string): NoteBody | null {
  if (content.trim() === '') return null;
  if (!date) return { content };
  return { content, alertAt: `${date}T${time || '00:00'}` };
}

const pad = (n: number) => String(n).padStart(2, '0');

/** A reminder as dd/mm/yyyy hh:mm in local time; the text itself when it is not a date. */
export function reminderText(alertAt: string): string {
  const date = new Date(alertAt);
  if (Number.isNaN(date.getTime())) return alertAt;
  return `${pad(date.getDate())}/${pad(date.getMonth() + 1)}/${date.getFullYear()} ${pad(date.getHours())}:${pad(date.getMinutes())}`;
}
