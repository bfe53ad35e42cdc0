// The Drive layouts other than Classic (Big Map, Control Room, Classic+) and
// the pieces they share: the trip's route map, the roadbook, the day in one
// row and the bus as a small preview.
import { html, useState, useRef } from '../../../vendor/preact-htm.js';
import { S, remembered, remember } from '../../store.js';
import { t } from '../../i18n.js';
import { Icon, Button, Spinner, Notice, Empty, Tag, Select, Dialog } from '../../ui.js';
import { choose, realTime, realDate, weatherName } from '../../data.js';
import { list, text, curTour } from '../../data/names.js';
import { curBus, canPreviewBus, noServerBus, selectableVehicles } from '../../data/server.js';
import { depotBusOf } from '../../data/choice.js';
import { RouteMap } from '../../routemap.js';
import { BusPreview } from '../../preview.js';
import { TimeInput, DateInput, weatherFits, seasonOf, localNow } from './duty-helpers.js';
import { DutyStep, Roadbook, currentTrip, tripStops, startSeconds } from './drive-duty.js';
import { DayStep } from './drive-day.js';
import { BusList, BusOptions, withoutMaker, paintOptions } from './bus-list.js';
import { BusPicker } from './bus-picker.js';
import { BusStage, look, busTitle } from './bus-stage.js';
import { StartBar } from './start-bar.js';
import { useJoinedAsk } from './drive-mode.js';

const joined = () => !!S.choice && S.choice.lan_mode === 'join';
const tripsOf = (tour) => list(tour && tour.trips).map((x) => (x && typeof x === 'object' ? x : {}));

export function TripMap({ inset }) {
  const c = S.choice || {};
  if (!c.map) return html`<div class="stage empty"><${Empty} icon="map" /></div>`;
  const cur = c.free ? null : currentTrip();
  return html`<div class="trip-map"><${RouteMap} map=${c.map} date=${c.date} trip=${cur ? text(cur.trip.name) : ''}
    stops=${cur ? tripStops(cur.trip) : null} entry=${c.entry} onEntry=${(entry) => choose({ entry })} height=${0} inset=${inset} /></div>`;
}

export const hasBook = () => !!S.choice && !S.choice.free && !!curTour();

export function Book() {
  if (!hasBook()) return null;
  const tour = curTour();
  const cur = currentTrip(tour);
  return html`<${Roadbook} tour=${tour} trips=${tripsOf(tour)} current=${cur ? cur.at : -1} now=${startSeconds()} />`;
}

export function weatherOptions() {
  const c = S.choice || {};
  const season = seasonOf(c);
  const options = [['', t('Natural weather')], ['cycle', t('Weather cycle')], ['tomorrow', t('Online weather')]];
  for (const w of list(S.weather)) {
    if (w && typeof w.file === 'string' && weatherFits(w, season)) options.push([w.file, text(w.name) || w.file]);
  }
  const now = text(c.weather);
  if (!options.some(([v]) => v === now)) options.push([now, weatherName(now)]);
  return options;
}

