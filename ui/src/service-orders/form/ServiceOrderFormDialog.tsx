import { zodResolver } from '@hookform/resolvers/zod';
import * as Tabs from '@radix-ui/react-tabs';
import { useEffect, useId, useMemo, useState, type ChangeEvent, type FocusEvent, type ReactNode } from 'react';
import { Controller, useForm, type FieldPath, type Resolver, type UseFormRegisterReturn } from 'react-hook-form';
import type { z } from 'zod';
import { DatePicker, TimePicker, Button, Field, Modal, SelectInput, TextArea, TextInput } from '../../shell/controls';
import { BRAZILIAN_STATES, maskCep, maskCpfCnpj, maskMoneyEdit, maskPhone, PHONE_PLACEHOLDER } from '../../shell/format';
import { addressFieldsFromLookup, cepDigits, locateAddress, lookupCep } from '../../shell/geo';
import { useTypologiesForChoosing } from '../typologyLists';
import type { ServiceOrder, ServiceOrderPayload } from '../../shell/records';
import { toast } from '../../shell/toasts';
import { failureMessage } from '../../shell/api';
import {
  buildOSFormSchema,
  emptyOSFormValues,
  osFormValuesFromRecord,
  osPayloadFromValues,
  type OSFormSchema,
  type OSFormValues,
} from './formValues';

export interface ServiceOrderFormDialogProps {
  open: boolean;
  /** The record being edited; none for a new service order. */
  record: ServiceOrder | null;
  /** The page's save is under way. */
  pending: boolean;
  onClose(): void;
  /** Creates or updates; rejects when the save failed, which keeps the dialog open. */
  onSave(payload: ServiceOrderPayload): Promise<unknown>;
}

export const FORM_TABS = [
  { value: 'basic', label: 'Básico' },
  { value: 'customer', label: 'Cliente' },
  { value: 'dates', label: 'Datas' },
  { value: 'financial', label: 'Financeiro' },
  { value: 'notes', label: 'Observações' },
] as const;
type FormTab = (typeof FORM_TABS)[number]['value'];

const STATE_OPTIONS = [{ value: '', label: 'Selecione' }, ...BRAZILIAN_STATES];
const INSPECTION_STATUS_OPTIONS = [
  { value: '', label: 'Selecione...' },
  { value: 'pendente', label: 'Pendente' },
  { value: 'agendada', label: 'Agendada' },
  { value: 'realizada', label: 'Realizada' },
  { value: 'cancelada', label: 'Cancelada' },
] as const;

const CEP_FILLS = [
  ['customerAddress.addressLine1', 'street'],
  ['customerAddress.addressLine2', 'complement'],
  ['customerAddress.neighborhood', 'neighborhood'],
  ['customerAddress.city', 'city'],
  ['customerAddress.state', 'state'],
] as const;

/** On every change the field's whole text is replaced by the mask's result. */
function maskedOnChange(registration: UseFormRegisterReturn, mask: (text: string) => string, after?: (text: string) => void) {
  return {
    ...registration,
    onChange: async (event: ChangeEvent<HTMLInputElement>) => {
      event.target.value = mask(event.target.value);
      await registration.onChange(event);
      after?.(event.target.value);
    },
  };
}

/** When the field is left its text is replaced by the mask's result. */
function maskedOnBlur(registration: UseFormRegisterReturn, mask: (text: string) => string) {
  return {
    ...registration,
    onBlur: async (event: FocusEvent<HTMLInputElement>) => {
      event.target.value = mask(event.target.value);
      await registration.onChange({ target: event.target, type: 'change' });
      await registration.onBlur(event);
    },
  };
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <fieldset className="flex flex-col gap-3">
      <legend className="mb-3 text-sm font-semibold text-primary">{title}</legend>
      <div className="grid grid-cols-1 gap-4 md:grid-cols-2">{children}</div>
    </fieldset>
  );
}

/** A labelled control that is not a plain input (the pickers). */
function ControlField({ label, error, children }: { label: string; error?: string | undefined; children: (id: string) => ReactNode }) {
  const id = useId();
  return (
    <Field label={label} htmlFor={id} error={error}>
      {children(id)}
    </Field>
  );
}

