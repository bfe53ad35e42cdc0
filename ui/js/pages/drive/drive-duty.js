// The duty step: where and what to drive (map, line, tour, the trip to start
// with, or a free drive) with the roadbook and the onboard computer's codes.
// Every change goes through `choose` and the shared duty helpers.
import { html, useState, useEffect, useRef } from '../../../vendor/preact-htm.js';
import { S } from '../../store.js';
import { call } from '../../api.js';
import { t, plural, longDate, hhmm } from '../../i18n.js';
import { Icon, Button, Search, Segmented, Select, Spinner, Notice, Picture, Empty, Tag } from '../../ui.js';
import { choose, realDate, loadIbis, duty, tourId } from '../../data.js';
import { list, text, busFile, mapName, curMap, curLine, curTour } from '../../data/names.js';
import { pickedTrip } from '../../data/choice.js';
import {
  hms, entryName, tripTime, tripLength, mapPicture, depotRun, tripAt, lineMatches, findTours, tourRoute,
  chooseLine, chooseTour, pickTrip, Notes, TripEnds,
} from './duty-helpers.js';
import { RouteMap } from '../../routemap.js';
import { MapPicker } from './map-picker.js';

const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const tripsOf = (tour) => list(tour && tour.trips).map((x) => (isObject(x) ? x : {}));
export const startSeconds = () => num(S.choice && S.choice.time) * 60;
const joined = () => !!S.choice && S.choice.lan_mode === 'join';

// Lines the player may drive that have tours.
export const offeredLines = () => list(S.lines && S.lines.list)
  .filter((l) => isObject(l) && l.user_allowed === true && list(l.tours).length > 0);

// The trip the duty starts with: the one picked, else the one at the start time.
export function currentTrip(tour = curTour()) {
  const c = S.choice;
  if (!c || c.free || !tour) return null;
  const all = tripsOf(tour);
  const picked = pickedTrip();
  if (picked != null) {
    const found = all.findIndex((x) => String(x.index) === String(picked));
    if (found >= 0) return { at: found, trip: all[found] };
  }
  const at = tripAt(tour, startSeconds());
  return at >= 0 ? { at, trip: all[at] } : null;
}

export const tripStops = (trip) => list(trip && trip.stops).filter(isObject)
  .map((s) => ({ time: hms(s.dep != null ? s.dep : s.arr), name: text(s.name) }));

export function LineBadge({ name }) {
  return html`<span class="line-badge">${text(name) || '?'}</span>`;
}

export function MapRow() {
  const [picking, setPicking] = useState(false);
  const c = S.choice || {};
  if (joined()) {
    const server = isObject(c.lan_server) ? c.lan_server : {};
    const map = curMap();
    const name = text(c.lan_map) ? mapName(text(c.lan_map).replace(/\\/g, '/'))
      : (map && (text(map.friendly) || text(map.name))) || '';
    return html`<div class="map-row joined">
      <${Picture} src=${mapPicture(text(c.lan_map) || c.map)} class="map-row-picture" />
      <div class="map-row-text">
        <b class="ellipsis">${name}</b>
        <span class="muted ellipsis">${t('Set by {server}', { server: text(server.name) || text(c.lan_addr) })}</span>
      </div>
      <${Button} small label="Leave the server" onClick=${() => choose({ lan_mode: 'off' })} />
    </div>`;
  }
  if (S.maps == null) return html`<div class="map-row wait"><${Spinner} /><span>${t('Reading the maps…')}</span></div>`;
  const map = curMap();
  if (!map) return html`<${Notice} kind="warn">${t('No map is installed.')}<//>`;
  const entries = list(map.entry_points).length;
  return html`<button type="button" class="map-row" title=${t('Change map')} onClick=${() => setPicking(true)}>
    <${Picture} src=${mapPicture(map.file)} class="map-row-picture" />
    <span class="map-row-text">
      <b class="ellipsis">${text(map.friendly) || text(map.name)}</b>
      <span class="muted ellipsis">${map.installed ? `${t('Mod')} - ` : ''}${plural(entries, 'entry point', 'entry points')}</span>
    </span>
    <${Icon} name="map" />
    ${picking && html`<${MapPicker} onClose=${() => setPicking(false)} />`}
  </button>`;
}

