// The bus of the duty: the installed buses grouped by maker and model family,
// searched and filtered, the player's favourites, and the chosen bus's options
// (paint, onboard computer, fleet number, plate, depot file).
import { html, useState, useEffect, useLayoutEffect, useRef, useMemo } from '../../../vendor/preact-htm.js';
import { S, set, useStore, remembered, remember } from '../../store.js';
import { call } from '../../api.js';
import { t, plural, en } from '../../i18n.js';
import { Button, Field, Icon, Input, Notice, Search, Segmented, Select, Spinner, Empty, Tag } from '../../ui.js';
import {
  choose, selectableVehicles, serverBuses, noServerBus, curBus, curMap, transportRefusal, busFile,
} from '../../data.js';
import { naturalCompare } from './duty-helpers.js';

const list = (v) => (Array.isArray(v) ? v : []);
const text = (v) => (typeof v === 'string' ? v : '');
const lower = (v) => text(v).toLowerCase();
const slashes = (v) => text(v).replace(/\\/g, '/');

export const FILTERS = [['all', en('All')], ['fav', en('Starred')], ['mods', 'Mods']];

export function withoutMaker(name, maker) {
  const n = text(name);
  const m = text(maker);
  if (!m || !n.toLowerCase().startsWith(m.toLowerCase())) return n;
  const rest = n.slice(m.length).replace(/^[\s\-\u2013|:,/]+/, '');
  return rest || n;
}

export const favouriteKey = (file) => slashes(file).toLowerCase();
export const isFavourite = (file) => list(S.favourites).includes(favouriteKey(file));

export function toggleFavourite(file) {
  const key = favouriteKey(file);
  const now = list(S.favourites);
  const next = now.includes(key) ? now.filter((k) => k !== key) : [...now, key];
  set({ favourites: next });
  // A failed save keeps the star for this run of the page.
  call('favourites_save', { list: next }).catch(() => {});
}

const HAS_LETTER = /[\p{L}\p{N}]/u;
const wordsOf = (v) => (text(v.type_name) || text(v.name)).replace(/_/g, ' ').split(/\s+/).filter(Boolean);
const folderPart = (file) => {
  const key = favouriteKey(file);
  return key.slice(0, Math.max(0, key.lastIndexOf('/')));
};
const folderName = (file) => {
  const parts = slashes(file).split('/');
  return parts.length > 1 ? parts[parts.length - 2].replace(/_/g, ' ').trim() : '';
};

// What grouping needs of a vehicle, worked out once per record: a search
// groups the filtered list again at every keystroke.
const grouping = new WeakMap();
function groupingOf(v) {
  let g = grouping.get(v);
  if (!g) {
    g = { key: `${lower(v.manufacturer)}|${folderPart(v.file)}`, words: wordsOf(v) };
    grouping.set(v, g);
  }
  return g;
}

export function families(vehicles) {
  const groups = new Map();
  const wordsByVehicle = new Map();
  for (const v of list(vehicles)) {
    if (!v || typeof v !== 'object') continue;
    const { key, words } = groupingOf(v);
    wordsByVehicle.set(v, words);
    if (!groups.has(key)) groups.set(key, []);
    groups.get(key).push(v);
  }
  const out = [];
  for (const [key, members] of groups) {
    const words = members.map((v) => wordsByVehicle.get(v));
    let n = Math.min(...words.map((w) => w.length));
    for (let i = 0; i < n; i += 1) {
      const word = words[0][i].toLowerCase();
      if (words.some((w) => w[i].toLowerCase() !== word)) {
        n = i;
        break;
      }
    }
    // A vehicle whose words are all shared keeps one of its own.
    if (members.length > 1 && n > 0 && words.some((w) => w.length === n)) n -= 1;
    while (n > 0 && !HAS_LETTER.test(words[0][n - 1])) n -= 1;
    let name;
    if (members.length === 1) name = text(members[0].name);
    else if (n > 0) name = words[0].slice(0, n).join(' ');
    else name = folderName(members[0].file);
    const versions = members.map((v, i) => {
      let label = text(v.type_name) || text(v.name);
      if (members.length > 1 && n > 0) {
        let from = n;
        while (from < words[i].length - 1 && !HAS_LETTER.test(words[i][from])) from += 1;
        label = words[i].slice(from).join(' ') || label;
      }
      return { v, label };
    });
    versions.sort((a, b) => naturalCompare(a.label, b.label));
    out.push({ key, name, maker: text(members[0].manufacturer), versions });
  }
  out.sort((a, b) => naturalCompare(a.maker, b.maker) || naturalCompare(a.name, b.name));
  return out;
}

