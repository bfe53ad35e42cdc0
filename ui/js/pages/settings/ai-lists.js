// The AI Lists tab of the Settings page: which AI cars and buses make up a
// map's traffic and depots, and which bus types run on which line, chosen from
// the vehicles installed. The state lives in the store under `ai`, so edits
// survive leaving the tab; the ordering of reads and saves is the model's.
import { html, useEffect, useMemo, useRef, useState, Component } from '../../../vendor/preact-htm.js';
import { S, set, useStore, toast } from '../../store.js';
import { call } from '../../api.js';
import { t, language, en } from '../../i18n.js';
import { Button, Card, Dialog, Empty, Icon, Notice, Search, Segmented, Select, Slider, Spinner, Tag, useConfirm } from '../../ui.js';
import { BusPreview } from '../../preview.js';
import {
  listsModel, dirty, shouldRead, EMPTY, groupKey, fileKey, sameName, trafficGroups, depotGroups, changed, weightOf,
  shares, newEntries, busCount, dayText, pickerRows,
} from './ai-lists-model.js';

const list = (v) => (Array.isArray(v) ? v : []);
const text = (v) => (typeof v === 'string' ? v : '');
const copy = (v) => JSON.parse(JSON.stringify(v));

const get = () => S.ai;
const up = (patch) => set((s) => ({ ai: { ...s.ai, ...patch } }));
const model = listsModel({ call, get, up, toast, t });
// How often the tab was opened while the launcher runs: later visits read the library afresh.
let visits = 0;

const TABS = [['traffic', en('Traffic')], ['depot', en('Depot buses')], ['lines', en('Lines')]];

// A vehicle as the library names it, else its file name without folder and extension.
const fileTitle = (file) => {
  const parts = text(file).split(/[\\/]/);
  return parts[parts.length - 1].replace(/\.[^.]*$/, '').replace(/_/g, ' ').trim();
};
const libOf = (file) => (S.ai.libIndex ? S.ai.libIndex.get(fileKey(file)) : null);
const nameOf = (file) => text(libOf(file)?.name) || fileTitle(file);
const folderOf = (file) => {
  const found = libOf(file);
  if (found) return text(found.folder);
  const parts = text(file).split(/[\\/]/);
  return parts.length > 2 ? parts[1] : '';
};

// Edits one group (found by key) on a copy of the groups.
const editGroup = (key, fn) => model.change((s) => ({
  groups: s.groups.map((g) => (groupKey(g) === key ? fn(copy(g)) : g)),
}));
const editRules = (fn) => model.change((s) => ({ rules: fn(copy(s.rules)) }));
const resetGroup = (key) => model.change((s) => {
  const own = list(s.data && s.data.defaults).find((d) => groupKey(d) === key);
  return own ? { groups: s.groups.map((g) => (groupKey(g) === key ? copy(own) : g)) } : {};
});
const openPick = (pick) => model.change({ pick });
const focus = (file, paint = '') => up({ focus: file ? { file, paint } : null });

function ChangedDot({ on }) {
  return on ? html`<span class="dot accent ai-changed" title=${t('Changed')}></span>` : null;
}

function Side({ items, chosen, onChoose, children }) {
  return html`<div class="ai-side">
    ${children}
    <div class="ai-side-list" role="list">
      ${items.map((item) => html`<button type="button" key=${item.key} role="listitem"
          class=${`ai-side-item${item.key === chosen ? ' chosen' : ''}`} aria-current=${item.key === chosen ? 'true' : undefined}
          data-key=${item.key} onClick=${() => onChoose(item.key)}>
        <span class="grow">
          <span class="ai-side-title ellipsis">${item.title}</span>
          <span class="ai-side-sub ellipsis">${item.sub}</span>
        </span>
        <${ChangedDot} on=${item.changed} />
        ${item.count != null && html`<span class="ai-count num">${item.count}</span>`}
      </button>`)}
    </div>
  </div>`;
}

