/** The form controls and small building blocks that every screen uses. */
import { Eye, EyeOff, Loader2, type LucideIcon } from 'lucide-react';
import {
  forwardRef,
  useId,
  useState,
  type ButtonHTMLAttributes,
  type CSSProperties,
  type HTMLAttributes,
  type InputHTMLAttributes,
  type ReactNode,
  type SelectHTMLAttributes,
  type TextareaHTMLAttributes,
} from 'react';
import { Tip } from './Tip';

/** A form control's look, without a width (for controls sized by their place, such as a toolbar's). */
export const controlLookClass =
  'h-10 rounded-md border border-input bg-background px-3 text-sm placeholder:text-muted-foreground ' +
  'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring disabled:opacity-50 aria-invalid:border-red-500';

/** The one colour of a field's validation message. */
export const errorTextClass = 'text-sm text-error-text';
export const controlClass = `${controlLookClass} w-full`;

const buttonBase =
  'inline-flex h-10 items-center justify-center gap-2 rounded-md px-4 text-sm font-medium transition-colors ' +
  'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring disabled:pointer-events-none disabled:opacity-50';

export const buttonClass = {
  primary: `${buttonBase} bg-primary text-primary-foreground hover:bg-primary/90`,
  outline: `${buttonBase} border bg-transparent hover:bg-accent`,
  ghost: `${buttonBase} hover:bg-accent`,
};

export function Button({
  variant = 'primary',
  className = '',
  type = 'button',
  ...props
}: ButtonHTMLAttributes<HTMLButtonElement> & { variant?: keyof typeof buttonClass }) {
  return <button type={type} className={`${buttonClass[variant]} ${className}`} {...props} />;
}

/** A full-width submit button that reads `busyText` while its form is being sent. */
export function SubmitButton({ busy, busyText, children }: { busy: boolean; busyText: string; children: ReactNode }) {
  return (
    <button
      type="submit"
      disabled={busy}
      className="inline-flex h-11 w-full items-center justify-center gap-2 rounded-md bg-primary px-4 text-sm font-semibold text-primary-foreground transition-colors hover:bg-primary/90 disabled:pointer-events-none disabled:opacity-60"
    >
      {busy ? busyText : children}
    </button>
  );
}

export function Spinner({ className = 'size-5', label }: { className?: string; label?: string }) {
  return <Loader2 className={`animate-spin ${className}`} aria-hidden={label ? undefined : true} aria-label={label} />;
}

/** A small rounded badge; `style` carries its colours. */
export function Badge({
  children,
  style,
  className = '',
  ...rest
}: { children: ReactNode; style?: CSSProperties; className?: string } & Omit<HTMLAttributes<HTMLSpanElement>, 'style' | 'className'>) {
  return (
    <span
      {...rest}
      className={`inline-flex items-center gap-1 rounded-md border px-2 py-0.5 text-xs font-semibold whitespace-nowrap ${className}`}
      style={style}
    >
      {children}
    </span>
  );
}

/** Label, the control, and the field's validation message in red under it (id `{htmlFor}-error`). */
export function Field({
  label,
  htmlFor,
  error,
  children,
}: {
  label: string;
  htmlFor: string;
  error?: string | undefined;
  children: ReactNode;
}) {
  return (
    <div className="flex flex-col gap-1.5">
      <label htmlFor={htmlFor} className="text-sm font-medium">
        {label}
      </label>
      {children}
      {error && (
        <p id={`${htmlFor}-error`} className={errorTextClass}>
          {error}
        </p>
      )}
    </div>
  );
}

type Labelled = { label: string; error?: string | undefined; className?: string };

type TextInputProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'id'> &
  Labelled & {
    /** An icon inside the field, at the left. */
    icon?: LucideIcon;
    /** A button at the right that shows or hides the text (password fields). */
    revealable?: boolean;
  };

/** A labelled input with its message; optionally an icon at the left and an eye button at the right. */
export const TextInput = forwardRef<HTMLInputElement, TextInputProps>(function TextInput(
  { label, error, className = '', icon: Icon, revealable = false, type = 'text', ...input },
  ref,
) {
  const id = useId();
  const [shown, setShown] = useState(false);
  const control = (
    <input
      {...input}
      ref={ref}
      id={id}
      type={revealable ? (shown ? 'text' : 'password') : type}
      aria-invalid={error ? true : undefined}
      aria-describedby={error ? `${id}-error` : undefined}
      className={`${controlClass} ${Icon ? 'pl-10' : ''} ${revealable ? 'pr-10' : ''} ${className}`}
    />
  );
  return (
    <Field label={label} htmlFor={id} error={error}>
      {Icon || revealable ? (
        <div className="relative">
          {Icon && (
            <Icon className="pointer-events-none absolute top-1/2 left-3 size-4 -translate-y-1/2 text-muted-foreground" aria-hidden />
          )}
          {control}
          {revealable && (
            <Tip label={shown ? 'Ocultar senha' : 'Mostrar senha'}>
              <button
                type="button"
                onClick={() => setShown((s) => !s)}
                aria-label={shown ? 'Ocultar senha' : 'Mostrar senha'}
                className="absolute top-1/2 right-2 inline-flex size-7 -translate-y-1/2 items-center justify-center rounded-sm text-muted-foreground hover:text-foreground"
              >
                {shown ? <EyeOff className="size-4" aria-hidden /> : <Eye className="size-4" aria-hidden />}
              </button>
            </Tip>
          )}
        </div>
      ) : (
        control
      )}
    </Field>
  );
});

export const TextArea = forwardRef<HTMLTextAreaElement, Omit<TextareaHTMLAttributes<HTMLTextAreaElement>, 'id'> & Labelled>(
  function TextArea({ label, error, className = '', ...area }, ref) {
    const id = useId();
    return (
      <Field label={label} htmlFor={id} error={error}>
        <textarea
          {...area}
          ref={ref}
          id={id}
          aria-invalid={error ? true : undefined}
          className={`w-full rounded-md border border-input bg-background px-3 py-2 text-sm placeholder:text-muted-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring ${className}`}
        />
      </Field>
    );
  },
);

export const SelectInput = forwardRef<
  HTMLSelectElement,
  Omit<SelectHTMLAttributes<HTMLSelectElement>, 'id'> & Labelled & { options: readonly { value: string; label: string }[] }
>(function SelectInput({ label, error, options, className = '', ...select }, ref) {
  const id = useId();
  return (
    <Field label={label} htmlFor={id} error={error}>
      <select
        {...select}
        ref={ref}
        id={id}
        aria-invalid={error ? true : undefined}
        aria-describedby={error ? `${id}-error` : undefined}
        className={`${controlClass} ${className}`}
      >
        {options.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
    </Field>
  );
});
