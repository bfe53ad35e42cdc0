// The phone's Drive: the bus turning on the left with the start button over
// it, the duty as rows on the right; each row opens a sheet to choose from.
// It holds only which sheet is open and whether a start runs; the rest is the store's.
import { html, useState, useEffect, useRef } from '../../vendor/preact-htm.js';
import { S, useStore } from '../store.js';
import { t, hhmm, longDate, en } from '../i18n.js';
import { Icon, Spinner, Empty, Segmented, Slider, Toggle, useConfirm } from '../ui.js';
import { choose, start, askJoined, realTime, realDate, weatherName } from '../data.js';
import { list, text, mapName, curMap, curTour } from '../data/names.js';
import { curBus, canPreviewBus, noServerBus } from '../data/server.js';
import { BusPreview } from '../preview.js';
import { hms, depotRun, entryName } from '../pages/drive/duty-helpers.js';
import { look } from '../pages/drive/bus-stage.js';
import { ready, joinConsent } from '../pages/drive/start-bar.js';
import { currentTrip } from '../pages/drive/drive-duty.js';
import { DriveMode } from '../pages/drive/drive-mode.js';
import { CabinTemperatureOption } from '../pages/drive/drive-day.js';
import { Sheet } from './sheets.js';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const joinedNow = () => !!S.choice && S.choice.lan_mode === 'join';
const server = () => (S.choice && isObject(S.choice.lan_server) ? S.choice.lan_server : {});
const serverName = () => text(server().name) || text(S.choice && S.choice.lan_addr);
export const MOST_CARS = 120;

function mapTitle() {
  const c = S.choice || {};
  if (joinedNow() && text(c.lan_map)) return mapName(text(c.lan_map).replace(/\\/g, '/'));
  const map = curMap();
  return map ? text(map.friendly) || text(map.name) : '';
}

const timeTitle = () => (joinedNow() ? text(server().time) : hhmm((S.choice || {}).time));

// The label of the start button.
export function startLabel(busy, c = S.choice || {}) {
  if (busy) return en('Starting…');
  if (c.lan_mode === 'join') return en('Join and drive');
  if (c.lan_mode === 'host') return en('Host and drive');
  return c.free ? en('Start driving') : en('Start the duty');
}

function Chip({ icon, label, onOpen, sheet }) {
  return html`<button type="button" class="phone-chip" data-sheet=${sheet} disabled=${joinedNow()} onClick=${onOpen}>
    <${Icon} name=${icon} size=${16} /><span class="ellipsis">${label}</span>
  </button>`;
}

function Stage({ open, busy, onStart }) {
  const c = S.choice || {};
  const v = curBus();
  const cur = currentTrip();
  const trip = cur ? cur.trip : null;
  let picture;
  if (!v) picture = html`<div class="phone-stage-wait"><${Spinner} /></div>`;
  else if (!canPreviewBus(v, c.paint)) picture = html`<${Empty} icon="bus" text="Server bus: preview is available after verified download" />`;
  else picture = html`<${BusPreview} look=${look()} />`;
  let sign;
  if (c.free) sign = html`<div class="phone-sign free"><${Icon} name="route" size=${20} /><span>${t('Free drive')}</span></div>`;
  else if (trip && !depotRun(trip)) sign = html`<div class="dest-sign phone-sign"><b>${text(trip.line)}</b><span class="ellipsis">${text(trip.terminus)}</span></div>`;
  return html`<div class="phone-stage">
    ${picture}
    <div class="phone-chips">
      <${Chip} icon="map" sheet="map" label=${mapTitle() || '-'} onOpen=${() => open('map')} />
      <${Chip} icon="clock" sheet="time" label=${timeTitle() || '-'} onOpen=${() => open('time')} />
    </div>
    <div class="phone-stage-foot">
      ${sign}
      <button type="button" class="btn primary big phone-start" disabled=${!ready() || busy} onClick=${() => onStart()}>
        <${Icon} name="play" size=${18} /><span>${t(startLabel(busy))}</span></button>
    </div>
  </div>`;
}

// One row of the list: a locked row has no chevron and does not open.
function Row({ icon, label, sub, value, wait, locked, sheet, open }) {
  return html`<button type="button" class=${`phone-row${locked ? ' locked' : ''}`} data-row=${sheet}
      disabled=${locked} onClick=${() => !locked && open(sheet)}>
    <${Icon} name=${icon} size=${20} />
    <span class="phone-row-label grow"><span>${t(label)}</span>${sub && html`<small class="muted ellipsis">${sub}</small>`}</span>
    <span class="phone-row-value ellipsis">${wait ? html`<${Spinner} />` : value}</span>
    ${!locked && html`<${Icon} name="right" size=${18} />`}
  </button>`;
}

const TOGGLES = [['passengers', en('Passengers')], ['schedule', en('Timetable buses')], ['autostart', en('Bus ready to go')]];

function busValue() {
  const v = curBus();
  if (v) return { value: text(v.name) };
  // Vehicles are read only once a game folder is known.
  const reading = S.vehicles == null && !!(S.boot && S.boot.root);
  return { value: '-', wait: reading };
}

function tourValue(tour) {
  if (!tour) return '-';
  return [String(tour.number ?? ''), text(tour.days)].filter(Boolean).join(' - ');
}

