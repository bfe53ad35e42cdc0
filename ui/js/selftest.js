// The launcher's check of itself, run when the start-up answer names a
// self-test: the commands answer, the content is read, a content picture
// comes through the scheme, the type is Inter, every page, Drive layout and
// theme draws, and the controller and key-name services answer. With the
// name "full" the game also draws a bus and reads a route map. Every check
// records its result and the run goes on; the report goes to the launcher
// with `selftest_done`, which prints it and ends the program.
import { S, set, remember } from './store.js';
import { call, contentUrl } from './api.js';
import { t, language, HAS_DASH } from './i18n.js';
import { applyTheme, LAUNCHER_LAYOUTS } from './data.js';
import { list, text } from './data/names.js';
import { readFrame } from './preview.js';
import { readRouteMap } from './routemap/data.js';

const PAGES = ['drive', 'depot', 'multiplayer', 'profile', 'mods', 'plugins', 'settings', 'controls', 'games',
  'tutorials', 'timetable', 'addons', 'setup'];
// The renderer check prefers a bus of the game's own folders.
const STOCK_BUS = /(^|[\\/])(Brakel_DX4|Brakel_DX6|Brakel_LF)[\\/]/i;
// [case, stored choice, the system prefers light, expected theme]
const THEMES = [['dark', 'dark', false, 'dark'], ['light', 'light', false, 'light'],
  ['system light', 'system', true, 'light'], ['system dark', 'system', false, 'dark']];

const pause = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });
const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));

// Looks every 100 ms until the condition holds or the limit has passed.
async function wait(condition, ms = 60000) {
  for (let waited = 0; ; waited += 100) {
    if (condition()) return true;
    if (waited >= ms) return false;
    await pause(100);
  }
}

