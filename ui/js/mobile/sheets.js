// The phone Drive's sheets: a full-screen layer from the right with a back
// button and a title, one per row of the duty. A choice entry is a wide
// button, marked with the accent tint and a check when chosen; the chosen
// entry is scrolled to the middle when a sheet opens. Escape and the phone's
// Back key close a sheet.
import { html, useState, useLayoutEffect, useRef, useMemo } from '../../vendor/preact-htm.js';
import { S, useStore } from '../store.js';
import { t, plural, hhmm, longDate, en } from '../i18n.js';
import { Icon, Input, Search, Segmented, Picture, Tag } from '../ui.js';
import { choose, realTime, realDate, weatherName, tourId, selectableVehicles } from '../data.js';
import { list, text, busFile, curMap, curLine, curTour, weatherOfItsOwn } from '../data/names.js';
import { curBus } from '../data/server.js';
import {
  SEASONS, PHASES, hms, entryName, mapPicture, depotRun, lineMatches, findTours, chooseLine, chooseTour, pickTrip,
  tripTime, weatherFacts, weatherIcon, setSeason, localNow, naturalCompare, stepTime, stepDate, TripEnds,
} from '../pages/drive/duty-helpers.js';
import { offeredLines, currentTrip, startSeconds, tripStops, LineBadge } from '../pages/drive/drive-duty.js';
import { paintOptions, withoutMaker } from '../pages/drive/bus-list.js';
import { RouteMap } from '../routemap.js';
import { TopLayer } from '../layer.js';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const lower = (v) => text(v).toLowerCase();
const BACK_KEYS = ['Escape', 'GoBack', 'BrowserBack'];

// Scrolls `entry` to the middle of the box that scrolls it.
function centre(box, entry) {
  if (!box || !entry) return;
  const b = box.getBoundingClientRect();
  const e = entry.getBoundingClientRect();
  box.scrollTop += e.top + e.height / 2 - (b.top + b.height / 2);
}

function Choice({ on, dim, onClick, icon, children, class: extra }) {
  return html`<button type="button" class=${['sheet-entry', on && 'on', dim && 'dim', extra].filter(Boolean).join(' ')}
      aria-pressed=${!!on} onClick=${onClick}>
    ${icon && html`<${Icon} name=${icon} size=${20} />`}
    <span class="sheet-entry-text grow">${children}</span>
    ${on && html`<${Icon} name="check" size=${20} />`}
  </button>`;
}

const EmptyText = ({ children }) => html`<div class="sheet-empty muted">${children}</div>`;

function MapSheet({ close }) {
  const c = S.choice || {};
  const maps = list(S.maps).filter((m) => isObject(m) && typeof m.file === 'string');
  if (maps.length === 0) return html`<${EmptyText}>${t('No map is installed.')}<//>`;
  return html`<div class="sheet-tiles">${maps.map((m) => html`<button type="button"
      class=${`sheet-tile sheet-entry${m.file === c.map ? ' on' : ''}`} aria-pressed=${m.file === c.map}
      onClick=${() => { choose({ map: m.file, entry: -1, start_trip: null }); close(); }}>
    <${Picture} src=${mapPicture(m.file)} class="sheet-tile-picture" />
    <b class="ellipsis">${text(m.friendly) || text(m.name)}</b>
    <span class="muted">${plural(list(m.entry_points).length, 'entry point', 'entry points')}</span>
  </button>`)}</div>`;
}

// Rows of one height, only those near the view drawn: the bus list may hold thousands.
const BUS_ROW = 58;
function sortBuses(vehicles) {
  return vehicles.map((v) => ({ v, key: `${text(v.name)} ${text(v.manufacturer)}`.toLowerCase() }))
    .sort((a, b) => naturalCompare(a.v.manufacturer, b.v.manufacturer) || naturalCompare(a.v.name, b.v.name));
}

