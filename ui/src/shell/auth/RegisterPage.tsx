import { zodResolver } from '@hookform/resolvers/zod';
import { ArrowRight, Circle, CircleCheck, Lock, Mail, MapPin, Phone, User, type LucideIcon } from 'lucide-react';
import type { ChangeEvent, ReactNode } from 'react';
import { useForm, type UseFormRegisterReturn } from 'react-hook-form';
import { Link, useLocation, useNavigate } from 'react-router';
import { authService, classifyError } from '../api';
import { BRAZILIAN_STATES, maskCep, maskCnpj, maskCpf, maskPhone, PHONE_PLACEHOLDER } from '../format';
import { addressFieldsFromLookup, cepDigits, lookupCep } from '../geo';
import { AppPaths, pathAfterSignIn } from '../routing/paths';
import { toast } from '../toasts';
import { AuthFrame, ScreenHeading } from './AuthFrame';
import { SelectInput, SubmitButton, TextInput } from '../controls';
import { PASSWORD_RULES } from './passwordRules';
import { registerSchema, type RegisterValues } from './schemas';
import { useStartSession } from './session';

const PROFESSION_OPTIONS = [
  { value: '', label: 'Selecione sua profissão (opcional)' },
  { value: '1', label: 'Arquiteto' },
  { value: '2', label: 'Engenheiro' },
] as const;

const STATE_OPTIONS = [{ value: '', label: 'Selecione' }, ...BRAZILIAN_STATES];

const EMPTY: RegisterValues = {
  name: '',
  professionId: '',
  email: '',
  phone: '',
  cpf: '',
  cnpj: '',
  companyName: '',
  zipCode: '',
  street: '',
  number: '',
  neighborhood: '',
  complement: '',
  city: '',
  state: '',
  password: '',
  confirmPassword: '',
};

/** The field's whole text goes through the mask on every change; the masked text is the value kept. */
function masked(registration: UseFormRegisterReturn, mask: (text: string) => string, after?: (text: string) => void) {
  return {
    ...registration,
    onChange: async (event: ChangeEvent<HTMLInputElement>) => {
      event.target.value = mask(event.target.value);
      await registration.onChange(event);
      after?.(event.target.value);
    },
  };
}

function Section({ icon: Icon, title, children }: { icon: LucideIcon; title: string; children: ReactNode }) {
  return (
    <fieldset className="flex flex-col gap-4">
      <legend className="mb-4 flex items-center gap-2 text-base font-semibold">
        <Icon className="size-5 text-primary" aria-hidden />
        {title}
      </legend>
      <div className="grid grid-cols-1 gap-4 md:grid-cols-2">{children}</div>
    </fieldset>
  );
}

function PasswordRequirements({ password }: { password: string }) {
  return (
    <div role="group" aria-label="Requisitos da senha" className="rounded-md border bg-background/60 p-3">
      <p className="mb-2 text-sm font-medium">Requisitos da senha:</p>
      <ul className="grid grid-cols-2 gap-1.5 text-sm">
        {PASSWORD_RULES.map((rule) => {
          const met = rule.test(password);
          return (
            <li key={rule.id} data-met={met} className={`flex items-center gap-2 ${met ? 'text-green-500' : 'text-muted-foreground'}`}>
              {met ? <CircleCheck className="size-4" aria-hidden /> : <Circle className="size-4" aria-hidden />}
              {rule.label}
            </li>
          );
        })}
      </ul>
    </div>
  );
}

