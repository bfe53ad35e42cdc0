// The Depot page: the player's own buses, sorted into named depots, each with
// its plate, livery, fleet number, state and counters; and the one dialog
// through which pages ask the player for a single name.
import { html, useState, useEffect, useRef } from '../../../vendor/preact-htm.js';
import { S, set, useStore, toast, remember } from '../../store.js';
import { call } from '../../api.js';
import { t, ago, en } from '../../i18n.js';
import {
  PageHead, Dialog, Button, Field, Input, Card, Empty, Notice, Icon, Select, useConfirm,
} from '../../ui.js';
import { BusPreview } from '../../preview.js';
import { loadDepot, driveDepotBus, busName, busFile } from '../../data.js';
import { BusPicker } from '../drive/bus-picker.js';
import { Tiles, RecentRuns, grouped, fixed, km, hoursMinutes, num } from './tiles.js';

// The filter of the buses kept in no depot: a value no depot name can take.
export const NONE = '\u0001';
const ROW = 52;

const list = (v) => (Array.isArray(v) ? v : []);
const text = (v) => (typeof v === 'string' ? v : '');
const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
const fail = (e) => toast(t(message(e)), 'error');
const groupOf = (b) => text(b && b.group);
const known = (v) => v !== null && v !== undefined && Number.isFinite(Number(v));

export const vehicleOf = (b) => list(S.vehicles).find((v) => v && busFile(v.file) === busFile(b && b.bus)) || null;
const numberOf = (entry) => (Array.isArray(entry) ? String(entry[0]) : String(entry));

// The filter shown: a remembered depot that is gone counts as all buses.
export function shownFilter(filter = S.depotGroup, groups = S.depotGroups) {
  if (filter === NONE || list(groups).includes(filter)) return filter;
  return '';
}

function chooseFilter(value) {
  set({ depotGroup: value });
  remember('depot-group', value);
}

const odometerText = (b) => (known(b.odometer) ? t('{n} km', { n: grouped(b.odometer) }) : '');
const faultLabels = (b) => list(b.faults).map((f) => t(text(f && f.label))).join(', ');

// Shows the change at once; a failure puts back each key that still shows
// this change's value, so that a later change of the same field stays.
export async function update(id, patch) {
  const before = list(S.depot).find((b) => b && b.id === id);
  if (!before) return;
  const old = Object.fromEntries(Object.keys(patch).map((k) => [k, before[k]]));
  set({ depot: list(S.depot).map((b) => (b && b.id === id ? { ...b, ...patch } : b)) });
  try {
    await call('depot_update', { id, patch });
  } catch (e) {
    set({
      depot: list(S.depot).map((b) => {
        if (!b || b.id !== id) return b;
        const back = { ...b };
        for (const [k, v] of Object.entries(old)) if (back[k] === patch[k]) back[k] = v;
        return back;
      }),
    });
    fail(e);
  }
}

function BusRow({ b, chosen }) {
  const faults = list(b.faults).length > 0;
  const sub = [text(b.plate), text(b.number) ? `#${b.number}` : '', odometerText(b)].filter(Boolean).join(' - ');
  return html`<div class=${`depot-row${chosen ? ' chosen' : ''}`} role="button" tabindex="0" data-id=${b.id}
      onClick=${() => set({ depotSel: b.id })}
      onKeyDown=${(e) => {
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          set({ depotSel: b.id });
        }
      }}>
    <${Icon} name="bus" size=${20} />
    <div class="grow depot-row-text">
      <div class="depot-row-name ellipsis">${text(b.name)}
        ${faults && html`<span class="depot-fault-mark" title=${faultLabels(b)}><${Icon} name="alert" size=${15} /></span>`}</div>
      <div class="muted small ellipsis depot-row-sub">${sub}</div>
    </div>
  </div>`;
}

// Only the rows near the view are drawn, between spacers of the same height.
function BusRows({ buses, selected }) {
  const box = useRef(null);
  const [view, setView] = useState({ top: 0, size: 800 });
  const measure = () => {
    const el = box.current;
    if (el) setView({ top: el.scrollTop, size: el.clientHeight || 800 });
  };
  useEffect(measure, []);
  const first = Math.max(0, Math.floor(view.top / ROW) - 6);
  const last = Math.min(buses.length, Math.ceil((view.top + view.size) / ROW) + 6);
  return html`<div ref=${box} class="depot-list scroll" onScroll=${measure}>
    <div style=${{ height: `${buses.length * ROW}px`, position: 'relative' }}>
      <div style=${{ transform: `translateY(${first * ROW}px)` }}>
        ${buses.slice(first, last).map((b) => html`<${BusRow} key=${b.id} b=${b} chosen=${selected && selected.id === b.id} />`)}
      </div>
    </div>
  </div>`;
}

