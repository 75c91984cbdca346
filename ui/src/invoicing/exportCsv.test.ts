import { describe, expect, it, vi } from 'vitest';
import { exportInvoicingCsv, NO_BASE_FOLDER, type ExportDeps } from './exportCsv';

const rows = [{ os: { id: 1, identifierNumber: 'OS-1' }, totalCents: 100, text: 'T' }];

function deps(over: Partial<ExportDeps>): ExportDeps {
  return {
    insideHost: () => true,
    basePath: async () => '/base',
    userName: () => 'Ana',
    writeMonthFile: vi.fn(async () => '/base/Ana/2025/MARCO/faturamento-2025-03.csv'),
    download: vi.fn(),
    ...over,
  };
}

describe('CSV export', () => {
  it('inside the desktop app hands the month and the file to the host and answers its path', async () => {
    const d = deps({});
    await expect(exportInvoicingCsv(rows, '2025-03', d)).resolves.toEqual({
      kind: 'saved',
      path: '/base/Ana/2025/MARCO/faturamento-2025-03.csv',
    });
    expect(d.writeMonthFile).toHaveBeenCalledWith(
      expect.objectContaining({ basePath: '/base', userName: 'Ana', year: '2025', month: '03', fileName: 'faturamento-2025-03.csv' }),
    );
    expect(d.download).not.toHaveBeenCalled();
  });

  it('in a browser downloads the file', async () => {
    const d = deps({ insideHost: () => false });
    await expect(exportInvoicingCsv(rows, '2025-03', d)).resolves.toEqual({ kind: 'downloaded', fileName: 'faturamento-2025-03.csv' });
    expect(d.download).toHaveBeenCalledWith('faturamento-2025-03.csv', expect.stringMatching(/^\uFEFFCódigo;/));
  });

  it('without a base folder, or when the host refuses, says so', async () => {
    await expect(exportInvoicingCsv(rows, '2025-03', deps({ basePath: async () => ' ' }))).rejects.toThrow(NO_BASE_FOLDER);
    const refusing = deps({ writeMonthFile: async () => Promise.reject('invalid user name') });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(exportInvoicingCsv(rows, '2025-03', refusing)).rejects.toThrow('Erro ao salvar o CSV');
  });
});
