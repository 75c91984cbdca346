import { zodResolver } from '@hookform/resolvers/zod';
import { LoaderCircle, Lock } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useForm } from 'react-hook-form';
import { Link, useLocation, useNavigate } from 'react-router';
import { authService } from '../api';
import { AppPaths } from '../routing/paths';
import { toast } from '../toasts';
import { AuthFrame, ScreenHeading } from './AuthFrame';
import { SubmitButton, TextInput } from '../controls';
import { resetPasswordSchema, type ResetPasswordValues } from './schemas';
import { serverFieldMessage } from './session';

const INVALID_TOKEN_DELAY_MS = 3000;

type TokenState = { kind: 'validating' } | { kind: 'valid'; token: string } | { kind: 'invalid' };

function ResetForm({ token }: { token: string }) {
  const navigate = useNavigate();
  const {
    register,
    handleSubmit,
    setError,
    formState: { errors, isSubmitting },
  } = useForm<ResetPasswordValues>({
    resolver: zodResolver(resetPasswordSchema),
    defaultValues: { newPassword: '', confirmPassword: '' },
  });

  const onSubmit = async ({ newPassword }: ResetPasswordValues) => {
    try {
      const result = await authService.resetPassword(token, newPassword);
      const message = typeof result.message === 'string' && result.message !== '' ? result.message : 'Senha redefinida com sucesso';
      toast.success(message);
      navigate(AppPaths.LOGIN);
    } catch (error) {
      // The server may ask more of a password than this form does: say why under the field,
      // or the user is left guessing.
      const refused = serverFieldMessage(error, 'newPassword');
      if (refused) setError('newPassword', { message: refused });
      toast.error('Erro ao redefinir senha');
    }
  };

  return (
    <>
      <ScreenHeading title="Redefinir senha" line="Digite sua nova senha abaixo" />
      <form noValidate onSubmit={handleSubmit(onSubmit)} className="flex flex-col gap-4">
        <TextInput
          label="Nova senha"
          icon={Lock}
          revealable
          placeholder="Digite sua nova senha..."
          autoComplete="new-password"
          autoFocus
          error={errors.newPassword?.message}
          {...register('newPassword')}
        />
        <TextInput
          label="Confirmar senha"
          icon={Lock}
          revealable
          placeholder="Confirme sua nova senha..."
          autoComplete="new-password"
          error={errors.confirmPassword?.message}
          {...register('confirmPassword')}
        />
        <SubmitButton busy={isSubmitting} busyText="Redefinindo...">
          Redefinir senha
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

/** Password reset by the token of an e-mailed link ("/reset-password?token=..."). */
export function ResetPasswordPage() {
  const navigate = useNavigate();
  const { search } = useLocation();
  const [state, setState] = useState<TokenState>({ kind: 'validating' });

  // Read again whenever the query string changes.
  useEffect(() => {
    const token = new URLSearchParams(search).get('token');
    if (!token) {
      // A fixed id: the message is never shown twice for one visit.
      toast.error('Token de recuperação não encontrado', { id: 'reset-token-missing' });
      navigate(AppPaths.LOGIN);
      return;
    }
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const invalid = (message: string) => {
      toast.error(message);
      setState({ kind: 'invalid' });
      timer = setTimeout(() => navigate(AppPaths.LOGIN), INVALID_TOKEN_DELAY_MS);
    };
    setState({ kind: 'validating' });
    authService.validateResetToken(token).then(
      (result) => {
        if (!live) return;
        if (result?.valid === true) setState({ kind: 'valid', token });
        else invalid(typeof result?.message === 'string' && result.message !== '' ? result.message : 'Token inválido');
      },
      () => {
        if (live) invalid('Token inválido');
      },
    );
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [search, navigate]);

  return (
    <AuthFrame variant="login">
      {state.kind === 'validating' && (
        <div role="status" className="flex flex-col items-center gap-3 py-6 text-sm text-muted-foreground">
          <LoaderCircle className="size-8 animate-spin text-primary" aria-hidden />
          Validando token de recuperação...
        </div>
      )}
      {state.kind === 'invalid' && (
        <>
          <ScreenHeading title="Token inválido" line="O token de recuperação é inválido ou expirou. Solicite um novo." />
          <button
            type="button"
            onClick={() => navigate(AppPaths.PASSWORD_RECOVERY)}
            className="inline-flex h-11 w-full items-center justify-center rounded-md bg-primary px-4 text-sm font-semibold text-primary-foreground hover:bg-primary/90"
          >
            Solicitar novo token
          </button>
        </>
      )}
      {state.kind === 'valid' && <ResetForm key={state.token} token={state.token} />}
    </AuthFrame>
  );
}
