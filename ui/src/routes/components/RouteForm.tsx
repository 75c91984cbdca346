import * as Tabs from '@radix-ui/react-tabs';
import { X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { getApiErrorMessage } from '../errors';
import { DatePicker, TimePicker, Tip } from '../../shell/controls';
import { BRAZILIAN_STATES } from '../../shell/format';
import { locateAddress } from '../../shell/geo';
import { useSessionStore } from '../../shell/session/sessionStore';
import { toast } from '../../shell/toasts';
import { useCreateRoute, useRoutes, useUpdateRoute } from '../hooks';
import { Badge, Button, Field, Modal, SelectInput, TextInput } from '../kit';
import {
  addressFromGeocoding,
  appendPicked,
  checkRouteForm,
  defaultFormValues,
  formValuesFromRoute,
  maskRouteCep,
  profileAddressLine,
  routePayload,
  VISIT_DURATIONS,
  type CustomAddress,
  type RouteFormValues,
} from '../routeForm';
import type { Route } from '../types';
import { ServiceOrderPicker } from './ServiceOrderPicker';

/** Fields return to their defaults this long after the form closes (after its closing animation). */
export const FORM_RESET_DELAY_MS = 300;

export interface RouteFormProps {
  open: boolean;
  /** The route being edited, or null for a new one. */
  route: Route | null;
  routes?: readonly Route[];
  onClose(): void;
}

type FormTab = 'basic' | 'address' | 'os';

const tabClass =
  'rounded-sm px-2 py-1.5 text-sm font-medium text-muted-foreground data-[state=active]:bg-background data-[state=active]:text-foreground';

export function RouteForm({ open, route, routes, onClose }: RouteFormProps) {
  const [values, setValues] = useState<RouteFormValues>(() => defaultFormValues());
  const [tab, setTab] = useState<FormTab>('basic');
  const [pickerOpen, setPickerOpen] = useState(false);
  const listed = useRoutes().data;
  const profile = useSessionStore((s) => s.user?.address ?? null);
  const create = useCreateRoute();
  const update = useUpdateRoute();
  const pending = create.isPending || update.isPending;
  const resetTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const editing = route !== null;

  useEffect(() => {
    if (!open) return;
    if (resetTimer.current) clearTimeout(resetTimer.current);
    setTab('basic');
    if (route) setValues((v) => formValuesFromRoute(route, v.visitDurationMinutes));
    else setValues((v) => ({ ...v, useUserAddress: true }));
  }, [open, route]);

  useEffect(() => () => void (resetTimer.current && clearTimeout(resetTimer.current)), []);

  const close = () => {
    onClose();
    if (resetTimer.current) clearTimeout(resetTimer.current);
    resetTimer.current = setTimeout(() => {
      setValues(defaultFormValues());
      setTab('basic');
    }, FORM_RESET_DELAY_MS);
  };

  const set = (patch: Partial<RouteFormValues>) => setValues((v) => ({ ...v, ...patch }));
  const setAddress = (patch: Partial<CustomAddress>) => setValues((v) => ({ ...v, address: { ...v.address, ...patch } }));

  const changeCep = (typed: string) => {
    const zipCode = maskRouteCep(typed);
    setAddress({ zipCode });
    if (zipCode.length === 9) {
      // Filling the address from the CEP is a help: without it the user types the address.
      void locateAddress({ cep: zipCode })
        .then((found) => {
          if (found) setValues((v) => ({ ...v, address: addressFromGeocoding(v.address, found) }));
        })
        .catch(() => undefined);
    }
  };

  const submit = async () => {
    const check = checkRouteForm(values);
    if (!check.ok) {
      toast.error(check.message);
      if (check.tab) setTab(check.tab);
      return;
    }
    const payload = routePayload(values, profile);
    try {
      if (route) {
        await update.mutateAsync({ id: route.id, payload });
        toast.success('Rota atualizada com sucesso');
      } else {
        await create.mutateAsync(payload);
        toast.success('Rota criada com sucesso');
      }
      close();
    } catch (error) {
      toast.error(getApiErrorMessage(error, 'Erro ao salvar rota'));
    }
  };

  const n = values.serviceOrderIds.length;
  const profileLine = profileAddressLine(profile);

  return (
    <>
      <Modal
        open={open}
        onOpenChange={(next) => !next && close()}
        title={editing ? 'Editar Rota' : 'Nova Rota'}
        description={editing ? 'Atualize os detalhes da rota.' : 'Planeje uma nova rota selecionando as OS que deseja visitar.'}
        className="max-w-2xl"
      >
        <Tabs.Root value={tab} onValueChange={(v) => setTab(v as FormTab)} className="flex min-h-0 flex-1 flex-col gap-4">
          <Tabs.List className="grid grid-cols-3 gap-1 rounded-md bg-muted p-1">
            <Tabs.Trigger value="basic" className={tabClass}>
              Básico
            </Tabs.Trigger>
            <Tabs.Trigger value="address" className={tabClass}>
              Endereço
            </Tabs.Trigger>
            <Tabs.Trigger value="os" className={tabClass}>
              OS ({n})
            </Tabs.Trigger>
          </Tabs.List>
          <div className="min-h-0 flex-1 overflow-y-auto pr-1">
            <Tabs.Content value="basic" className="flex flex-col gap-4">
              <Field label="Data da Rota *" htmlFor="route-date">
                <DatePicker
                  id="route-date"
                  value={values.startDate}
                  onChange={(startDate) => set({ startDate })}
                  placeholder="Selecione a data"
                />
              </Field>
              <div className="grid grid-cols-2 gap-4">
                <Field label="Horário de Início *" htmlFor="route-start">
                  <TimePicker id="route-start" value={values.startTime} onChange={(startTime) => set({ startTime })} placeholder="08:00" />
                </Field>
                <Field label="Horário de Término *" htmlFor="route-end">
                  <TimePicker id="route-end" value={values.endTime} onChange={(endTime) => set({ endTime })} placeholder="18:00" />
                </Field>
              </div>
              <SelectInput
                label="Tempo por Visita (min)"
                value={String(values.visitDurationMinutes)}
                onChange={(e) => set({ visitDurationMinutes: Number(e.target.value) })}
                options={VISIT_DURATIONS.map((d) => ({ value: String(d), label: `${d} min` }))}
              />
              <TextInput
                label="Placa do Veículo"
                placeholder="ABC-1234"
                value={values.vehiclePlate}
                onChange={(e) => set({ vehiclePlate: e.target.value.toUpperCase() })}
              />
              <TextInput
                label="Descrição da Rota"
                placeholder="Ex: Rota de inspeção zona sul"
                value={values.routeDescription}
                onChange={(e) => set({ routeDescription: e.target.value })}
              />
            </Tabs.Content>

            <Tabs.Content value="address" className="flex flex-col gap-4">
              <label className="flex items-start gap-2 text-sm">
                <input
                  type="checkbox"
                  className="mt-1"
                  checked={values.useUserAddress}
                  onChange={(e) => set({ useUserAddress: e.target.checked })}
                />
                <span className="flex flex-col">
                  <span className="font-medium">Usar endereço do meu perfil</span>
                  {profileLine && <span className="text-muted-foreground">{profileLine}</span>}
                </span>
              </label>
              {!values.useUserAddress && (
                <div className="grid grid-cols-2 gap-4">
                  <TextInput
                    label="CEP"
                    placeholder="00000-000"
                    value={values.address.zipCode}
                    onChange={(e) => changeCep(e.target.value)}
                  />
                  <TextInput
                    label="Endereço *"
                    placeholder="Rua, Avenida, etc."
                    value={values.address.addressLine1}
                    onChange={(e) => setAddress({ addressLine1: e.target.value })}
                  />
                  <TextInput
                    label="Número"
                    placeholder="S/N"
                    value={values.address.number}
                    onChange={(e) => setAddress({ number: e.target.value })}
                  />
                  <TextInput
                    label="Bairro"
                    placeholder="Bairro"
                    value={values.address.neighborhood}
                    onChange={(e) => setAddress({ neighborhood: e.target.value })}
                  />
                  <TextInput
                    label="Cidade"
                    placeholder="Cidade"
                    value={values.address.city}
                    onChange={(e) => setAddress({ city: e.target.value })}
                  />
                  <SelectInput
                    label="Estado"
                    value={values.address.state}
                    onChange={(e) => setAddress({ state: e.target.value })}
                    options={[
                      { value: '', label: 'Selecione o estado' },
                      ...BRAZILIAN_STATES.map((s) => ({ value: s.value, label: s.label })),
                    ]}
                  />
                </div>
              )}
            </Tabs.Content>

            <Tabs.Content value="os" className="flex flex-col gap-4">
              <div className="flex items-center justify-between">
                <span className="text-sm font-medium">{n === 0 ? 'Nenhuma OS selecionada' : `${n} OS selecionada(s)`}</span>
                <Button variant="outline" onClick={() => setPickerOpen(true)}>
                  Adicionar OS
                </Button>
              </div>
              {n === 0 ? (
                <div className="flex flex-col items-center gap-1 py-8 text-center text-sm text-muted-foreground">
                  <p>Nenhuma OS selecionada.</p>
                  <p>Clique em "Adicionar OS" para selecionar.</p>
                </div>
              ) : (
                <>
                  <p className="text-sm text-muted-foreground">{n} OS selecionada(s)</p>
                  <ol className="flex flex-col gap-2">
                    {values.serviceOrderIds.map((id, i) => (
                      <li key={id} data-selected-os={id} className="flex items-center gap-3 rounded-md border p-2">
                        <span className="flex size-7 items-center justify-center rounded-full bg-primary text-xs font-semibold text-primary-foreground">
                          {i + 1}
                        </span>
                        <span className="flex flex-1 flex-col">
                          <span className="font-medium">#{id}</span>
                          <span className="text-xs text-muted-foreground">Cliente</span>
                        </span>
                        <Badge>Pendente</Badge>
                        <Tip label={`Remover OS #${id}`}>
                          <button
                            type="button"
                            aria-label={`Remover OS #${id}`}
                            className="rounded p-1 hover:bg-accent"
                            onClick={() => set({ serviceOrderIds: values.serviceOrderIds.filter((x) => x !== id) })}
                          >
                            <X className="size-4" aria-hidden />
                          </button>
                        </Tip>
                      </li>
                    ))}
                  </ol>
                  <p className="text-xs text-muted-foreground">
                    Você pode adicionar ou remover OS a qualquer momento na tela de planejamento.
                  </p>
                </>
              )}
            </Tabs.Content>
          </div>
        </Tabs.Root>
        <div className="flex justify-end gap-2">
          <Button variant="outline" onClick={close}>
            Cancelar
          </Button>
          <Button disabled={pending} onClick={() => void submit()}>
            {pending ? 'Salvando...' : editing ? 'Salvar Alterações' : 'Criar Rota'}
          </Button>
        </div>
      </Modal>
      <ServiceOrderPicker
        open={pickerOpen}
        selectedIds={values.serviceOrderIds}
        currentRouteId={route?.id ?? null}
        routes={routes ?? listed ?? []}
        onClose={() => setPickerOpen(false)}
        onPick={(picked) => {
          const { ids, added } = appendPicked(values.serviceOrderIds, picked);
          set({ serviceOrderIds: ids });
          if (added > 0) toast.success(`${added} OS adicionada(s)`);
        }}
      />
    </>
  );
}