export function busMatches(v, q) {
  if (!q) return true;
  return [v.name, v.manufacturer, v.type_name, v.folder].map(text).join(' ').toLowerCase().includes(q);
}

export function passesFilter(v, filter) {
  if (filter === 'fav') return isFavourite(v.file);
  if (filter === 'mods') return v.installed === true;
  return true;
}

export function takeFromList(v) {
  const c = S.choice;
  if (!v || !c || busFile(v.file) === busFile(c.bus)) return;
  const kept = c.hof_manual === true && list(v.hofs).some((h) => lower(h) === lower(c.hof));
  choose({ bus: v.file, paint: '', number: '', hof_manual: kept });
}

// The star of a bus: shown on hover and focus, and always when set.
export function Star({ file, title }) {
  const on = isFavourite(file);
  return html`<button type="button" class=${`bus-star${on ? ' on' : ''}`} aria-pressed=${on}
      title=${t(title || (on ? en('Remove from the favourites') : en('Add to the favourites')))}
      onClick=${(e) => {
        e.stopPropagation();
        toggleFavourite(file);
      }} onKeyDown=${(e) => e.stopPropagation()}>
    <${Icon} name="star" size=${16} />
  </button>`;
}

// The alerts of a bus on the duty's map: a transport refusal, missing packs.
export function BusAlerts({ v }) {
  const refusal = transportRefusal(curMap(), v);
  return html`${refusal && html`<span class="bus-alert" title=${refusal}><${Icon} name="alert" size=${15} /></span>`}
    ${list(v.missing_packs).length > 0 && html`<span class="bus-alert" title=${t('Parts missing')}><${Icon} name="alert" size=${15} /></span>`}`;
}

const activate = (fn) => (e) => {
  if (e.key === 'Enter' || e.key === ' ') {
    e.preventDefault();
    fn();
  }
};

