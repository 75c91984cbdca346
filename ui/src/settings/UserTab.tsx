import { Save } from 'lucide-react';
import type { InputHTMLAttributes } from 'react';
import { Button, Spinner, controlClass } from '../shell/controls';
import { Card, CardHeader } from '../shell/pages/Card';
import type { ProfileForm } from './forms';

export interface UserTabProps {
  form: ProfileForm;
  /** One field's new text, masked already where the field has a mask. */
  onField(field: keyof ProfileForm, value: string): void;
  saving: boolean;
  onSave(): void;
}

function Field({
  id,
  label,
  className = '',
  ...input
}: { id: keyof ProfileForm; label: string; className?: string } & Omit<InputHTMLAttributes<HTMLInputElement>, 'id' | 'className'>) {
  return (
    <div className={`flex flex-col gap-1.5 ${className}`}>
      <label htmlFor={id} className="text-sm font-medium">
        {label}
      </label>
      <input id={id} className={controlClass} {...input} />
    </div>
  );
}

/** Tab "Usuário": personal and company data and the mailing address, with no validation. */
export function UserTab({ form, onField, saving, onSave }: UserTabProps) {
  const bind = (id: keyof ProfileForm) => ({
    id,
    value: form[id],
    onChange: (e: { target: { value: string } }) => onField(id, e.target.value),
  });
  return (
    <div className="flex flex-col gap-6">
      <Card>
        <CardHeader title="Dados Pessoais" description="Suas informações de perfil." />
        <div className="grid grid-cols-1 gap-4 px-6 pb-6 md:grid-cols-2">
          <Field label="Nome" {...bind('name')} />
          <Field label="Nome da Empresa" {...bind('companyName')} />
          <Field label="CPF" placeholder="000.000.000-00" maxLength={14} inputMode="numeric" {...bind('cpf')} />
          <Field label="CNPJ" placeholder="00.000.000/0000-00" maxLength={18} inputMode="numeric" {...bind('cnpj')} />
          <Field label="Número do Contrato" placeholder="000000" {...bind('contractNumber')} />
        </div>
      </Card>

      <Card>
        <CardHeader title="Endereço" description="Seu endereço para correspondência." />
        <div className="grid grid-cols-1 gap-4 px-6 pb-6 md:grid-cols-2">
          <Field label="Logradouro" className="md:col-span-2" {...bind('street')} />
          <Field label="Número" {...bind('number')} />
          <Field label="Complemento" {...bind('complement')} />
          <Field label="CEP" placeholder="00000-000" maxLength={9} inputMode="numeric" {...bind('zipCode')} />
          <Field label="Bairro" {...bind('neighborhood')} />
          <Field label="Cidade" {...bind('city')} />
          <Field label="Estado" {...bind('state')} />
        </div>
      </Card>

      <div className="flex justify-end">
        <Button disabled={saving} onClick={onSave}>
          {saving ? <Spinner className="size-4" /> : <Save className="size-4" aria-hidden />}
          {saving ? 'Salvando...' : 'Salvar Preferências'}
        </Button>
      </div>
    </div>
  );
}