// The vehicle shown in the game's renderer, or the hint when there is none.
function Stage({ file, paint }) {
  const c = S.choice || {};
  if (!file) {
    return html`<div class="ai-stage"><div class="empty-view ai-stage-empty"><${Icon} name="bus" size=${32} />
      <span>${t('Click a vehicle to see it here.')}</span></div></div>`;
  }
  const look = { bus: text(file).replace(/\\/g, '/'), paint: text(paint), map: S.ai.map, weather: c.weather, time: c.time, date: c.date };
  return html`<div class="ai-stage">
    <div class="ai-stage-view"><${BusPreview} look=${look} /></div>
    <div class="ai-stage-name">${nameOf(file)}</div>
    <div class="muted small">${folderOf(file)}${paint ? ` · ${paint}` : ''}</div>
  </div>`;
}

function VehicleHead({ file, onClick }) {
  return html`<div class="ai-vehicle grow" onClick=${onClick}>
    <div class="ai-vehicle-name ellipsis">${nameOf(file)}</div>
    <div class="muted small ellipsis">${folderOf(file)}</div>
  </div>`;
}

function TrafficTab({ a }) {
  const groups = trafficGroups(a.groups);
  if (!groups.length) return html`<${Empty} icon="traffic" title="No groups" />`;
  const answered = list(a.data && a.data.groups);
  const random = (g) => !!answered.find((x) => groupKey(x) === groupKey(g) && x.random);
  const group = groups.find((g) => groupKey(g) === a.sel) || groups.find(random) || groups[0];
  const key = groupKey(group);
  const defaults = a.data && a.data.defaults;
  const isChanged = changed(group, defaults);
  const vehicles = list(group.vehicles);
  const share = shares(vehicles);
  const focused = a.focus && vehicles.some((v) => fileKey(v.file) === fileKey(a.focus.file)) ? a.focus : null;
  return html`<div class="ai-columns">
    <${Side} chosen=${key} onChoose=${(k) => up({ sel: k, focus: null })} items=${groups.map((g) => ({
      key: groupKey(g), title: g.name, count: list(g.vehicles).length, changed: changed(g, defaults),
      sub: t(random(g) ? 'Random traffic' : 'Used by the timetable or flight paths'),
    }))} />
    <${Card} class="ai-main" title=${html`<span class="ai-group-name">${group.name}</span>`}>
      <div class="ai-head row wrap">
        <div class="muted small grow">${t(random(group) ? 'The cars that make up the random traffic of this kind.'
          : 'Not part of the random traffic: the timetable or the flight paths use it.')}</div>
        ${isChanged && html`<${Button} small label="Reset group" onClick=${() => resetGroup(key)} />`}
        <${Button} small kind="primary" icon="plus" label="Add vehicle" onClick=${() => openPick({ kind: 'add', key })} />
      </div>
      ${vehicles.length === 0 ? html`<div class="muted ai-none">${t('This group has no vehicles: the map takes nothing from it.')}</div>`
        : html`<div class="ai-rows">${vehicles.map((v, i) => html`<div class="ai-row" key=${`${i}:${v.file}`} data-file=${v.file}>
          <${VehicleHead} file=${v.file} onClick=${() => focus(v.file)} />
          <input class="input ai-weight num" type="number" min="0" step="1" value=${weightOf(v.weight)}
            title=${t('How often it appears next to the others')} aria-label=${t('How often it appears next to the others')}
            onInput=${(e) => {
              const weight = weightOf(e.currentTarget.value);
              editGroup(key, (g) => {
                g.vehicles[i].weight = weight;
                return g;
              });
            }} />
          <span class="ai-share num">${share[i]}%</span>
          <${Button} small label="Replace" onClick=${() => openPick({ kind: 'replace', key, index: i })} />
          <${Button} small kind="ghost" icon="x" title="Remove" onClick=${() => editGroup(key, (g) => {
            g.vehicles.splice(i, 1);
            return g;
          })} />
        </div>`)}</div>`}
    <//>
    <${Stage} file=${focused ? focused.file : vehicles[0] && vehicles[0].file} paint=${focused ? focused.paint : ''} />
  </div>`;
}

