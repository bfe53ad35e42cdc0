// One row of the settings table drawn and saved by its kind (section, note,
// select, toggle, slider, button, custom), and a row found by its key. The
// Settings page draws every row through it; other pages draw single rows.
import { html, useState, useEffect, useRef } from '../../../vendor/preact-htm.js';
import { S, set } from '../../store.js';
import { t, en } from '../../i18n.js';
import { saveSettings } from '../../data.js';
import { checkUpdates } from '../../updates.js';
import { Button, Select, sliderFill } from '../../ui.js';
import { SETTINGS_TABS } from './settings-schema.js';
import { helpOf } from './settings-layout.js';

const HEAVY = en('Heavy: can cost many frames per second on most graphics cards');

// Rows of kind custom, by id: each a function of {row, ask, compact} that
// answers what to draw (or nothing). Filled by the pages that own them.
export const CUSTOM = {};

const settings = () => (S.settings && typeof S.settings === 'object' ? S.settings : {});

// A number, or a text that is not blank and reads as a finite number.
function finite(v) {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v !== 'string' || v.trim() === '') return null;
  const n = Number(v);
  return Number.isFinite(n) ? n : null;
}

export function same(a, b) {
  if (a === b) return true;
  if (typeof a === 'boolean' || typeof b === 'boolean') return false;
  if (typeof a !== 'number' && typeof b !== 'number') return false;
  const x = finite(a);
  const y = finite(b);
  return x !== null && y !== null && Math.abs(x - y) < 0.000001;
}

const asText = (v) => {
  try {
    return String(v);
  } catch {
    return '';
  }
};

// The picked option kept in the type of the stored value.
export function asStored(cur, value) {
  if (typeof cur === 'boolean') return value === '1';
  if (typeof cur === 'number') {
    const n = finite(value);
    return n === null ? value : n;
  }
  return value;
}

// What a select shows for the stored value, and whether that is the row's fallback.
export function shownOption(row, options, cur) {
  const match = options.find(([v]) => same(cur, v) || asText(cur) === asText(v));
  if (match) return { value: String(match[0]), fallback: false };
  if (row.unknown != null) return { value: String(row.unknown), fallback: true };
  if (cur == null) return { value: '', fallback: false };
  if (typeof cur === 'boolean') return { value: cur ? '1' : '0', fallback: false };
  return { value: asText(cur), fallback: false };
}

export function Name({ label, help, warning }) {
  return html`<div class="setting-name">
    <span class="setting-label">${t(label)}</span>
    ${help && html`<span class="setting-help-line">${t(help)}</span>`}
    ${warning && html`<span class="setting-warning">${t(warning)}</span>`}
  </div>`;
}

function optionsOf(row, s) {
  const options = typeof row.options === 'function' ? row.options(s, S.boot) : row.options;
  return (Array.isArray(options) ? options : []).filter(Array.isArray);
}

function SelectRow({ row, compact }) {
  const s = settings();
  const options = optionsOf(row, s);
  const cur = s[row.key];
  const { value, fallback } = shownOption(row, options, cur);
  const heavy = typeof row.heavy === 'function' && row.heavy(value, s);
  const pick = async (picked) => {
    const ok = await saveSettings({ [row.key]: asStored(cur, picked) });
    if (ok && row.recheckUpdates) checkUpdates();
  };
  return html`<div class="setting-row">
    <${Name} label=${row.label} help=${compact ? '' : helpOf(row, s)} warning=${heavy ? HEAVY : ''} />
    <div class="setting-control">
      <${Select} value=${value} options=${options} raw=${row.raw} always=${fallback} onChange=${pick} />
    </div>
  </div>`;
}

function ToggleRow({ row, compact }) {
  const s = settings();
  return html`<div class="setting-row">
    <${Name} label=${row.label} help=${compact ? '' : helpOf(row, s)} />
    <div class="setting-control toggle-control">
      <label class="toggle">
        <input type="checkbox" role="switch" aria-label=${t(row.label)} checked=${!!s[row.key]}
          onChange=${(e) => saveSettings({ [row.key]: e.currentTarget.checked })} />
        <span class="toggle-track"><span class="toggle-knob"></span></span>
      </label>
    </div>
  </div>`;
}

const keyOf = (row, s) => (typeof row.key === 'function' ? row.key(s) : row.key);

function SliderRow({ row, compact }) {
  const s = settings();
  const key = keyOf(row, s);
  const stored = finite(s[key]);
  const [moving, setMoving] = useState(null);
  const pending = useRef(null);
  const timer = useRef(null);
  const flush = () => {
    clearTimeout(timer.current);
    timer.current = null;
    const patch = pending.current;
    pending.current = null;
    if (patch) saveSettings(patch);
  };
  // Leaving the page, or a new key, writes what is pending under the key it was made for.
  useEffect(() => () => {
    flush();
    setMoving(null);
  }, [key]);
  const move = (v) => {
    setMoving(v);
    pending.current = { [key]: typeof row.store === 'function' ? row.store(v) : v, ...(row.also || {}) };
    clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      flush();
      setMoving(null);
    }, 250);
  };
  const v = moving !== null ? moving : stored !== null ? stored : row.def;
  const help = compact ? '' : helpOf(row, s);
  return html`<div class="setting-row full">
    <div class="slider-field">
      <div class="slider-head">
        <span class="slider-label">${t(row.label)}</span>
        <span class="slider-value num">${typeof row.format === 'function' ? row.format(v) : v}</span>
      </div>
      <input class="slider" type="range" aria-label=${t(row.label)} min=${row.min} max=${row.max} step=${row.step} value=${v}
        style=${{ '--fill': sliderFill(v, row.min, row.max) }} onInput=${(e) => move(Number(e.currentTarget.value))} />
      ${help && html`<div class="field-help">${t(help)}</div>`}
    </div>
  </div>`;
}

function ButtonRow({ row }) {
  const press = () => {
    if (typeof row.patch === 'function') saveSettings(row.patch(settings()));
    if (row.controls != null) set({ page: 'controls', controlsTab: row.controls });
  };
  return html`<div class="setting-row full">
    <${Button} kind=${row.kind} icon=${row.icon} label=${row.label} onClick=${press} />
  </div>`;
}

function CustomRow({ row, ask, compact }) {
  const draw = Object.prototype.hasOwnProperty.call(CUSTOM, row.id) ? CUSTOM[row.id] : null;
  const drawn = typeof draw === 'function' ? draw({ row, ask, compact }) : null;
  return drawn ? html`<div class="setting-row full">${drawn}</div>` : null;
}

export function Row({ row, ask, compact = false }) {
  switch (row.type) {
    case 'section': return html`<h3 class="setting-section">${t(row.title)}</h3>`;
    case 'note': return html`<p class="setting-note">${t(row.text)}</p>`;
    case 'select': return html`<${SelectRow} row=${row} compact=${compact} />`;
    case 'toggle': return html`<${ToggleRow} row=${row} compact=${compact} />`;
    case 'slider': return html`<${SliderRow} row=${row} compact=${compact} />`;
    case 'button': return html`<${ButtonRow} row=${row} />`;
    case 'custom': return html`<${CustomRow} row=${row} ask=${ask} compact=${compact} />`;
    default: return null;
  }
}

export function SettingRow({ row, ask }) {
  return row ? html`<${Row} row=${row} ask=${ask} />` : null;
}

export function settingRow(key) {
  for (const tab of SETTINGS_TABS) {
    for (const col of tab.cols) {
      const row = col.rows.find((r) => typeof r.key === 'string' && r.key === key);
      if (row) return row;
    }
  }
  return null;
}
