// The page's pages: the menu's four groups and the profile page reached from
// the driver chip. The page shown is the store key `page`; there is no address routing.
import { DrivePage } from './pages/drive/drive.js';
import { DepotPage } from './pages/player/depot.js';
import { MultiplayerPage } from './pages/servers/servers.js';
import { GamesPage } from './pages/player/games.js';
import { ModsPage } from './pages/mods/mods.js';
import { PluginsPage } from './pages/mods/plugins.js';
import { TimetablePage } from './pages/timetable/timetable.js';
import { AddonsPage } from './pages/mods/addons.js';
import { SettingsPage } from './pages/settings/settings.js';
import { ControlsPage } from './pages/controls/controls.js';
import { SetupPage } from './pages/player/setup.js';
import { TutorialsPage } from './pages/player/tutorials.js';
import { TroubleshootPage } from './pages/troubleshoot/troubleshoot.js';
import { ProfilePage } from './pages/player/profile.js';
import { en } from './i18n.js';

export const GROUPS = [
  [en('Play'), [
    { id: 'drive', label: 'Drive', icon: 'bus', page: DrivePage },
    { id: 'depot', label: 'Depot', icon: 'garage', page: DepotPage },
    { id: 'multiplayer', label: 'Servers', icon: 'globe', page: MultiplayerPage },
    { id: 'games', label: 'Running games', icon: 'gamepad', page: GamesPage },
  ]],
  [en('Content'), [
    { id: 'mods', label: 'Mods', icon: 'puzzle', page: ModsPage },
    { id: 'plugins', label: 'Plugins', icon: 'power', page: PluginsPage },
    { id: 'timetable', label: 'Timetable', icon: 'clock', page: TimetablePage },
    { id: 'addons', label: 'Add-ons', icon: 'globe', page: AddonsPage },
  ]],
  [en('Options'), [
    { id: 'settings', label: 'Settings', icon: 'sliders', page: SettingsPage },
    { id: 'controls', label: 'Controls', icon: 'keyboard', page: ControlsPage },
    { id: 'setup', label: 'Setup', icon: 'folder', page: SetupPage },
  ]],
  [en('Help'), [
    { id: 'tutorials', label: 'Tutorials', icon: 'book', page: TutorialsPage },
    { id: 'troubleshoot', label: 'Troubleshooting', icon: 'alert', page: TroubleshootPage },
  ]],
];

export const PAGES = [
  ...GROUPS.flatMap(([, entries]) => entries),
  { id: 'profile', label: 'Profile', icon: 'user', page: ProfilePage },
];

// An id that is not a page shows the first entry, Drive.
export const pageOf = (id) => PAGES.find((p) => p.id === id) || PAGES[0];
