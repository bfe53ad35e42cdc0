// The timetable editor's right column for a tour: its trips with their
// departures, the list of existing trips to add, and the copy tools.
import { html, useState, useEffect, useRef } from '../../../vendor/preact-htm.js';
import { set, toast } from '../../store.js';
import { t, plural } from '../../i18n.js';
import { Button, Icon, Input, Select } from '../../ui.js';
import { parseTime, fmtTime, repeatTour, copyTourLater, indexOf, destination, nameKey } from './timetable-rules.js';
import { tt, upd, touch, lineOf, tourOf, addTrip, usePreview, tripNamed } from './editor.js';
import { startBuild } from './trip-editor.js';
import { Popover, besideButton } from '../../layer.js';

const str = (value) => (value == null ? '' : String(value));
const list = (value) => (Array.isArray(value) ? value : []);

// A trip's line, or the mark of a depot run.
export function LineBadge({ line }) {
  return str(line).trim()
    ? html`<span class="line-badge tt-badge">${line}</span>`
    : html`<span class="tag tt-depot-run">${t('Depot run')}</span>`;
}

const draftKey = (s, row) => `${s.line}|${s.tour}|${row}`;

// Every departure of the tour a minute later (or earlier), never below 0.
function moveTour(by) {
  const s = tt();
  const tour = tourOf(s);
  for (const run of tour.trips) run.departure = Math.max(0, Number(run.departure) + by);
  touch(s.line);
  upd({ drafts: {} });
}

function TripRow({ s, run, row }) {
  const index = indexOf(s.data);
  const trip = tripNamed(run.trip);
  const key = draftKey(s, row);
  const draft = s.drafts[key];
  const wrong = draft !== undefined && parseTime(draft) === null;
  const typed = (text) => {
    s.drafts[key] = text;
    const minutes = parseTime(text);
    if (minutes !== null) run.departure = minutes;
    touch(s.line);
    set({});
  };
  const step = (by) => {
    run.departure = Math.max(0, Number(run.departure) + by);
    delete s.drafts[key];
    touch(s.line);
    set({});
  };
  const profiles = trip ? list(trip.profiles) : [];
  const remove = () => {
    tourOf(s).trips.splice(row, 1);
    touch(s.line);
    upd({ drafts: {}, sel: -1 });
  };
  const edit = () => {
    startBuild(list(trip.stops));
    Object.assign(tt().build, { name: `${trip.name} 2`, named: true, line: str(trip.line), to: str(trip.terminus), edit: trip.name });
    set({});
  };
  return html`<div class=${`tt-trip-row${s.sel === row ? ' on' : ''}`} onClick=${() => upd({ sel: row })}>
    <div class="tt-departure">
      <input class=${`input num${wrong ? ' bad' : ''}`} aria-invalid=${wrong} value=${draft !== undefined ? draft : fmtTime(run.departure)}
        spellcheck=${false} onInput=${(e) => typed(e.currentTarget.value)} />
      <div class="tt-steps">
        <button type="button" class="tt-step" title=${t('1 minute later')} onClick=${() => step(1)}>+</button>
        <button type="button" class="tt-step" title=${t('1 minute earlier')} onClick=${() => step(-1)}>-</button>
      </div>
    </div>
    <div class="grow tt-trip-text">
      <div class="row"><${LineBadge} line=${trip ? trip.line : ''} /><small class="ellipsis" title=${run.trip}>${run.trip}</small></div>
      ${trip
        ? html`<div class="tt-ends"><span class="ellipsis">${index.nameOf(trip.stops[0])}</span>
            <span class="ellipsis">${destination(index, trip)}</span></div>`
        : html`<div class="tt-missing">${t('The map has no trip {name}', { name: run.trip })}</div>`}
      ${profiles.length > 1 && html`<div class="tt-profile" onClick=${(e) => e.stopPropagation()}><${Select} raw
        value=${String(run.profile)} options=${profiles.map((p, i) => [String(i), p])}
        onChange=${(v) => { run.profile = Number(v); touch(s.line); set({}); }} /></div>`}
    </div>
    <div class="tt-row-tools">
      ${trip && html`<${Button} small kind="ghost" icon="edit" title="Change this trip's stops (saved as a new trip)" onClick=${edit} />`}
      <${Button} small kind="ghost" icon="x" title="Take this trip out of the tour" onClick=${remove} />
    </div>
  </div>`;
}

