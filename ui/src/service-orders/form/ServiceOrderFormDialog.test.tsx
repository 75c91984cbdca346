import { QueryClientProvider } from '@tanstack/react-query';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { fakeFetch, jsonResponse, type Responder } from '../../shell/api/fakeFetch.test-support';
import { createAppQueryClient } from '../../shell/queryClient';
import type { ServiceOrder, ServiceOrderPayload } from '../../shell/records';
import { toast } from '../../shell/toasts';
import { ServiceOrderFormDialog } from './ServiceOrderFormDialog';

const TYPOLOGIES = [
  { id: 3, code: 'A413', name: 'Vistoria de obra' },
  { id: 4, code: 'B437', name: 'Avaliação de imóvel' },
];

const typologiesAnswer: Responder = (call) =>
  call.path === '/api/typologies/user' ? jsonResponse(200, { data: TYPOLOGIES }) : jsonResponse(404, {});

/** The dialog as the page hosts it: a button opens it, the save closes it when it succeeds. */
function Host({ record = null, onSave }: { record?: ServiceOrder | null; onSave(p: ServiceOrderPayload): Promise<unknown> }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        abrir
      </button>
      <ServiceOrderFormDialog
        open={open}
        record={record}
        pending={false}
        onClose={() => setOpen(false)}
        onSave={async (p) => {
          await onSave(p);
          setOpen(false);
        }}
      />
    </>
  );
}

function renderForm(
  props: { record?: ServiceOrder | null; onSave?: (p: ServiceOrderPayload) => Promise<unknown> } = {},
  respond: Responder = typologiesAnswer,
) {
  const fake = fakeFetch(respond);
  vi.stubGlobal('fetch', fake.fetch);
  const onSave = vi.fn(props.onSave ?? (async () => undefined));
  const user = userEvent.setup({ delay: null });
  render(
    <QueryClientProvider client={createAppQueryClient()}>
      <Host record={props.record ?? null} onSave={onSave} />
    </QueryClientProvider>,
  );
  return { user, onSave, calls: fake.calls };
}

const dialog = () => screen.getByRole('dialog');
const field = (label: string) => within(dialog()).getByLabelText(label) as HTMLInputElement;

async function chooseTab(user: ReturnType<typeof userEvent.setup>, name: string) {
  await user.click(within(dialog()).getByRole('tab', { name }));
}

