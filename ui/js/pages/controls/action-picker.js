// Choosing an action for a new key of the bus's list: the known actions and
// the buses' own script triggers that the engine found.
import { html, useState, useMemo } from '../../../vendor/preact-htm.js';
import { t, plural, language } from '../../i18n.js';
import { Button, Dialog, Input, Search, Spinner } from '../../ui.js';
import { KNOWN, H_GEARS, GAME_ONLY, isKnown, actionText, useKeyCatalog, actionNamesVersion } from './actions.js';
import { STOCK } from './keys.js';
import { Keys } from './key-capture.js';

export const PICKER_ROWS = 150;

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const list = (v) => (Array.isArray(v) ? v : []);
const H_GEAR = new Set(H_GEARS);

// The options offered, each action once, sorted by label and action.
export function pickerOptions(catalog, bindings) {
  const game = new Set([...STOCK.game, ...list(bindings && bindings.game)]
    .filter(isObject).map((b) => String(b.action).toLowerCase()));
  const seen = new Set();
  const out = [];
  const add = (action, label, buses) => {
    if (typeof action !== 'string' || action === '') return;
    const key = action.toLowerCase();
    if (seen.has(key) || GAME_ONLY(action) || game.has(key)) return;
    seen.add(key);
    const own = isKnown(action) || H_GEAR.has(action) || typeof label !== 'string' || label === '';
    out.push({ action, label: own ? actionText(action) : label, buses: list(buses).filter(Number.isInteger) });
  };
  for (const o of list(catalog && catalog.options)) if (isObject(o)) add(o.action, o.label, o.buses);
  for (const b of STOCK.vehicles) add(b.action);
  for (const b of list(bindings && bindings.vehicles)) if (isObject(b)) add(b.action);
  for (const action of Object.keys(KNOWN)) add(action);
  for (const action of H_GEARS) add(action);
  const collator = new Intl.Collator(language);
  const sortKey = new Map(out.map((o) => [o, `${o.label}\n${o.action}`.toLowerCase()]));
  return out.sort((a, b) => collator.compare(sortKey.get(a), sortKey.get(b)));
}

// Every run of characters that are neither letters nor digits is one blank.
const words = (text) => String(text).toLowerCase().replace(/[^\p{L}\p{N}]+/gu, ' ').trim();

function ScanLine({ catalog, failed, scan, running }) {
  if (failed) {
    return html`<span>${t("The installed buses' own script triggers are not listed here: type the trigger's name in the list's filter to add it.")}</span>`;
  }
  const total = scan && Number.isFinite(scan.total) ? scan.total : 0;
  const done = scan && Number.isFinite(scan.done) ? scan.done : 0;
  let text;
  if (scan && scan.complete) text = t('{buses} read', { buses: plural(total, 'bus', 'buses') });
  else if (running) text = t("The buses' scripts are read once the game is closed.");
  else if (scan && total > 0) text = t("Reading the buses' scripts: {done} / {total}", { done, total });
  else text = t('Looking for the installed buses...');
  const scanning = !running && scan && !scan.complete;
  return html`${!catalog && html`<${Spinner} />`}<span class="picker-scan">${text}</span>
    ${scanning && total > 0 && typeof scan.current === 'string' && scan.current !== ''
      && html`<span class="muted ellipsis picker-current">${scan.current}</span>`}
    ${scanning && html`<div class="progress picker-progress"><span style=${{ width: `${total > 0 ? Math.min(100, (100 * done) / total) : 0}%` }}></span></div>`}`;
}

export function ActionPicker({ bindings, running, onClose, onPick }) {
  const vehicles = list(bindings && bindings.vehicles).filter(isObject);
  const { catalog, failed, scan } = useKeyCatalog(vehicles.map((b) => b.action), running);
  const [search, setSearch] = useState('');
  const [bus, setBus] = useState('');
  const [rows, setRows] = useState(PICKER_ROWS);
  const [open, setOpen] = useState(null);
  const files = catalog ? catalog.bus_files : [];
  const options = useMemo(() => pickerOptions(catalog, bindings), [catalog, bindings, actionNamesVersion, language]);
  // Lower-cased once per list, not at every key.
  const hay = useMemo(() => options.map((o) => `${o.label}\n${o.action}`.toLowerCase()), [options]);
  const fileWords = useMemo(() => files.map(words), [files]);
  const q = search.trim().toLowerCase();
  const busWords = words(bus);
  const kept = useMemo(() => options.filter((o, k) => (q === '' || hay[k].includes(q))
    && (busWords === '' || o.buses.some((i) => typeof fileWords[i] === 'string' && fileWords[i].includes(busWords)))),
  [options, hay, q, busWords, fileWords]);
  const shown = kept.slice(0, rows);
  const total = Math.max(scan && Number.isFinite(scan.total) ? scan.total : 0, 0);
  const firstKey = (action) => vehicles.find((b) => b.action === action && Number(b.scan_code) !== 0) || null;
  const filter = (set) => (value) => {
    set(value);
    setRows(PICKER_ROWS);
  };

  return html`<${Dialog} title="Add a key binding" wide modal onClose=${onClose} class="picker">
    <div class="field-label">${t('Driving & the bus')}</div>
    <div class="picker-filters">
      <${Search} value=${search} placeholder="Search actions..." autofocus onInput=${filter(setSearch)} />
      <${Input} value=${bus} placeholder="Filter by bus folder or bus file (.bus)" list="picker-bus-files"
        onInput=${filter(setBus)} />
      <datalist id="picker-bus-files">${files.map((f) => html`<option value=${f} />`)}</datalist>
    </div>
    <div class="row wrap small picker-status">
      <b>${plural(kept.length, 'result', 'results')}</b>
      <${ScanLine} catalog=${catalog} failed=${failed} scan=${scan} running=${running} />
    </div>
    ${kept.length === 0 ? html`<div class="empty-text muted">${t('No matching actions.')}</div>` : html`<div class="picker-list">
      ${shown.map((o) => {
        const n = o.buses.length;
        return html`<div class="picker-option" key=${o.action}>
          <button type="button" class="picker-pick" onClick=${() => onPick(o.action)}>
            <span class="picker-label">${o.label}</span>
            <span class="muted small picker-action">${o.action}</span>
          </button>
          ${firstKey(o.action) && html`<${Keys} binding=${firstKey(o.action)} />`}
          ${n > 0 && html`<button type="button" class="btn ghost small" onClick=${() => setOpen(open === o.action ? null : o.action)}>
            ${t('Used by {n} / {buses}', { n, buses: plural(Math.max(total, n), 'bus', 'buses') })}</button>`}
          ${open === o.action && html`<ul class="picker-buses small muted">
            ${o.buses.map((i) => html`<li>${typeof files[i] === 'string' ? files[i] : ''}</li>`)}
          </ul>`}
        </div>`;
      })}
    </div>`}
    ${kept.length > shown.length && html`<div class="row picker-more">
      <span class="muted small">${t('Showing the first {shown} of {n}: search to narrow the list.', { shown: shown.length, n: kept.length })}</span>
      <${Button} small label="Show more" onClick=${() => setRows(rows + PICKER_ROWS)} />
    </div>`}
  <//>`;
}