// The existing trips: the chosen line's first, then the others, each by name.
export function TripPicker({ s }) {
  const [q, setQ] = useState('');
  const field = useRef(null);
  const preview = usePreview();
  useEffect(() => { if (field.current) field.current.focus(); }, []);
  const index = indexOf(s.data);
  const text = q.trim().toLowerCase();
  const mine = [];
  const others = [];
  const own = nameKey(s.line);
  for (const trip of index.sorted) {
    if (text && !(index.search.get(trip) || '').includes(text)) continue;
    if (nameKey(trip.line) === own) mine.push(trip);
    else if (others.length < 60) others.push(trip);
  }
  const shown = mine.concat(others).slice(0, 60);
  return html`<div class="tt-picker">
    <div class="search"><${Icon} name="search" size=${16} />
      <input ref=${field} class="input" type="search" value=${q} placeholder=${t('Trip, line or a stop it calls at...')}
        spellcheck=${false} onInput=${(e) => setQ(e.currentTarget.value)} /></div>
    <div class="tt-picker-list" onMouseLeave=${preview.leave}>
      ${shown.length === 0 && html`<div class="tt-none">${t('No trip matches.')}</div>`}
      ${shown.map((trip) => {
        const minutes = Number(trip.minutes);
        const facts = [trip.name, plural(trip.stops.length, 'stop', 'stops')];
        if (trip.minutes !== null && trip.minutes !== undefined && Number.isFinite(minutes)) facts.push(t('{n} min', { n: Math.round(minutes) }));
        return html`<button type="button" key=${trip.name} class="tt-pick" onMouseEnter=${() => preview.enter(trip.name)}
            onClick=${() => addTrip(trip.name)}>
          <div class="row"><span class="grow ellipsis">${index.nameOf(trip.stops[0])} → ${destination(index, trip)}</span>
            ${str(trip.line).trim() && html`<span class="line-badge tt-badge">${trip.line}</span>`}</div>
          <div class="tt-muted ellipsis">${facts.join(' - ')}</div>
        </button>`;
      })}
    </div>
  </div>`;
}

function TourTools({ s }) {
  const [open, setOpen] = useState(null);
  const tools = useRef(null);
  const line = lineOf(s);
  const tour = tourOf(s);
  const has = tour.trips.length > 0;
  const every = Number(s.offset);
  const numeric = s.offset.trim() !== '' && Number.isFinite(every);
  const until = parseTime(s.until);
  const remove = () => {
    line.tours.splice(s.tour, 1);
    touch(line.name);
    upd({ tour: Math.max(0, s.tour - 1), drafts: {}, sel: -1 });
  };
  const copyLater = () => {
    const at = copyTourLater(line, s.tour, every);
    touch(line.name);
    setOpen(null);
    upd({ tour: at, drafts: {}, sel: -1 });
  };
  const repeat = () => {
    const { made, last } = repeatTour(line, s.tour, every, until);
    if (made > 0) {
      touch(line.name);
      upd({ tour: last, drafts: {}, sel: -1 });
    }
    toast(t('{tours} made, every {every} min up to {until}', { tours: plural(made, 'tour', 'tours'), every, until: s.until.trim() }), 'ok');
    setOpen(null);
  };
  return html`<div class="tt-tools" ref=${tools}>
    <${Button} small kind="ghost" icon="copy" title="Copy the tour later in the day, or every few minutes"
      onClick=${() => setOpen(open ? null : besideButton(tools.current))}><span>${t('Copies')}</span></${Button}>
    <${Button} small kind="ghost" icon="trash" title="Delete this tour" onClick=${remove} />
    ${open && html`<${Popover} class="tt-copies" anchor=${tools} style=${open} onClose=${() => setOpen(null)}>
      <div class="tt-copies-head">${t('Copy this tour later')}</div>
      <div class="row">
        <${Input} class="num" value=${s.offset} placeholder="minutes" onInput=${(v) => upd({ offset: v })} />
        <${Button} small label="Copy +min" disabled=${!has || !numeric} onClick=${copyLater} />
      </div>
      <div class="tt-copies-head">${t('Repeat it every few minutes')}</div>
      <div class="row">
        <${Input} class=${`num${until === null ? ' bad' : ''}`} value=${s.until} placeholder="until h:mm"
          aria-invalid=${until === null} onInput=${(v) => upd({ until: v })} />
        <${Button} small label="Repeat" disabled=${!has || !(numeric && every >= 1) || until === null} onClick=${repeat} />
      </div>
      <div class="tt-muted">${t('every {n} min (the number above), up to the time', { n: numeric ? every : '?' })}</div>
    <//>`}
  </div>`;
}

export function TourPanel({ s }) {
  const tour = tourOf(s);
  const has = tour.trips.length > 0;
  return html`<div class="tt-tour">
    <div class="tt-panel-head">
      <div class="grow"><span>${t('Tour')} </span><b>${tour.number}</b> <span class="tt-muted">${tour.ai_group}</span></div>
      <${TourTools} s=${s} />
    </div>
    <div class="row tt-move">
      <${Button} small label="-1 min" disabled=${!has} onClick=${() => moveTour(-1)} />
      <${Button} small label="+1 min" disabled=${!has} onClick=${() => moveTour(1)} />
      <span class="tt-muted">${t('moves the whole tour')}</span>
    </div>
    <div class="tt-trips">
      ${!has && html`<div class="tt-none">${t('No trips yet. Add one that exists, or click the stops of a new one on the map.')}</div>`}
      ${tour.trips.map((run, row) => html`<${TripRow} key=${row} s=${s} run=${run} row=${row} />`)}
    </div>
    <div class="row wrap tt-tour-actions">
      ${s.picker
        ? html`<${Button} kind="primary" icon="x" label="Close the list" onClick=${() => upd({ picker: false, preview: null })} />`
        : html`<${Button} kind="primary" icon="plus" label="Add a trip" onClick=${() => upd({ picker: true })} />`}
      <${Button} icon="route" label="New trip on the map" onClick=${() => startBuild()} />
    </div>
    ${s.picker && html`<${TripPicker} s=${s} />`}
  </div>`;
}