// The stored value of a preference as it stands (null when none is stored).
function stored(key) {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function restore(key, value) {
  try {
    if (value === null) window.localStorage.removeItem(key);
    else window.localStorage.setItem(key, value);
  } catch {
    // A storage that refuses keeps what it has.
  }
}

// A light-or-dark query whose answer the test sets.
function colourQuery(light) {
  return {
    matches: light,
    media: '(prefers-color-scheme: light)',
    onchange: null,
    addEventListener() {},
    removeEventListener() {},
    addListener() {},
    removeListener() {},
    dispatchEvent: () => false,
  };
}

export async function selftest() {
  const started = performance.now();
  const passed = [];
  const failed = [];
  const errors = [];
  window.addEventListener('error', (e) => errors.push(String(e.message)));
  window.addEventListener('unhandledrejection', (e) => errors.push(message(e.reason)));
  const record = (name, ok, detail) => (ok ? passed : failed).push(detail !== undefined && detail !== '' ? `${name}: ${detail}` : name);
  // A check that throws fails with its text; the run goes on.
  const guarded = async (name, run) => {
    try {
      await run();
    } catch (e) {
      record(name, false, message(e));
    }
  };

  const boot = S.boot;
  const version = boot && typeof boot.version === 'string' ? boot.version : '';
  record('bootstrap', !!boot, version);
  record('RUVO 2 found', !!(boot && boot.root), boot && boot.root ? String(boot.root)
    : text(boot && boot.root_error) || 'no game folder was found');

  await guarded('maps read', async () => {
    const ok = await wait(() => list(S.maps).length > 0);
    record('maps read', ok, String(list(S.maps).length));
  });
  await guarded('weather read', async () => {
    const ok = await wait(() => Array.isArray(S.weather));
    record('weather read', ok, String(list(S.weather).length));
  });
  await guarded('buses read', async () => {
    const ok = await wait(() => list(S.vehicles).length > 0, 180000);
    record('buses read', ok, String(list(S.vehicles).length));
  });
  await guarded('timetable read', async () => {
    const key = () => (S.choice ? `${S.choice.map}|${S.choice.date}` : null);
    const ok = await wait(() => !!S.lines && S.lines.key === key() && !S.lines.loading);
    const error = ok && S.lines.error;
    record('timetable read', ok, error ? String(error) : `${list(S.lines && S.lines.list).length} lines`);
  });
  await guarded('translations', async () => {
    const english = !language || language === 'en';
    record('translations', english || t('Settings') !== 'Settings', english ? 'en' : language);
  });
  await guarded('font Inter', async () => {
    await document.fonts.ready;
    const faces = await document.fonts.load('16px Inter');
    record('font Inter', faces.length > 0 && document.fonts.check('16px Inter'));
  });

  const maps = list(S.maps).filter((m) => m && typeof m.file === 'string');
  if (maps.length > 0) {
    await guarded('ruvo:// picture', async () => {
      const file = maps[0].file.replace(/\\/g, '/');
      const url = contentUrl(`${file.slice(0, file.lastIndexOf('/') + 1)}picture.jpg`);
      let answer;
      try {
        answer = await fetch(url);
      } catch (e) {
        record('ruvo:// picture', false, `${url} ${message(e)}`);
        return;
      }
      record('ruvo:// picture', answer.ok, `${url} ${answer.status}`);
    });
  }

  const vehicles = list(S.vehicles).filter((v) => v && typeof v.file === 'string');
  if (boot && boot.selftest === 'full' && vehicles.length > 0) {
    await guarded('bus preview (game renderer)', () => busPreview(vehicles, record));
    await guarded('route map', () => routeMap(record));
  }

  // The heading of the page with that id (one left from another page does not count).
  // A page is looked at after half a second; on a busy machine its first drawing
  // can take longer, so a missing heading is waited for a few seconds more
  // before the page counts as broken.
  const headingOf = async (id) => {
    for (let waited = 0; ; waited += 100) {
      const heading = document.querySelector(`.page-${id} h1`);
      if (heading || waited >= 5000) return heading;
      await pause(100);
    }
  };
  for (const id of PAGES) {
    await guarded(`page ${id}`, async () => {
      const before = errors.length;
      set({ page: id });
      await pause(500);
      const heading = await headingOf(id);
      const fresh = errors.slice(before);
      const ok = !!heading && fresh.length === 0;
      record(`page ${id}`, ok, ok ? heading.textContent : fresh.join('; ') || 'no level-1 heading');
      await pause(50);
      const shown = document.body.textContent;
      const at = shown.search(HAS_DASH);
      record(`no dashes on ${id}`, at < 0, at < 0 ? '' : shown.slice(Math.max(0, at - 20), at + 21));
    });
  }

  const layoutBefore = stored('launcher_layout');
  try {
    for (const [id] of LAUNCHER_LAYOUTS) {
      const name = `page drive (${id})`;
      await guarded(name, async () => {
        const before = errors.length;
        remember('launcher_layout', id);
        await applyTheme();
        set({ page: 'profile' });
        await pause(100);
        set({ page: 'drive' });
        await pause(500);
        const heading = await headingOf('drive');
        const root = document.querySelector(id === 'classic' ? '.classic-drive' : `.lay-${id}`);
        const fresh = errors.slice(before);
        const ok = !!heading && !!root && fresh.length === 0;
        record(name, ok, ok ? heading.textContent
          : fresh.join('; ') || (heading ? `no ${id === 'classic' ? 'classic-drive' : `lay-${id}`} element` : 'no level-1 heading'));
      });
    }
  } finally {
    restore('launcher_layout', layoutBefore);
    await guarded('page drive (layout put back)', () => applyTheme());
    set({});
  }

  const themeBefore = stored('theme');
  const own = Object.getOwnPropertyDescriptor(window, 'matchMedia');
  const real = window.matchMedia;
  let light = false;
  try {
    Object.defineProperty(window, 'matchMedia', {
      configurable: true,
      writable: true,
      value: (media) => (/prefers-color-scheme:\s*light/.test(String(media)) ? colourQuery(light)
        : real.call(window, media)),
    });
    for (const [name, choice, prefersLight, expected] of THEMES) {
      await guarded(`theme ${name}`, async () => {
        light = prefersLight;
        remember('theme', choice);
        const saved = await applyTheme();
        const shown = document.documentElement.dataset.theme;
        const setting = S.settings ? S.settings.ui_theme : undefined;
        record(`theme ${name}`, saved === true && shown === expected && setting === expected,
          `${shown}, ui_theme ${setting}, ${saved ? 'saved' : 'not saved'}`);
      });
    }
  } finally {
    if (own) Object.defineProperty(window, 'matchMedia', own);
    else delete window.matchMedia;
    restore('theme', themeBefore);
    await guarded('theme put back', () => applyTheme());
  }

  await guarded('game controllers', async () => {
    const loaded = await call('controllers_load', {});
    const state = await call('controllers_state', { off: [] });
    const devices = loaded && Array.isArray(loaded.devices) ? loaded.devices : null;
    const connected = state && Array.isArray(state.connected) ? state.connected : null;
    if (!devices || !connected) {
      record('game controllers', false, !devices ? 'no devices list in the answer' : 'no connected list in the answer');
      return;
    }
    record('game controllers', true, `${devices.length} set up, ${connected.length} connected`);
  });
  await guarded('key action names', async () => {
    const answer = await call('keyboard_actions', { lang: 'en', actions: ['horn'] });
    const label = answer && answer.labels && typeof answer.labels === 'object' ? answer.labels.horn : undefined;
    record('key action names', typeof label === 'string' && label !== '', typeof label === 'string' ? label : 'no label for horn');
  });
  await guarded('page controls: game controllers', async () => {
    try {
      set({ page: 'controls', controlsTab: 'pads' });
      let panel = null;
      for (let i = 0; i < 50 && !panel; i += 1) {
        await pause(100);
        panel = document.querySelector('.page-controls .pads');
      }
      const danger = document.querySelector('.page-controls .notice.danger');
      const shown = document.querySelector('.page-controls');
      record('page controls: game controllers', !!panel && !danger, (shown ? shown.textContent : '').slice(0, 200));
    } finally {
      set({ page: 'drive', controlsTab: 'keyboard' });
    }
  });

  record('no script errors', errors.length === 0, errors.join('; '));
  const seconds = Math.round(performance.now() - started) / 1000;
  await call('selftest_done', { report: { version, seconds, passed, failed, errors: [...errors] } }).catch(() => {});
}

// The game draws the bus: its look, then frames until one has a picture.
async function busPreview(vehicles, record) {
  const bus = vehicles.find((v) => STOCK_BUS.test(v.file)) || vehicles[0];
  const c = S.choice || {};
  await call('preview_look', { bus: bus.file, paint: '', map: c.map, weather: c.weather, time: c.time, date: c.date });
  let picture = false;
  let largest = 0;
  let error = '';
  for (let i = 0; i < 600; i += 1) {
    const { head, jpeg } = readFrame(await call('preview_frame', { w: 640, h: 360, force: i === 0 }));
    const size = jpeg ? jpeg.byteLength : 0;
    largest = Math.max(largest, size);
    if (typeof head.error === 'string') error = head.error;
    if (head.failed === true || head.ok === false) break;
    if (head.picture === true && head.busy !== true && size > 0) {
      picture = true;
      break;
    }
    await pause(50);
  }
  record('bus preview (game renderer)', picture && largest > 1000,
    `${bus.file}, ${largest} bytes of JPEG${error ? `, ${error}` : ''}`);
}

// The route map of the chosen map and date, with the first trip of the first tour.
async function routeMap(record) {
  const c = S.choice || {};
  const tours = list(S.lines && S.lines.list).flatMap((line) => list(line && line.tours)).filter(Boolean);
  const first = tours.length > 0 ? list(tours[0].trips).find(Boolean) : null;
  const trip = first ? text(first.name) : '';
  const data = await readRouteMap(c.map, c.date, trip);
  const ok = data.roads.length > 0 && (!first || data.route.length > 0);
  record('route map', ok, `${data.roads.length} roads, ${data.route.length} route lanes, ${data.stops.length} stops, `
    + `${data.entries.length} entry points${data.error ? `, ${data.error}` : ''}`);
}