function BusRow({ v, label, sub, depth, chosen }) {
  return html`<div class=${`bus-row tree-row depth-${depth}${chosen ? ' chosen' : ''}`} role="button" tabindex="0"
      data-file=${v.file} title=${label} onClick=${() => takeFromList(v)} onKeyDown=${activate(() => takeFromList(v))}>
    <div class="grow tree-text">
      <div class="tree-title ellipsis">${label}</div>
      ${sub && html`<div class="tree-sub ellipsis">${sub}</div>`}
    </div>
    <${BusAlerts} v=${v} />
    ${v.installed === true && html`<${Tag}>${t('Mod')}<//>`}
    ${v.server_catalog === true && html`<${Tag} kind="accent">${t('Server')}<//>`}
    <${Star} file=${v.file} />
  </div>`;
}

function OpenRow({ kind, icon, title, sub, open, onToggle, depth }) {
  return html`<div class=${`${kind}-row tree-row depth-${depth}`} role="button" tabindex="0" aria-expanded=${open}
      onClick=${onToggle} onKeyDown=${activate(onToggle)}>
    ${icon && html`<${Icon} name=${icon} size=${18} />`}
    <div class="grow tree-text">
      <div class="tree-title ellipsis">${title}</div>
      <div class="tree-sub">${sub}</div>
    </div>
    <${Icon} name=${open ? 'down' : 'right'} size=${18} />
  </div>`;
}

const paintCount = (v) => (list(v.paints).length > 0 ? plural(list(v.paints).length + 1, 'paint', 'paints') : '');

// The families of the list grouped by maker, in family order.
function byMaker(fams) {
  const makers = new Map();
  for (const f of fams) {
    const key = lower(f.maker);
    if (!makers.has(key)) makers.set(key, { key, maker: f.maker, families: [] });
    makers.get(key).families.push(f);
  }
  return [...makers.values()];
}

// Rows of one height, only those in view (and a few around) made and put in
// the document: a search over thousands of buses draws a screenful. `rows`
// are functions answering each row's element.
export const ROW = 44;
export function VirtualRows({ rows, class: extra, boxRef, empty }) {
  const own = useRef(null);
  const box = boxRef || own;
  const [view, setView] = useState({ top: 0, size: 800 });
  const measure = () => {
    const el = box.current;
    if (el) setView({ top: el.scrollTop, size: el.clientHeight || 800 });
  };
  useLayoutEffect(measure, []);
  const first = Math.max(0, Math.floor(view.top / ROW) - 8);
  const last = Math.min(rows.length, Math.ceil((view.top + view.size) / ROW) + 8);
  return html`<div ref=${box} class=${extra} onScroll=${measure}>
    ${rows.length === 0 ? empty : html`<div class="rows-space" style=${{ height: `${rows.length * ROW}px` }}>
      <div style=${{ transform: `translateY(${first * ROW}px)` }}>${rows.slice(first, last).map((row) => row())}</div>
    </div>`}
  </div>`;
}

// Brings row `index` of a VirtualRows box into view at its nearest edge.
export function rowIntoView(box, index) {
  if (!box || index < 0) return;
  const top = index * ROW;
  if (top < box.scrollTop) box.scrollTop = top;
  else if (top + ROW > box.scrollTop + box.clientHeight) box.scrollTop = top + ROW - box.clientHeight;
  box.dispatchEvent(new Event('scroll'));
}

export function BusList() {
  useStore();
  const [query, setQuery] = useState('');
  const [filter, setFilter] = useState('all');
  const [opened, setOpened] = useState(() => new Set());
  const box = useRef(null);
  const q = query.trim().toLowerCase();
  const c = S.choice || {};
  const offered = useMemo(() => (S.vehicles == null ? null : selectableVehicles()), [S.vehicles, c.lan_mode, c.lan_server]);
  const chosenKey = busFile(c.bus);
  const fams = useMemo(() => (offered ? families(offered.filter((v) => busMatches(v, q) && passesFilter(v, filter))) : []),
    [offered, q, filter, filter === 'fav' && S.favourites]);
  const scrollTo = useRef(false);

  // The chosen bus's maker and family open, its row in view.
  useEffect(() => {
    if (!offered) return;
    const f = families(offered).find((x) => x.versions.some(({ v }) => busFile(v.file) === chosenKey));
    if (!f) return;
    setOpened((now) => new Set([...now, `maker:${lower(f.maker)}`, `family:${f.key}`]));
    scrollTo.current = true;
  }, [offered === null, chosenKey]);
  // On the next frame, once the opened rows are drawn.
  const chosenRow = useRef(-1);
  useEffect(() => {
    if (!scrollTo.current || chosenRow.current < 0) return;
    scrollTo.current = false;
    requestAnimationFrame(() => rowIntoView(box.current, chosenRow.current));
  });

  if (offered === null) {
    const p = S.vehiclesProgress;
    const words = p && Number.isFinite(p.done) && Number.isFinite(p.total)
      ? t('Reading the buses… {done} of {total}', { done: p.done, total: p.total }) : t('Reading the buses…');
    return html`<div class="row bus-wait"><${Spinner} /><span class="muted">${words}</span></div>`;
  }
  if (offered.length === 0) {
    return html`<${Notice} kind="warn">${t(serverBuses() ? 'The server offers none of the vehicles installed here' : 'No bus is installed.')}<//>`;
  }
  const toggle = (key) => setOpened((now) => {
    const next = new Set(now);
    if (next.has(key)) next.delete(key);
    else next.add(key);
    return next;
  });
  const shownCount = fams.reduce((n, f) => n + f.versions.length, 0);
  const allOpen = q !== '' || filter !== 'all';
  const rows = [];
  let chosenAt = -1;
  for (const m of byMaker(fams)) {
    const count = m.families.reduce((n, f) => n + f.versions.length, 0);
    if (count === 1) {
      const { v } = m.families[0].versions[0];
      if (busFile(v.file) === chosenKey) chosenAt = rows.length;
      rows.push(() => html`<${BusRow} key=${v.file} v=${v} depth=${0} chosen=${busFile(v.file) === chosenKey}
        label=${m.maker || text(v.name)} sub=${withoutMaker(v.name, m.maker) || text(v.type_name)} />`);
      continue;
    }
    const makerOpen = allOpen || opened.has(`maker:${m.key}`);
    rows.push(() => html`<${OpenRow} key=${`maker:${m.key}`} kind="maker" icon="bus" depth=${0} open=${makerOpen}
      title=${m.maker || t('Other')} sub=${plural(count, 'bus', 'buses')} onToggle=${() => toggle(`maker:${m.key}`)} />`);
    if (!makerOpen) continue;
    for (const f of m.families) {
      if (f.versions.length === 1) {
        const { v } = f.versions[0];
        if (busFile(v.file) === chosenKey) chosenAt = rows.length;
        rows.push(() => html`<${BusRow} key=${v.file} v=${v} depth=${1} chosen=${busFile(v.file) === chosenKey}
          label=${withoutMaker(f.name, f.maker)} sub=${paintCount(v)} />`);
        continue;
      }
      const familyOpen = q !== '' || opened.has(`family:${f.key}`);
      rows.push(() => html`<${OpenRow} key=${`family:${f.key}`} kind="family" depth=${1} open=${familyOpen}
        title=${withoutMaker(f.name, f.maker)} sub=${plural(f.versions.length, 'version', 'versions')}
        onToggle=${() => toggle(`family:${f.key}`)} />`);
      if (!familyOpen) continue;
      for (const { v, label } of f.versions) {
        if (busFile(v.file) === chosenKey) chosenAt = rows.length;
        rows.push(() => html`<${BusRow} key=${v.file} v=${v} depth=${2} chosen=${busFile(v.file) === chosenKey} label=${label} sub=${paintCount(v)} />`);
      }
    }
  }
  chosenRow.current = chosenAt;
  const empty = filter === 'fav'
    ? html`<${Empty} icon="star" title="No starred bus" text="Star a bus to find it here." />`
    : html`<${Empty} icon="bus" title="No bus found" />`;
  return html`<div class="bus-list stack">
    <div class="row wrap bus-controls">
      <div class="grow"><${Search} value=${query} onInput=${setQuery} placeholder="Search buses" /></div>
      <span class="muted bus-count">${plural(shownCount, 'bus', 'buses')}</span>
      <${Segmented} value=${filter} options=${FILTERS} onChange=${setFilter} />
    </div>
    <${VirtualRows} boxRef=${box} class="bus-tree scroll" rows=${rows} empty=${empty} />
  </div>`;
}

