import { zodResolver } from '@hookform/resolvers/zod';
import { Lock, Mail } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useForm } from 'react-hook-form';
import { Link, useNavigate } from 'react-router';
import { authService } from '../api';
import { AppPaths } from '../routing/paths';
import { toast } from '../toasts';
import { AuthFrame, ScreenHeading } from './AuthFrame';
import { SubmitButton, TextInput } from '../controls';
import { recoveryCodeSchema, recoveryEmailSchema, type RecoveryCodeValues, type RecoveryEmailValues } from './schemas';
import { serverMessage } from './session';

const BACK_TO_LOGIN_DELAY_MS = 2000;

function EmailStep({ email, onSent }: { email: string; onSent(email: string): void }) {
  const {
    register,
    handleSubmit,
    formState: { errors, isSubmitting },
  } = useForm<RecoveryEmailValues>({ resolver: zodResolver(recoveryEmailSchema), defaultValues: { email } });

  const onSubmit = async ({ email: address }: RecoveryEmailValues) => {
    try {
      await authService.forgotPassword(address);
      toast.success('Código enviado para seu e-mail!');
      onSent(address);
    } catch (error) {
      toast.error(serverMessage(error) ?? 'Erro ao enviar e-mail de recuperação');
    }
  };

  return (
    <>
      <ScreenHeading title="Recuperar senha" line="Informe seu e-mail para receber o código de recuperação" />
      <form noValidate onSubmit={handleSubmit(onSubmit)} className="flex flex-col gap-4">
        <TextInput
          label="E-mail"
          type="email"
          icon={Mail}
          placeholder="seu@email.com"
          autoComplete="email"
          autoFocus
          error={errors.email?.message}
          {...register('email')}
        />
        <SubmitButton busy={isSubmitting} busyText="Enviando...">
          Enviar código
        </SubmitButton>
      </form>
      <p className="mt-6 text-center text-sm text-muted-foreground">
        Lembrou a senha?{' '}
        <Link to={AppPaths.LOGIN} className="font-medium text-primary hover:underline">
          Voltar para login
        </Link>
      </p>
    </>
  );
}

function CodeStep({ email, onResend }: { email: string; onResend(): void }) {
  const navigate = useNavigate();
  const [done, setDone] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const {
    register,
    handleSubmit,
    formState: { errors, isSubmitting },
  } = useForm<RecoveryCodeValues>({ resolver: zodResolver(recoveryCodeSchema), defaultValues: { code: '', newPassword: '' } });

  const onSubmit = async ({ code, newPassword }: RecoveryCodeValues) => {
    try {
      await authService.resetPassword(code, newPassword);
      setDone(true); // the code is spent: no second submit while the screen waits to leave
      toast.success('Senha redefinida com sucesso!');
      timer.current = setTimeout(() => navigate(AppPaths.LOGIN), BACK_TO_LOGIN_DELAY_MS);
    } catch (error) {
      toast.error(serverMessage(error) ?? 'Erro ao redefinir senha');
    }
  };

  return (
    <>
      <ScreenHeading title="Redefinir senha" line={`Informe o código enviado para ${email} e sua nova senha`} />
      <form noValidate onSubmit={handleSubmit(onSubmit)} className="flex flex-col gap-4">
        <TextInput
          label="Código de verificação"
          icon={Lock}
          placeholder="123456"
          maxLength={6}
          autoComplete="one-time-code"
          autoFocus
          className="h-12 text-center text-2xl tracking-[0.5em]"
          error={errors.code?.message}
          {...register('code')}
        />
        <TextInput
          label="Nova senha"
          type="password"
          placeholder="Nova senha"
          autoComplete="new-password"
          error={errors.newPassword?.message}
          {...register('newPassword')}
        />
        <SubmitButton busy={isSubmitting || done} busyText={done ? 'Redefinir senha' : 'Redefinindo...'}>
          Redefinir senha
        </SubmitButton>
      </form>
      <p className="mt-6 text-center text-sm text-muted-foreground">
        Não recebeu o código?{' '}
        <button type="button" onClick={onResend} className="font-medium text-primary hover:underline">
          Reenviar
        </button>
      </p>
    </>
  );
}

/** Recovery by a code sent by e-mail: step "email", then step "code". */
export function PasswordRecoveryPage() {
  const [step, setStep] = useState<'email' | 'code'>('email');
  const [email, setEmail] = useState('');
  return (
    <AuthFrame variant="login">
      {step === 'email' ? (
        <EmailStep
          email={email}
          onSent={(address) => {
            setEmail(address);
            setStep('code');
          }}
        />
      ) : (
        <CodeStep email={email} onResend={() => setStep('email')} />
      )}
    </AuthFrame>
  );
}
