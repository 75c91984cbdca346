import { Outlet } from 'react-router';
import { Header } from './Header';
import { Sidebar } from './Sidebar';

/**
 * The frame of the main pages. It stays mounted while the user moves between them (only the
 * content area changes), so the user data and the notifications are loaded once per entry.
 */
export function MainLayout() {
  return (
    // Its own stacking context: nothing in the pages (the board's column scrollbars in the desktop
    // window's engine, say) can paint above the dialogs, menus and toasts portalled beside it.
    <div className="isolate flex h-screen w-full overflow-hidden">
      <Sidebar />
      <div className="flex min-w-0 flex-1 flex-col">
        <Header />
        <main className="flex-1 overflow-y-auto bg-background p-6">
          <Outlet />
        </main>
      </div>
    </div>
  );
}