export function DepotPage() {
  useStore();
  const [dialog, setDialog] = useState(null);
  const [ask, question] = useConfirm();
  useEffect(() => {
    loadDepot();
  }, []);
  const buses = list(S.depot).filter((b) => b && typeof b === 'object');
  const groups = list(S.depotGroups).filter((g) => typeof g === 'string');
  const filter = shownFilter(S.depotGroup, groups);
  const real = filter !== '' && filter !== NONE;
  const vehicles = list(S.vehicles);
  const shown = filter === '' ? buses : filter === NONE ? buses.filter((b) => !groupOf(b)) : buses.filter((b) => groupOf(b) === filter);
  const selected = shown.find((b) => b.id === S.depotSel) || shown[0] || null;

  const groupCommand = async (cmd, args, next) => {
    let answer;
    try {
      answer = await call(cmd, args);
    } catch (e) {
      fail(e);
      return;
    }
    set({ depotGroups: list(answer) });
    chooseFilter(next);
    setDialog(null);
    loadDepot();
  };
  const removeGroup = async () => {
    const yes = await ask({ title: 'Delete the depot', text: t('The buses of {name} stay in the list, in no depot.', { name: filter }), yes: 'Delete', danger: true });
    if (yes) groupCommand('depot_group_remove', { name: filter }, '');
  };
  const add = async ({ bus, paint }) => {
    const v = vehicles.find((x) => x && x.file === bus);
    const numbers = list(v && v.numbers);
    const number = numbers.length > 0 ? numberOf(numbers[Math.floor(Math.random() * numbers.length)]) : null;
    try {
      const id = await call('depot_add', {
        bus, paint: paint || null, number, name: text(v && v.name) || busName(bus), group: real ? filter : null,
      });
      await loadDepot();
      set({ depotSel: id });
      toast(t('Bus added to your depot.'), 'ok');
    } catch (e) {
      fail(e);
    }
  };

  const options = [['', `${t('All buses')} (${buses.length})`],
    ...groups.map((g) => [g, `${g} (${buses.filter((b) => groupOf(b) === g).length})`]),
    ...(groups.length > 0 && buses.some((b) => !groupOf(b)) ? [[NONE, t('No depot')]] : [])];
  const head = html`<${PageHead} title="Depot" text="Your own buses: each keeps its number plate, its kilometres and the state you left it in."
    actions=${html`<${Button} kind="primary" icon="plus" label="Add a bus" disabled=${vehicles.length === 0}
      onClick=${() => setDialog({ kind: 'add' })} />`} />`;
  const dialogs = html`
    ${dialog && dialog.kind === 'add' && html`<${BusPicker} title="Add a bus" yes="Add to the depot" onTake=${add} onClose=${() => setDialog(null)} />`}
    ${dialog && dialog.kind === 'new' && html`<${NameDialog} title="New depot" onClose=${() => setDialog(null)}
      onSave=${(name) => groupCommand('depot_group_add', { name }, name)} />`}
    ${dialog && dialog.kind === 'rename' && html`<${NameDialog} title="Rename the depot" value=${dialog.name} onClose=${() => setDialog(null)}
      onSave=${(name) => groupCommand('depot_group_rename', { name: dialog.name, to: name }, name)} />`}
    ${question}`;
  const error = S.errors.depot && html`<${Notice} kind="danger">${S.errors.depot}<//>`;
  if (buses.length === 0 && groups.length === 0) {
    return html`<div class="depot-page">${head}${error}
      <${Card}><${Empty} icon="garage" text="Your buses show up here once added." /><//>${dialogs}</div>`;
  }
  return html`<div class="depot-page">${head}${error}
    <div class="depot-columns">
      <div class="depot-side">
        <${Card} class="depot-list-card">
          <div class="depot-groups stack">
            <${Select} raw value=${filter} options=${options} onChange=${chooseFilter} />
            <div class="row wrap">
              <${Button} small icon="plus" label="New depot" onClick=${() => setDialog({ kind: 'new' })} />
              ${real && html`<${Button} small icon="edit" label="Rename the depot" onClick=${() => setDialog({ kind: 'rename', name: filter })} />
                <${Button} small kind="danger" icon="trash" label="Delete the depot" onClick=${removeGroup} />`}
            </div>
          </div>
          ${shown.length === 0
            ? html`<${Empty} icon="garage" text="Your buses show up here once added." />`
            : html`<${BusRows} key=${filter} buses=${shown} selected=${selected} />`}
        <//>
      </div>
      <div class="depot-main">
        ${selected && html`<${Detail} key=${selected.id} b=${selected} groups=${groups} />`}
      </div>
    </div>
    ${dialogs}
  </div>`;
}

