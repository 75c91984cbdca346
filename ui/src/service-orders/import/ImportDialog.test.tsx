import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toast } from '../../shell/toasts';
import { FILES_DROPPED_EVENT, ImportDialog } from './ImportDialog';
import type { ImportRequest } from './useImportServiceOrders';

const b64 = (text: string) => Buffer.from(text, 'utf8').toString('base64');
const txt = (name: string, text = `conteúdo de ${name}`) => new File([text], name, { type: 'text/plain' });

function renderDialog() {
  const onImport = vi.fn(async (_request: ImportRequest) => {});
  const onClose = vi.fn();
  const view = render(<ImportDialog open onClose={onClose} onImport={onImport} pending={false} />);
  const rerender = (open: boolean) => view.rerender(<ImportDialog open={open} onClose={onClose} onImport={onImport} pending={false} />);
  return { onImport, onClose, rerender };
}

const fileInput = () => screen.getByTestId('import-file-input') as HTMLInputElement;
const importButton = () => screen.getByRole('button', { name: 'Importar' });

beforeEach(() => {
  vi.spyOn(toast, 'error');
  vi.spyOn(toast, 'info');
});
afterEach(() => vi.restoreAllMocks());

describe('import dialog, files', () => {
  it('keeps the .txt files, duplicates included, and refuses each other name with its own toast', async () => {
    const { onImport } = renderDialog();
    expect(screen.getByText('Arraste arquivos aqui ou clique para selecionar')).toBeInTheDocument();
    expect(fileInput()).toHaveAttribute('accept', '.txt');
    await userEvent.upload(fileInput(), [txt('a.txt'), txt('B.TXT'), txt('notas.md'), txt('a.txt')], { applyAccept: false });
    expect(vi.mocked(toast.error).mock.calls).toEqual([['Arquivo B.TXT não é .txt'], ['Arquivo notas.md não é .txt']]);
    expect(screen.getByText('2 arquivo(s) selecionado(s)')).toBeInTheDocument();

    await userEvent.click(screen.getAllByRole('button', { name: 'Remover a.txt' })[1]!);
    await userEvent.upload(fileInput(), [txt('c.txt', 'OS: 3')]);
    await userEvent.click(importButton());
    expect(toast.info).toHaveBeenCalledWith('Importando 2 arquivo(s)...');
    // The bytes as they are, for the server to decide their encoding.
    expect(onImport).toHaveBeenCalledWith({
      files: [
        { filename: 'a.txt', contentBase64: b64('conteúdo de a.txt') },
        { filename: 'c.txt', contentBase64: b64('OS: 3') },
      ],
      sourceType: 'file_import',
    });
  });

  it('asks for a file before importing', async () => {
    const { onImport } = renderDialog();
    await userEvent.click(importButton());
    expect(toast.error).toHaveBeenCalledWith('Selecione pelo menos um arquivo');
    expect(onImport).not.toHaveBeenCalled();
  });

  it('takes files dropped on the zone, highlighting it while they are over it', async () => {
    renderDialog();
    const zone = screen.getByTestId('import-drop-zone');
    const dataTransfer = { files: [txt('solto.txt'), txt('foto.png')] };
    act(() => void zone.dispatchEvent(Object.assign(new Event('dragover', { bubbles: true, cancelable: true }), { dataTransfer })));
    expect(zone).toHaveAttribute('data-drag-over', 'true');
    act(() => void zone.dispatchEvent(Object.assign(new Event('drop', { bubbles: true, cancelable: true }), { dataTransfer })));
    expect(zone).not.toHaveAttribute('data-drag-over');
    expect(within(screen.getByRole('list', { name: 'Arquivos selecionados' })).getByText('solto.txt')).toBeInTheDocument();
    expect(toast.error).toHaveBeenCalledWith('Arquivo foto.png não é .txt');
  });

  it('takes the files the desktop host read for a drop on its window, through the same filter', async () => {
    const { onImport } = renderDialog();
    act(() => {
      window.dispatchEvent(
        new CustomEvent(FILES_DROPPED_EVENT, {
          detail: [
            { name: 'banco.txt', contentBase64: 'T1M6IDE=' },
            { name: 'grande.txt', error: 'arquivo maior que 8 MiB' },
            { name: 'planilha.xlsx', contentBase64: '' },
          ],
        }),
      );
    });
    expect(toast.error).toHaveBeenCalledWith('Não foi possível ler o arquivo grande.txt: arquivo maior que 8 MiB');
    expect(toast.error).toHaveBeenCalledWith('Arquivo planilha.xlsx não é .txt');
    await userEvent.click(importButton());
    expect(onImport).toHaveBeenCalledWith({ files: [{ filename: 'banco.txt', contentBase64: 'T1M6IDE=' }], sourceType: 'file_import' });
  });
});

describe('import dialog, pasted text', () => {
  it('sends the text as typed, asks for one when blank, and reopens on the tab last used with nothing kept', async () => {
    const { onImport, rerender } = renderDialog();
    await userEvent.click(screen.getByRole('tab', { name: 'Copiar e Colar' }));
    const area = screen.getByPlaceholderText('Cole o conteúdo aqui...');
    await userEvent.type(area, '   ');
    await userEvent.click(importButton());
    expect(toast.error).toHaveBeenCalledWith('Cole o conteúdo a ser importado');
    expect(onImport).not.toHaveBeenCalled();

    await userEvent.type(area, 'OS: 1');
    await userEvent.click(importButton());
    expect(toast.info).toHaveBeenCalledWith('Importando...');
    expect(onImport).toHaveBeenCalledWith({ content: '   OS: 1', sourceType: 'copy_paste' });

    rerender(false);
    rerender(true);
    expect(screen.getByRole('tab', { name: 'Copiar e Colar' })).toHaveAttribute('data-state', 'active');
    expect(screen.getByPlaceholderText('Cole o conteúdo aqui...')).toHaveValue('');
  });
});
