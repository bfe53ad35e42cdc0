// The launcher's check of itself, run when the start-up answer names a
// self-test: the commands answer, the content is read, a content picture
// comes through the scheme, the type is Inter, every page, Drive layout and
// theme draws, and the controller and key-name services answer. With the
// name "full" the game also draws a bus and reads a route map. Every check
// records its result and the run goes on; the report goes to the launcher
// with `selftest_done`, which prints it and ends the program.
import { S, set, remember } from './store.js';
import { call, contentUrl, logLine } from './api.js';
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

// The whole run, its report included, ends within two minutes on any
// installation, whether the game answers or not: each check has its own limit
// and none waits past the run's end; checks left when the time is up fail
// without running.
const RUN_MS = 110000;
// The content is read from the start on, all at once: its checks wait until
// these moments of the run.
const MAPS_BY_MS = 30000;
const WEATHER_BY_MS = 30000;
const BUSES_BY_MS = 45000;
const TIMETABLE_BY_MS = 50000;
// A request to the game (its preview service, the controllers, the key names).
const GAME_MS = 10000;
// The frames of the bus preview, together, and the route map.
const FRAMES_MS = 20000;
const ROUTE_MAP_MS = 20000;
// Fonts, a content picture, a settings save.
const SHORT_MS = 5000;

const pause = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });
const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
const inSeconds = (ms) => `${Math.round(ms / 100) / 10} s`;

let runStarted = performance.now();
const sinceStart = () => performance.now() - runStarted;
const timeLeft = () => RUN_MS - sinceStart();
// What a check may wait: its own limit, never past the run's end.
const allowed = (ms) => Math.max(0, Math.min(ms, timeLeft()));

// Looks every 100 ms until the condition holds or the limit has passed. The
// limit is kept by the clock, not by counting looks: the self-test's window
// is never shown, and the web view may let a hidden page's timers fire only
// once a second.
async function wait(condition, ms = 60000) {
  const end = performance.now() + allowed(ms);
  for (;;) {
    if (condition()) return true;
    if (performance.now() >= end) return false;
    await pause(100);
  }
}

