// The Timetable page: a map's lines and tours edited on the left, the map with
// every stop of the timetable in the middle (a new trip is made by clicking
// its stops), the chosen tour or the trip being made on the right. Saves go
// to the editor's copies of the map's timetable files.
import { html, useState, useEffect, useRef } from '../../../vendor/preact-htm.js';
import { S, set, useStore, toast } from '../../store.js';
import { call } from '../../api.js';
import { t, plural, en } from '../../i18n.js';
import { Button, Icon, Input, Notice, Spinner, Select } from '../../ui.js';
import { loadLines } from '../../data.js';
import { RouteMap, editorMap } from '../../routemap.js';
import {
  fileNameOk, parseTime, fmtTime, nextNumber, suggestDeparture, autoName, indexOf,
  linkOf, brokenPair, chainMetres, destination, sameName, nameKey, byName,
} from './timetable-rules.js';
import { TourPanel } from './timetable-tour.js';

export {
  fileNameOk, parseTime, fmtTime, nextNumber, suggestDeparture, repeatTour, autoName, indexOf, indexBuilds,
} from './timetable-rules.js';

const list = (value) => (Array.isArray(value) ? value : []);
const str = (value) => (value == null ? '' : String(value));
const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));

export const FILE_NAME_LINE = en('Type the new line\'s name (it becomes the file name, so no / \\ : * ? " < > |)');
export const FILE_NAME_TRIP = en('Type the trip\'s name (it becomes the file name, so no / \\ : * ? " < > |)');

const fresh = () => ({
  map: null, date: '', loaded: null, data: null, error: null, line: null, tour: 0, dirty: new Set(), ver: {},
  drafts: {}, offset: '20', until: '22:00', newLine: '', adding: false, armed: false, busy: false, sel: -1,
  build: null, stop: null, preview: null, picker: false, focus: null, reading: false,
});

// The editor's state, made on the first visit and kept across page changes.
export function tt() {
  if (!S.tt) S.tt = fresh();
  return S.tt;
}
export const upd = (patch) => {
  Object.assign(tt(), patch || {});
  set({});
};

// A stop id as the timetable holds it (a whole number), else as given.
const idOf = (id) => (typeof id === 'number' ? id : /^-?\d+$/.test(str(id)) ? Number(id) : id);

export const lineOf = (s = tt()) => (s.data ? s.data.lines.find((l) => l.name === s.line) || null : null);
export const tourOf = (s = tt()) => {
  const line = lineOf(s);
  return line ? line.tours[s.tour] || null : null;
};
export const tripNamed = (name) => indexOf(tt().data).tripsByName.get(nameKey(name)) || null;

// A change to a line: its counter moves and it is unsaved.
export function touch(name) {
  const s = tt();
  s.ver[name] = (s.ver[name] || 0) + 1;
  s.dirty.add(name);
}

// The answer's parts in the shapes the editor works on (its objects kept).
function readable(answer) {
  const d = isObject(answer) ? answer : {};
  d.lines = list(d.lines).filter(isObject);
  for (const line of d.lines) {
    line.name = str(line.name);
    line.tours = list(line.tours).filter(isObject);
    for (const tour of line.tours) {
      tour.number = str(tour.number);
      tour.ai_group = str(tour.ai_group);
      tour.trips = list(tour.trips).filter(isObject);
      for (const run of tour.trips) {
        run.trip = str(run.trip);
        run.departure = Number.isFinite(Number(run.departure)) && run.departure !== null ? Number(run.departure) : 0;
        run.profile = Number.isInteger(run.profile) ? run.profile : 0;
      }
    }
  }
  d.trips = list(d.trips).filter(isObject).map((trip) => ({
    ...trip, name: str(trip.name), line: str(trip.line), terminus: str(trip.terminus),
    stops: list(trip.stops).filter((id) => id !== null && id !== undefined), profiles: list(trip.profiles).map(str),
  }));
  d.stops = list(d.stops).filter(isObject);
  d.links = list(d.links).filter(Array.isArray);
  d.folder = str(d.folder);
  return d;
}

let reads = 0;

