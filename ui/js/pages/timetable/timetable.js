// The Timetable page: a map's lines and tours edited on the left, the map with
// every stop of the timetable in the middle (a new trip is made by clicking
// its stops), the chosen tour or the trip being made on the right. Saves go
// to the editor's copies of the map's timetable files.
import { html, useState, useEffect, useRef } from '../../../vendor/preact-htm.js';
import { S, useStore } from '../../store.js';
import { t, plural, en } from '../../i18n.js';
import { Button, Icon, Input, Notice, Spinner, Select } from '../../ui.js';
import { RouteMap, editorMap } from '../../routemap.js';
import { fmtTime, indexOf, destination, sameName, byName } from './timetable-rules.js';
import {
  tt, upd, idOf, lineOf, tourOf, read, chosenMap, currentDate, saveAll, changeMap, reset, addLine, chooseLine,
  chooseTour, newTour, addTrip, usePreview,
} from './editor.js';
import { startBuild, clickStop, BuildPanel } from './trip-editor.js';
import { TourPanel, LineBadge } from './timetable-tour.js';

export {
  fileNameOk, parseTime, fmtTime, nextNumber, suggestDeparture, repeatTour, autoName, indexOf, indexBuilds,
} from './timetable-rules.js';

const list = (value) => (Array.isArray(value) ? value : []);
const str = (value) => (value == null ? '' : String(value));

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
    <div class="tt-muted">${all.length ? t('Served by {trips}', { trips: plural(all.length, 'trip', 'trips') }) : t('No trip calls here yet')}</div>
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
  const label = n === 0 ? t('Saved') : n === 1 ? t('Save') : t('Save all ({lines})', { lines: plural(n, 'line', 'lines') });
  return html`<div class="tt-save-bar">
    <div class="tt-map-select"><${Select} raw value=${s.map} disabled=${s.busy}
      options=${maps.map((m) => [m.file, str(m.friendly) || str(m.name) || m.file])} onChange=${changeMap} /></div>
    <${Button} kind=${s.armed ? 'danger' : 'ghost'} icon="refresh" title="Put the map's own timetable back"
      label=${s.armed ? en('Press again to reset') : undefined} disabled=${s.busy} onClick=${reset} />
    <${Button} kind=${n > 0 ? 'primary' : ''} icon="save" disabled=${n === 0 || s.busy} onClick=${saveAll}>
      <span>${label}</span></${Button}>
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