function BusSheet({ close }) {
  const [query, setQuery] = useState('');
  const [view, setView] = useState({ top: 0, size: 600 });
  const box = useRef(null);
  const c = S.choice || {};
  const all = useMemo(() => (S.vehicles == null ? null : sortBuses(selectableVehicles())), [S.vehicles, c.lan_mode, c.lan_server]);
  const q = query.trim().toLowerCase();
  const shown = useMemo(() => (all ? (q ? all.filter((x) => x.key.includes(q)) : all) : []), [all, q]);
  const chosen = busFile(c.bus);
  const measure = () => {
    const el = box.current;
    if (el) setView({ top: el.scrollTop, size: el.clientHeight || 600 });
  };
  useLayoutEffect(() => {
    const el = box.current;
    const at = shown.findIndex((x) => busFile(x.v.file) === chosen);
    if (el && at >= 0) el.scrollTop = Math.max(0, at * BUS_ROW - (el.clientHeight - BUS_ROW) / 2);
    measure();
  }, [all === null]);
  // A new search starts at the top (not the opening, which placed the chosen bus).
  const searched = useRef(q);
  useLayoutEffect(() => {
    if (searched.current === q) return;
    searched.current = q;
    if (box.current) box.current.scrollTop = 0;
    measure();
  }, [q]);
  const pick = (v) => {
    choose({ bus: v.file, paint: '', number: '', hof_manual: false });
    close();
  };
  const first = Math.max(0, Math.floor(view.top / BUS_ROW) - 6);
  const last = Math.min(shown.length, Math.ceil((view.top + view.size) / BUS_ROW) + 6);
  let empty = null;
  if (all === null) empty = t('Reading the buses…');
  else if (all.length === 0) empty = t(c.lan_mode === 'join' ? 'The server offers none of the vehicles installed here' : 'No bus is installed.');
  else if (shown.length === 0) empty = t('Nothing found');
  return html`<div class="sheet-column">
    <div class="sheet-search"><${Search} value=${query} onInput=${setQuery} placeholder="Search buses" /></div>
    <div class="sheet-scroll bus-rows" ref=${box} onScroll=${measure}>
      ${empty ? html`<${EmptyText}>${empty}<//>` : html`<div class="rows-space" style=${{ height: `${shown.length * BUS_ROW}px` }}>
        <div style=${{ transform: `translateY(${first * BUS_ROW}px)` }}>${shown.slice(first, last).map(({ v }) => {
          const paints = list(v.paints).filter((p) => typeof p === 'string').length;
          return html`<${Choice} key=${v.file} class="bus-entry" on=${busFile(v.file) === chosen} onClick=${() => pick(v)}>
            <b class="ellipsis">${withoutMaker(text(v.name), text(v.manufacturer))}</b>
            <small class="muted ellipsis">${[text(v.manufacturer), paints > 0 ? plural(paints + 1, 'paint', 'paints') : ''].filter(Boolean).join(' - ')}</small>
          <//>`;
        })}</div>
      </div>`}
    </div>
  </div>`;
}

function PaintSheet({ close }) {
  const v = curBus();
  const c = S.choice || {};
  if (!v) return html`<${EmptyText}>${t('No bus is installed.')}<//>`;
  return html`<div class="sheet-scroll">${paintOptions(v).map(([value, label]) => html`<${Choice} on=${value === text(c.paint)}
      onClick=${() => { choose({ paint: value }); close(); }}>${label}<//>`)}</div>`;
}

function NumberSheet({ close }) {
  const v = curBus();
  const c = S.choice || {};
  const numbers = list(v && v.numbers).filter((n) => Array.isArray(n) && n.length > 0 && n[0] != null).map((n) => [String(n[0]), text(n[1])]);
  return html`<div class="sheet-scroll">
    <div class="sheet-field"><${Input} class="fleet-number" value=${text(c.number)} placeholder="Automatic"
      onInput=${(number) => choose({ number })} /></div>
    ${numbers.map(([n, beside]) => html`<${Choice} on=${n === text(c.number)} onClick=${() => { choose({ number: n }); close(); }}>
      <b class="num">${n}</b>${beside && html`<small class="muted ellipsis">${beside}</small>`}<//>`)}
  </div>`;
}

function PlateSheet() {
  const c = S.choice || {};
  return html`<div class="sheet-scroll"><div class="sheet-field"><${Input} class="plate" value=${text(c.plate)} placeholder="Automatic"
    onInput=${(plate) => choose({ plate })} /></div></div>`;
}

function LineSheet({ close }) {
  const [query, setQuery] = useState('');
  const c = S.choice || {};
  const q = query.trim().toLowerCase();
  const found = offeredLines().filter((l) => lineMatches(l, q));
  return html`<div class="sheet-column">
    <div class="sheet-search"><${Search} value=${query} onInput=${setQuery} placeholder="Filter lines..." /></div>
    <div class="sheet-scroll">
      ${found.length === 0 && html`<${EmptyText}>${t('No line matches.')}<//>`}
      ${found.map((l) => html`<${Choice} on=${l.name === c.line} onClick=${() => { chooseLine(l); close(); }}>
        <span class="sheet-line"><${LineBadge} name=${l.name} /><span class="ellipsis">${list(l.termini).map(text).join(' - ')}</span></span>
        <small class="muted">${plural(list(l.tours).length, 'tour', 'tours')}</small>
      <//>`)}
    </div>
  </div>`;
}

function TourEntry({ row, q, on, close }) {
  const { tour, ended, at, via } = row;
  const trips = list(tour.trips).filter(isObject);
  const trip = at >= 0 ? trips[at] : null;
  const matchedTrip = !!q && !!trip && !lower(String(tour.number ?? '')).includes(q);
  const notToday = tour.runs !== true;
  let facts;
  if (matchedTrip) {
    facts = html`<span class="num">${hms(trip.departure)}</span> <${TripEnds} trip=${trip} />${via ? ` - ${t('via {stop}', { stop: via })}` : ''}`;
  } else {
    const span = trips.length > 0 ? `${hms(trips[0].departure)} - ${hms(trips[trips.length - 1].departure)}` : '';
    facts = [text(tour.days), plural(trips.length, 'trip', 'trips'), span].filter(Boolean).join(' - ');
  }
  const state = notToday ? t('not on this day') : ended ? t('ended') : '';
  return html`<${Choice} on=${on} dim=${notToday || ended} onClick=${() => { chooseTour(tour, matchedTrip ? trip : undefined); close(); }}>
    <b>${t('Tour')} ${String(tour.number ?? '')}</b>
    <small class="muted ellipsis">${facts}${state ? html` - ${state}` : ''}</small>
  <//>`;
}