// Edits one type of a depot on a copy that shares every bus left as it was, so
// only the rows whose own bus changed are drawn again.
const editType = (key, i, fn) => model.change((s) => ({
  groups: s.groups.map((g) => {
    if (groupKey(g) !== key) return g;
    const own = { ...g, typgroups: list(g.typgroups).map((x, n) => (n === i ? { ...x, entries: [...list(x.entries)] } : x)) };
    fn(own.typgroups[i], own);
    return own;
  }),
}));
const NO_PAINTS = [];

function busRow({ e, paints, file, gkey, ti, j }) {
  const stop = (ev) => ev.stopPropagation();
  const has = e.from != null || e.to != null;
  const onEdit = (patch) => editType(gkey, ti, (x) => { x.entries[j] = { ...x.entries[j], ...patch }; });
  return html`<div class="ai-bus" data-index=${j} onClick=${() => focus(file, text(e.paint))}>
    <input class="input ai-number" value=${text(e.number)} title=${t('Fleet number')} placeholder=${t('Number')}
      aria-label=${t('Fleet number')} spellcheck=${false} onClick=${stop} onInput=${(ev) => onEdit({ number: ev.currentTarget.value })} />
    <input class="input ai-plate" value=${text(e.registration)} title=${t('Plate')} placeholder=${t('Plate')}
      aria-label=${t('Plate')} spellcheck=${false} onClick=${stop} onInput=${(ev) => onEdit({ registration: ev.currentTarget.value })} />
    <select class="input ai-paint" value=${text(e.paint)} aria-label=${t('Paint')} onClick=${stop}
        onChange=${(ev) => onEdit({ paint: ev.currentTarget.value })}>
      <option value="">${t('Its own paint')}</option>
      ${paints.map((p) => html`<option value=${p}>${p}</option>`)}
      ${e.paint && !paints.includes(e.paint) && html`<option value=${e.paint}>${e.paint}</option>`}
    </select>
    ${has ? html`<span class="muted small ai-valid">${t('{from} to {to}', { from: dayText(e.from, t('always')), to: dayText(e.to, t('always')) })}</span>`
      : html`<span class="ai-valid"></span>`}
    <${Button} small kind="ghost" icon="x" title="Remove" onClick=${(ev) => {
      ev.stopPropagation();
      editType(gkey, ti, (x) => x.entries.splice(j, 1));
    }} />
  </div>`;
}

// A bus row is drawn again only when its own bus, its paints, its place or the language changed.
class Bus extends Component {
  shouldComponentUpdate(next) {
    const now = this.props;
    return next.e !== now.e || next.paints !== now.paints || next.file !== now.file || next.gkey !== now.gkey
      || next.ti !== now.ti || next.j !== now.j || next.lang !== now.lang;
  }

  render(props) {
    return busRow(props);
  }
}

// Rows drawn beyond the view above and below.
const WINDOW = 24;

// The buses of one type: only the rows near the view of the settings' scroller are
// drawn, between two spacers standing for the rows above and below (each counted at
// the step from one row to the next), so they keep their order and Tab goes through
// them in it. Outside the frame's scrollers (a test page) the list is drawn whole.
function Buses({ type, ti, gkey, paints }) {
  const entries = type.entries;
  const box = useRef(null);
  const step = useRef(40);
  const place = useRef(null);
  const [range, setRange] = useState([0, WINDOW]);
  useEffect(() => {
    const scroller = box.current && box.current.closest('.settings-body, .main, .mobile-main');
    if (!scroller) {
      place.current = null;
      setRange([0, Infinity]);
      return undefined;
    }
    let queued = false;
    const measure = () => {
      queued = false;
      const el = box.current;
      if (!el) return;
      const rows = el.querySelectorAll('.ai-bus');
      if (rows.length > 1 && rows[1].offsetTop > rows[0].offsetTop) step.current = rows[1].offsetTop - rows[0].offsetTop;
      const above = scroller.getBoundingClientRect().top - el.getBoundingClientRect().top;
      const first = Math.max(0, Math.floor(above / step.current) - WINDOW / 2);
      const last = Math.max(first, first + Math.ceil(scroller.clientHeight / step.current) + WINDOW);
      setRange((now) => (now[0] === first && now[1] === last ? now : [first, last]));
    };
    const queue = () => {
      if (queued) return;
      queued = true;
      requestAnimationFrame(measure);
    };
    place.current = queue;
    queue();
    scroller.addEventListener('scroll', queue, { passive: true });
    window.addEventListener('resize', queue);
    return () => {
      place.current = null;
      scroller.removeEventListener('scroll', queue);
      window.removeEventListener('resize', queue);
    };
  }, []);
  // Rows added or removed above move this list: its window is placed again after each drawing.
  useEffect(() => {
    if (place.current) place.current();
  });
  const first = Math.min(range[0], entries.length);
  const last = Math.min(Math.max(range[1], first), entries.length);
  const gap = 4;
  const file = type.file;
  return html`<div class="ai-buses" ref=${box}>
    ${first > 0 && html`<div class="ai-spacer" style=${{ height: `${first * step.current - gap}px` }}></div>`}
    ${entries.slice(first, last).map((e, n) => html`<${Bus} key=${first + n} e=${e} paints=${paints} file=${file}
      gkey=${gkey} ti=${ti} j=${first + n} lang=${language} />`)}
    ${last < entries.length && html`<div class="ai-spacer" style=${{ height: `${(entries.length - last) * step.current - gap}px` }}></div>`}
  </div>`;
}