function Stage({ b, v }) {
  const c = S.choice || {};
  return html`<div class="depot-stage">
    ${v ? html`<${BusPreview} look=${{ bus: v.file, paint: text(b.paint), map: c.map, weather: c.weather, time: c.time, date: c.date }} />`
      : html`<div class="depot-stage-empty"><${Icon} name="bus" size=${40} /></div>`}
  </div>`;
}

const onEnterBlur = (e) => {
  if (e.key === 'Enter') e.currentTarget.blur();
};

export function Detail({ b, groups = [] }) {
  useStore();
  const v = vehicleOf(b);
  const [name, setName] = useState(text(b.name));
  const [plate, setPlate] = useState(text(b.plate));
  const [ask, question] = useConfirm();
  useEffect(() => setName(text(b.name)), [b.id, b.name]);
  useEffect(() => setPlate(text(b.plate)), [b.id, b.plate]);

  const saveName = () => {
    const typed = name.trim();
    if (typed && typed !== text(b.name)) update(b.id, { name: typed });
  };
  const savePlate = (value = plate) => {
    const typed = value.trim().toUpperCase();
    if (typed && typed !== text(b.plate)) update(b.id, { plate: typed });
  };
  const anotherPlate = async () => {
    let answer;
    try {
      answer = await call('depot_plate');
    } catch {
      return;
    }
    if (typeof answer !== 'string' || !answer) return;
    setPlate(answer);
    savePlate(answer);
  };
  const service = async (kind) => {
    try {
      await call('depot_service', { id: b.id, kind });
    } catch (e) {
      fail(e);
    }
    loadDepot();
  };
  const remove = async () => {
    const yes = await ask({ title: 'Remove from the depot', text: t('{name} leaves the depot with its kilometres and its wear.', { name: text(b.name) }), yes: 'Remove', danger: true });
    if (!yes) return;
    try {
      await call('depot_remove', { id: b.id });
    } catch (e) {
      fail(e);
    }
    set({ depotSel: null });
    loadDepot();
  };

  const paints = list(v && v.paints).filter((p) => typeof p === 'string');
  const standard = `${t('Standard')}${v && text(v.default_paint) ? ` (${v.default_paint})` : ''}`;
  const numbers = list(v && v.numbers).map(numberOf);
  const faults = list(b.faults).filter((f) => f && typeof f === 'object');
  const maintenance = S.settings && S.settings.maintenance != null ? String(S.settings.maintenance) : '0';
  const hasFuel = known(b.fuel);
  const hasDirt = known(b.dirt);
  const tiles = [
    ['route', en('Odometer'), known(b.odometer) ? t('{n} km', { n: grouped(b.odometer) }) : t('never')],
    ['route', en('distance'), km(b.metres)],
    ['clock', en('hours driven'), hoursMinutes(num(b.seconds) / 60)],
    ['gamepad', en('runs'), num(b.sessions)],
    ['map', en('stops served'), num(b.stops)],
    ['ticket', en('tickets sold'), num(b.tickets)],
    ['save', en('takings'), fixed(b.takings, 2)],
    ['fuel', en('fuel used'), t('{n} L', { n: fixed(b.fuel_used, 1) })],
    ['alert', en('crashes'), num(b.crashes)],
  ];
  const lastUsed = num(b.last_used) > 0 ? ` - ${ago(num(b.last_used))}` : '';
  return html`<div class="depot-detail stack">
    <${Card} body=${false}>
      <${Stage} b=${b} v=${v} />
      <div class="card-body stack">
        <div class="row depot-title">
          <div class="grow">
            <h2 class="depot-name">${text(b.name)}</h2>
            <div class="muted depot-vehicle">${busName(text(b.bus))}${lastUsed}</div>
          </div>
          <${Button} kind="danger" icon="trash" label="Remove from the depot" onClick=${remove} />
          <${Button} kind="primary" icon="play" label="Drive this bus" disabled=${!v} onClick=${() => driveDepotBus(b)} />
        </div>
        ${!v && html`<${Notice} kind="warn">${busName(text(b.bus))}: ${t('not installed')}<//>`}
        <div class="depot-fields">
          <${Field} label="Name">
            <${Input} class="depot-name-input" value=${name} placeholder="Name (e.g. my Citaro)" onInput=${setName}
              onBlur=${saveName} onKeyDown=${onEnterBlur} />
          <//>
          <${Field} label="Number plate">
            <div class="row">
              <${Input} class="depot-plate-input grow" value=${plate} placeholder="AB-123-CD" onInput=${setPlate}
                onBlur=${() => savePlate()} onKeyDown=${onEnterBlur} />
              <${Button} icon="refresh" label="Another plate" onClick=${anotherPlate} />
            </div>
          <//>
          <${Field} label="Livery">
            <div class="depot-livery"><${Select} raw value=${text(b.paint)} disabled=${!v}
              options=${[['', standard], ...paints.map((p) => [p, p])]} onChange=${(paint) => update(b.id, { paint })} /></div>
          <//>
          ${groups.length > 0 && html`<${Field} label="Depot">
            <div class="depot-group-field"><${Select} raw value=${groupOf(b)}
              options=${[['', t('No depot')], ...groups.map((g) => [g, g])]} onChange=${(group) => update(b.id, { group })} /></div>
          <//>`}
          <${Field} label="Fleet number">
            ${v && numbers.length > 0
              ? html`<div class="depot-number"><${Select} raw value=${text(b.number)} options=${numbers.map((n) => [n, n])}
                  onChange=${(number) => update(b.id, { number })} /></div>`
              : html`<div class="muted depot-number-none">${t('None')}</div>`}
          <//>
        </div>
        <div class="row depot-state">
          ${hasFuel && html`<span><${Icon} name="fuel" size=${16} /> ${t('{n} L', { n: Math.round(num(b.fuel)) })}</span>`}
          <span><${Icon} name="wash" size=${16} /> ${t('Dirt')} ${hasDirt ? Math.round(num(b.dirt) * 100) : 0} %</span>
        </div>
        <div class="depot-faults stack">
          ${faults.length === 0
            ? html`<div class="muted depot-no-fault"><${Icon} name="check" size=${16} /> ${t('No fault')}</div>`
            : faults.map((f) => html`<div class="depot-fault" data-id=${text(f.id)}>
              <${Icon} name="alert" size=${16} /><span class="grow">${t(text(f.label))}</span>
              <${Button} small label="Repair" onClick=${() => service(`repair:${text(f.id)}`)} />
            </div>`)}
          ${maintenance === '0' && html`<div class="muted small">${t('Parts never wear out with Maintenance set to Infinite: choose Normal under Settings so that bulbs blow and the doors wear as in RUVO.')}</div>`}
        </div>
        <div class="row wrap depot-services">
          <${Button} small icon="fuel" label="Refuel" disabled=${!hasFuel} onClick=${() => service('refuel')} />
          <${Button} small icon="wash" label="Wash" disabled=${!hasDirt || num(b.dirt) === 0} onClick=${() => service('wash')} />
          <${Button} small icon="repair" label="Repair all" disabled=${faults.length === 0} onClick=${() => service('repair')} />
        </div>
        <${Tiles} tiles=${tiles} />
      </div>
    <//>
    <${RecentRuns} runs=${b.history} />
    ${question}
  </div>`;
}

// Saves only a changed, non-empty name, without blanks around it. The caller
// closes the dialog once its command succeeded, so a refused name stays as typed.
// `suggested`: the starting value is a proposal that may be saved as it is.
export function NameDialog({ title, value = '', label = en('Depot name'), placeholder = en('Zavov Uvezu-Zedada'), suggested = false, onSave, onClose }) {
  const [typed, setTyped] = useState(value);
  const name = typed.trim();
  const ready = name !== '' && (suggested || name !== value);
  const save = () => {
    if (ready && onSave) onSave(name);
  };
  const footer = html`<${Button} label="Cancel" onClick=${onClose} />
    <${Button} kind="primary" icon="check" label="Save" disabled=${!ready} onClick=${save} />`;
  return html`<${Dialog} title=${title} modal onClose=${onClose} footer=${footer}>
    <${Field} label=${label}>
      <${Input} value=${typed} placeholder=${placeholder} onInput=${setTyped}
        onKeyDown=${(e) => {
          if (e.key !== 'Enter') return;
          e.preventDefault();
          save();
        }} />
    <//>
  <//>`;
}