export async function read(map, date) {
  const s = tt();
  const ask = ++reads;
  Object.assign(s, {
    map, date, loaded: `${map}|${date}`, data: null, error: null, line: null, build: null, stop: null, preview: null,
    picker: false, tour: 0, dirty: new Set(), ver: {}, drafts: {}, armed: false, sel: -1, reading: true,
  });
  set({});
  let answer;
  try {
    answer = await call('timetable', { map, date });
  } catch (e) {
    if (ask === reads) upd({ error: message(e), reading: false });
    return;
  }
  if (ask !== reads || s.map !== map || s.date !== date) return;
  const data = readable(answer);
  upd({ data, reading: false, line: data.lines[0] ? data.lines[0].name : null });
}

// Trips, stops and links read again; the lines being edited stay.
export async function refreshTrips() {
  const s = tt();
  const { map, date } = s;
  let answer;
  try {
    answer = await call('timetable', { map, date });
  } catch {
    return;
  }
  if (s.map !== map || s.date !== date || !s.data) return;
  const fresher = readable({ ...(isObject(answer) ? answer : {}), lines: [] });
  Object.assign(s.data, { trips: fresher.trips, stops: fresher.stops, links: fresher.links });
  set({});
}

const currentDate = () => str(S.choice && S.choice.date) || str(S.boot && S.boot.now && S.boot.now.date);

// Which map the editor shows: the one edited while it has unsaved lines or is listed.
export function chosenMap(s = tt()) {
  const maps = list(S.maps).filter((m) => m && typeof m.file === 'string');
  if (s.map && (s.dirty.size > 0 || maps.some((m) => m.file === s.map))) return s.map;
  const duty = S.choice && maps.find((m) => m.file === S.choice.map);
  return duty ? duty.file : maps[0] ? maps[0].file : null;
}

// The Drive page's lines are read again.
function rereadDriveLines() {
  if (S.lines) set({ lines: { ...S.lines, key: '', loading: false } });
  loadLines();
}

// ---- saving ------------------------------------------------------------------------

export async function saveAll() {
  const s = tt();
  if (s.busy) return false;
  if (Object.values(s.drafts).some((d) => parseTime(d) === null)) {
    toast(t('A departure is not a time (h:mm).'), 'error');
    return false;
  }
  if (!s.data || s.dirty.size === 0) return true;
  const names = [...s.dirty];
  const counts = Object.fromEntries(names.map((n) => [n, s.ver[n] || 0]));
  const lines = JSON.parse(JSON.stringify(s.data.lines.filter((l) => s.dirty.has(l.name))));
  const { map } = s;
  upd({ busy: true });
  let answer;
  try {
    answer = await call('timetable_save', { map, date: s.date || currentDate(), lines });
  } catch (e) {
    upd({ busy: false });
    toast(t('Not saved: {e}', { e: message(e) }), 'error');
    return false;
  }
  s.busy = false;
  const saved = list(answer && answer.saved).map(nameKey);
  let any = false;
  if (s.map === map && s.data) {
    for (const name of names) {
      if (!saved.includes(nameKey(name)) || (s.ver[name] || 0) !== counts[name]) continue;
      const line = s.data.lines.find((l) => l.name === name);
      if (line) for (const tour of line.tours) tour.trips.sort((a, b) => Number(a.departure) - Number(b.departure));
      s.dirty.delete(name);
      any = true;
    }
    if (names.every((n) => (s.ver[n] || 0) === counts[n])) s.drafts = {};
  }
  set({});
  if (saved.length > 0 || any) rereadDriveLines();
  const error = answer && answer.error;
  if (error) toast(t('Not saved: {e}', { e: str(error) }), 'error');
  else toast(t('{lines} saved', { lines: plural(saved.length, 'line', 'lines') }), 'ok');
  return !error;
}

// The map changes only once its unsaved lines are saved.
export async function changeMap(file) {
  const s = tt();
  if (s.busy || file === s.map) return;
  if (s.dirty.size > 0 && !(await saveAll())) return;
  if (s.busy) return;
  read(file, currentDate());
}

export async function reset() {
  const s = tt();
  if (s.busy || !s.map) return;
  if (!s.armed) {
    upd({ armed: true });
    toast(t('Press "Reset timetable" again to put the map\'s own timetable back (the changes made here are lost)'), 'info');
    return;
  }
  const { map } = s;
  upd({ busy: true, armed: false });
  let answer;
  try {
    answer = await call('timetable_reset', { map });
  } catch (e) {
    upd({ busy: false });
    toast(t(message(e)), 'error');
    return;
  }
  upd({ busy: false });
  const folder = str(answer && answer.folder);
  if (answer && answer.removed) {
    toast(t('The timetable of {map_folder} is the map\'s own again (the edited copy was removed)', { map_folder: folder }), 'ok');
  } else if (answer && Number(answer.restored) > 0) {
    toast(t('{n} line(s) of {map_folder} put back as they were', { n: answer.restored, map_folder: folder }), 'ok');
  } else {
    toast(t('The timetable of {map_folder} has not been changed here', { map_folder: folder }), 'error');
    return;
  }
  rereadDriveLines();
  read(map, s.date);
}