function DepotTab({ a }) {
  const depots = depotGroups(a.groups);
  const defaults = a.data && a.data.defaults;
  const group = depots.find((g) => groupKey(g) === a.sel) || depots[0];
  const types = group ? list(group.typgroups) : [];
  useEffect(() => {
    for (const type of types) model.paints(type.file);
  }, [types.map((x) => fileKey(x.file)).join('\n')]);
  if (!group) {
    return html`<${Empty} icon="bus" title="This map has no depot buses"
      text="Its timetable buses come from the plain groups of the other tab, or it has no timetable." />`;
  }
  const key = groupKey(group);
  const focused = a.focus && types.some((x) => fileKey(x.file) === fileKey(a.focus.file)) ? a.focus : null;
  return html`<div class="ai-columns">
    <${Side} chosen=${key} onChoose=${(k) => up({ sel: k, focus: null })} items=${depots.map((g) => ({
      key: groupKey(g), title: g.name, sub: text(g.hof), count: busCount(g), changed: changed(g, defaults),
    }))} />
    <${Card} class="ai-main" title=${html`<span class="ai-group-name">${group.name}</span>`}>
      <div class="ai-head row wrap">
        <div class="muted small grow">${t('The buses of this depot: the timetable draws its buses from here, in proportion to how many of each type there are.')}</div>
        ${changed(group, defaults) && html`<${Button} small label="Reset group" onClick=${() => resetGroup(key)} />`}
        <${Button} small kind="primary" icon="plus" label="Add type" onClick=${() => openPick({ kind: 'newtype', key })} />
      </div>
      <div class="ai-types">${types.map((type, i) => html`<div class="ai-type" key=${`${i}:${type.file}`} data-file=${type.file}>
        <div class="ai-type-head row">
          <${VehicleHead} file=${type.file} onClick=${() => focus(type.file)} />
          <${Button} small label="Replace type" onClick=${() => openPick({ kind: 'type', key, index: i })} />
          <${Button} small icon="plus" label="Add bus" onClick=${() => editType(key, i, (x, g) => x.entries.push(...newEntries(g, 1)))} />
          <${Button} small kind="ghost" icon="x" title="Remove" onClick=${() => editGroup(key, (g) => {
            g.typgroups.splice(i, 1);
            return g;
          })} />
        </div>
        ${list(type.entries).length === 0 ? html`<div class="muted small ai-none">${t('No bus of this type: it never runs.')}</div>`
          : html`<${Buses} type=${type} ti=${i} gkey=${key} paints=${Array.isArray(a.paints[fileKey(type.file)]) ? a.paints[fileKey(type.file)] : NO_PAINTS} />`}
      </div>`)}</div>
    <//>
    <${Stage} file=${focused ? focused.file : types[0] && types[0].file} paint=${focused ? focused.paint : ''} />
  </div>`;
}