/** The dialog in which a service order is created by hand or edited, over five tabs. */
export function ServiceOrderFormDialog({ open, record, pending, onClose, onSave }: ServiceOrderFormDialogProps) {
  // Stays on the last tab chosen, also when the dialog is opened again.
  const [tab, setTab] = useState<FormTab>('basic');
  const typologies = useTypologiesForChoosing();

  const schema = useMemo(
    () => buildOSFormSchema({ hadAddress: !record || !!record.customerAddress, hadContact: !record || !!record.contact }),
    [record],
  );
  const {
    control,
    register,
    handleSubmit,
    reset,
    setValue,
    getValues,
    formState: { errors, isSubmitted },
  } = useForm<OSFormValues, unknown, z.output<OSFormSchema>>({
    resolver: zodResolver(schema) as unknown as Resolver<OSFormValues, unknown, z.output<OSFormSchema>>,
    defaultValues: emptyOSFormValues(),
    shouldFocusError: false,
  });

  useEffect(() => {
    if (open) reset(record ? osFormValuesFromRecord(record) : emptyOSFormValues());
  }, [open, record, reset]);

  const fillAddressFrom = async (cepText: string) => {
    if (cepDigits(cepText) === null) return;
    const found = await lookupCep(cepText);
    if (!found) return;
    const address = addressFieldsFromLookup(found);
    for (const [field, from] of CEP_FILLS) setValue(field, address[from], { shouldValidate: isSubmitted });
  };

  // Orders need coordinates to be routed; most typed by hand have none, so the CEP supplies them.
  const [locating, setLocating] = useState(false);
  const fillCoordinates = async () => {
    setLocating(true);
    try {
      const address = getValues('customerAddress');
      let found;
      try {
        found = await locateAddress({
          cep: address?.zipCode,
          street: address?.addressLine1,
          number: address?.number,
          neighborhood: address?.neighborhood,
          city: address?.city,
          state: address?.state,
        });
      } catch (error) {
        toast.error(failureMessage(error, 'Erro ao obter coordenadas'));
        return;
      }
      if (!found) {
        toast.error('Nenhuma coordenada encontrada para este endereço');
        return;
      }
      setValue('latitude', String(found.latitude), { shouldDirty: true });
      setValue('longitude', String(found.longitude), { shouldDirty: true });
      toast.success(`Coordenadas preenchidas: ${found.latitude}, ${found.longitude}`);
    } finally {
      setLocating(false);
    }
  };

  const submit = handleSubmit(async (values) => {
    const hadCoordinates = !!record && (record.latitude != null || record.longitude != null);
    try {
      await onSave(osPayloadFromValues(values, { hadCoordinates }));
    } catch {
      // The page has shown the failure; the entries stay for another try.
    }
  });

  const money = (name: 'value' | 'offsetValue') => {
    const registration = register(name);
    return {
      ...registration,
      onChange: async (event: ChangeEvent<HTMLInputElement>) => {
        const erasing = (event.nativeEvent as InputEvent).inputType?.startsWith('delete') ?? false;
        setValue(name, maskMoneyEdit(event.target.value, erasing), { shouldValidate: true, shouldDirty: true });
      },
    };
  };

  const typologyPlaceholder = typologies.isLoading
    ? 'Carregando...'
    : (typologies.data ?? []).length === 0
      ? 'Nenhuma tipologia'
      : 'Selecione...';
  const typologyOptions = [
    { value: '', label: typologyPlaceholder },
    ...(typologies.data ?? []).map((t) => ({ value: String(t.id), label: `${t.code} - ${t.name}` })),
  ];

  const err = (name: FieldPath<OSFormValues>) => {
    const parts = name.split('.');
    let node: unknown = errors;
    for (const p of parts) node = (node as Record<string, unknown> | undefined)?.[p];
    return (node as { message?: string } | undefined)?.message;
  };
  const tabHasError: Record<FormTab, boolean> = {
    basic: !!errors.typologyId,
    customer: !!errors.customerAddress || !!errors.contact,
    dates: false,
    financial: !!errors.value || !!errors.offsetValue,
    notes: false,
  };

  const editing = record !== null;

  return (
    <Modal
      open={open}
      onOpenChange={(next) => {
        if (!next) onClose();
      }}
      title={editing ? 'Editar OS' : 'Nova OS'}
      description={editing ? 'Edite os detalhes da ordem de serviço.' : 'Preencha os dados para criar uma nova ordem de serviço.'}
      className="max-w-3xl"
    >
      <form
        onSubmit={submit}
        // The browser refuses a malformed e-mail or number with its own notice; bring its tab forward so it can be seen.
        onInvalidCapture={(event) => {
          const panel = (event.target as HTMLElement).closest<HTMLElement>('[data-form-tab]');
          if (panel?.dataset.formTab) setTab(panel.dataset.formTab as FormTab);
        }}
        className="flex min-h-0 flex-1 flex-col gap-4"
      >
        <Tabs.Root value={tab} onValueChange={(v) => setTab(v as FormTab)} className="flex min-h-0 flex-1 flex-col gap-4">
          <Tabs.List className="grid grid-cols-5 gap-1 rounded-md bg-muted p-1">
            {FORM_TABS.map((t) => (
              <Tabs.Trigger
                key={t.value}
                value={t.value}
                className="relative rounded-sm px-2 py-1.5 text-sm font-medium text-muted-foreground data-[state=active]:bg-background data-[state=active]:text-foreground"
              >
                {t.label}
                {tabHasError[t.value] && <span className="absolute top-1 right-1 size-1.5 rounded-full bg-red-500" aria-hidden />}
              </Tabs.Trigger>
            ))}
          </Tabs.List>

          <div className="min-h-0 flex-1 overflow-y-auto pr-1">
            <Tabs.Content value="basic" data-form-tab="basic" forceMount className="flex flex-col gap-4 data-[state=inactive]:hidden">
              <Controller
                control={control}
                name="typologyId"
                render={({ field }) => (
                  <SelectInput
                    label="Tipologia *"
                    options={typologyOptions}
                    error={err('typologyId')}
                    name={field.name}
                    ref={field.ref}
                    onBlur={field.onBlur}
                    value={field.value ? String(field.value) : ''}
                    onChange={(e) => field.onChange(e.target.value === '' ? 0 : Number(e.target.value))}
                  />
                )}
              />
              <TextInput label="Número da OS" {...register('number')} />
            </Tabs.Content>

            <Tabs.Content value="customer" data-form-tab="customer" forceMount className="flex flex-col gap-6 data-[state=inactive]:hidden">
              <Section title="Dados do Cliente">
                <TextInput label="Cliente" placeholder="Nome do cliente" {...register('customer')} />
                <TextInput
                  label="Documento do Cliente"
                  placeholder="CPF/CNPJ"
                  maxLength={18}
                  {...maskedOnChange(register('customerDocument'), maskCpfCnpj)}
                />
                <TextInput
                  label="Telefone do Cliente"
                  placeholder={PHONE_PLACEHOLDER}
                  maxLength={15}
                  {...maskedOnBlur(register('customerPhone'), maskPhone)}
                />
                <TextInput label="E-mail do Cliente" type="email" placeholder="cliente@exemplo.com" {...register('customerEmail')} />
                <div className="md:col-span-2">
                  <TextInput label="Imóvel" placeholder="Dados do imóvel" {...register('property')} />
                </div>
              </Section>
              <Section title="Endereço do Cliente">
                <TextInput
                  label="CEP"
                  placeholder="00000-000"
                  maxLength={9}
                  inputMode="numeric"
                  {...maskedOnChange(register('customerAddress.zipCode'), maskCep, (t) => void fillAddressFrom(t))}
                />
                <TextInput
                  label="Rua/Logradouro"
                  placeholder="Rua exemplo"
                  error={err('customerAddress.addressLine1')}
                  {...register('customerAddress.addressLine1')}
                />
                <TextInput label="Número" placeholder="123" {...register('customerAddress.number')} />
                <TextInput label="Bairro" placeholder="Bairro" {...register('customerAddress.neighborhood')} />
                <TextInput label="Complemento" placeholder="Apto, sala" {...register('customerAddress.addressLine2')} />
                <TextInput label="Cidade" placeholder="Cidade" {...register('customerAddress.city')} />
                <SelectInput label="Estado" options={STATE_OPTIONS} {...register('customerAddress.state')} />
                <div className="flex items-end">
                  <Button variant="outline" disabled={locating} onClick={() => void fillCoordinates()}>
                    Obter coordenadas
                  </Button>
                </div>
              </Section>
              <Section title="Contato">
                <TextInput label="Nome" {...register('contact.name')} />
                <TextInput
                  label="Telefone"
                  placeholder={PHONE_PLACEHOLDER}
                  maxLength={15}
                  {...maskedOnBlur(register('contact.phone'), maskPhone)}
                />
                <TextInput
                  label="WhatsApp"
                  placeholder={PHONE_PLACEHOLDER}
                  maxLength={15}
                  {...maskedOnBlur(register('contact.whatsapp'), maskPhone)}
                />
                <TextInput label="E-mail" type="email" {...register('contact.email')} />
              </Section>
            </Tabs.Content>

            <Tabs.Content
              value="dates"
              data-form-tab="dates"
              forceMount
              className="grid grid-cols-1 gap-4 md:grid-cols-2 data-[state=inactive]:hidden"
            >
              {(
                [
                  ['receiveDate', 'Data de Recebimento'],
                  ['deadline', 'Prazo'],
                  ['deliveryDate', 'Data de Entrega'],
                  ['inspectionDate', 'Data de Vistoria'],
                  ['finishDate', 'Data de Conclusão'],
                ] as const
              ).map(([name, label]) => (
                <Controller
                  key={name}
                  control={control}
                  name={name}
                  render={({ field }) => (
                    <ControlField label={label}>
                      {(id) => <DatePicker id={id} value={field.value} onChange={field.onChange} />}
                    </ControlField>
                  )}
                />
              ))}
              <Controller
                control={control}
                name="inspectionTime"
                render={({ field }) => (
                  <ControlField label="Horário de Vistoria">
                    {(id) => <TimePicker id={id} value={field.value} onChange={field.onChange} />}
                  </ControlField>
                )}
              />
              <SelectInput label="Status da Vistoria" options={INSPECTION_STATUS_OPTIONS} {...register('inspectionStatus')} />
            </Tabs.Content>

            <Tabs.Content
              value="financial"
              data-form-tab="financial"
              forceMount
              className="grid grid-cols-1 gap-4 md:grid-cols-2 data-[state=inactive]:hidden"
            >
              <TextInput label="Valor" placeholder="0,00" inputMode="numeric" error={err('value')} {...money('value')} />
              <TextInput
                label="Valor de Deslocamento"
                placeholder="0,00"
                inputMode="numeric"
                error={err('offsetValue')}
                {...money('offsetValue')}
              />
              <TextInput label="Latitude" type="number" step="any" placeholder="-23.550520" {...register('latitude')} />
              <TextInput label="Longitude" type="number" step="any" placeholder="-46.633308" {...register('longitude')} />
            </Tabs.Content>

            <Tabs.Content value="notes" data-form-tab="notes" forceMount className="flex flex-col gap-4 data-[state=inactive]:hidden">
              <TextArea label="Observações" rows={4} placeholder="Observações gerais..." {...register('observation')} />
              <TextArea label="Descrição" rows={6} placeholder="Descrição detalhada..." {...register('description')} />
            </Tabs.Content>
          </div>
        </Tabs.Root>

        <div className="flex justify-end gap-2 border-t pt-4">
          <Button variant="outline" onClick={onClose}>
            Cancelar
          </Button>
          <Button type="submit" disabled={pending}>
            {pending ? 'Salvando...' : editing ? 'Salvar Alterações' : 'Criar OS'}
          </Button>
        </div>
      </form>
    </Modal>
  );
}
