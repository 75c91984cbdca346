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
import { appRoutes, warmUp } from './routes';

exposeDebugHandle();

warmUp(window.location.pathname, queryClient);
const router = createBrowserRouter(appRoutes);

const rootElement = document.getElementById('root');
if (!rootElement) throw new Error('the page has no element with id "root"');

createRoot(rootElement).render(
  <StrictMode>
    <App router={router} queryClient={queryClient} />
  </StrictMode>,
);
