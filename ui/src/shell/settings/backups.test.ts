import { describe, expect, it } from 'vitest';
import { backupWarning, formatSize, restoreQuestion, STALE_AFTER_SECONDS, type BackupStatus } from './backups';

const NOW = 1_800_000_000;
const copy = (takenAt: number) => ({ name: 'tarvo-2027-01-15-080000.db.gz', takenAt, size: 2048, automatic: true });
const status = (over: Partial<BackupStatus>): BackupStatus => ({
  available: true,
  folder: '/home/ana/Backups',
  folderChangeable: true,
  restoreAllowed: true,
  lastGood: copy(NOW - 3600),
  lastFailureAt: null,
  lastFailure: null,
  copies: [],
  ...over,
});

describe('backupWarning', () => {
  it.each([
    ['a recent good copy', status({}), null],
    ['a good copy exactly 3 days old', status({ lastGood: copy(NOW - STALE_AFTER_SECONDS) }), null],
    ['a good copy older than 3 days', status({ lastGood: copy(NOW - STALE_AFTER_SECONDS - 1) }), '⚠️ Backup atrasado'],
    ['no copy at all', status({ lastGood: null }), '⚠️ Nenhum backup feito'],
    [
      'a failure after the last good copy',
      status({ lastFailureAt: NOW - 60, lastFailure: 'O backup falhou: disco cheio' }),
      '⚠️ O último backup falhou',
    ],
    ['a failure with no good copy', status({ lastGood: null, lastFailureAt: NOW - 60, lastFailure: 'x' }), '⚠️ O último backup falhou'],
    ['a failure before the last good copy', status({ lastFailureAt: NOW - 7200, lastFailure: 'x' }), null],
    ['a server whose backups are not ours', status({ available: false, lastGood: null }), null],
    ['nothing loaded', undefined, null],
  ])('%s', (_case, given, title) => {
    expect(backupWarning(given, NOW)?.title ?? null).toBe(title);
  });

  it('says the failure and the age', () => {
    expect(backupWarning(status({ lastFailureAt: NOW, lastFailure: 'O backup falhou: disco cheio' }), NOW)?.message).toBe(
      'O backup falhou: disco cheio',
    );
    expect(backupWarning(status({ lastGood: copy(NOW - 5 * 86400 - 10) }), NOW)?.message).toBe('O último backup tem 5 dias.');
  });
});

describe('restoreQuestion', () => {
  it('names what replaces the data and that the current database is kept', () => {
    const text = restoreQuestion({ path: '/media/pen/tarvo.db.gz' });
    expect(text).toContain('o arquivo /media/pen/tarvo.db.gz');
    expect(text).toContain('serão substituídos');
    expect(text).toContain('guardado antes como um backup próprio');
    expect(text).toContain('entre novamente');
  });
});

describe('formatSize', () => {
  it.each([
    [512, '512 B'],
    [2048, '2 KB'],
    [5 * 1024 * 1024 + 300 * 1024, '5,3 MB'],
  ])('%i bytes read %s', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});