describe('service-order form', () => {
  it('refuses a new order without typology, street or value, and sends nothing', async () => {
    const { user, onSave } = renderForm();
    expect(within(dialog()).getByRole('heading', { name: 'Nova OS' })).toBeInTheDocument();
    await user.click(within(dialog()).getByRole('button', { name: 'Criar OS' }));
    for (const message of ['Tipologia é obrigatória', 'Endereço é obrigatório', 'Valor é obrigatório']) {
      expect(await within(dialog()).findByText(message)).toBeInTheDocument();
    }
    expect(within(dialog()).queryByText('Valor de deslocamento é obrigatório')).toBeNull();
    expect(onSave).not.toHaveBeenCalled();
    // The dialog stays on the tab the user is on.
    expect(within(dialog()).getByRole('tab', { name: /Básico/ })).toHaveAttribute('aria-selected', 'true');
    // Each message sits under its own field.
    expect(field('Valor')).toHaveAccessibleDescription('Valor é obrigatório');
    expect(field('Rua/Logradouro')).toHaveAccessibleDescription('Endereço é obrigatório');
  });

  it('masks money as it is typed, converts it and adds the total', async () => {
    const { user, onSave } = renderForm();
    await within(dialog()).findByRole('option', { name: 'A413 - Vistoria de obra' });
    await user.selectOptions(field('Tipologia *'), 'B437 - Avaliação de imóvel');
    await chooseTab(user, 'Cliente');
    await user.type(field('Rua/Logradouro'), 'Rua das Flores');
    await chooseTab(user, 'Financeiro');
    expect(field('Valor de Deslocamento').value).toBe('0,00');
    await user.type(field('Valor'), '123456');
    expect(field('Valor').value).toBe('1.234,56');
    await user.click(within(dialog()).getByRole('button', { name: 'Criar OS' }));
    await waitFor(() => expect(onSave).toHaveBeenCalledTimes(1));
    const payload = onSave.mock.calls[0]![0];
    expect(payload).toMatchObject({
      typologyId: 4,
      value: '1234.56',
      offsetValue: '0.00',
      totalValue: '1234.56',
      customerAddress: { addressLine1: 'Rua das Flores', city: '', zipCode: '' },
      contact: { name: '', phone: '', whatsapp: '', email: '' },
      receiveDate: '',
    });
    for (const absent of ['status', 'referenceMonth', 'identifierNumber', 'folderPath', 'latitude', 'longitude']) {
      expect(payload).not.toHaveProperty(absent);
    }
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('clears the value message as soon as a value is typed', async () => {
    const { user } = renderForm();
    await user.click(within(dialog()).getByRole('button', { name: 'Criar OS' }));
    await chooseTab(user, 'Financeiro');
    expect(await within(dialog()).findByText('Valor é obrigatório')).toBeInTheDocument();
    await user.type(field('Valor'), '5');
    expect(field('Valor').value).toBe('0,05');
    await waitFor(() => expect(within(dialog()).queryByText('Valor é obrigatório')).toBeNull());
    await user.clear(field('Valor de Deslocamento'));
    expect(await within(dialog()).findByText('Valor de deslocamento é obrigatório')).toBeInTheDocument();
  });

  const record: ServiceOrder = {
    id: 12,
    status: 'Em Andamento',
    typologyId: 3,
    value: '1500.00',
    offsetValue: '250.5',
    finishDate: '2024-06-30T23:30:00.000Z',
    customerAddress: { addressLine1: 'Rua A', number: '10' },
    contact: { name: 'João', whatsapp: '11987654321', relationship: 'filho' },
  };

  it('shows an existing record in the form and saves it unchanged as it came', async () => {
    const { user, onSave } = renderForm({ record });
    expect(within(dialog()).getByRole('heading', { name: 'Editar OS' })).toBeInTheDocument();
    await chooseTab(user, 'Financeiro');
    expect(field('Valor').value).toBe('1.500,00');
    expect(field('Valor de Deslocamento').value).toBe('250,50');
    await chooseTab(user, 'Datas');
    expect(field('Data de Conclusão')).toHaveTextContent('30/06/2024');
    await chooseTab(user, 'Cliente');
    expect(field('WhatsApp').value).toBe('11987654321');
    await within(dialog()).findByRole('option', { name: 'A413 - Vistoria de obra' });
    await user.click(within(dialog()).getByRole('button', { name: 'Salvar Alterações' }));
    await waitFor(() => expect(onSave).toHaveBeenCalledTimes(1));
    expect(onSave.mock.calls[0]![0]).toMatchObject({
      typologyId: 3,
      value: '1500.00',
      offsetValue: '250.50',
      totalValue: '1750.5',
      finishDate: '2024-06-30',
      contact: { name: 'João', whatsapp: '11987654321' },
    });
  });

  it.each(['Telefone do Cliente', 'Telefone', 'WhatsApp'])('reformats "%s" when the field is left', async (label) => {
    const { user, onSave } = renderForm({ record });
    await chooseTab(user, 'Cliente');
    await user.clear(field(label));
    await user.type(field(label), '11987654321');
    expect(field(label).value).toBe('11987654321');
    await user.tab();
    expect(field(label).value).toBe('11 98765-4321');
    await user.click(within(dialog()).getByRole('button', { name: 'Salvar Alterações' }));
    await waitFor(() => expect(onSave).toHaveBeenCalled());
    const sent = onSave.mock.calls[0]![0];
    const value =
      label === 'Telefone do Cliente' ? sent.customerPhone : label === 'Telefone' ? sent.contact?.phone : sent.contact?.whatsapp;
    expect(value).toBe('11 98765-4321');
  });

  it('fills the address from a known CEP, replacing the complement and keeping the number', async () => {
    const { user } = renderForm(
      { record: { ...record, customerAddress: { addressLine1: 'Velha', addressLine2: 'Apto 1', number: '99' } } },
      (call) => {
        if (call.url.includes('viacep') || call.path.endsWith('/01001000/json/')) {
          return jsonResponse(200, { logradouro: 'Praça da Sé', bairro: 'Sé', localidade: 'São Paulo', uf: 'SP' });
        }
        return typologiesAnswer(call);
      },
    );
    await chooseTab(user, 'Cliente');
    await user.type(field('CEP'), '01001000');
    expect(field('CEP').value).toBe('01001-000');
    await waitFor(() => expect(field('Rua/Logradouro').value).toBe('Praça da Sé'));
    expect(field('Bairro').value).toBe('Sé');
    expect(field('Cidade').value).toBe('São Paulo');
    expect((field('Estado') as unknown as HTMLSelectElement).value).toBe('SP');
    expect(field('Complemento').value).toBe('');
    expect(field('Número').value).toBe('99');
  });

  it("fills the coordinates through the server's geocoder, and keeps them when nothing is found or the geocoder fails", async () => {
    const toastError = vi.spyOn(toast, 'error');
    const { user, calls } = renderForm(
      { record: { ...record, customerAddress: { addressLine1: 'Rua', zipCode: '01001-000' } } },
      (call) => {
        if (call.path.endsWith('/api/geocode')) {
          const cep = new URL(call.url).searchParams.get('cep');
          if (cep === '01001000') return jsonResponse(200, { data: { latitude: -23.551, longitude: -46.634 } });
          if (cep === '88888888')
            return jsonResponse(503, { message: 'O serviço de localização não respondeu. Tente novamente em instantes.' });
          return jsonResponse(404, { message: 'Endereço não encontrado' });
        }
        return typologiesAnswer(call);
      },
    );
    const geocoded = () => calls.filter((c) => c.path.endsWith('/api/geocode'));
    await chooseTab(user, 'Cliente');
    await user.click(within(dialog()).getByRole('button', { name: 'Obter coordenadas' }));
    await waitFor(() => expect(geocoded()).toHaveLength(1));
    // The street goes along with the CEP; no provider is called from the UI.
    expect(new URL(geocoded()[0]!.url).searchParams.get('street')).toBe('Rua');
    expect(calls.some((c) => c.path.endsWith('/geocode/search'))).toBe(false);
    await chooseTab(user, 'Financeiro');
    await waitFor(() => expect(field('Latitude').value).toBe('-23.551'));
    expect(field('Longitude').value).toBe('-46.634');
    await chooseTab(user, 'Cliente');
    fireEvent.change(field('CEP'), { target: { value: '99999-999' } });
    await user.click(within(dialog()).getByRole('button', { name: 'Obter coordenadas' }));
    await waitFor(() => expect(geocoded()).toHaveLength(2));
    expect(new URL(geocoded()[1]!.url).searchParams.get('cep')).toBe('99999999');
    await waitFor(() => expect(toastError).toHaveBeenLastCalledWith('Nenhuma coordenada encontrada para este endereço'));
    // A failing geocoder is said to be failing, not passed off as an address with no place.
    fireEvent.change(field('CEP'), { target: { value: '88888-888' } });
    await user.click(within(dialog()).getByRole('button', { name: 'Obter coordenadas' }));
    await waitFor(() =>
      expect(toastError).toHaveBeenLastCalledWith('O serviço de localização não respondeu. Tente novamente em instantes.'),
    );
    await chooseTab(user, 'Financeiro');
    expect(field('Latitude').value).toBe('-23.551');
  }, 60000);

  it('brings forward the tab of a field the browser refuses', async () => {
    renderForm();
    expect(within(dialog()).getByRole('tab', { name: /Básico/ })).toHaveAttribute('aria-selected', 'true');
    fireEvent.invalid(field('E-mail do Cliente'));
    await waitFor(() => expect(within(dialog()).getByRole('tab', { name: /Cliente/ })).toHaveAttribute('aria-selected', 'true'));
  });

  it('masks the customer document as a CNPJ on every change', async () => {
    const { user } = renderForm();
    await chooseTab(user, 'Cliente');
    await user.type(field('Documento do Cliente'), '12345678000195');
    expect(field('Documento do Cliente').value).toBe('12.345.678/0001-95');
  });

  it('keeps the entries when the save fails', async () => {
    const { user, onSave } = renderForm({
      record,
      onSave: async () => {
        throw new Error('recusada');
      },
    });
    await chooseTab(user, 'Observações');
    const notes = within(dialog()).getByRole('textbox', { name: 'Observações' });
    await user.type(notes, 'ligar antes');
    await user.click(within(dialog()).getByRole('button', { name: 'Salvar Alterações' }));
    await waitFor(() => expect(onSave).toHaveBeenCalled());
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    expect(notes).toHaveValue('ligar antes');
  });

  it('opens again on the last tab chosen, with its values reset', async () => {
    const { user } = renderForm();
    await chooseTab(user, 'Financeiro');
    await user.type(field('Valor'), '99');
    await user.click(within(dialog()).getByRole('button', { name: 'Cancelar' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    await user.click(screen.getByRole('button', { name: 'abrir' }));
    expect(within(dialog()).getByRole('tab', { name: /Financeiro/ })).toHaveAttribute('aria-selected', 'true');
    expect(field('Valor').value).toBe('');
  });

  it.each([
    ['while the list loads', () => new Promise<never>(() => undefined), 'Carregando...'],
    ['when the list is empty', () => jsonResponse(200, { data: [] }), 'Nenhuma tipologia'],
    ['when there are typologies', () => jsonResponse(200, { data: TYPOLOGIES }), 'Selecione...'],
  ])('the typology drop-down opens with its first entry %s', async (_case, answer, first) => {
    renderForm({}, answer as Responder);
    await waitFor(() => expect(within(field('Tipologia *')).getAllByRole('option')[0]).toHaveTextContent(first));
  });

  it('only logs a failed typology list', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    renderForm({}, () => jsonResponse(500, { message: 'falhou' }));
    await waitFor(() => expect(log).toHaveBeenCalledWith('Error loading typologies:', expect.anything()));
    expect(within(field('Tipologia *')).getAllByRole('option')).toHaveLength(1);
  });
});