// ---- lines -------------------------------------------------------------------------

export function addLine() {
  const s = tt();
  const name = s.newLine.trim();
  if (!fileNameOk(name)) {
    toast(t(FILE_NAME_LINE), 'error');
    return;
  }
  if (s.data.lines.some((l) => sameName(l.name, name))) {
    toast(t('Line {name} is there already', { name }), 'error');
    return;
  }
  s.data.lines.push({ name, user_allowed: true, priority: 0, tours: [] });
  s.data.lines.sort((a, b) => byName(a.name, b.name));
  touch(name);
  upd({ line: name, tour: 0, newLine: '', adding: false, drafts: {}, sel: -1, build: null, stop: null });
  toast(t('Line {name} added: give it tours, then save', { name }), 'ok');
}

export function chooseLine(name) {
  upd({ line: name, tour: 0, drafts: {}, sel: -1, build: null, stop: null });
}

export function chooseTour(index) {
  upd({ tour: index, drafts: {}, sel: -1, build: null, stop: null });
}

export function newTour() {
  const s = tt();
  const line = lineOf(s);
  if (!line) return;
  const last = line.tours[line.tours.length - 1];
  line.tours.push({
    number: nextNumber(line.tours), ai_group: last ? last.ai_group : 'Busses', extra: last ? str(last.extra) : '', trips: [],
  });
  touch(line.name);
  chooseTour(line.tours.length - 1);
}

// ---- the trip being made -------------------------------------------------------------

export function startBuild(stops = []) {
  const s = tt();
  upd({
    build: { stops: stops.map(idOf), name: '', named: false, line: s.line || '', to: '', edit: null },
    sel: -1, stop: null, picker: false, preview: null,
  });
}

export function endBuild() {
  upd({ build: null });
}

const wayRefused = (a, b) => t('The map has no way from {a} to {b}: click a ringed stop.', { a, b });

// A stop clicked on the map or chosen in the stop search.
export function clickStop(raw) {
  const s = tt();
  const id = idOf(raw);
  if (s.build) {
    const chain = s.build.stops;
    const last = chain[chain.length - 1];
    if (chain.length > 0 && String(last) === String(id)) return;
    if (chain.length > 0) {
      const index = indexOf(s.data);
      if (!linkOf(index, last, id)) {
        toast(wayRefused(index.nameOf(last), index.nameOf(id)), 'error');
        return;
      }
    }
    s.build.stops = [...chain, id];
    set({});
    return;
  }
  upd({ stop: s.stop !== null && String(s.stop) === String(id) ? null : id, sel: -1 });
}

export function takeStopOff(at) {
  const s = tt();
  const chain = s.build.stops;
  const left = chain.filter((_, i) => i !== at);
  const index = indexOf(s.data);
  const broken = brokenPair(index, left);
  if (broken) {
    toast(t('The map has no way from {a} to {b}: take the stops off from the end.',
      { a: index.nameOf(broken[0]), b: index.nameOf(broken[1]) }), 'error');
    return;
  }
  s.build.stops = left;
  set({});
}

export function buildName(s = tt()) {
  const b = s.build;
  if (!b) return '';
  if (b.named) return b.name;
  const index = indexOf(s.data);
  return b.stops.length ? autoName(b.line, index.nameOf(b.stops[0]), index.nameOf(b.stops[b.stops.length - 1])) : '';
}

// An existing trip added to the end of the chosen tour.
export function addTrip(name) {
  const s = tt();
  const line = lineOf(s);
  const tour = tourOf(s);
  if (!line || !tour) return;
  tour.trips.push({ trip: name, profile: 0, departure: suggestDeparture(tour) });
  touch(line.name);
  upd({ sel: tour.trips.length - 1, drafts: {}, picker: false, stop: null, preview: null });
}

