import { ArrowLeft, Zap } from 'lucide-react';
import type { ReactNode } from 'react';
import { Link } from 'react-router';
import { AppPaths } from '../routing/paths';
import { Tip } from '../controls/Tip';

export interface AuthFrameProps {
  variant: 'login' | 'register';
  /** Defaults to true for the "register" variant. */
  showBackButton?: boolean;
  /** A 720-pixel column instead of 440 (registration). */
  wideContent?: boolean;
  children: ReactNode;
}

// Soft glows and a faint 60-pixel grid that fades out towards the edges.
const GLOWS =
  'radial-gradient(ellipse 60% 45% at 50% 0%, hsl(var(--primary) / .18), transparent 70%),' +
  'radial-gradient(ellipse 45% 40% at 100% 100%, hsl(var(--primary) / .12), transparent 70%),' +
  'radial-gradient(ellipse 40% 35% at 0% 100%, hsl(190 87% 45% / .06), transparent 70%)';
// The grid fades out under a radial veil of the background colour rather than through a mask: the
// desktop's engine paints a full-window mask on the processor at some 60 ms per repaint.
const GRID =
  'radial-gradient(ellipse at center, transparent 30%, hsl(var(--background)) 75%),' +
  'linear-gradient(to right, hsl(var(--foreground) / .03) 1px, transparent 1px),' +
  'linear-gradient(to bottom, hsl(var(--foreground) / .03) 1px, transparent 1px)';

/** The common frame of the four public screens. */
export function AuthFrame({ variant, showBackButton, wideContent = false, children }: AuthFrameProps) {
  const back = showBackButton ?? variant === 'register';
  return (
    <div className="relative min-h-screen overflow-x-hidden bg-background">
      {/* The grid under the glows, so that its veil leaves them whole. */}
      <div
        aria-hidden
        className="pointer-events-none absolute inset-0"
        style={{ backgroundImage: GRID, backgroundSize: '100% 100%, 60px 60px, 60px 60px' }}
      />
      <div aria-hidden className="pointer-events-none absolute inset-0" style={{ backgroundImage: GLOWS }} />
      {back && (
        <Tip label="Voltar para login">
          <Link
            to={AppPaths.LOGIN}
            aria-label="Voltar para login"
            className="absolute top-6 left-6 z-10 inline-flex size-10 items-center justify-center rounded-md border border-input bg-background/60 hover:bg-accent"
          >
            <ArrowLeft className="size-5" aria-hidden />
          </Link>
        </Tip>
      )}
      <main className="relative z-[1] flex min-h-screen items-center justify-center px-4 py-10">
        <div className={`flex w-full flex-col gap-8 ${wideContent ? 'max-w-[720px]' : 'max-w-[440px]'}`}>
          <div className="flex flex-col items-center gap-2">
            <Link to={AppPaths.HOME} className="flex flex-col items-center gap-3" aria-label="Tarvo">
              <span className="flex size-12 items-center justify-center rounded-xl bg-primary text-primary-foreground shadow-lg shadow-primary/25">
                <Zap className="size-6" aria-hidden />
              </span>
              <span className="text-[1.75rem] leading-none font-bold tracking-wide">TARVO</span>
            </Link>
          </div>
          <p className="text-center text-sm text-muted-foreground">Sistema de Gestão para Responsáveis Técnicos</p>
          <section
            className="rounded-lg border bg-card p-8 text-card-foreground"
            style={{ boxShadow: '0 1px 2px #0000001a, 0 8px 24px -6px #00000059, 0 24px 64px -16px #00000066' }}
          >
            {children}
          </section>
          <footer className="text-center text-xs text-muted-foreground">
            © {new Date().getFullYear()} Tarvo. Todos os direitos reservados.
          </footer>
        </div>
      </main>
    </div>
  );
}

/** The title and the line under it at the top of a sign-in screen. */
export function ScreenHeading({ title, line }: { title: string; line: ReactNode }) {
  return (
    <div className="mb-6 flex flex-col gap-1 text-center">
      <h1 className="text-2xl font-bold">{title}</h1>
      <p className="text-sm text-muted-foreground">{line}</p>
    </div>
  );
}
