import '../assets/index.css';
// Importing the session store restores the session from local storage, synchronously, so the
// first screen already knows whether the user is signed in.
import '../shell/session/sessionStore';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { createBrowserRouter } from 'react-router';
import { App } from '../shell/App';
import { exposeDebugHandle } from '../shell/bridge/debugHandle';
import { queryClient } from '../shell/queryClient';
import { appRoutes, prefetchBoardWhenIdle, warmUp } from './routes';

exposeDebugHandle();

const rootElement = document.getElementById('root');
if (!rootElement) throw new Error('the page has no element with id "root"');

function render(root: HTMLElement) {
  const router = createBrowserRouter(appRoutes);
  createRoot(root).render(
    <StrictMode>
      <App router={router} queryClient={queryClient} />
    </StrictMode>,
  );
}

// Opening the board, the first render waits for the code started above: rendered before it
// arrives, the frame and then the page would each show a fallback, and each fallback holds back
// what replaces it for a moment more (React shows a fallback for at least a few hundred
// milliseconds). The list is not waited for: the board shows its own spinner until it arrives.
const code = warmUp(window.location.pathname, queryClient);
if (code) void code.then(() => render(rootElement));
else render(rootElement);
prefetchBoardWhenIdle();
