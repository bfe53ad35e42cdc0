// The AI Lists tab's three editors: the traffic groups with their shares, the
// depot's bus types with their buses (drawn near the view only), and the bus
// types that run on each line.
import { html, useEffect, useRef, useState, Component } from '../../../vendor/preact-htm.js';
import { t, language, en } from '../../i18n.js';
import { Button, Card, Empty, Notice, Search, Segmented, Slider } from '../../ui.js';
import {
  groupKey, fileKey, sameName, trafficGroups, depotGroups, changed, weightOf, shares, newEntries, busCount,
  dayText,
} from './ai-lists-model.js';
import {
  Side, Stage, VehicleHead, editGroup, editRules, focus, list, model, openPick, resetGroup, text, up,
} from './ai-lists-parts.js';

export function TrafficTab({ a }) {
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

export function DepotTab({ a }) {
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

export function LinesTab({ a }) {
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