// Scrolls the chosen row to 8 px below the list's top, or the list to its top.
function useScrollTo(box, chosen, keys) {
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const row = chosen ? el.querySelector('.pick-row.on') : null;
    el.scrollTop = row ? Math.max(0, row.offsetTop - el.offsetTop - 8) : 0;
  }, keys);
}

export function Lines({ lines }) {
  const [query, setQuery] = useState('');
  const c = S.choice || {};
  const box = useRef(null);
  useEffect(() => setQuery(''), [c.map]);
  const q = query.trim().toLowerCase();
  const found = lines.filter((l) => lineMatches(l, q));
  const key = S.lines && S.lines.key;
  useScrollTo(box, !q, [c.map, c.free, key, lines.length, q]);
  const runningTours = (l) => list(l.tours).filter((x) => isObject(x) && x.runs === true).length;
  return html`<div class="pick-list lines">
    <div class="pick-head"><b>${t('Line')}</b><span class="muted num">${q ? `${found.length} / ${lines.length}` : lines.length}</span></div>
    ${lines.length > 8 && html`<${Search} value=${query} onInput=${setQuery} placeholder="Filter lines..." />`}
    <div class="pick-rows" ref=${box}>
      ${found.length === 0 && html`<div class="muted pick-empty">${t('No line matches.')}</div>`}
      ${found.map((l) => {
        const termini = list(l.termini).map(text).join(' - ');
        const on = l.name === c.line;
        return html`<button type="button" class=${`pick-row${on ? ' on' : ''}`} title=${[text(l.name), termini].filter(Boolean).join(' - ')}
            onClick=${() => !on && chooseLine(l)}>
          <${LineBadge} name=${l.name} />
          <span class="grow ellipsis">${termini}</span>
          <span class="muted num" title=${t('Tours of this line on the chosen day')}><${Icon} name="calendar" size=${14} /> ${runningTours(l)}</span>
        </button>`;
      })}
    </div>
  </div>`;
}

export function Tours({ line }) {
  const [query, setQuery] = useState('');
  const [showEnded, setShowEnded] = useState(false);
  const box = useRef(null);
  const c = S.choice || {};
  useEffect(() => setQuery(''), [line && line.name]);
  const q = query.trim().toLowerCase();
  // The duty's tour as the list names it (a stored tour may name it by number).
  const chosen = curTour();
  const keep = chosen ? tourId(chosen) : c.tour;
  const { shown, endedCount } = findTours(line, startSeconds(), q, showEnded, keep);
  useScrollTo(box, !q, [c.map, c.free, S.lines && S.lines.key, line && line.name, q]);
  return html`<div class="pick-list tours">
    <div class="pick-head"><b>${t('Tour')}</b>
      ${endedCount > 0 && html`<label class="pick-ended"><input type="checkbox" checked=${showEnded}
        onChange=${(e) => setShowEnded(e.currentTarget.checked)} /> ${t('Show ended tours ({n})', { n: endedCount })}</label>`}
    </div>
    <${Search} value=${query} onInput=${setQuery} placeholder="Filter tours: number, route, stop..." />
    <div class="pick-rows" ref=${box}>
      ${shown.length === 0 && html`<div class="muted pick-empty">${q ? t('No tour has a trip still to come that matches.')
        : t('No tour left at this time: show the ended tours, or start earlier.')}</div>`}
      ${shown.map((row) => html`<${TourRow} row=${row} q=${q} on=${String(tourId(row.tour)) === String(keep)} />`)}
    </div>
  </div>`;
}

function TourRow({ row, q, on }) {
  const { tour, ended, at, via } = row;
  const all = tripsOf(tour);
  const trip = at >= 0 ? all[at] : null;
  const live = tour.runs === true && !ended;
  const matchedTrip = !!q && !!trip && !String(tour.number ?? '').toLowerCase().includes(q);
  const days = tour.runs !== true
    ? (text(tour.next_run) ? t('runs {date}', { date: longDate(tour.next_run) }) : t('never within a year'))
    : ended ? t('ended') : text(tour.days);
  const per = tripLength(tour);
  return html`<button type="button" class=${`pick-row tour${on ? ' on' : ''}${live ? '' : ' dim'}`}
      onClick=${() => chooseTour(tour, matchedTrip ? trip : undefined)}>
    <span class="tour-line1"><b>${String(tour.number ?? '')}</b>
      ${trip && html`<span class=${live ? 'accent num' : 'num'}>${hms(trip.departure)} - ${hms(trip.arrival)}</span>`}</span>
    <span class="tour-line2 ellipsis">${matchedTrip
      ? html`${text(trip.line) ? `${trip.line} | ` : ''}<${TripEnds} trip=${trip} />${via ? ` | ${t('via {stop}', { stop: via })}` : ''}`
      : tourRoute(tour)}</span>
    <span class="tour-line3 muted">${plural(all.length, 'trip', 'trips')} - ${days}${per ? ` - ${t('{time} per trip', { time: per })}` : ''}</span>
  </button>`;
}

