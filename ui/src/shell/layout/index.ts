export { MainLayout } from './MainLayout';
export { NAV_ITEMS, PAGE_SUBTITLES, PAGE_TITLES, initialsOf, pageHeading } from './navigation';
export { buildNotifications, type AppNotification } from './notifications';
export { SIDEBAR_STORAGE_KEY, useSidebarStore } from './sidebarStore';