// The promise's value, or a failure naming what was waited for once the
// limit has passed ("the preview helper did not answer in 10 s").
function within(ms, promise, what) {
  const limit = allowed(ms);
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} did not answer in ${inSeconds(limit)}`)), limit);
  });
  return Promise.race([Promise.resolve(promise), late]).finally(() => clearTimeout(timer));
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
  runStarted = performance.now();
  const started = runStarted;
  const passed = [];
  const failed = [];
  const errors = [];
  window.addEventListener('error', (e) => errors.push(String(e.message)));
  window.addEventListener('unhandledrejection', (e) => errors.push(message(e.reason)));
  // Each result also goes to launcher.log as it comes, so that a run the
  // launcher had to end shows how far it got.
  const record = (name, ok, detail) => {
    const line = detail !== undefined && detail !== '' ? `${name}: ${detail}` : name;
    (ok ? passed : failed).push(line);
    logLine(`self-test: ${ok ? 'passed' : 'failed'} ${line}`);
  };
  // A check that throws fails with its text; the run goes on. Once the run's
  // time is up the checks left fail without running.
  const guarded = async (name, run) => {
    if (timeLeft() <= 0) {
      record(name, false, `not run: the self-test's ${inSeconds(RUN_MS)} were up`);
      return;
    }
    try {
      await run();
    } catch (e) {
      record(name, false, message(e));
    }
  };
  const byThen = (moment) => moment - sinceStart();

  const boot = S.boot;
  const version = boot && typeof boot.version === 'string' ? boot.version : '';
  record('bootstrap', !!boot, version);
  record('RUVO 2 found', !!(boot && boot.root), boot && boot.root ? String(boot.root)
    : text(boot && boot.root_error) || 'no game folder was found');

  await guarded('maps read', async () => {
    const ok = await wait(() => list(S.maps).length > 0, byThen(MAPS_BY_MS));
    record('maps read', ok, ok ? String(list(S.maps).length) : `no map listed within ${inSeconds(MAPS_BY_MS)}`);
  });
  await guarded('weather read', async () => {
    const ok = await wait(() => Array.isArray(S.weather), byThen(WEATHER_BY_MS));
    record('weather read', ok, ok ? String(list(S.weather).length) : `no weather list within ${inSeconds(WEATHER_BY_MS)}`);
  });
  await guarded('buses read', async () => {
    const ok = await wait(() => list(S.vehicles).length > 0, byThen(BUSES_BY_MS));
    record('buses read', ok, ok ? String(list(S.vehicles).length) : `no bus listed within ${inSeconds(BUSES_BY_MS)}`);
  });
  await guarded('timetable read', async () => {
    const key = () => (S.choice ? `${S.choice.map}|${S.choice.date}` : null);
    const ok = await wait(() => !!S.lines && S.lines.key === key() && !S.lines.loading, byThen(TIMETABLE_BY_MS));
    const error = ok && S.lines.error;
    record('timetable read', ok, !ok ? `the lines of the chosen map were not read within ${inSeconds(TIMETABLE_BY_MS)}`
      : error ? String(error) : `${list(S.lines && S.lines.list).length} lines`);
  });
  await guarded('translations', async () => {
    const english = !language || language === 'en';
    record('translations', english || t('Settings') !== 'Settings', english ? 'en' : language);
  });
  await guarded('font Inter', async () => {
    await within(SHORT_MS, document.fonts.ready, 'the fonts');
    const faces = await within(SHORT_MS, document.fonts.load('16px Inter'), 'the font Inter');
    record('font Inter', faces.length > 0 && document.fonts.check('16px Inter'));
  });

  const maps = list(S.maps).filter((m) => m && typeof m.file === 'string');
  if (maps.length > 0) {
    await guarded('ruvo:// picture', async () => {
      const file = maps[0].file.replace(/\\/g, '/');
      const url = contentUrl(`${file.slice(0, file.lastIndexOf('/') + 1)}picture.jpg`);
      let answer;
      const stop = new AbortController();
      const timer = setTimeout(() => stop.abort(), allowed(SHORT_MS));
      try {
        answer = await fetch(url, { signal: stop.signal });
      } catch (e) {
        record('ruvo:// picture', false, `${url} ${stop.signal.aborted ? `no answer in ${inSeconds(SHORT_MS)}` : message(e)}`);
        return;
      } finally {
        clearTimeout(timer);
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
    let heading = null;
    await wait(() => {
      heading = document.querySelector(`.page-${id} h1`);
      return !!heading;
    }, 5000);
    return heading;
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
        await within(SHORT_MS, applyTheme(), 'the settings');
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
    await guarded('page drive (layout put back)', () => within(SHORT_MS, applyTheme(), 'the settings'));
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
        const saved = await within(SHORT_MS, applyTheme(), 'the settings');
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
    await guarded('theme put back', () => within(SHORT_MS, applyTheme(), 'the settings'));
  }

  await guarded('game controllers', async () => {
    const loaded = await within(GAME_MS, call('controllers_load', {}), 'the preview helper');
    const state = await within(GAME_MS, call('controllers_state', { off: [] }), 'the preview helper');
    const devices = loaded && Array.isArray(loaded.devices) ? loaded.devices : null;
    const connected = state && Array.isArray(state.connected) ? state.connected : null;
    if (!devices || !connected) {
      record('game controllers', false, !devices ? 'no devices list in the answer' : 'no connected list in the answer');
      return;
    }
    record('game controllers', true, `${devices.length} set up, ${connected.length} connected`);
  });
  await guarded('key action names', async () => {
    const answer = await within(GAME_MS, call('keyboard_actions', { lang: 'en', actions: ['horn'] }), 'the preview helper');
    const label = answer && answer.labels && typeof answer.labels === 'object' ? answer.labels.horn : undefined;
    record('key action names', typeof label === 'string' && label !== '', typeof label === 'string' ? label : 'no label for horn');
  });
  await guarded('page controls: game controllers', async () => {
    try {
      set({ page: 'controls', controlsTab: 'pads' });
      let panel = null;
      await pause(100);
      await wait(() => {
        panel = document.querySelector('.page-controls .pads');
        return !!panel;
      }, 5000);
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
  await within(GAME_MS, call('preview_look', { bus: bus.file, paint: '', map: c.map, weather: c.weather, time: c.time, date: c.date }),
    'the preview helper');
  let picture = false;
  let largest = 0;
  let error = '';
  const framesEnd = performance.now() + allowed(FRAMES_MS);
  for (let i = 0; i < 600; i += 1) {
    const left = framesEnd - performance.now();
    if (left <= 0) {
      error = error || `no picture within ${inSeconds(FRAMES_MS)}`;
      break;
    }
    const { head, jpeg } = readFrame(await within(left, call('preview_frame', { w: 640, h: 360, force: i === 0 }), 'the preview helper'));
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
  const data = await within(ROUTE_MAP_MS, readRouteMap(c.map, c.date, trip), 'the preview helper');
  const ok = data.roads.length > 0 && (!first || data.route.length > 0);
  record('route map', ok, `${data.roads.length} roads, ${data.route.length} route lanes, ${data.stops.length} stops, `
    + `${data.entries.length} entry points${data.error ? `, ${data.error}` : ''}`);
}