export async function saveBuild(addToTour) {
  const s = tt();
  const b = s.build;
  if (!b || s.busy) return;
  const name = buildName(s).trim();
  const index = indexOf(s.data);
  if (!fileNameOk(name)) {
    toast(t(FILE_NAME_TRIP), 'error');
    return;
  }
  if (b.stops.length < 2) {
    toast(t('A trip needs two stops at least.'), 'error');
    return;
  }
  if (index.tripsByName.has(nameKey(name))) {
    toast(t('A trip named {name} is there already', { name }), 'error');
    return;
  }
  const add = addToTour && !!tourOf(s);
  upd({ busy: true });
  try {
    await call('timetable_trip_save', {
      map: s.map, date: s.date || currentDate(),
      trip: { name, line: b.line.trim(), target_line: add ? s.line : null, terminus: b.to.trim(), stops: b.stops },
    });
  } catch (e) {
    upd({ busy: false });
    toast(t('Not saved: {e}', { e: message(e) }), 'error');
    return;
  }
  await refreshTrips();
  upd({ busy: false, build: null });
  toast(t('Trip {name} saved', { name }), 'ok');
  if (add) addTrip(name);
}

// ---- the page ----------------------------------------------------------------------

// The row of a route preview that waits 150 ms of rest, so a sweep asks for nothing.
export function usePreview() {
  const timer = useRef(0);
  useEffect(() => () => clearTimeout(timer.current), []);
  return {
    enter(name) {
      clearTimeout(timer.current);
      timer.current = setTimeout(() => upd({ preview: name }), 150);
    },
    leave() {
      clearTimeout(timer.current);
      if (tt().preview !== null) upd({ preview: null });
    },
  };
}

export function LineBadge({ line }) {
  return str(line).trim()
    ? html`<span class="line-badge tt-badge">${line}</span>`
    : html`<span class="tag tt-depot-run">${t('Depot run')}</span>`;
}

function LinesPanel({ s }) {
  const [filter, setFilter] = useState('');
  const lines = s.data.lines;
  const q = filter.trim().toLowerCase();
  const shown = q ? lines.filter((l) => l.name.toLowerCase().includes(q)) : lines;
  const field = useRef(null);
  useEffect(() => {
    if (s.adding && field.current) field.current.focus();
  }, [s.adding]);
  return html`<section class="tt-panel tt-lines">
    <div class="tt-panel-head"><b>${t('Line')}</b><span class="tt-count">${lines.length}</span></div>
    ${lines.length > 7 && html`<${Input} class="tt-filter" value=${filter} onInput=${setFilter} placeholder="Filter lines..." />`}
    <div class="tt-line-list">
      ${shown.length === 0 && html`<div class="tt-none">${t(q ? 'No line matches.' : 'This map has no lines yet.')}</div>`}
      ${shown.map((l) => html`<button type="button" key=${l.name} class=${`tt-line-row${l.name === s.line ? ' on' : ''}`}
          onClick=${() => chooseLine(l.name)}>
        <span class="line-badge tt-badge">${l.name}</span>
        ${s.dirty.has(l.name) && html`<span class="dot tt-unsaved" title=${t('Not saved')}></span>`}
        <span class="tt-muted">${plural(l.tours.length, 'tour', 'tours')}</span>
      </button>`)}
    </div>
    ${s.adding
      ? html`<div class="tt-new-line">
          <input ref=${field} class="input" value=${s.newLine} placeholder=${t('Name of the new line')} spellcheck=${false}
            onInput=${(e) => { tt().newLine = e.currentTarget.value; }}
            onKeyDown=${(e) => {
              if (e.key === 'Enter') { e.preventDefault(); addLine(); }
              if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); upd({ adding: false, newLine: '' }); }
            }} />
          <${Button} small icon="check" title="Add the line" onClick=${addLine} />
          <${Button} small kind="ghost" icon="x" title="Cancel" onClick=${() => upd({ adding: false, newLine: '' })} />
        </div>`
      : html`<${Button} small kind="ghost" icon="plus" label="New line" onClick=${() => upd({ adding: true })} />`}
  </section>`;
}

