import { Lock, Mail } from 'lucide-react';
import { useEffect } from 'react';
import { useForm } from 'react-hook-form';
import { Link, useLocation, useNavigate } from 'react-router';
import { authService, classifyError } from '../api';
import { AppPaths, pathAfterSignIn } from '../routing/paths';
import { toast } from '../toasts';
import { AuthFrame, ScreenHeading } from './AuthFrame';
import { SubmitButton, TextInput } from '../controls';
import { EMAIL_INVALID, EMAIL_PATTERN, EMAIL_REQUIRED } from './emailRule';
import { useStartSession } from './session';
import { FIRST_SCREEN_PAINTED, markAfterNextFrame } from '../perf';

interface LoginValues {
  email: string;
  password: string;
}

export function LoginPage() {
  const navigate = useNavigate();
  const location = useLocation();
  const startSession = useStartSession();
  const {
    register,
    handleSubmit,
    formState: { errors, isSubmitting },
  } = useForm<LoginValues>({ defaultValues: { email: '', password: '' } });
  useEffect(() => markAfterNextFrame(FIRST_SCREEN_PAINTED), []);

  const onSubmit = async (values: LoginValues) => {
    try {
      const result = await authService.login(values);
      startSession(result);
      toast.success(`Bem vindo ${result.user?.name ?? ''}`, { duration: 3000, position: 'bottom-right' });
      // The dashboard, or the page the user had been turned away from: the same place the route
      // guard sends a signed-in user, so the two never disagree.
      navigate(pathAfterSignIn(location.state));
    } catch (error) {
      toast.error(classifyError(error).message);
    }
  };

  return (
    <AuthFrame variant="login">
      <ScreenHeading title="Bem-vindo de volta" line="Entre com suas credenciais para acessar o sistema" />
      <form noValidate onSubmit={handleSubmit(onSubmit)} className="flex flex-col gap-4">
        <TextInput
          label="E-mail"
          type="email"
          icon={Mail}
          placeholder="seu@email.com"
          autoComplete="email"
          autoFocus
          error={errors.email?.message}
          {...register('email', {
            required: EMAIL_REQUIRED,
            pattern: { value: EMAIL_PATTERN, message: EMAIL_INVALID },
          })}
        />
        <TextInput
          label="Senha"
          icon={Lock}
          revealable
          placeholder="Insira sua senha..."
          autoComplete="current-password"
          error={errors.password?.message}
          {...register('password', { required: 'Senha é obrigatória' })}
        />
        <SubmitButton busy={isSubmitting} busyText="Entrando...">
          Entrar
        </SubmitButton>
      </form>
      <div className="mt-6 flex flex-col items-center gap-2 text-sm">
        <Link to={AppPaths.PASSWORD_RECOVERY} className="text-primary hover:underline">
          Esqueceu a senha?
        </Link>
        <p className="text-muted-foreground">
          Não tem uma conta?{' '}
          <Link to={AppPaths.REGISTER} className="font-medium text-primary hover:underline">
            Criar conta
          </Link>
        </p>
      </div>
    </AuthFrame>
  );
}