function TourSheet({ close }) {
  const [query, setQuery] = useState('');
  const [showEnded, setShowEnded] = useState(false);
  const c = S.choice || {};
  const line = curLine();
  const q = query.trim().toLowerCase();
  const chosen = curTour();
  const keep = chosen ? tourId(chosen) : c.tour;
  const { shown, endedCount } = findTours(line, startSeconds(), q, showEnded, keep);
  return html`<div class="sheet-column">
    <div class="sheet-search"><${Search} value=${query} onInput=${setQuery} placeholder="Filter tours: number, route, stop..." />
      ${endedCount > 0 && html`<label class="sheet-ended"><input type="checkbox" checked=${showEnded}
        onChange=${(e) => setShowEnded(e.currentTarget.checked)} /> ${t('Show ended tours ({n})', { n: endedCount })}</label>`}
    </div>
    <div class="sheet-scroll">
      ${shown.length === 0 && html`<${EmptyText}>${q ? t('No tour has a trip still to come that matches.')
        : t('No tour left at this time: show the ended tours, or start earlier.')}<//>`}
      ${shown.map((row) => html`<${TourEntry} row=${row} q=${q} on=${String(tourId(row.tour)) === String(keep)} close=${close} />`)}
    </div>
  </div>`;
}

function TripSheet() {
  const c = S.choice || {};
  const tour = curTour();
  const trips = list(tour && tour.trips).filter(isObject);
  const cur = currentTrip(tour);
  return html`<div class="sheet-split">
    <div class="sheet-scroll">
      ${trips.length === 0 && html`<${EmptyText}>${t('No tour left at this time: show the ended tours, or start earlier.')}<//>`}
      ${trips.map((trip, i) => html`<${Choice} on=${cur && cur.at === i} onClick=${() => pickTrip(trip)}>
        <span class="sheet-trip-time num"><b>${hms(trip.departure)}</b> - ${hms(trip.arrival)} <span class="muted">${tripTime(trip)}</span></span>
        <span class="sheet-line">${depotRun(trip) ? html`<${Tag}>${t('Depot run')}<//>` : html`<${LineBadge} name=${trip.line} />`}
          <small class="ellipsis"><${TripEnds} trip=${trip} /></small></span>
      <//>`)}
    </div>
    <div class="sheet-map">${c.map && html`<${RouteMap} map=${c.map} date=${c.date} trip=${cur ? text(cur.trip.name) : ''}
      stops=${cur ? tripStops(cur.trip) : null} entry=${c.entry} onEntry=${(entry) => choose({ entry })} height=${0} />`}</div>
  </div>`;
}

function EntrySheet({ close }) {
  const c = S.choice || {};
  const map = curMap();
  const entries = list(map && map.entry_points);
  const at = Number.isInteger(c.entry) ? c.entry : -1;
  const pick = (entry) => {
    choose({ entry });
    close();
  };
  return html`<div class="sheet-split">
    <div class="sheet-scroll">
      <${Choice} on=${at < 0} onClick=${() => pick(-1)}><b>${t('Automatic')}</b>
        <small class="muted">${t(c.free ? "Automatic (the map's first)" : 'Automatic (nearest to the first stop)')}</small><//>
      ${entries.map((e, i) => html`<${Choice} on=${at === i} onClick=${() => pick(i)}>${entryName(e)}<//>`)}
    </div>
    <div class="sheet-map">${c.map && html`<${RouteMap} map=${c.map} date=${c.date} entry=${c.entry}
      onEntry=${(entry) => choose({ entry })} height=${0} />`}</div>
  </div>`;
}

function Dial({ steps, shown, disabled, now, nowLabel, onStep, name }) {
  return html`<div class=${`dial ${name}`}>
    <div class="dial-row">
      ${steps.slice(0, 2).map(([label, by]) => html`<button type="button" class="btn" disabled=${disabled} onClick=${() => onStep(by)}>${label}</button>`)}
      <b class="dial-value num grow">${shown}</b>
      ${steps.slice(2).map(([label, by]) => html`<button type="button" class="btn" disabled=${disabled} onClick=${() => onStep(by)}>${label}</button>`)}
    </div>
    <button type="button" class="btn dial-now" disabled=${disabled} onClick=${now}>${t(nowLabel)}</button>
  </div>`;
}

function TimeSheet() {
  const c = S.choice || {};
  const clock = realTime();
  const today = realDate();
  const setDate = (date) => choose({ date, season: 'auto', own_date: null });
  return html`<div class="sheet-scroll sheet-time">
    <${Dial} name="time-dial" steps=${[['-1 h', -60], ['-5', -5], ['+5', 5], ['+1 h', 60]]} shown=${hhmm(c.time)} disabled=${clock}
      onStep=${(by) => choose({ time: stepTime(Number.isInteger(c.time) ? c.time : 0, by) })}
      now=${() => choose({ time: localNow().time })} nowLabel="Current time" />
    <${Dial} name="date-dial" steps=${[['-7', -7], ['-1', -1], ['+1', 1], ['+7', 7]]} shown=${longDate(c.date)} disabled=${today}
      onStep=${(by) => { const next = stepDate(c.date, by); if (next !== null) setDate(next); }}
      now=${() => setDate(localNow().date)} nowLabel="Current date" />
    ${clock || today ? html`<div class="muted sheet-note">${t("Follows the computer's clock (Settings)")}</div>` : null}
    <${Segmented} full value=${c.season} options=${SEASONS} onChange=${(season) => setSeason(season, c.phase)} />
    ${c.season !== 'auto' && html`<${Segmented} full value=${c.phase} options=${PHASES} onChange=${(phase) => setSeason(S.choice.season, phase)} />`}
  </div>`;
}

function WeatherSheet({ close }) {
  const c = S.choice || {};
  const weather = text(c.weather);
  const files = list(S.weather).filter((w) => isObject(w) && typeof w.file === 'string');
  const pick = (value) => {
    choose({ weather: value });
    close();
  };
  return html`<div class="sheet-scroll">
    <${Choice} icon="sun" on=${weather === ''} onClick=${() => pick('')}><b>${t('Natural weather')}</b>
      <small class="muted">${t('Develops by itself through the day and the season')}</small><//>
    ${weatherOfItsOwn(weather) && html`<${Choice} icon="cloud" on onClick=${() => pick(weather)}><b>${weatherName(weather)}</b><//>`}
    ${files.map((w) => html`<${Choice} icon=${weatherIcon(w)} on=${w.file === weather} onClick=${() => pick(w.file)}>
      <b class="ellipsis">${text(w.name)}</b><small class="muted ellipsis">${weatherFacts(w)}</small><//>`)}
  </div>`;
}

export const SHEETS = {
  map: ['Choose a map', MapSheet],
  bus: ['Choose a bus', BusSheet],
  paint: ['Paint', PaintSheet],
  number: ['Fleet number', NumberSheet],
  line: ['Line', LineSheet],
  tour: ['Tour', TourSheet],
  trip: [en('Trips of the tour'), TripSheet],
  entry: ['Start at', EntrySheet],
  time: [en('Time and date'), TimeSheet],
  weather: ['Weather', WeatherSheet],
  plate: ['Number plate', PlateSheet],
};

export function Sheet({ id, onClose }) {
  useStore();
  const layer = useRef(null);
  const closing = useRef(onClose);
  closing.current = onClose;
  // Listening from the moment the sheet is drawn: a Back pressed right after
  // it opened closes it too.
  useLayoutEffect(() => {
    const key = (e) => {
      if (!BACK_KEYS.includes(e.key)) return;
      e.preventDefault();
      closing.current();
    };
    window.addEventListener('keydown', key);
    return () => window.removeEventListener('keydown', key);
  }, []);
  // The chosen entry in the middle (the bus list places its own).
  useLayoutEffect(() => {
    const on = layer.current && layer.current.querySelector('.sheet-scroll:not(.bus-rows) .sheet-entry.on, .sheet-tiles .sheet-entry.on');
    if (on) centre(on.closest('.sheet-scroll, .sheet-tiles'), on);
  }, [id]);
  const [title, Body] = SHEETS[id] || SHEETS.map;
  return html`<${TopLayer}><div class="sheet" role="dialog" aria-label=${t(title)} data-sheet=${id} ref=${layer}>
    <div class="sheet-bar">
      <button type="button" class="btn icon sheet-back" title=${t('Back')} onClick=${() => onClose()}><${Icon} name="left" size=${22} /></button>
      <h2 class="ellipsis">${t(title)}</h2>
    </div>
    <div class="sheet-body"><${Body} close=${() => onClose()} /></div>
  </div><//>`;
}