function ToursPanel({ s }) {
  const line = lineOf(s);
  if (!line) return null;
  return html`<section class="tt-panel tt-tours">
    <div class="tt-panel-head"><b>${t('Tour')}</b>
      <${Button} small kind="ghost" icon="plus" label="New tour" onClick=${newTour} /></div>
    <div class="tt-tour-list">
      ${line.tours.length === 0 && html`<div class="tt-none">${t('No tours yet: make one, then add trips to it.')}</div>`}
      ${line.tours.map((tour, i) => {
        const runs = tour.trips;
        const first = runs.length ? fmtTime(runs[0].departure) : '';
        const last = runs.length ? fmtTime(runs[runs.length - 1].departure) : '';
        return html`<button type="button" key=${i} class=${`tt-tour-row${i === s.tour ? ' on' : ''}`} onClick=${() => chooseTour(i)}>
          <span><b>${tour.number}</b>${first && html` <span class="num">${first}${last !== first ? ` - ${last}` : ''}</span>`}</span>
          <span class="tt-muted">${plural(runs.length, 'trip', 'trips')} - ${tour.ai_group}</span>
        </button>`;
      })}
    </div>
  </section>`;
}

function LeftColumn({ s }) {
  return html`<aside class="tt-left">
    <h1 class="tt-title">${t('Timetable')}</h1>
    ${s.error && html`<${Notice} kind="danger">${s.error}</${Notice}>`}
    ${s.reading && html`<div class="row tt-reading"><${Spinner} /><span>${t('Reading the timetable…')}</span></div>`}
    ${s.data && html`<${LinesPanel} s=${s} /><${ToursPanel} s=${s} />`}
  </aside>`;
}

function BuildPanel({ s }) {
  const b = s.build;
  const index = indexOf(s.data);
  const stops = b.stops;
  const last = stops[stops.length - 1];
  const metres = chainMetres(index, stops);
  const name = buildName(s);
  const taken = !!name.trim() && index.tripsByName.has(nameKey(name));
  const tour = tourOf(s);
  const [addIt, setAddIt] = useState(true);
  const ok = stops.length >= 2 && fileNameOk(name.trim()) && !taken;
  const onward = last !== undefined ? index.onward.get(String(last)) || [] : [];
  const help = stops.length === 0
    ? t('Click a stop on the map, or search for one by name. Depots are the amber squares.')
    : onward.length
      ? t('Click the next stop: the ringed ones are the stops the map has a way to from {name}.', { name: index.nameOf(last) })
      : t('The map has no way on from {name}: this is where the trip ends.', { name: index.nameOf(last) });
  const edited = (patch) => {
    Object.assign(b, patch);
    set({});
  };
  return html`<div class="tt-build">
    <div class="tt-panel-head">
      <div class="grow">
        <b>${b.edit ? t('Trip {name}, changed', { name: b.edit }) : t('New trip')}</b>
        <div class="tt-muted">${stops.length === 0 ? t('Click the first stop')
          : plural(stops.length, 'stop', 'stops')}${metres > 0 ? ` - ${t('{n} km', { n: (metres / 1000).toFixed(1) })}` : ''}</div>
      </div>
      <${Button} small kind="ghost" icon="x" title="Cancel the new trip" onClick=${endBuild} />
    </div>
    <div class="tt-help">${help}</div>
    <ol class="tt-chain">
      ${stops.map((id, i) => html`<li key=${`${i}:${id}`} class=${i === 0 || i === stops.length - 1 ? 'end' : ''}>
        <span class="tt-chain-n num">${i + 1}</span><span class="grow ellipsis">${index.nameOf(id)}</span>
        <${Button} small kind="ghost" icon="x" title="Take this stop off" onClick=${() => takeStopOff(i)} />
      </li>`)}
    </ol>
    ${stops.length >= 2 && html`<div class="tt-build-fields">
      <label class="tt-field"><span>${t('Line shown')}</span>
        <${Input} value=${b.line} placeholder="empty: a depot run" onInput=${(v) => edited({ line: v })} /></label>
      <label class="tt-field"><span>${t('Destination')}</span>
        <input class="input" value=${b.to} placeholder=${index.nameOf(last)} spellcheck=${false}
          onInput=${(e) => edited({ to: e.currentTarget.value })} /></label>
      <label class="tt-field"><span>${t('Name of the trip (its file)')}</span>
        <${Input} class=${ok ? 'tt-trip-name' : 'tt-trip-name bad'} value=${name} aria-invalid=${!ok}
          onInput=${(v) => edited({ name: v, named: true })} /></label>
      ${taken && html`<${Notice} kind="warn">${t('A trip named {name} is there already', { name: name.trim() })}</${Notice}>`}
      ${tour && html`<label class="tt-check"><input type="checkbox" checked=${addIt}
          onChange=${(e) => setAddIt(e.currentTarget.checked)} /> ${t('Add it to tour {n}', { n: tour.number })}</label>`}
    </div>`}
    <div class="row wrap tt-build-actions">
      <${Button} kind="primary" icon="save" label="Save the trip" disabled=${!ok || s.busy}
        onClick=${() => saveBuild(addIt)} />
      <${Button} kind="ghost" label="Take the last stop off" disabled=${stops.length === 0}
        onClick=${() => { b.stops = stops.slice(0, -1); set({}); }} />
    </div>
  </div>`;
}

