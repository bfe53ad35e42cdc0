// What the game-controllers tab knows about a device without drawing it: the
// names of axes and functions, how names match, the value the game sees, and
// the edits of a device's set-up. A set-up read from the file may have any
// shape: readers here fill in defaults, and edits copy the set-up so that
// whatever the page does not use is written back as it was found.
import { t, en } from '../../i18n.js';

export const AXES = [en('X axis'), en('Y axis'), en('Z axis'), en('X rotation'), en('Y rotation'), en('Z rotation'), en('Slider 1'), en('Slider 2')];
export const FUNCS = [[-1, 'Not used'], [0, en('Steering')], [1, en('Throttle')], [2, en('Brake')], [3, en('Clutch')],
  [4, en('Throttle and brake')], [5, en('Look left / right')], [6, en('Look up / down')]];
export const CURVE = 4 | 8 | 16;
export const SHAPES = [[0, en('Linear')], [8, en('Progressive')], [4, en('Degressive')], [24, en('Bi-progressive')], [20, en('Bi-degressive')]];
export const FF_TUNE = { centring: 1, damping: 1, parking: 1, min_force: 0, smoothing: 0 };
export const HAT_BASE = 128;
const HAT_WAYS = ['up', 'right', 'down', 'left'];

export const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
export const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
const finite = (v) => typeof v === 'number' && Number.isFinite(v);
const letters = (name) => String(name ?? '').toLowerCase().replace(/[^\p{L}\p{N}]/gu, '');

// Both names must keep some letters: an empty name would be held by every other.
export function namesMatch(a, b) {
  const x = letters(a);
  const y = letters(b);
  return x !== '' && y !== '' && (x === y || x.includes(y) || y.includes(x));
}

function findByName(list, name) {
  const named = (Array.isArray(list) ? list : []).filter((d) => isObject(d) && typeof d.name === 'string');
  return named.find((d) => d.name === name) || named.find((d) => namesMatch(name, d.name)) || null;
}
export const findConnected = (name, connected) => findByName(connected, name);
export const findSetup = (name, devices) => findByName(devices, name);

export function buttonName(n) {
  if (n < HAT_BASE) return t('Button {n}', { n: n + 1 });
  const k = n - HAT_BASE;
  return t(`Hat {n} ${HAT_WAYS[k % 4]}`, { n: Math.floor(k / 4) + 1 });
}

export const newDevice = (name) => ({
  name, second: '0', axes: Array.from({ length: 8 }, () => [-1, false, 0]), buttons: [],
  ff_scale: null, ff_invert: null, ff_tune: null, latching: [], more: [],
});

// [function, reversed, flags] of a slot, whatever the file held there.
export function axisOf(device, slot) {
  const a = isObject(device) && Array.isArray(device.axes) ? device.axes[slot] : null;
  if (!Array.isArray(a)) return [-1, false, 0];
  const func = Number.isInteger(a[0]) && a[0] >= -1 && a[0] <= 6 ? a[0] : -1;
  return [func, a[1] === true, Number.isInteger(a[2]) ? a[2] : 0];
}

export function withAxis(device, slot, axis) {
  const axes = Array.from({ length: 8 }, (_, i) => (Array.isArray(device.axes) && Array.isArray(device.axes[i])
    ? device.axes[i] : [-1, false, 0]));
  axes[slot] = axis;
  return { ...device, axes };
}

export const usedAxes = (device) => AXES.map((_, i) => i).filter((i) => axisOf(device, i)[0] !== -1);

// [action, continuous] of a button number.
export function buttonOf(device, n) {
  const b = isObject(device) && Array.isArray(device.buttons) ? device.buttons[n] : null;
  if (!Array.isArray(b)) return ['', '0'];
  return [typeof b[0] === 'string' ? b[0] : '', b[1] === '1' ? '1' : '0'];
}
export const buttonCount = (device) => (isObject(device) && Array.isArray(device.buttons) ? device.buttons.length : 0);
export const moreOf = (device) => (isObject(device) && Array.isArray(device.more) ? device.more : [])
  .filter((m) => Array.isArray(m) && Number.isInteger(m[0]) && typeof m[1] === 'string');
export const latchingOf = (device) => (isObject(device) && Array.isArray(device.latching) ? device.latching : [])
  .filter(Number.isInteger);

// Every [button, action] of a set-up: first actions, then further ones.
export function bindings(device) {
  const out = [];
  for (let n = 0; n < buttonCount(device); n += 1) {
    const [action] = buttonOf(device, n);
    if (action !== '') out.push([n, action]);
  }
  return [...out, ...moreOf(device).map(([n, action]) => [n, action])];
}
export const actionsOf = (device, n) => bindings(device).filter(([b]) => b === n).map(([, a]) => a);
const same = (a, b) => String(a).toLowerCase() === String(b).toLowerCase();

// The button's first action set (or cleared); the old first action, for the message.
export function bind(device, n, action) {
  const buttons = Array.isArray(device.buttons) ? [...device.buttons] : [];
  while (buttons.length <= n) buttons.push(['', '0']);
  const [old, continuous] = buttonOf(device, n);
  let more = moreOf(device);
  let latching = latchingOf(device);
  if (action) {
    buttons[n] = [action, continuous];
    more = more.filter(([b, a]) => !(b === n && same(a, action)));
  } else {
    const next = more.find(([b]) => b === n);
    if (next) {
      buttons[n] = [next[1], continuous];
      more = more.filter((m) => m !== next);
    } else {
      buttons[n] = ['', '0'];
      latching = latching.filter((b) => b !== n);
    }
  }
  return { device: { ...device, buttons, more, latching }, replaced: action && old !== '' && !same(old, action) ? old : null };
}