function DutyList({ open, busy, onStart }) {
  const c = S.choice || {};
  const joined = joinedNow();
  const v = curBus();
  const map = curMap();
  const lines = S.lines || {};
  const tour = curTour();
  const cur = currentTrip();
  const clockNote = realTime() || realDate() ? t("Follows the computer's clock (Settings)") : '';
  const situations = list(S.situations).filter(isObject).slice(0, 3);
  const traffic = Math.min(MOST_CARS, Math.max(0, Math.round(Number(c.traffic) || 0)));
  const entry = map && Number.isInteger(c.entry) && c.entry >= 0 ? list(map.entry_points)[c.entry] : null;
  const firstStop = cur ? text(list(cur.trip.stops)[0] && cur.trip.stops[0].name) || text(cur.trip.from) : '';
  return html`<div class="phone-list">
    <${DriveMode} />
    ${joined && noServerBus() && html`<div class="notice warn phone-note">${t('The server offers none of the vehicles installed here')}</div>`}
    <div class="phone-group">
      <${Row} icon="map" label="Map" sheet="map" open=${open} value=${mapTitle() || '-'}
        sub=${joined ? t('Set by {server}', { server: serverName() }) : ''} locked=${joined} />
      <${Row} icon="bus" label="Bus" sheet="bus" open=${open} ...${busValue()} />
      ${v && html`
        <${Row} icon="ticket" label="Fleet number" sheet="number" open=${open} value=${text(c.number) || t('Automatic')} />
        <${Row} icon="sun" label="Paint" sheet="paint" open=${open} value=${text(c.paint) || text(v.default_paint) || t('Standard')} />
        <${Row} icon="badge" label="Number plate" sheet="plate" open=${open} value=${text(c.plate) || t('Automatic')} />`}
    </div>
    <div class="phone-group padded">
      <${Segmented} full value=${c.free ? 'free' : 'line'} options=${[['line', 'Timetable'], ['free', 'Free drive']]}
        onChange=${(value) => choose({ free: value === 'free' })} />
    </div>
    <div class="phone-group">
      ${!c.free && html`
        <${Row} icon="route" label="Line" sheet="line" open=${open} value=${text(c.line) || '-'} wait=${!!lines.loading} />
        <${Row} icon="calendar" label="Tour" sheet="tour" open=${open} value=${tourValue(tour)} />
        <${Row} icon="history" label=${en('First trip')} sheet="trip" open=${open}
          value=${cur ? `${hms(cur.trip.departure)} ${firstStop}`.trim() : '-'} />`}
      <${Row} icon="person" label="Start at" sheet="entry" open=${open}
        value=${entry ? entryName(entry) : t('Automatic')} />
      <${Row} icon="clock" label="Time and date" sheet="time" open=${open} locked=${joined}
        value=${joined ? `${text(server().time)} ${t("(the server's clock)")}`.trim() : `${hhmm(c.time)} - ${longDate(c.date)}`}
        sub=${joined ? '' : clockNote} />
      <${Row} icon="cloud" label="Weather" sheet="weather" open=${open} locked=${joined}
        value=${joined ? text(server().weather) || t("the map's (the server's)") : weatherName(c.weather)} />
    </div>
    <div class="phone-group padded phone-day">
      <${Slider} label="Cars around" value=${traffic} min=${0} max=${MOST_CARS} step=${1}
        format=${(n) => (n === 0 ? t('None') : String(n))} onChange=${(n) => choose({ traffic: n })} />
      ${TOGGLES.map(([key, label]) => html`<div data-key=${key}><${Toggle} label=${label} checked=${c[key] === true}
        onChange=${(on) => choose({ [key]: on })} /></div>`)}
      <${CabinTemperatureOption} />
      <div data-key="on_foot"><${Toggle} label="Start on foot" checked=${c.on_foot === true} onChange=${(on) => choose({ on_foot: on })} /></div>
    </div>
    ${!joined && situations.length > 0 && html`<div class="phone-group phone-situations">
      ${situations.map((s) => html`<button type="button" class="phone-row" disabled=${busy}
          onClick=${() => !busy && onStart({ situation: s.file })}>
        <${Icon} name="history" size=${20} /><span class="phone-row-label grow ellipsis">${t(text(s.name))}</span>
        <${Icon} name="play" size=${18} />
      </button>`)}
    </div>`}
  </div>`;
}

export function PhoneDrive() {
  useStore();
  const [sheet, setSheet] = useState(null);
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const [ask, confirmDialog] = useConfirm();
  const c = S.choice || {};
  useEffect(() => { askJoined(); }, [c.lan_mode, c.lan_addr]);

  const go = async (extra = {}) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      const more = await joinConsent(ask, extra);
      if (more) await start(more);
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  return html`<div class="phone-drive">
    <h1 class="sr-only">${t('Drive')}</h1>
    <${Stage} open=${setSheet} busy=${busy} onStart=${go} />
    <${DutyList} open=${setSheet} busy=${busy} onStart=${go} />
    ${sheet && html`<${Sheet} id=${sheet} onClose=${() => setSheet(null)} />`}
    ${confirmDialog}
  </div>`;
}
