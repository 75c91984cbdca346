import ExcelJS from 'exceljs';
import { describe, expect, it, vi } from 'vitest';
import { exportInvoicingXlsx, type ExportDeps } from './exportCsv';
import { BRL_FORMAT, calendarDay, invoicingXlsx, XLSX_HEADERS } from './xlsx';

const rows = [
  {
    os: {
      id: 1,
      identifierNumber: '8.123.456',
      number: '0815',
      customer: '@Çaçapava =SUM(A1)',
      contact: { phone: '011987654321' },
      customerAddress: {
        addressLine1: '=HYPERLINK("http://x")',
        number: '012',
        neighborhood: '+Centro',
        city: 'São Paulo',
        state: 'SP',
        zipCode: '01001-000',
      },
      finishDate: '2025-03-05',
      isInvoiced: true,
    },
    totalCents: 1228724,
    text: 'PRESTAÇÃO DE 2 SERVIÇOS',
  },
  {
    os: { id: 2, identifierNumber: '-12', customer: null, finishDate: null, isInvoiced: false },
    totalCents: 1,
    text: 'T2',
  },
];

async function readBack(bytes: Uint8Array) {
  const workbook = new ExcelJS.Workbook();
  await workbook.xlsx.load(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer);
  return workbook.worksheets[0]!;
}

describe('Excel workbook export', () => {
  it('keeps each value’s kind: codes, phones and CEPs as text, amounts as R$ numbers, dates as dates, formulas never', async () => {
    const sheet = await readBack(await invoicingXlsx(rows, '2025-03'));
    expect(sheet.name).toBe('Faturamento 2025-03');
    expect((sheet.getRow(1).values as unknown[]).slice(1)).toEqual([...XLSX_HEADERS]);

    const { ValueType } = ExcelJS;
    const expectations: [string, ExcelJS.ValueType, unknown][] = [
      ['A2', ValueType.String, '8.123.456'],
      ['B2', ValueType.String, '0815'],
      ['C2', ValueType.String, '@Çaçapava =SUM(A1)'],
      ['D2', ValueType.String, '011987654321'],
      ['E2', ValueType.String, '=HYPERLINK("http://x")'],
      ['F2', ValueType.String, '012'],
      ['G2', ValueType.String, '+Centro'],
      ['H2', ValueType.String, 'São Paulo'],
      ['J2', ValueType.String, '01001-000'],
      ['K2', ValueType.Number, 12287.24],
      ['M2', ValueType.String, 'PRESTAÇÃO DE 2 SERVIÇOS'],
      ['N2', ValueType.String, 'Sim'],
      ['A3', ValueType.String, '-12'],
      ['K3', ValueType.Number, 0.01],
      ['N3', ValueType.String, 'Não'],
      ['A4', ValueType.String, 'Totais:'],
    ];
    for (const [address, type, value] of expectations) {
      const cell = sheet.getCell(address);
      expect({ address, type: cell.type, value: cell.value }).toEqual({ address, type, value });
    }
    // The finish date is a date cell of that calendar day; none where the order has none.
    const day = sheet.getCell('L2');
    expect(day.type).toBe(ValueType.Date);
    expect((day.value as Date).toISOString()).toBe('2025-03-05T00:00:00.000Z');
    expect(day.numFmt).toBe('dd/mm/yyyy');
    expect(sheet.getCell('L3').type).toBe(ValueType.Null);
    // Money shows in reais; the total is a sum of the column, its value stored with it.
    expect(sheet.getCell('K2').numFmt).toBe(BRL_FORMAT);
    const total = sheet.getCell('K4');
    expect(total.type).toBe(ValueType.Formula);
    expect(total.formula).toBe('SUM(K2:K3)');
    expect(total.result).toBe(12287.25);
    expect(total.numFmt).toBe(BRL_FORMAT);
    // No user text became a formula anywhere in the sheet.
    const formulas: string[] = [];
    sheet.eachRow((row) => row.eachCell((cell) => cell.type === ValueType.Formula && formulas.push(cell.address)));
    expect(formulas).toEqual(['K4']);
    expect(sheet.getColumn(3).width).toBeGreaterThan(20);
    expect(sheet.getColumn(13).width).toBeGreaterThan(40);
  });

  it('reads calendar days and refuses what is not one', () => {
    expect(calendarDay('2025-12-31T23:00:00Z')?.toISOString()).toBe('2025-12-31T00:00:00.000Z');
    for (const bad of [null, '', '2025-02-30', '31/12/2025', 'x']) expect(calendarDay(bad)).toBeNull();
  });

  it('inside the desktop app hands the workbook to the host in base64 beside the CSV', async () => {
    const writeMonthFile = vi.fn(async (_args: Record<string, string>) => '/base/Ana/2025/MARCO/faturamento-2025-03.xlsx');
    const deps: ExportDeps = {
      insideHost: () => true,
      basePath: async () => '/base',
      userName: () => 'Ana',
      writeMonthFile,
      download: vi.fn(),
    };
    await expect(exportInvoicingXlsx(rows, '2025-03', deps)).resolves.toEqual({
      kind: 'saved',
      path: '/base/Ana/2025/MARCO/faturamento-2025-03.xlsx',
    });
    const args = writeMonthFile.mock.calls[0]![0];
    expect(args).toMatchObject({
      basePath: '/base',
      userName: 'Ana',
      year: '2025',
      month: '03',
      fileName: 'faturamento-2025-03.xlsx',
      encoding: 'base64',
    });
    const bytes = Uint8Array.from(atob(args.content!), (c) => c.charCodeAt(0));
    const sheet = await readBack(bytes);
    expect(sheet.getCell('A2').value).toBe('8.123.456');
  });
});
