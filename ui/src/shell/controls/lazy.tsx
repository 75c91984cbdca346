/**
 * Screens and dialogs whose code is fetched when first shown, so the sign-in screen and the
 * board load only what they show (the map, the charts and the large dialogs come later).
 */
import { lazy, Suspense, useState, type ComponentType, type ReactNode } from 'react';
import { Spinner } from './kit';

const preloaders = new Set<() => Promise<void>>();

/**
 * `React.lazy` of a named export (the code base exports components by name), with `preload()`
 * to fetch its code ahead. Once the code is here, a first render shows it at once, without a
 * fallback.
 */
// eslint-disable-next-line @typescript-eslint/no-explicit-any -- the same bound React.lazy uses
export function lazyNamed<M extends Record<K, ComponentType<any>>, K extends keyof M>(load: () => Promise<M>, name: K) {
  let loaded: { default: M[K] } | undefined;
  const preload = async () => {
    loaded ??= { default: (await load())[name] };
  };
  const component = lazy<M[K]>(() => {
    // A thenable that answers at once: React then renders without suspending.
    if (loaded) return { then: (resolve: (m: { default: M[K] }) => void) => resolve(loaded!) } as unknown as Promise<{ default: M[K] }>;
    return preload().then(() => loaded!);
  });
  preloaders.add(preload);
  return Object.assign(component, { preload });
}

/**
 * Fetches the code of every lazily loaded component, those declared by the fetched code
 * included, so that a whole-app render never waits on code (the unit tests render the app so).
 */
export async function preloadLazyComponents(): Promise<void> {
  let done = 0;
  while (done < preloaders.size) {
    const known = [...preloaders];
    done = known.length;
    await Promise.all(known.map((preload) => preload()));
  }
}

/** Shown in a page's place while its code loads. */
export function PageFallback() {
  return (
    <div className="flex h-64 items-center justify-center">
      <Spinner className="size-8 text-primary" label="Carregando" />
    </div>
  );
}

/** Shown in an opening dialog's place while its code loads: the dialog's backdrop and a spinner. */
export function DialogFallback() {
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/70">
      <Spinner className="size-8 text-primary-foreground" label="Carregando" />
    </div>
  );
}

/** A lazily loaded page, with the page spinner while its code loads. */
export function LazyPage({ children }: { children: ReactNode }) {
  return <Suspense fallback={<PageFallback />}>{children}</Suspense>;
}

/**
 * A lazily loaded dialog: nothing until it first opens, then mounted for good, as an eagerly
 * loaded one is (closing keeps its state and lets it close as it always did). Its own boundary,
 * so loading it never hides the page behind it.
 */
export function LazyDialog({ open, children }: { open: boolean; children: ReactNode }) {
  const [opened, setOpened] = useState(open);
  if (open && !opened) setOpened(true);
  if (!opened && !open) return null;
  return <Suspense fallback={open ? <DialogFallback /> : null}>{children}</Suspense>;
}