function LinesTab({ a }) {
  const [query, setQuery] = useState('');
  const all = list(a.data && a.data.lines);
  if (!all.length) return html`<${Empty} icon="route" title="This map has no lines" />`;
  const depots = depotGroups(a.groups);
  const q = query.trim().toLowerCase();
  const lines = all.filter((l) => list(l.groups).some((n) => depots.some((d) => sameName(d.name, n)))
    && text(l.name).toLowerCase().includes(q));
  const line = lines.find((l) => l.name === a.line) || lines[0];
  const ruleOf = (l) => list(a.rules).find((r) => sameName(r.line, l.name));
  const search = html`<div class="ai-side-search"><${Search} value=${query} onInput=${setQuery} placeholder="Search lines" /></div>`;
  if (!line) {
    return html`<div class="ai-columns">
      <${Side} items=${[]}>${search}<//>
      <${Empty} icon="route" title="No lines use a depot here" />
    </div>`;
  }
  const rule = ruleOf(line);
  const mode = rule ? rule.mode : 'map';
  const setMode = (m) => editRules((rules) => {
    if (m === 'map') return rules.filter((r) => !sameName(r.line, line.name));
    const own = rules.find((r) => sameName(r.line, line.name));
    if (own) own.mode = m;
    else rules.push({ line: line.name, mode: m, factor: 1, types: [] });
    return rules;
  });
  const editRule = (fn) => editRules((rules) => {
    const own = rules.find((r) => sameName(r.line, line.name));
    if (own) fn(own);
    return rules;
  });
  const types = rule ? list(rule.types) : [];
  const focused = a.focus && types.some((f) => fileKey(f) === fileKey(a.focus.file)) ? a.focus : null;
  return html`<div class="ai-columns">
    <${Side} chosen=${line.name} onChoose=${(name) => up({ line: name, focus: null })} items=${lines.map((l) => ({
      key: l.name, title: l.name, sub: list(l.groups).join(', '), changed: !!ruleOf(l),
    }))}>${search}<//>
    <${Card} class="ai-main" title=${html`<span class="ai-group-name">${t('Line {name}', { name: line.name })}</span>`}>
      <div class="ai-head row wrap">
        <div class="muted small grow">${t('Which buses run on this line. The line keeps its tours and times: only the bus changes.')}</div>
        ${rule && html`<${Button} small label="Reset line" onClick=${() => setMode('map')} />`}
      </div>
      ${line.map_rule && !rule && html`<${Notice}>${t('The map has rules of its own for this line (a bus type or a fleet number for some of its tours). Choosing one here goes before them.')}<//>`}
      <div class="ai-mode"><${Segmented} value=${mode} onChange=${setMode}
        options=${[['map', en('As the map has it')], ['only', en('Only these types')], ['prefer', en('Mostly these types')]]} /></div>
      ${rule && rule.mode === 'prefer' && html`<div class="ai-factor"><${Slider} label="Tours that get one of these types"
        min=${10} max=${100} step=${5} value=${Math.round((Number(rule.factor) || 1) * 100)} format=${(v) => `${v}%`}
        onChange=${(v) => editRule((r) => { r.factor = v / 100; })} /></div>`}
      ${rule ? html`<div class="ai-rows">
          ${types.length === 0 && html`<div class="muted ai-none">${t('Add the types this line runs.')}</div>`}
          ${types.map((file, i) => html`<div class="ai-row" key=${`${i}:${file}`} data-file=${file}>
            <${VehicleHead} file=${file} onClick=${() => focus(file)} />
            <${Button} small kind="ghost" icon="x" title="Remove" onClick=${() => editRule((r) => r.types.splice(i, 1))} />
          </div>`)}
          <div><${Button} small kind="primary" icon="plus" label="Add type" onClick=${() => openPick({ kind: 'rule', line: line.name })} /></div>
        </div>`
        : html`<div class="muted ai-none">${t('The buses of this line are drawn from its depot as the map says.')}</div>`}
    <//>
    <${Stage} file=${focused ? focused.file : types[0]} paint=${focused ? focused.paint : ''} />
  </div>`;
}

const PICKS = {
  replace: { title: en('Replace with'), kinds: ['all', 'ai', 'bus'], several: false },
  add: { title: en('Add a vehicle'), kinds: ['all', 'ai', 'bus'], several: true },
  type: { title: en('Replace the type with'), kinds: ['bus', 'all'], several: false },
  newtype: { title: en('Add a type to the depot'), kinds: ['bus', 'all'], several: true },
  rule: { title: en('Add a type to the line'), kinds: ['bus', 'all'], several: true },
};
const KIND_LABELS = { all: en('All'), ai: en('Cars and lorries'), bus: en('Buses') };
const KIND_TAGS = { bus: 'Bus', aircraft: en('Aircraft'), ai: en('AI vehicle') };

function Picker({ a }) {
  const how = PICKS[a.pick.kind] || PICKS.add;
  const [kind, setKind] = useState(how.kinds[0]);
  const [query, setQuery] = useState('');
  const [chosen, setChosen] = useState(null);
  const [ticked, setTicked] = useState(() => []);
  const close = () => model.change({ pick: null });
  const take = (files) => model.pick(files, nameOf);
  const { rows, more } = a.lib ? pickerRows(a.lib, a.libHay, kind, query) : { rows: [], more: false };
  const tick = (file, on) => setTicked((before) => (on ? [...before.filter((f) => f !== file), file] : before.filter((f) => f !== file)));
  const footer = html`<${Button} label="Cancel" onClick=${close} />
    ${ticked.length > 0
      ? html`<${Button} kind="primary" onClick=${() => take(ticked)}>${t('Add the {n} ticked', { n: ticked.length })}<//>`
      : html`<${Button} kind="primary" label="Use this vehicle" disabled=${!chosen} onClick=${() => chosen && take([chosen])} />`}`;
  return html`<${Dialog} title=${how.title} wide modal onClose=${close} footer=${footer} class="ai-picker">
    <div class="ai-picker-body">
      <div class="ai-picker-left stack">
        ${a.pick.kind === 'rule' && html`<${Notice}>${t('A type the depot does not have yet is added to it with a few buses.')}<//>`}
        <${Search} value=${query} onInput=${setQuery} placeholder="Search vehicles" autofocus />
        <${Segmented} value=${kind} onChange=${setKind} options=${how.kinds.map((k) => [k, KIND_LABELS[k]])} />
        <div class="ai-picker-list" role="listbox" aria-multiselectable=${how.several ? 'true' : undefined}>
          ${!a.lib ? html`<div class="row muted"><${Spinner} /><span>${t('Reading the vehicles…')}</span></div>`
            : rows.length === 0 ? html`<div class="muted ai-none">${t('Nothing found')}</div>`
            : rows.map((v) => html`<div key=${v.file} class=${`ai-pick-row${chosen === v.file ? ' chosen' : ''}`} data-file=${v.file}>
              ${how.several && html`<input type="checkbox" title=${t('Tick to add several at once')} aria-label=${t('Tick to add several at once')}
                checked=${ticked.includes(v.file)} onChange=${(e) => tick(v.file, e.currentTarget.checked)} />`}
              <div class="ai-pick-main grow" role="option" tabindex="0" aria-selected=${chosen === v.file}
                  onClick=${() => setChosen(v.file)} onDblClick=${() => take([v.file])}
                  onKeyDown=${(e) => {
                    if (e.key === 'Enter' || e.key === ' ') {
                      e.preventDefault();
                      setChosen(v.file);
                    }
                  }}>
                <div class="ellipsis">${text(v.name)}</div>
                <div class="muted small ellipsis">${text(v.folder)}</div>
              </div>
              <${Tag} kind=${v.kind === 'bus' ? 'accent' : undefined}>${t(KIND_TAGS[v.kind] || en('AI vehicle'))}<//>
            </div>`)}
          ${more && html`<div class="muted small ai-more">${t('Type to narrow the list down.')}</div>`}
        </div>
      </div>
      <div class="ai-picker-right">
        ${chosen ? html`<${Stage} file=${chosen} paint="" />`
          : html`<div class="empty-view ai-stage-empty"><${Icon} name="bus" size=${32} /><span>${t('Click a vehicle to see it before you choose it.')}</span></div>`}
      </div>
    </div>
  <//>`;
}

