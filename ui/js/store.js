// The page's one state object. Pages change it only through `set`, which
// merges at once and redraws the components that use it once per frame.
import { useState, useLayoutEffect } from '../vendor/preact-htm.js';

// Local storage holds the page's own small preferences as texts.
export function remembered(key, fallback) {
  try {
    const value = window.localStorage.getItem(key);
    return value === null || value === '' ? fallback : value;
  } catch {
    return fallback;
  }
}

export function remember(key, value) {
  try {
    window.localStorage.setItem(key, String(value));
  } catch {
    // A storage that refuses (full, disabled) only costs the preference.
  }
}

export const S = {
  ready: false,
  page: 'drive',
  driveBeforeJoin: null,
  serverStatus: {},
  boot: null,
  settings: null,
  config: null,
  maps: null,
  vehicles: null,
  weather: null,
  vehiclesProgress: null,
  lines: { key: '', list: null, loading: false, error: null },
  choice: null,
  favourites: [],
  depot: null,
  depotSel: null,
  depotGroups: [],
  depotGroup: remembered('depot-group', ''),
  hof: '',
  ibis: null,
  situations: [],
  profiles: null,
  profile: null,
  poll: { stamp: '', jobs: [], instances: [] },
  toasts: [],
  changelog: false,
  errors: {},
  cache: {},
  reading: {},
  readError: {},
  settling: [],
};

const subscribers = new Set();
let pending = false;

function draw() {
  if (!pending) return;
  pending = false;
  for (const redraw of [...subscribers]) redraw();
}

export function set(patch) {
  const change = typeof patch === 'function' ? patch(S) : patch;
  if (change) Object.assign(S, change);
  if (pending) return;
  pending = true;
  // A hidden window gets no animation frames; the timer still redraws it.
  requestAnimationFrame(draw);
  setTimeout(draw, 100);
}

export function useStore() {
  const [, bump] = useState(0);
  // Subscribed before the browser paints, so no `set` between draw and subscription is missed.
  useLayoutEffect(() => {
    const redraw = () => bump((n) => n + 1);
    subscribers.add(redraw);
    return () => subscribers.delete(redraw);
  }, []);
  return S;
}

let lastToast = 0;

export function toast(text, kind = 'info', ms = 5000) {
  const id = ++lastToast;
  set((s) => ({ toasts: [...s.toasts, { id, text, kind }] }));
  const shown = kind === 'error' ? Math.max(ms, 8000) : ms;
  setTimeout(() => set((s) => ({ toasts: s.toasts.filter((m) => m.id !== id) })), shown);
  return id;
}