function RightColumn({ s }) {
  let body;
  if (s.build) body = html`<${BuildPanel} s=${s} />`;
  else if (tourOf(s)) body = html`<${TourPanel} s=${s} />`;
  else {
    const text = lineOf(s) ? en('Make a tour on the left: it is the day of one bus, trip after trip.') : en('Choose a line, or make one.');
    body = html`<div class="tt-empty"><p>${t(text)}</p>
      <${Button} icon="route" label="New trip on the map" onClick=${() => startBuild()} disabled=${!s.data} /></div>`;
  }
  return html`<aside class="tt-right">${body}</aside>`;
}

function StopSearch({ s, places }) {
  const [q, setQ] = useState('');
  const index = indexOf(s.data);
  const text = q.trim().toLowerCase();
  const found = [];
  if (text) {
    for (const [id, name] of index.names) {
      if (name.toLowerCase().includes(text)) found.push(id);
      if (found.length >= 8) break;
    }
  }
  const choose = (id) => {
    const at = places.get(String(id));
    if (at) upd({ focus: { x: at[0], y: at[1], mpp: 1.6, n: Date.now() } });
    clickStop(id);
    setQ('');
  };
  return html`<div class="tt-stop-search">
    <div class="search"><${Icon} name="search" size=${16} />
      <input class="input" type="search" value=${q} placeholder=${t('Find a stop...')} spellcheck=${false}
        onInput=${(e) => setQ(e.currentTarget.value)}
        onKeyDown=${(e) => { if (e.key === 'Enter' && found.length) { e.preventDefault(); choose(found[0]); } }} /></div>
    ${found.length > 0 && html`<div class="tt-found">
      ${found.map((id) => {
        const towards = (index.callers.get(id) || []).find((trip) => str(trip.line).trim());
        return html`<button type="button" key=${id} class="tt-found-row" onClick=${() => choose(id)}>
          <${Icon} name=${index.depots.has(id) ? 'garage' : 'pin'} size=${16} />
          <span class="grow ellipsis">${index.nameOf(id)}</span>
          ${towards && html`<span class="tt-muted ellipsis">→ ${destination(index, towards)}</span>`}
        </button>`;
      })}
    </div>`}
  </div>`;
}

function StopCard({ s }) {
  const index = indexOf(s.data);
  const id = String(s.stop);
  const preview = usePreview();
  const line = lineOf(s);
  const all = index.callers.get(id) || [];
  const mine = all.filter((trip) => line && sameName(trip.line, line.name)).sort((a, b) => byName(a.name, b.name));
  const others = all.filter((trip) => !(line && sameName(trip.line, line.name))).sort((a, b) => byName(a.name, b.name));
  const shown = [...mine, ...others].slice(0, 40);
  const towards = all.find((trip) => str(trip.line).trim());
  const tour = tourOf(s);
  return html`<div class="tt-stop-card">
    <div class="tt-panel-head">
      <div class="grow"><b>${index.nameOf(id)}</b>${towards && html` <span class="tt-muted">→ ${destination(index, towards)}</span>`}
        ${index.depots.has(id) && html` <span class="tag warn">${t('Depot')}</span>`}</div>
      <${Button} small kind="ghost" icon="x" title="Close" onClick=${() => upd({ stop: null })} />
    </div>
    <${Button} small icon="route" label="Start a new trip here" onClick=${() => startBuild([s.stop])} />
    <div class="tt-muted">${all.length ? t('{n} trips call here', { n: all.length }) : t('No trip calls here yet')}</div>
    <div class="tt-card-trips" onMouseLeave=${preview.leave}>
      ${shown.map((trip) => html`<div key=${trip.name} class="tt-card-trip" onMouseEnter=${() => preview.enter(trip.name)}>
        <${LineBadge} line=${trip.line} />
        <span class="grow ellipsis" title=${trip.name}>${index.nameOf(trip.stops[0])} → ${destination(index, trip)}</span>
        ${tour && html`<${Button} small kind="ghost" icon="plus" title="Add this trip to the tour" onClick=${() => addTrip(trip.name)} />`}
      </div>`)}
    </div>
  </div>`;
}

