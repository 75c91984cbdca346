import { describe, expect, it } from 'vitest';
import { inTimeZone } from '../shell/format/timeZone.test-support';
import { noteBody, reminderText } from './notes';

describe('the body of a new note', () => {
  it.each([
    ['a date and a time', 'Ligar', '2025-03-12', '09:30', { content: 'Ligar', alertAt: '2025-03-12T09:30' }],
    ['a date and no time: midnight', 'Ligar', '2025-03-12', '', { content: 'Ligar', alertAt: '2025-03-12T00:00' }],
    ['a time and no date: no reminder', 'Ligar', '', '09:30', { content: 'Ligar' }],
    ['blanks around the words, kept', '  Ligar  ', '', '', { content: '  Ligar  ' }],
    ['only blanks: nothing to save', ' \n\t ', '2025-03-12', '09:30', null],
    ['no text', '', '', '', null],
  ])('%s', (_case, content, date, time, body) => {
    expect(noteBody(content, date, time)).toEqual(body);
  });
});

describe('a reminder as shown', () => {
  it('is the local date and time, dd/mm/yyyy hh:mm', () => {
    inTimeZone('America/Sao_Paulo', () => {
      expect(reminderText('2025-03-12T09:30')).toBe('12/03/2025 09:30');
      expect(reminderText('2025-03-12T00:00:00Z')).toBe('11/03/2025 21:00');
    });
    inTimeZone('Asia/Tokyo', () => expect(reminderText('2025-03-12T00:00:00Z')).toBe('12/03/2025 09:00'));
    expect(reminderText('sem data')).toBe('sem data');
  });
});
