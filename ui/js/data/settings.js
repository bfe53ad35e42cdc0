// The settings (one queue of saves and reloads, newest answer applied), the
// language, the theme with the engine's `ui_theme`, the Drive layout and the
// page zoom, which are the page's own preferences in local storage.
import { S, set, toast, remembered, remember } from '../store.js';
import { call, inDesktop } from '../api.js';
import { t, setLanguage, en } from '../i18n.js';
import { loadContent } from './content.js';

export const LAUNCHER_SIZES = [
  ['0.7', en('Smallest')], ['0.8', en('Very small')], ['0.9', en('Smaller')], ['1', 'Normal'], ['1.15', en('Larger')], ['1.3', en('Largest')],
];
export const LAUNCHER_LAYOUTS = [
  ['bigmap', en('Big Map: the map fills the page')],
  ['control', en('Control Room: everything side by side')],
  ['classicplus', en('Classic+: two tabs, time and weather on top')],
  ['classic', en('Classic: in steps, as before')],
];
const THEMES = ['dark', 'light', 'system'];

const oneOf = (value, choices, fallback) => (choices.includes(value) ? value : fallback);
export const launcherSize = () => oneOf(remembered('launcher_size', '1'), LAUNCHER_SIZES.map((s) => s[0]), '1');
export const launcherLayout = () => oneOf(remembered('launcher_layout', 'bigmap'), LAUNCHER_LAYOUTS.map((l) => l[0]), 'bigmap');
export const themeChoice = () => oneOf(remembered('theme', 'dark'), THEMES, 'dark');

// Asked at every use, so that a replaced query (the self-test's) counts.
function systemLight() {
  try {
    return !!window.matchMedia && window.matchMedia('(prefers-color-scheme: light)').matches;
  } catch {
    return false;
  }
}

export function resolvedTheme(choice = themeChoice()) {
  return choice === 'light' || (choice === 'system' && systemLight()) ? 'light' : 'dark';
}

// The engine's saved theme wins over an older preference of the launcher;
// "system" stays only while it resolves to the same theme.
export function agreeTheme(settings) {
  const engine = settings && settings.ui_theme === 'light' ? 'light' : 'dark';
  const stored = themeChoice();
  if (stored === 'system' && resolvedTheme('system') === engine) return;
  if (stored !== engine) remember('theme', engine);
}

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));

let queue = Promise.resolve();
let saves = 0;

function enqueue(task) {
  const run = queue.then(task);
  queue = run.then(() => {}, () => {});
  return run;
}

export function saveSettings(patch, whole = false) {
  set({ settings: whole ? patch : { ...S.settings, ...patch } });
  const mine = ++saves;
  return enqueue(async () => {
    let answer;
    try {
      answer = whole ? await call('settings_save', { settings: patch }) : await call('settings_patch', { patch });
    } catch (e) {
      toast(t('The settings could not be saved: {e}', { e: message(e) }), 'error');
      return false;
    }
    if (mine === saves && isObject(answer)) set({ settings: answer });
    if (!whole && isObject(patch) && Object.prototype.hasOwnProperty.call(patch, 'language')) applyLanguage();
    return true;
  });
}

// A command that answers the whole settings object (a restore) takes its turn
// in the same queue, so that the answer of a save sent before it cannot land
// after it and undo what it restored.
export function settingsFrom(task) {
  saves += 1;
  return enqueue(async () => {
    const answer = await task();
    if (isObject(answer)) set({ settings: answer });
    return answer;
  });
}

export function reloadSettings() {
  const savesBefore = saves;
  return enqueue(async () => {
    let answer;
    try {
      answer = await call('settings_get');
    } catch {
      return;
    }
    if (saves !== savesBefore || !isObject(answer)) return;
    agreeTheme(answer);
    const languageChanged = !S.settings || answer.language !== S.settings.language;
    set({ settings: answer });
    if (languageChanged) applyLanguage();
    // Not awaited: a save the theme asks for queues behind this very task.
    applyTheme();
  });
}

export async function applyLanguage() {
  const code = S.settings ? S.settings.language : null;
  const entry = (S.boot && Array.isArray(S.boot.languages) ? S.boot.languages : []).find((l) => l && l.code === code);
  await setLanguage(entry && typeof entry.iso === 'string' ? entry.iso : 'en');
  set({});
  if (S.boot && S.boot.root) loadContent();
}

export async function applyTheme() {
  const theme = resolvedTheme();
  const root = document.documentElement;
  root.dataset.theme = theme;
  root.dataset.layout = launcherLayout();
  if (!S.ready || !isObject(S.settings) || S.settings.ui_theme === theme) return true;
  const before = S.settings.ui_theme;
  if (await saveSettings({ ui_theme: theme })) return true;
  set({ settings: { ...S.settings, ui_theme: before } });
  return false;
}

export function fitWindow() {
  if (!inDesktop) return;
  const size = Number(launcherSize());
  call('fit_zoom', { size: Number.isFinite(size) ? size : 1 }).catch(() => {});
}