export function DayCompact() {
  const [open, setOpen] = useState(false);
  const c = S.choice || {};
  const isJoined = joined();
  const server = c.lan_server && typeof c.lan_server === 'object' ? c.lan_server : {};
  const timeOff = realTime() || isJoined;
  const dateOff = realDate() || isJoined;
  const setDate = (date) => choose({ date, season: 'auto', own_date: null });
  return html`<div class="day-compact">
    <div class="field"><div class="field-label">${t('Start time')}</div><div class="row">
      <${TimeInput} minutes=${c.time} disabled=${timeOff} onChange=${(time) => choose({ time })} />
      <${Button} icon="clock" title="Current time" disabled=${timeOff} onClick=${() => choose({ time: localNow().time })} /></div></div>
    <div class="field"><div class="field-label">${t('Date')}</div><div class="row">
      <${DateInput} value=${c.date} disabled=${dateOff} onChange=${setDate} />
      <${Button} icon="calendar" title="Current date" disabled=${dateOff} onClick=${() => setDate(localNow().date)} /></div></div>
    <div class="field grow"><div class="field-label">${t('Weather')}</div>
      ${isJoined ? html`<div class="day-fixed ellipsis">${text(server.weather) || t('the map\'s (the server\'s)')}</div>`
        : html`<${Select} raw value=${text(c.weather)} options=${weatherOptions()} onChange=${(weather) => choose({ weather })} />`}</div>
    <${Button} label="Day & weather" icon="sun" onClick=${() => setOpen(true)} />
    ${open && html`<${Dialog} title="Day & weather" wide onClose=${() => setOpen(false)}><${DayStep} /><//>`}
  </div>`;
}

export function BusThumb({ compact }) {
  const [picking, setPicking] = useState(false);
  const [details, setDetails] = useState(false);
  const c = S.choice || {};
  if (S.vehicles == null) {
    const p = S.vehiclesProgress;
    const words = p && Number.isFinite(p.done) && Number.isFinite(p.total)
      ? t('Reading the buses… {done} of {total}', { done: p.done, total: p.total }) : t('Reading the buses…');
    return html`<div class="bus-thumb wait"><${Spinner} /><span class="muted">${words}</span></div>`;
  }
  const v = curBus();
  const options = v ? paintOptions(v) : [];
  const at = Math.max(0, options.findIndex(([p]) => p === text(c.paint)));
  const stepPaint = (by) => choose({ paint: options[(at + by + options.length) % options.length][0] });
  const previewed = v && !picking && canPreviewBus(v, c.paint);
  const depotBus = depotBusOf(c);
  // In the compact form the paint takes a row of its own under the view, wide enough to be read.
  const livery = v && html`<div class="row livery">
    <div class="grow"><${Select} raw value=${text(c.paint)} options=${options} onChange=${(paint) => choose({ paint })} /></div>
    <${Button} icon="left" title="Preview previous livery" disabled=${options.length < 2} onClick=${() => stepPaint(-1)} />
    <${Button} icon="right" title="Preview next livery" disabled=${options.length < 2} onClick=${() => stepPaint(1)} />
  </div>`;
  const buttons = html`<div class="bus-thumb-buttons">
    <${Button} small icon="bus" label=${compact ? undefined : 'Change bus'} title="Change bus"
      disabled=${selectableVehicles().length === 0} onClick=${() => setPicking(true)} />
    ${v && html`<${Button} small icon="sliders" title="Vehicle settings & details" onClick=${() => setDetails(true)} />`}
  </div>`;
  return html`<div class=${`bus-thumb${compact ? ' compact' : ''}`}>
    <div class="bus-thumb-view">
      ${previewed ? html`<${BusPreview} look=${look()} />` : html`<div class="empty-view"><${Icon} name="bus" size=${32} />
        ${v && !canPreviewBus(v, c.paint) && html`<span class="muted">${t('Server vehicle: downloaded on start')}</span>`}</div>`}
      ${compact && v && buttons}
    </div>
    <div class="bus-thumb-info">
      <b class="ellipsis">${v ? withoutMaker(text(v.name), text(v.manufacturer)) : t('No bus is installed.')}</b>
      ${v && html`<span class="muted ellipsis">${text(v.manufacturer)}</span>`}
      ${depotBus && html`<${Tag}>${t('Your bus: {name}', { name: text(depotBus.name) })}${text(depotBus.plate) ? ` (${depotBus.plate})` : ''}<//>`}
      ${noServerBus() && html`<${Notice} kind="danger">${t('The server offers none of the vehicles installed here')}<//>`}
      ${!compact && livery}
      ${(!compact || !v) && buttons}
    </div>
    ${compact && livery}
    ${picking && html`<${BusPicker} onClose=${() => setPicking(false)} />`}
    ${details && html`<${Dialog} title="Vehicle settings & details" wide onClose=${() => setDetails(false)}><${BusOptions} /><//>`}
  </div>`;
}

export function Bar() {
  return html`<${StartBar} />`;
}

// What of the map's box a floating panel covers (0 when it is empty or apart).
export function coverOf(map, panels) {
  const over = (p) => p && p.width > 0 && p.height > 0 && p.left < map.right && p.right > map.left && p.top < map.bottom && p.bottom > map.top;
  const { left, right, top, bottom } = panels;
  return {
    l: over(left) ? Math.max(0, left.right - map.left) : 0,
    r: over(right) ? Math.max(0, map.right - right.left) : 0,
    t: over(top) ? Math.max(0, top.bottom - map.top) : 0,
    b: over(bottom) ? Math.max(0, map.bottom - bottom.top) : 0,
  };
}

const TABS = [['duty', 'Map & duty'], ['bus', 'Bus']];
const storedTab = () => (remembered('drive-tab', 'duty') === 'bus' ? 'bus' : 'duty');

function ClassicPlus() {
  const [tab, setTab] = useState(storedTab);
  const go = (id) => {
    remember('drive-tab', id);
    setTab(id);
  };
  const other = TABS.find(([id]) => id !== tab);
  const v = curBus();
  const c = S.choice || {};
  const stage = tab === 'bus' ? html`<${BusStage} />`
    : hasBook() ? html`<div class="stage split"><${TripMap} /><${Book} /></div>` : html`<div class="stage"><${TripMap} /></div>`;
  return html`<div class="drive-layout classicplus">
    <div class="drive-panel">
      <div class="step-tabs" role="tablist">${TABS.map(([id, label]) => html`<button type="button" role="tab"
        class=${id === tab ? 'on' : ''} aria-selected=${id === tab} data-tab=${id} onClick=${() => go(id)}>${t(label)}</button>`)}</div>
      <${DayCompact} />
      <div class="drive-panel-body">${tab === 'duty' ? html`<${DutyStep} />` : html`<div class="stack"><${BusList} /><${BusOptions} /></div>`}</div>
    </div>
    <div class="drive-main">
      <div class="stage-host">
        ${stage}
        <button type="button" class="other-view" title=${t(other[1])} onClick=${() => go(other[0])}>
          ${tab === 'bus' ? html`<${TripMap} />` : v && canPreviewBus(v, c.paint) ? html`<${BusPreview} look=${look()} />` : html`<div class="empty-view"><${Icon} name="bus" /></div>`}
          <span class="other-tag"><${Icon} name=${tab === 'bus' ? 'map' : 'bus'} size=${14} />
            ${tab === 'bus' ? t('Map & duty') : (v ? busTitle(v) : t('Bus'))}</span>
        </button>
      </div>
      <${Bar} />
    </div>
  </div>`;
}

function ControlRoom() {
  const book = hasBook();
  return html`<div class=${`drive-layout control${book ? '' : ' no-book'}`}>
    <div class="drive-panel"><${DutyStep} /></div>
    <div class="control-map"><${TripMap} /></div>
    ${book && html`<div class="control-book"><${Book} /></div>`}
    <div class="control-band">
      <${BusThumb} />
      <div class="stack"><${DayCompact} /><${Bar} /></div>
    </div>
  </div>`;
}

function BigMap() {
  const left = useRef(null);
  const right = useRef(null);
  const top = useRef(null);
  const bottom = useRef(null);
  const inset = (box) => {
    const rect = (ref) => (ref.current && ref.current.childElementCount > 0 ? ref.current.getBoundingClientRect() : null);
    return coverOf(box.getBoundingClientRect(), { left: rect(left), right: rect(right), top: rect(top), bottom: rect(bottom) });
  };
  return html`<div class="drive-layout bigmap">
    <div class="bigmap-map"><${TripMap} inset=${inset} /></div>
    <div class="bigmap-side">
      <div class="bigmap-left" ref=${left}><${DutyStep} /></div>
      <div class="bigmap-thumb"><${BusThumb} compact /></div>
    </div>
    <div class="bigmap-rest">
      <div class="bigmap-top" ref=${top}><${DayCompact} /></div>
      <div class="bigmap-right" ref=${right}>${hasBook() && html`<${Book} />`}</div>
      <div class="bigmap-bar" ref=${bottom}><${Bar} /></div>
    </div>
  </div>`;
}

export function LayoutDrive({ layout }) {
  useJoinedAsk();
  const mapsError = S.errors && S.errors.maps;
  const body = layout === 'control' ? html`<${ControlRoom} />` : layout === 'classicplus' ? html`<${ClassicPlus} />` : html`<${BigMap} />`;
  return html`<div class=${`drive-layout-host lay-${layout}`}>
    <h1 class="sr-only">${t('Drive')}</h1>
    ${mapsError && html`<${Notice} kind="danger">${String(mapsError)}<//>`}
    ${body}
  </div>`;
}