// The paint choice of a bus: the standard look first, then each paint.
export function paintOptions(v) {
  const standard = text(v && v.default_paint) ? `${t('Standard')} (${v.default_paint})` : t('Standard');
  return [['', standard], ...list(v && v.paints).filter((p) => typeof p === 'string').map((p) => [p, p])];
}

export function LiveryField({ v, paint, onPaint, label = 'Livery' }) {
  const options = paintOptions(v);
  const at = Math.max(0, options.findIndex(([value]) => value === text(paint)));
  const step = (by) => onPaint(options[(at + by + options.length) % options.length][0]);
  return html`<${Field} label=${label}>
    <div class="row livery">
      <div class="grow"><${Select} raw value=${text(paint)} options=${options} onChange=${onPaint} /></div>
      <${Button} icon="left" title="Preview previous livery" disabled=${options.length < 2} onClick=${() => step(-1)} />
      <span class="num muted livery-at">${at + 1} / ${options.length}</span>
      <${Button} icon="right" title="Preview next livery" disabled=${options.length < 2} onClick=${() => step(1)} />
    </div>
  <//>`;
}

function OnboardComputers({ v }) {
  const vars = list(v.variables).filter((x) => x && x.onboard_computer === true && list(x.values).length > 0);
  const setvars = S.choice.setvars && typeof S.choice.setvars === 'object' ? S.choice.setvars : {};
  return vars.map((x, i) => {
    const options = [['', t('Automatic')], ...list(x.values).map((val) => [text(val.value), `${text(val.value)} - ${list(val.paints).join(', ')}`])];
    const pick = (value) => {
      const next = { ...setvars };
      if (value === '') delete next[x.name];
      else next[x.name] = value;
      choose({ setvars: next });
    };
    return html`<div class="field onboard-computer">
      <div class="field-label">${i === 0 ? t('Onboard computer') : `${t('Onboard computer')} (${text(x.name)})`}</div>
      <${Select} raw value=${text(setvars[x.name])} options=${options} onChange=${pick} />
    </div>`;
  });
}

