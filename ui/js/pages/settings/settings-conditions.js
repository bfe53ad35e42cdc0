// What the settings table is written with: conditions of the settings object
// `s` and the platform `p` (when a row shows), the formats beside a slider's
// label, the roundings a slider saves, and the row makers.
import { t } from '../../i18n.js';

// Conditions of the settings object `s` and the platform `p`.
export const on = (v) => !!v;
export const mode = (s) => {
  const g = s ? s.graphics : undefined;
  if (g === 'enhanced_plus') return 'enhanced';
  return g == null ? 'vanilla_plus' : g;
};
export const classic = (s) => mode(s) === 'vanilla';
export const enhanced = (s) => mode(s) === 'enhanced';
export const traced = (s) => enhanced(s) && (on(s && s.ray_tracing) || (s && s.graphics) === 'enhanced_plus');
export const mobile = (s, p) => p === 'android' || p === 'ios';
export const windows = (s, p) => p === 'windows';
export const tripleOn = (s) => on(s && s.triple_screen);
export const vrOn = (s, p) => windows(s, p) && on(s && s.vr);
export const list = (v) => (Array.isArray(v) ? v : []);
export const temporalOn = (s, p) => !!s && list(s.temporal_upscalers).includes(s.upscaler) && !tripleOn(s) && !vrOn(s, p);
export const generationOn = (s, p) => temporalOn(s, p) && list(s.frame_generators).includes(s.upscaler);
export const not = (test) => (s, p) => !test(s, p);
export const all = (...tests) => (s, p) => tests.every((test) => test(s, p));
export const is = (key, value) => (s) => !!s && s[key] === value;
export const notFalse = (key) => (s) => !s || s[key] !== false;
export const keyOn = (key) => (s) => on(s && s[key]);

// An unset (or unreadable) reflection strength counts as full.
export const reflections = (s) => {
  const v = s ? s.reflections : undefined;
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? n : 1;
};

// Formats: the text beside a slider's label.
export const whole = (v) => String(Math.round(v));
export const pct = (v) => `${Math.round(v * 100)}%`;
export const deg = (v) => `${whole(v)}°`;
export const mm = (v) => t('{n} mm', { n: whole(v) });
export const signed = (n, unit) => {
  const r = Math.round(n) || 0;
  return `${r >= 0 ? '+' : ''}${r}${unit}`;
};
export const ruvoPct = (v) => (Math.abs(v - 1) < 0.01 ? t('RUVO') : pct(v));
export const offMs = (v) => (v <= 0 ? t('Off') : t('{n} ms', { n: whole(v) }));
export const offPct100 = (v) => (v <= 0 ? t('Off') : `${whole(v)}%`);
export const pedal = (v) => {
  if (Math.abs(v - 1) < 0.01) return t('Normal');
  return `${t(v < 1 ? 'Softer' : 'Stronger')} x${v.toFixed(2)}`;
};
export const vibration = (v) => (v < 0.01 ? t('Off') : Math.abs(v - 1) < 0.01 ? t('Normal') : pct(v));

// Roundings: what a slider saves.
export const r2 = (v) => Math.round(v * 100) / 100;
export const r1 = (v) => Math.round(v * 10) / 10;
export const round = (v) => Math.round(v);
// Written with at most four decimals, so that no floating-point tail remains.
export const snap = (step) => (v) => Number((Math.round(v / step) * step).toFixed(4));
export const below = (limit) => (v) => (v < limit ? 0 : Math.round(v));

// Row makers.
export const select = (key, label, options, more) => ({ type: 'select', key, label, options, ...more });
export const toggle = (key, label, more) => ({ type: 'toggle', key, label, ...more });
export const slider = (key, label, [min, max, step, def], format, more) => ({ type: 'slider', key, label, min, max, step, def, format, ...more });
export const section = (title, more) => ({ type: 'section', title, ...more });
export const note = (text, more) => ({ type: 'note', text, ...more });
export const button = (label, icon, more) => ({ type: 'button', label, icon, ...more });
export const custom = (id, more) => ({ type: 'custom', id, ...more });
export const when = (test) => ({ when: test });

export const vol = (key, label, def, test, max = 1) => slider(key, label, [0, max, 0.05, def], pct, { store: r2, ...(test ? when(test) : {}) });
export const trackSlider = (key, label) => slider(key, label, [0, 100, 1, 100], offPct100,
  { store: (v) => Math.min(100, Math.max(0, Math.round(v))) });

export const opts = (...pairs) => pairs;
