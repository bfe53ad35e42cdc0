// Start-up: the program's start-up answer, the language, the stored duty,
// the theme, the content and what runs from then on.
import { set, toast } from '../store.js';
import { call, on } from '../api.js';
import { t, setLanguage } from '../i18n.js';
import { list } from './names.js';
import { storedChoice, clockPatch } from './choice.js';
import { loadContent, loadDepot } from './content.js';
import { readAhead } from './reads.js';
import { agreeTheme, applyTheme } from './settings.js';
import { startPolling } from './poll.js';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

export async function boot() {
  const answer = await call('bootstrap');
  if (!isObject(answer)) throw new Error(t('The launcher gave no start-up answer.'));
  await setLanguage(typeof answer.language === 'string' ? answer.language : 'en');
  const settings = isObject(answer.settings) ? answer.settings : {};
  const choice = storedChoice(answer.choice);
  // A stored join is not joined again by itself; the address stays.
  if (choice.lan_mode === 'join') {
    choice.lan_mode = 'off';
    choice.lan_ws_fallback = null;
  }
  if (choice.version < 2) {
    choice.entry = -1;
    choice.version = 2;
  }
  Object.assign(choice, clockPatch(choice, settings));
  set({
    boot: answer,
    settings,
    config: isObject(answer.config) ? answer.config : null,
    choice,
    favourites: list(answer.favourites),
    ready: true,
    page: answer.root ? 'drive' : 'setup',
  });
  if (isObject(answer.crash)) set({ crash: answer.crash });
  agreeTheme(settings);
  await applyTheme();
  if (answer.root) {
    loadContent();
    readAhead();
    loadDepot();
    // The game's preview service gets ready while the player looks at the page.
    call('preview_warm').catch(() => {});
  }
  startPolling();
  on('vehicles-progress', (progress) => set({ vehiclesProgress: progress }));
  if (typeof answer.updated === 'string' && answer.updated) {
    toast(t('Kelvara {version} is installed', { version: answer.updated }), 'ok', 8000);
  }
}
