// The page's only way to the program. The same page runs in the desktop
// window, in the phone host and in a plain browser; this module decides once
// which one it is in and hides the difference.

// Commands the desktop shell answers itself rather than the command API.
const OWN = new Set([
  'graphics_profile_import', 'graphics_profile_export', 'pick_folder', 'pick_file', 'pick_mod', 'pick_hofs',
  'open_path', 'open_url', 'update_relaunch', 'selftest_done', 'fit_zoom', 'nvidia_dlss_status',
  'nvidia_dlss_install',
]);
// Commands answered with raw bytes instead of JSON.
const BYTES = new Set(['preview_frame', 'route_map', 'map_ground']);

// The content scheme as the phone's web view (and a Windows one) reaches it.
const LOCAL_HOST = 'http://ruvo.localhost/';

const phone = window.RuvoLauncher != null ? window.RuvoLauncher : null;
const desktop = phone ? null : window.__KELVARA__ != null ? window.__KELVARA__ : null;

export const onPhone = phone !== null;
export const inDesktop = desktop !== null;

function asError(failure) {
  if (failure instanceof Error) return failure;
  if (typeof failure === 'string') return new Error(failure);
  if (failure && typeof failure.message === 'string') return new Error(failure.message);
  let text;
  try {
    text = JSON.stringify(failure);
  } catch {
    text = undefined;
  }
  return new Error(text === undefined ? String(failure) : text);
}

// Phone: the request number is the only link between a call and its reply.
let lastRequest = 0;
const waiting = new Map();

if (onPhone) {
  window.__ruvoReply = (id, ok, text) => {
    const key = Number(id);
    const entry = waiting.get(key);
    if (!entry) return; // never sent, or already answered
    waiting.delete(key);
    if (!ok) {
      entry.reject(new Error(text == null ? '' : String(text)));
      return;
    }
    if (text == null || text === '') {
      entry.resolve(null);
      return;
    }
    try {
      entry.resolve(JSON.parse(text));
    } catch (e) {
      entry.reject(asError(e));
    }
  };
}

async function phoneCall(name, args) {
  if (BYTES.has(name)) {
    const url = `${LOCAL_HOST}bytes/${encodeURIComponent(name)}?args=${encodeURIComponent(JSON.stringify(args))}`;
    const response = await fetch(url);
    if (!response.ok) throw new Error(await response.text());
    return response.arrayBuffer();
  }
  const id = ++lastRequest;
  return new Promise((resolve, reject) => {
    waiting.set(id, { resolve, reject });
    try {
      phone.call(id, name, JSON.stringify(args === undefined ? {} : args));
    } catch (e) {
      waiting.delete(id);
      reject(asError(e));
    }
  });
}

async function desktopCall(name, args) {
  try {
    if (OWN.has(name)) return await desktop.invoke(name, args);
    if (BYTES.has(name)) return await desktop.invoke('call_bytes', { cmd: name, args });
    return await desktop.invoke('call', { cmd: name, args });
  } catch (e) {
    throw asError(e);
  }
}

// A plain browser shows the layout from mock answers kept beside the page.
function mockUrl(file) {
  return new URL(`../mock/${file}`, import.meta.url).href;
}

async function mockCall(name) {
  const file = name === 'preview_frame' ? 'preview_frame.bin' : `${name}.json`;
  let response;
  try {
    response = await fetch(mockUrl(file));
  } catch {
    response = null;
  }
  if (!response || !response.ok) throw new Error(`${name}: no mock data`);
  if (BYTES.has(name)) return response.arrayBuffer();
  return JSON.parse(await response.text());
}

// The engine's preview service answers within these seconds or the program
// gives up (its own limits); the page stops waiting a little later, so that no
// host that never replies can leave a request, and its spinner, forever.
const ENGINE_LIMITS = {
  preview_look: 10, preview_warm: 60, preview_frame: 30, route_map: 120, map_ground: 120, keyboard_actions: 30,
  controllers_load: 20, controllers_save: 20, controllers_ffb_test: 20,
  controllers_state: 5, controllers_release: 5, controllers_ffb_stop: 5,
};
const GRACE_S = 15;
export const NOT_ANSWERING = 'the preview helper did not answer';

function limited(name, promise) {
  const seconds = ENGINE_LIMITS[name];
  if (!seconds) return promise;
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(NOT_ANSWERING)), (seconds + GRACE_S) * 1000);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

export function call(name, args = {}) {
  if (onPhone) return limited(name, phoneCall(name, args));
  if (inDesktop) return limited(name, desktopCall(name, args));
  return mockCall(name);
}

// A line in launcher.log: what the page could not show and why, where the
// player sees only a sentence in the page's words.
export function logLine(text) {
  if (!onPhone && !inDesktop) return;
  call('page_log', { text: String(text) }).catch(() => {});
}

export function on(event, handler) {
  if (onPhone) {
    const listener = (e) => handler(e.detail);
    window.addEventListener(`ruvo:${event}`, listener);
    return () => window.removeEventListener(`ruvo:${event}`, listener);
  }
  if (!inDesktop) return () => {};
  // The framework may confirm the subscription later; a stop before that must
  // still end it, and no event may reach the handler after the stop.
  let stopped = false;
  let unlisten = null;
  let answer;
  try {
    answer = desktop.listen(event, (payload) => {
      if (!stopped) handler(payload);
    });
  } catch (e) {
    answer = Promise.reject(e);
  }
  Promise.resolve(answer).then(
    (stop) => {
      if (typeof stop !== 'function') return;
      if (stopped) stop();
      else unlisten = stop;
    },
    () => {},
  );
  return () => {
    if (stopped) return;
    stopped = true;
    if (unlisten) unlisten();
  };
}

export function onDrop(onFiles, onOver) {
  if (!inDesktop) return () => {};
  return on('drag-drop', (e) => {
    const type = e && e.type;
    if (type === 'enter' || type === 'over') {
      if (onOver) onOver(true);
    } else if (type === 'leave') {
      if (onOver) onOver(false);
    } else if (type === 'drop') {
      if (onOver) onOver(false);
      onFiles(Array.isArray(e.paths) ? e.paths : []);
    }
  });
}

export function contentUrl(path) {
  const segments = String(path).replace(/\\/g, '/').split('/');
  if (!onPhone && !inDesktop) return mockUrl(encodeURIComponent(segments[segments.length - 1]));
  const base = /windows|android/i.test(navigator.userAgent) ? LOCAL_HOST : 'ruvo://localhost/';
  return `${base}content/${segments.map(encodeURIComponent).join('/')}`;
}