export function AiListsPage() {
  useStore();
  if (!S.ai) S.ai = EMPTY();
  const a = S.ai;
  const [ask, confirmDialog] = useConfirm();

  useEffect(() => {
    model.library(visits > 0);
    visits += 1;
  }, []);

  const maps = list(S.maps).filter((m) => m && typeof m.file === 'string');
  const choice = S.choice || {};
  const date = text(choice.date) || text(S.boot && S.boot.now && S.boot.now.date) || '';
  const has = (file) => maps.some((m) => m.file === file);
  const map = has(a.map) ? a.map : has(choice.map) ? choice.map : maps[0] ? maps[0].file : null;
  const isDirty = dirty(a);
  useEffect(() => {
    if (shouldRead(S.ai, map, date)) model.read(map, date);
  }, [map, date, a.loaded, a.loading, a.busy, isDirty]);

  // The tab's body is drawn again only when the editor's state, the duty or the language changed,
  // not at every change of the store (the poll's answers), so a depot of thousands of buses costs
  // nothing while it is only shown.
  const Tab = a.tab === 'depot' ? DepotTab : a.tab === 'lines' ? LinesTab : TrafficTab;
  const body = useMemo(() => html`<${Tab} a=${a} />`, [Tab, a, S.choice, language]);

  if (S.maps && maps.length === 0) return html`<div class="ai-lists"><${Empty} icon="map" title="No maps found." /></div>`;

  const data = a.data;
  const resetMap = async () => {
    const yes = await ask({
      title: en('Reset the AI lists?'), text: en('The map goes back to its own AI lists and line rules. Your changes to this map are deleted.'),
      yes: en('Reset'), danger: true,
    });
    if (yes) model.reset();
  };
  const mapName = (m) => text(m.friendly) || text(m.name) || m.file;
  return html`<div class=${`ai-lists${a.busy ? ' busy' : ''}`} inert=${a.busy || undefined} aria-busy=${a.busy ? 'true' : undefined}>
    <p class="muted ai-intro">${t('Choose which AI cars and buses a map\'s traffic is made of, and which buses run on which line. You choose from the vehicles you have installed; nothing new is added, and the map\'s own lists stay as they are.')}</p>
    <div class="ai-bar row wrap">
      <div class="ai-map"><${Select} raw value=${map || ''} disabled=${isDirty || a.busy}
        options=${maps.map((m) => [m.file, mapName(m)])} onChange=${(file) => model.change({ map: file, loaded: null, sel: null, line: null, focus: null })} /></div>
      <${Segmented} value=${a.tab} options=${TABS} onChange=${(tab) => up({ tab, sel: null, focus: null })} />
      <span class="grow"></span>
      ${data && data.edited && html`<${Tag} kind="accent">${t('This map has your changes')}<//>`}
      <${Button} small kind="danger" label="Reset the map" disabled=${!(data && data.edited) || a.busy || !!a.loading} onClick=${resetMap} />
    </div>
    ${a.error && html`<${Notice} kind="danger">${a.error}<//>`}
    ${!data && !a.error && html`<div class="row muted ai-reading"><${Spinner} /><span>${t('Reading the lists…')}</span></div>`}
    ${data && html`<${Notice}>${t('Changes hold on every date of this map. The lists shown are those of {date}.', { date: text(data.date) })}<//>
      ${body}`}
    ${isDirty && html`<div class="ai-savebar" role="region" aria-label=${t('You have unsaved changes.')}>
      <span>${t('You have unsaved changes.')}</span>
      <${Button} label="Discard" onClick=${() => model.discard()} />
      <${Button} kind="primary" label="Save" disabled=${a.busy} onClick=${() => model.save()} />
    </div>`}
    ${a.pick && html`<${Picker} key=${JSON.stringify(a.pick)} a=${a} />`}
    ${confirmDialog}
  </div>`;
}