export function RegisterPage() {
  const navigate = useNavigate();
  const location = useLocation();
  const startSession = useStartSession();
  const {
    register,
    handleSubmit,
    setValue,
    watch,
    formState: { errors, isSubmitting, isSubmitted },
  } = useForm<RegisterValues>({ resolver: zodResolver(registerSchema), defaultValues: EMPTY });

  const password = watch('password');

  // A CEP of eight digits fills the address from the postal-code service; each answer fills the
  // fields when it arrives (the last one wins), and no answer leaves them as they are.
  const fillAddressFrom = async (cepText: string) => {
    if (cepDigits(cepText) === null) return;
    const found = await lookupCep(cepText);
    if (!found) return;
    const address = addressFieldsFromLookup(found);
    const revalidate = { shouldValidate: isSubmitted };
    for (const name of ['street', 'complement', 'neighborhood', 'city', 'state'] as const) {
      setValue(name, address[name], revalidate);
    }
  };

  const onSubmit = async (v: RegisterValues) => {
    try {
      const result = await authService.register({
        name: v.name,
        email: v.email,
        password: v.password,
        phone: v.phone,
        cpf: v.cpf,
        cnpj: v.cnpj,
        companyName: v.companyName,
        professionId: Number.parseInt(v.professionId, 10),
        address: {
          zipCode: v.zipCode,
          street: v.street,
          number: v.number,
          complement: v.complement,
          neighborhood: v.neighborhood,
          city: v.city,
          state: v.state,
        },
      });
      startSession(result);
      toast.success('Conta criada com sucesso!');
      navigate(pathAfterSignIn(location.state));
    } catch (error) {
      toast.error(classifyError(error).message);
    }
  };

  const err = (name: keyof RegisterValues) => errors[name]?.message;

  return (
    <AuthFrame variant="register" wideContent>
      <ScreenHeading title="Criar sua conta" line="Informe seus dados para criar sua conta" />
      <form noValidate onSubmit={handleSubmit(onSubmit)} className="flex flex-col gap-8">
        <Section icon={User} title="Dados Pessoais">
          <TextInput label="Nome Completo" placeholder="Seu nome completo" autoComplete="name" error={err('name')} {...register('name')} />
          <SelectInput label="Profissão" options={PROFESSION_OPTIONS} error={err('professionId')} {...register('professionId')} />
          <TextInput
            label="E-mail"
            type="email"
            icon={Mail}
            placeholder="seu@email.com"
            autoComplete="email"
            error={err('email')}
            {...register('email')}
          />
          <TextInput
            label="Telefone"
            type="tel"
            icon={Phone}
            placeholder={PHONE_PLACEHOLDER}
            maxLength={15}
            autoComplete="tel"
            error={err('phone')}
            {...masked(register('phone'), maskPhone)}
          />
          <TextInput
            label="CPF"
            placeholder="000.000.000-00"
            maxLength={14}
            inputMode="numeric"
            error={err('cpf')}
            {...masked(register('cpf'), maskCpf)}
          />
          <TextInput
            label="CNPJ"
            placeholder="00.000.000/0000-00"
            maxLength={18}
            inputMode="numeric"
            error={err('cnpj')}
            {...masked(register('cnpj'), maskCnpj)}
          />
          <TextInput label="Nome da Empresa" placeholder="Nome da sua empresa" error={err('companyName')} {...register('companyName')} />
        </Section>

        <Section icon={MapPin} title="Endereço">
          <TextInput
            label="CEP"
            placeholder="00000-000"
            maxLength={9}
            inputMode="numeric"
            autoComplete="postal-code"
            error={err('zipCode')}
            {...masked(register('zipCode'), maskCep, (text) => void fillAddressFrom(text))}
          />
          <TextInput label="Rua/Logradouro" placeholder="Rua exemplo" error={err('street')} {...register('street')} />
          <TextInput label="Número" placeholder="123" error={err('number')} {...register('number')} />
          <TextInput label="Bairro" placeholder="Bairro" error={err('neighborhood')} {...register('neighborhood')} />
          <TextInput label="Complemento" placeholder="Apto, sala" error={err('complement')} {...register('complement')} />
          <TextInput label="Cidade" placeholder="Cidade" error={err('city')} {...register('city')} />
          <SelectInput label="Estado" options={STATE_OPTIONS} error={err('state')} {...register('state')} />
        </Section>

        <Section icon={Lock} title="Senha">
          <TextInput
            label="Senha"
            revealable
            placeholder="••••••••"
            autoComplete="new-password"
            error={err('password')}
            {...register('password')}
          />
          <TextInput
            label="Confirmar Senha"
            revealable
            placeholder="••••••••"
            autoComplete="new-password"
            error={err('confirmPassword')}
            {...register('confirmPassword')}
          />
          {password !== '' && (
            <div className="md:col-span-2">
              <PasswordRequirements password={password} />
            </div>
          )}
        </Section>

        <SubmitButton busy={isSubmitting} busyText="Criando conta...">
          Criar conta
          <ArrowRight className="size-4" aria-hidden />
        </SubmitButton>
      </form>
      <p className="mt-6 text-center text-sm text-muted-foreground">
        Já tem uma conta?{' '}
        <Link to={AppPaths.LOGIN} className="font-medium text-primary hover:underline">
          Entrar
        </Link>
      </p>
    </AuthFrame>
  );
}