function SaveBar({ s }) {
  const maps = list(S.maps).filter((m) => m && typeof m.file === 'string');
  const n = s.dirty.size;
  const label = n === 0 ? 'Saved' : n === 1 ? 'Save' : t('Save all ({n} lines)', { n });
  return html`<div class="tt-save-bar">
    <div class="tt-map-select"><${Select} raw value=${s.map} disabled=${s.busy}
      options=${maps.map((m) => [m.file, str(m.friendly) || str(m.name) || m.file])} onChange=${changeMap} /></div>
    <${Button} kind=${s.armed ? 'danger' : 'ghost'} icon="refresh" title="Put the map's own timetable back"
      label=${s.armed ? en('Press again to reset') : undefined} disabled=${s.busy} onClick=${reset} />
    <${Button} kind=${n > 0 ? 'primary' : ''} icon="save" disabled=${n === 0 || s.busy} onClick=${saveAll}>
      <span>${t(label)}</span></${Button}>
  </div>`;
}

function MapColumn({ s }) {
  const [places, setPlaces] = useState(new Map());
  useEffect(() => {
    let live = true;
    setPlaces(new Map());
    if (!s.map) return undefined;
    editorMap(s.map, s.date).then((data) => {
      if (!live || !data || data.error) return;
      setPlaces(new Map(list(data.busstops).map((stop) => [String(stop.id), stop.at])));
    });
    return () => { live = false; };
  }, [s.map, s.date]);
  const index = indexOf(s.data);
  const b = s.build;
  const selected = tourOf(s) && s.sel >= 0 ? (tourOf(s).trips[s.sel] || {}).trip : '';
  const trip = b ? (b.stops.length >= 2 ? `@stops:${b.stops.join(',')}` : '') : s.preview || selected || '';
  const last = b && b.stops.length ? b.stops[b.stops.length - 1] : undefined;
  const editor = {
    chain: b ? b.stops : [],
    reach: last !== undefined ? (index.onward.get(String(last)) || []).map((l) => idOf(l.to)) : null,
    depots: [...index.depots].map(idOf),
    onStop: clickStop,
    focus: s.focus,
    fit: !b,
  };
  return html`<div class="tt-map">
    <${SaveBar} s=${s} />
    <div class="tt-map-area">
      ${s.map && html`<${RouteMap} map=${s.map} date=${s.date} trip=${trip} height=${0} editor=${editor} />`}
      ${s.data && html`<${StopSearch} s=${s} places=${places} />`}
      ${s.data && s.stop !== null && !b && html`<${StopCard} s=${s} />`}
      <div class="tt-legend">
        <span><i class="tt-key depot"></i>${t('Depot')}</span>
        <span><i class="tt-key stop"></i>${t('Bus stop')}</span>
        ${b && html`<span><i class="tt-key next"></i>${t('Next stop')}</span>`}
      </div>
    </div>
  </div>`;
}

const typing = (el) => el && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.tagName === 'SELECT' || el.isContentEditable);

export function TimetablePage() {
  useStore();
  const s = tt();
  const maps = S.maps;
  const map = chosenMap(s);
  const date = currentDate();
  useEffect(() => {
    if (!map) return;
    if (map !== s.map && s.dirty.size === 0 && !s.busy) {
      read(map, date);
    } else if (`${s.map}|${date}` !== s.loaded && s.dirty.size === 0 && !s.busy) {
      read(s.map, date);
    }
  });
  useEffect(() => {
    const onKey = (e) => {
      if (e.key !== 'Escape' || typing(e.target)) return;
      const now = tt();
      if (now.build || now.stop !== null || now.picker) upd({ build: null, stop: null, picker: false, preview: null });
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  if (Array.isArray(maps) && list(maps).filter((m) => m && typeof m.file === 'string').length === 0) {
    return html`<div class="tt-page-empty"><h1 class="tt-title">${t('Timetable')}</h1>
      <${Notice}>${t('No maps found.')}</${Notice}></div>`;
  }
  return html`<div class="tt">
    <${LeftColumn} s=${s} />
    <${MapColumn} s=${s} />
    <${RightColumn} s=${s} />
  </div>`;
}

