import { Lock, Mail } from 'lucide-react';
import { useEffect, useRef, useState, type ChangeEvent, type FormEvent } from 'react';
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
type LoginField = keyof LoginValues;
const FIELDS: readonly LoginField[] = ['email', 'password'];

/** A field's message, or undefined when its value passes. Spaces count as a password. */
function check(field: LoginField, value: string): string | undefined {
  if (field === 'password') return value === '' ? 'Senha é obrigatória' : undefined;
  if (value === '') return EMAIL_REQUIRED;
  return EMAIL_PATTERN.test(value) ? undefined : EMAIL_INVALID;
}

/**
 * The sign-in form's two fields, checked as the other auth forms check theirs (on submit, then
 * again as the user types; the first failing field gets the focus), without the form library,
 * which would be a sizeable part of the first script.
 */
function useLoginForm(onValid: (values: LoginValues) => Promise<void>) {
  const inputs = useRef<Record<LoginField, HTMLInputElement | null>>({ email: null, password: null });
  const [errors, setErrors] = useState<Partial<Record<LoginField, string>>>({});
  const [submitted, setSubmitted] = useState(false);
  const [isSubmitting, setSubmitting] = useState(false);

  const field = (name: LoginField) => ({
    name,
    ref: (input: HTMLInputElement | null) => {
      inputs.current[name] = input;
    },
    onChange: (event: ChangeEvent<HTMLInputElement>) => {
      if (!submitted) return;
      const message = check(name, event.target.value);
      setErrors((prev) => (prev[name] === message ? prev : { ...prev, [name]: message }));
    },
  });

  const onSubmit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    setSubmitted(true);
    const values: LoginValues = { email: inputs.current.email?.value ?? '', password: inputs.current.password?.value ?? '' };
    const found = { email: check('email', values.email), password: check('password', values.password) };
    setErrors(found);
    const failing = FIELDS.find((name) => found[name] !== undefined);
    if (failing) {
      inputs.current[failing]?.focus();
      return;
    }
    setSubmitting(true);
    try {
      await onValid(values);
    } finally {
      setSubmitting(false);
    }
  };

  return { field, onSubmit, errors, isSubmitting };
}

export function LoginPage() {
  const navigate = useNavigate();
  const location = useLocation();
  const startSession = useStartSession();
  useEffect(() => markAfterNextFrame(FIRST_SCREEN_PAINTED), []);

  const signIn = async (values: LoginValues) => {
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
  const { field, onSubmit, errors, isSubmitting } = useLoginForm(signIn);

  return (
    <AuthFrame variant="login">
      <ScreenHeading title="Bem-vindo de volta" line="Entre com suas credenciais para acessar o sistema" />
      <form noValidate onSubmit={(event) => void onSubmit(event)} className="flex flex-col gap-4">
        <TextInput
          label="E-mail"
          type="email"
          icon={Mail}
          placeholder="seu@email.com"
          autoComplete="email"
          autoFocus
          error={errors.email}
          {...field('email')}
        />
        <TextInput
          label="Senha"
          icon={Lock}
          revealable
          placeholder="Insira sua senha..."
          autoComplete="current-password"
          error={errors.password}
          {...field('password')}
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