// Adds an action to a button; `also` tells that it joined the further actions.
export function assign(device, n, action) {
  const has = actionsOf(device, n);
  if (has.length === 0) return { device: bind(device, n, action).device, also: false };
  if (has.some((a) => same(a, action))) return { device, also: false };
  return { device: { ...device, more: [...moreOf(device), [n, action]] }, also: true };
}

export function unbind(device, n, action) {
  if (same(buttonOf(device, n)[0], action)) return bind(device, n, '').device;
  return { ...device, more: moreOf(device).filter(([b, a]) => !(b === n && same(a, action))) };
}

export function setLatching(device, n, on) {
  const rest = latchingOf(device).filter((b) => b !== n);
  return { ...device, latching: (on ? [...rest, n] : rest).sort((a, b) => a - b) };
}

export function setContinuous(device, n, on) {
  const buttons = Array.isArray(device.buttons) ? [...device.buttons] : [];
  buttons[n] = [buttonOf(device, n)[0], on ? '1' : '0'];
  return { ...device, buttons };
}

// The hat's four directions look around, as first actions only.
export function lookAround(device, hat) {
  let d = device;
  ['view_look_up', 'view_look_right', 'view_look_down', 'view_look_left'].forEach((action, k) => {
    const n = HAT_BASE + hat * 4 + k;
    const buttons = Array.isArray(d.buttons) ? [...d.buttons] : [];
    while (buttons.length <= n) buttons.push(['', '0']);
    buttons[n] = [action, '0'];
    d = { ...d, buttons, more: moreOf(d).filter(([b]) => b !== n), latching: latchingOf(d).filter((b) => b !== n) };
  });
  return d;
}

export function tuneOf(device) {
  const saved = isObject(device) && isObject(device.ff_tune) ? device.ff_tune : {};
  return Object.fromEntries(Object.entries(FF_TUNE).map(([k, def]) => [k, finite(saved[k]) ? saved[k] : def]));
}

export function setTune(device, key, value) {
  const tune = { ...tuneOf(device), [key]: value };
  const plain = Object.entries(FF_TUNE).every(([k, def]) => Math.abs(tune[k] - def) < 0.000001);
  return { ...device, ff_tune: plain ? null : tune };
}

export function scaleOf(device) {
  const s = isObject(device) && Array.isArray(device.ff_scale) ? device.ff_scale : [];
  return [finite(s[0]) ? s[0] : 1, finite(s[1]) ? s[1] : 1];
}

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

export function shape(v, flags) {
  let x = v;
  if (flags & 2) x = 1.25 * x - 0.125;
  if (flags & 4) {
    x = flags & 16 ? 0.5 + 0.5 * Math.sin((x - 0.5) * Math.PI) : Math.sin((x * Math.PI) / 2);
  } else if (flags & 8) {
    const d = 2 * (x - 0.5);
    x = flags & 16 ? 0.5 + (Math.sign(d) * d * d) / 2 : x * x;
  }
  return clamp(x, 0, 1);
}

// The value the game sees of a raw value from -1 to 1; centred functions
// answer -1 to 1, the pedals 0 to 1.
export function gameValue(v, func, reversed, flags) {
  const raw = finite(v) ? clamp(v, -1, 1) : 0;
  const x = reversed ? 0 - raw : raw;
  if (func === 5 || func === 6 || func === -1) return x;
  const p = shape((x + 1) / 2, flags);
  return func === 0 || func === 4 ? 2 * p - 1 : p;
}
export const centred = (func) => !(func === 1 || func === 2 || func === 3);

// Curves offered for a function, with the axis's own added when missing.
export function curves(func, flags) {
  const two = func === 0 || func === 4;
  const list = SHAPES.filter(([bits]) => !two || bits === 0 || bits === 24 || bits === 20);
  const own = flags & CURVE;
  return list.some(([bits]) => bits === own) ? list : [...list, SHAPES.find(([bits]) => bits === own) || [own, String(own)]];
}

export function kindOf(setup, live) {
  if (live && live.gamepad) return 'pad';
  if (live && live.buttons_only) return 'buttons';
  if (setup && !live && usedAxes(setup).length === 0 && bindings(setup).length > 0) return 'buttons';
  return 'wheel';
}

export function hasFeedback(setup, live) {
  if (live && live.ff) return true;
  if (!isObject(setup)) return false;
  const [a, b] = scaleOf(setup);
  return typeof setup.ff_invert === 'boolean' || isObject(setup.ff_tune) || a !== 1 || b !== 1;
}

// A reported device, its fields read safely.
export function liveOf(raw) {
  const axes = (Array.isArray(raw.axes) ? raw.axes : [])
    .filter((p) => Array.isArray(p) && Number.isInteger(p[0]) && p[0] >= 0 && p[0] < 8)
    .map(([slot, value]) => [slot, finite(value) ? clamp(value, -1, 1) : 0]);
  return {
    name: typeof raw.name === 'string' ? raw.name : String(raw.name ?? ''),
    axes,
    buttons: Number.isInteger(raw.buttons) ? clamp(raw.buttons, 0, 128) : 0,
    gamepad: raw.gamepad === true,
    buttons_only: raw.buttons_only === true,
    ff: raw.ff === true,
    pad: typeof raw.pad === 'string' ? raw.pad : '',
    auto: isObject(raw.auto) && isObject(raw.auto.device) ? raw.auto : null,
  };
}

export const offNames = (settings) => (isObject(settings) && typeof settings.ctrl_off === 'string' ? settings.ctrl_off : '')
  .split('|').filter((n) => n !== '');
export const isOff = (name, off) => off.some((n) => namesMatch(n, name));
export function switched(off, name, on) {
  const rest = off.filter((n) => !namesMatch(n, name));
  return on ? rest : [...rest, name];
}