function Details({ v }) {
  const c = S.choice;
  const numbers = list(v.numbers).filter((n) => Array.isArray(n) && n.length > 0 && n[0] != null).map((n) => [String(n[0]), text(n[1])]);
  const listed = numbers.some(([n]) => n === text(c.number));
  const hofs = list(v.hofs).filter((h) => typeof h === 'string');
  return html`<div class="stack bus-details">
    <${Field} label="Fleet number">
      <div class="row">
        ${numbers.length > 0 && html`<div class="grow"><${Select} raw value=${listed ? c.number : ''}
          options=${[['', `${t('Automatic')} (${numbers[0][0]})`], ...numbers.map(([n, p]) => [n, p ? `${n} - ${p}` : n])]}
          onChange=${(number) => choose({ number })} /></div>`}
        <input class="input grow fleet-number" type="text" spellcheck=${false} value=${listed ? '' : text(c.number)}
          placeholder=${t(numbers.length > 0 ? 'Custom' : 'Automatic')}
          onChange=${(e) => choose({ number: e.currentTarget.value.trim() })} />
      </div>
    <//>
    <${Field} label="Number plate">
      <${Input} value=${text(c.plate)} placeholder="Automatic" onInput=${(plate) => choose({ plate })} />
    <//>
    <${Field} label="Depot file">
      <${Select} raw value=${c.hof_manual ? text(c.hof) : ''}
        options=${[['', S.hof ? `${t('Automatic')} (${S.hof})` : t('Automatic')], ...hofs.map((h) => [h, h])]}
        onChange=${(hof) => choose({ hof, hof_manual: hof !== '' })} />
    <//>
    ${text(v.description) && html`<div class="bus-description">${v.description}</div>`}
    <div class="muted small bus-path">${text(v.file)}</div>
  </div>`;
}

export function BusOptions() {
  useStore();
  const v = curBus();
  const [open, setOpen] = useState(() => remembered('bus-details', '0') === '1');
  if (!v || !S.choice) return null;
  const packs = list(v.missing_packs);
  return html`<div class="bus-options stack">
    ${noServerBus() && html`<${Notice} kind="danger">${t('The server has no available vehicles')}<//>`}
    ${v.server_only === true && html`<${Notice}>${t('Server-only bus: required files will be verified and fetched for this session when you start.')}<//>`}
    <${LiveryField} v=${v} paint=${S.choice.paint} onPaint=${(paint) => choose({ paint })} />
    <${OnboardComputers} v=${v} />
    ${packs.length > 0 && html`<${Notice} kind="warn">${t('Parts of this bus come from packs that are not installed: {packs}', { packs: packs.join(', ') })}<//>`}
    <details class="bus-more" open=${open} onToggle=${(e) => {
      const now = e.currentTarget.open;
      setOpen(now);
      remember('bus-details', now ? '1' : '0');
    }}>
      <summary>${t('Vehicle settings & details')}</summary>
      ${open && html`<${Details} v=${v} />`}
    </details>
  </div>`;
}