// The timetable's own buses for a tour, matched to installed vehicles.
export function TourBus({ tour }) {
  const c = S.choice || {};
  const group = text(tour && tour.ai_group);
  const [buses, setBuses] = useState([]);
  useEffect(() => {
    let live = true;
    setBuses([]);
    if (!group || !c.map) return undefined;
    call('tour_buses', { map: c.map, group, date: c.date })
      .then((answer) => live && setBuses(list(answer)), () => live && setBuses([]));
    return () => { live = false; };
  }, [c.map, c.date, group]);
  const matched = [];
  for (const b of buses) {
    if (!isObject(b) || matched.length >= 10) continue;
    const v = list(S.vehicles).find((x) => x && busFile(x.file) === busFile(text(b.file)));
    if (!v) continue;
    const paint = list(v.paints).includes(text(b.paint)) ? text(b.paint) : '';
    const number = list(v.numbers).some((n) => Array.isArray(n) && String(n[0]) === String(b.number)) ? String(b.number) : '';
    matched.push({ v, paint, number });
  }
  if (matched.length === 0) return null;
  return html`<div class="tour-bus">
    <span class="muted">${t('Buses the timetable gives this tour:')}</span>
    <div class="tour-bus-list">${matched.map(({ v, paint, number }) => {
      const on = busFile(v.file) === busFile(c.bus) && (text(c.paint) || '') === paint;
      return html`<${Button} small kind=${on ? 'primary' : ''} icon=${on ? 'check' : undefined}
          onClick=${() => choose({ bus: v.file, paint, number, hof_manual: false })}>${[text(v.name), paint].filter(Boolean).join(' - ')}<//>`;
    })}</div>
  </div>`;
}

export function nextDepartures(lines, now) {
  const rows = [];
  for (const line of lines) {
    for (const tour of list(line.tours)) {
      if (!isObject(tour) || tour.runs !== true) continue;
      const at = tripAt(tour, now);
      if (at < 0) continue;
      const trip = tripsOf(tour)[at];
      if (num(trip.departure) >= now - 120 && !depotRun(trip)) rows.push({ line, tour, trip });
    }
  }
  rows.sort((a, b) => num(a.trip.departure) - num(b.trip.departure));
  return rows.slice(0, 15);
}

function NextDepartures({ lines }) {
  const c = S.choice || {};
  const rows = nextDepartures(lines, startSeconds());
  if (rows.length === 0) return null;
  return html`<details class="next-departures">
    <summary>${t('Next departures from {time}', { time: hhmm(c.time) })}</summary>
    ${rows.map(({ line, tour, trip }) => html`<button type="button"
        class=${`pick-row departure${line.name === c.line && tour === curTour() ? ' on' : ''}`}
        onClick=${() => {
          choose({ line: line.name, tour: tourId(tour), start_trip: null });
          pickTrip(trip);
        }}>
      <span class="num">${hms(trip.departure)}</span><${LineBadge} name=${text(trip.line) || line.name} />
      <span class="grow ellipsis"><${TripEnds} trip=${trip} /></span><span class="muted">${t('Tour')} ${String(tour.number ?? '')}</span>
    </button>`)}
  </details>`;
}

// An argument holding white space is shown in double quotes.
export const commandText = (args) => list(args).map((a) => (/\s/.test(String(a)) ? `"${a}"` : String(a))).join(' ');

function CommandLine() {
  const [shown, setShown] = useState(null);
  const key = JSON.stringify(S.choice);
  useEffect(() => setShown(null), [key]);
  const show = async () => {
    let answer;
    try {
      answer = commandText(await call('duty_args', { duty: await duty() }));
    } catch (e) {
      answer = e && typeof e.message === 'string' ? e.message : String(e);
    }
    setShown(answer);
  };
  return html`<div class="command-line">
    <button type="button" class="link" onClick=${() => (shown == null ? show() : setShown(null))}>
      ${t(shown == null ? 'Show the command line' : 'Hide the command line')}</button>
    ${shown != null && html`<pre class="command-box">${shown}</pre>`}
  </div>`;
}

export function DutyStep() {
  const c = S.choice || {};
  const map = curMap();
  return html`<div class="duty-step stack">
    <${MapRow} />
    ${map && !joined() && html`<${Notes} kind="map" file=${map.file} />`}
    <${Segmented} full value=${c.free ? 'free' : 'line'} options=${[['line', 'Timetable'], ['free', 'Free drive']]}
      onChange=${(v) => choose({ free: v === 'free' })} />
    <${DutyBody} />
    ${map && html`<div class="field"><div class="field-label">${t('Start at')}</div>
      <${Select} value=${String(Number.isInteger(c.entry) ? c.entry : -1)} onChange=${(v) => choose({ entry: Number(v) })}
        options=${[['-1', t(c.free ? 'Automatic (the map\'s first)' : 'Automatic (nearest to the first stop)')],
          ...list(map.entry_points).map((e, i) => [String(i), entryName(e)])]} /></div>`}
    <${CommandLine} />
  </div>`;
}

function DutyBody() {
  const c = S.choice || {};
  const lines = S.lines || {};
  if (c.free) return html`<p class="muted">${t('Free driving: the bus starts where you chose, with the traffic and the timetable\'s buses around it, but no line of your own.')}</p>`;
  if (lines.loading && lines.list == null) return html`<div class="wait"><${Spinner} /> ${t('Reading the timetable…')}</div>`;
  if (lines.error) return html`<${Notice} kind="danger">${String(lines.error)}<//>`;
  const offered = offeredLines();
  if (offered.length === 0) return html`<${Notice}>${t('This map has no lines to drive on this date. Choose a free drive, or another date.')}<//>`;
  const line = curLine();
  const tour = curTour();
  return html`<div class="duty-body stack">
    <div class="duty-lists">
      <${Lines} lines=${offered} />
      ${line && html`<${Tours} line=${line} />`}
    </div>
    ${tour && html`<${TourBus} tour=${tour} />`}
    <${NextDepartures} lines=${offered} />
    ${tour && tour.runs !== true && html`<${Notice} kind="warn">
      ${text(tour.next_run) ? t('This tour does not run on the chosen date; it runs next on {date}.', { date: longDate(tour.next_run) })
        : t('This tour does not run within a year of the chosen date.')}
      ${text(tour.next_run) && !realDate() && html` <${Button} small label="Drive it on that day"
        onClick=${() => choose({ date: tour.next_run, season: 'auto', own_date: null })} />`}
    <//>`}
  </div>`;
}

export function Roadbook({ tour, trips, current, now }) {
  const box = useRef(null);
  const c = S.choice || {};
  useEffect(() => {
    const el = box.current;
    const row = el && el.querySelector('.book-row.on');
    if (el && row) el.scrollTop = Math.max(0, row.offsetTop - el.offsetTop - 60);
  }, [c.line, c.tour, c.time, current]);
  return html`<div class="roadbook">
    <div class="roadbook-head"><b>${t('Roadbook')}</b> <span>${t('Tour')} ${String(tour && tour.number != null ? tour.number : '')}</span>
      <span class="muted">${t('Click a trip to start with it')}</span></div>
    <div class="roadbook-rows" ref=${box}>
      ${trips.map((trip, i) => {
        const on = i === current;
        const past = !on && num(trip.arrival) < now - 60;
        const km = num(trip.km);
        return html`<div class="book-item">
          <button type="button" class=${`book-row${on ? ' on' : ''}${past ? ' past' : ''}`}
              title=${`${text(trip.from)} → ${text(trip.terminus)}`} onClick=${() => pickTrip(trip)}>
            <span class="book-time num"><b>${hms(trip.departure)}</b>
              <span class="muted" title=${`${t('Trip duration')}: ${tripTime(trip)}`}>${hms(trip.arrival)} ${tripTime(trip)}</span></span>
            <span class="book-tags">${depotRun(trip) ? html`<${Tag}>${t('Depot run')}<//>` : html`<${LineBadge} name=${trip.line} />`}
              ${km > 0 && html`<span class="muted num">${t('{n} km', { n: km.toFixed(1) })}</span>`}</span>
            <${TripEnds} trip=${trip} stack />
          </button>
          ${on && list(trip.stops).length > 0 && html`<${TripStops} trip=${trip} />`}
        </div>`;
      })}
    </div>
    <${Ibis} trip=${current >= 0 ? trips[current] : null} />
  </div>`;
}

export function TripStops({ trip }) {
  const stops = list(trip.stops).filter(isObject);
  return html`<ol class="trip-stops">${stops.map((s, i) => {
    const end = i === 0 || i === stops.length - 1;
    const time = i === 0 ? (s.dep != null ? s.dep : s.arr) : (s.arr != null ? s.arr : s.dep);
    return html`<li class=${end ? 'end' : ''}><span class="num">${time == null ? '' : hms(time)}</span>
      <span class="grow">${text(s.name)}</span>${i === 0 && s.dep != null && html`<span class="muted">${t('Departs')}</span>`}</li>`;
  })}</ol>`;
}

// A code of more than two characters is the line's code and then the route's two.
export function ibisCode(code, lineCode) {
  const s = text(code);
  return s.length > 2 ? [s.slice(0, -2), s.slice(-2)] : [lineCode, s];
}

export function Ibis({ trip }) {
  const c = S.choice || {};
  const name = trip ? `${trip.index}|${text(trip.name)}|${text(trip.terminus)}` : '';
  useEffect(() => { loadIbis(trip || null); }, [name]);
  const ibis = S.ibis;
  if (c.free || !isObject(ibis)) return null;
  if (ibis.error != null) return html`<div class="ibis"><b>${t('IBIS')}</b><${Notice} kind="warn">${String(ibis.error)}<//></div>`;
  const info = isObject(ibis.info) ? ibis.info : {};
  const lineCode = text(info.line_code) || text(c.line);
  const routes = list(info.routes).filter(isObject);
  if (routes.length === 0) {
    return html`<div class="ibis"><b>${t('IBIS')}</b><p class="muted">${t('Depot file {hof} has no entries for this line. Type line {line} and the terminus code by hand, or press Shift+U.', { hof: text(info.hof), line: lineCode })}</p></div>`;
  }
  const mine = routes.filter((r) => r.code === info.trip_route);
  const ordered = [...mine, ...routes.filter((r) => r.code !== info.trip_route)].slice(0, 3);
  return html`<div class="ibis"><b>${t('IBIS')}</b>
    <table class="ibis-table"><thead><tr><th></th><th>${t('Line')}</th><th>${t('Route code')}</th></tr></thead>
      <tbody>${ordered.map((r) => {
        const [l, route] = ibisCode(r.code, lineCode);
        return html`<tr class=${r.code === info.trip_route ? 'on' : ''}><td>${(text(r.name) || text(r.terminus)).trim()}</td>
          <td class="num">${l}</td><td class="num">${route}</td></tr>`;
      })}</tbody></table>
    <div class="muted">${t('Depot file {hof} | Shift+U in the game types it for you', { hof: text(info.hof) })}</div>
  </div>`;
}

export function DutyStage() {
  const c = S.choice || {};
  if (!c.map) return html`<div class="stage empty"><${Empty} icon="map" /></div>`;
  const tour = curTour();
  const onEntry = (entry) => choose({ entry });
  if (c.free || !tour) {
    return html`<div class="stage duty-stage"><${RouteMap} map=${c.map} date=${c.date} entry=${c.entry} onEntry=${onEntry} height=${0} /></div>`;
  }
  const cur = currentTrip(tour);
  return html`<div class="stage duty-stage split">
    ${cur ? html`<${RouteMap} map=${c.map} date=${c.date} trip=${text(cur.trip.name)} stops=${tripStops(cur.trip)}
        entry=${c.entry} onEntry=${onEntry} height=${0} />`
      : html`<div class="stage empty"><${Empty} icon="route" /></div>`}
    <${Roadbook} tour=${tour} trips=${tripsOf(tour)} current=${cur ? cur.at : -1} now=${startSeconds()} />
  </div>`;
}

