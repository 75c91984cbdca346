import { zodResolver } from '@hookform/resolvers/zod';
import { useEffect } from 'react';
import { useForm } from 'react-hook-form';
import { Button, Modal, TextArea, TextInput, Spinner } from '../shell/controls';
import { EMPTY_TYPOLOGY, typologySchema } from './schema';
import type { TypologyFormValues } from './types';

const HEX = /^#[0-9a-fA-F]{6}$/;

export interface TypologyFormDialogProps {
  open: boolean;
  /** The values of the entry being edited; none for a new typology. */
  initial: TypologyFormValues | null;
  saving: boolean;
  onClose(): void;
  /** Rejects when the save failed, which keeps the dialog open. */
  onSave(values: TypologyFormValues): Promise<void>;
}

export function TypologyFormDialog({ open, initial, saving, onClose, onSave }: TypologyFormDialogProps) {
  const {
    register,
    handleSubmit,
    reset,
    setValue,
    watch,
    formState: { errors, isSubmitted },
  } = useForm<TypologyFormValues>({ resolver: zodResolver(typologySchema), defaultValues: EMPTY_TYPOLOGY });

  useEffect(() => {
    if (open) reset(initial ?? EMPTY_TYPOLOGY);
  }, [open, initial, reset]);

  const close = () => {
    reset(EMPTY_TYPOLOGY);
    onClose();
  };

  const submit = handleSubmit(async (values) => {
    try {
      await onSave(values);
      reset(EMPTY_TYPOLOGY);
    } catch {
      // The failure was shown; the entries stay.
    }
  });

  const color = watch('colorHex');
  const editing = initial !== null;

  return (
    <Modal
      open={open}
      onOpenChange={(next) => {
        if (!next) close();
      }}
      title={editing ? 'Editar Tipologia' : 'Nova Tipologia'}
      description={editing ? 'Altere os dados da tipologia abaixo.' : 'Preencha os dados para criar uma nova tipologia.'}
    >
      <form onSubmit={submit} noValidate className="flex flex-col gap-4">
        <div className="grid grid-cols-2 gap-4">
          <TextInput label="Código" placeholder="Ex: A413" error={errors.code?.message} {...register('code')} />
          <TextInput
            label="Prazo (dias)"
            type="number"
            min={1}
            error={errors.deadlineDays?.message}
            {...register('deadlineDays', { valueAsNumber: true })}
          />
        </div>
        <TextInput label="Nome" placeholder="Nome da tipologia" error={errors.name?.message} {...register('name')} />
        <TextArea label="Descrição" rows={3} placeholder="Descrição da tipologia (opcional)" {...register('description')} />
        <div className="flex flex-col gap-1.5">
          <div className="flex items-end gap-2">
            <div className="flex-1">
              <TextInput label="Cor" placeholder="#000000" className="font-mono" {...register('colorHex')} />
            </div>
            {/* The square opens the system's colour chooser; a colour chosen there is written into the field. */}
            <label
              className="relative size-10 shrink-0 cursor-pointer overflow-hidden rounded-md border"
              style={{ backgroundColor: color || '#ccc' }}
            >
              <span className="sr-only">Escolher cor</span>
              <input
                type="color"
                className="absolute inset-0 size-full cursor-pointer opacity-0"
                value={HEX.test(color) ? color.toLowerCase() : '#000000'}
                onChange={(e) => setValue('colorHex', e.target.value, { shouldValidate: isSubmitted, shouldDirty: true })}
              />
            </label>
          </div>
          {errors.colorHex && <p className="text-sm text-error-text">{errors.colorHex.message}</p>}
        </div>
        <div className="flex justify-end gap-2">
          <Button variant="outline" onClick={close}>
            Cancelar
          </Button>
          <Button type="submit" disabled={saving}>
            {saving && <Spinner className="size-4" />}
            {editing ? 'Salvar' : 'Criar'}
          </Button>
        </div>
      </form>
    </Modal>
  );
}
