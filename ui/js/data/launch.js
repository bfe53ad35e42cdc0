// The launch duty built from the choice, and the start of a drive.
import { S, set, toast } from '../store.js';
import { call } from '../api.js';
import { t, hhmm } from '../i18n.js';
import { list, text, curTour } from './names.js';
import { depotBusOf, dutyHof, pickedTrip } from './choice.js';
import { serverFleetSelection } from './server.js';
import { pollNow } from './poll.js';

// A server that answers later than this does not hold up the start.
const SERVER_MAP_WAIT_MS = 3000;

async function seasonWord(c) {
  if (!c.season || c.season === 'auto') return null;
  try {
    const answer = await call('season_date', { season: c.season, phase: c.phase, date: c.date, map: c.map, keep: true });
    return answer && typeof answer.word === 'string' ? answer.word : null;
  } catch {
    return null;
  }
}

async function serverMap(c) {
  if (text(c.lan_map)) return c.lan_map;
  let timer;
  const late = new Promise((resolve) => { timer = setTimeout(() => resolve(null), SERVER_MAP_WAIT_MS); });
  const asked = call('server_query', { address: text(c.lan_addr).trim() }).then((a) => (a ? text(a.map) : null), () => null);
  try {
    return await Promise.race([asked, late]);
  } finally {
    clearTimeout(timer);
  }
}

function dutyMap(c, fromServer) {
  const wanted = text(fromServer).trim().replace(/\\/g, '/');
  if (!/maps\//i.test(wanted)) return c.map;
  const installed = list(S.maps).find((m) => m && typeof m.file === 'string' && m.file.replace(/\\/g, '/').toLowerCase() === wanted.toLowerCase());
  return installed ? installed.file : wanted;
}

function pickedVariables(setvars) {
  if (!setvars || typeof setvars !== 'object') return null;
  const kept = Object.entries(setvars).filter(([, v]) => v != null && String(v).trim() !== '');
  return kept.length > 0 ? Object.fromEntries(kept.map(([k, v]) => [k, String(v)])) : null;
}

const orNull = (value) => (text(value) ? value : null);
const trimmedOrNull = (value) => text(value).trim() || null;

export async function duty(extra = {}) {
  const c = S.choice;
  const more = extra && typeof extra === 'object' ? extra : {};
  const season = await seasonWord(c);
  const joining = c.lan_mode === 'join';
  const fromServer = joining && more.tutorial == null && more.situation == null ? await serverMap(c) : null;
  const trip = pickedTrip();
  const tour = c.free ? null : curTour();
  const depotBus = depotBusOf(c);
  const record = {
    map: dutyMap(c, fromServer),
    bus: c.bus,
    paint: orNull(c.paint),
    plate: trimmedOrNull(c.plate),
    number: trimmedOrNull(c.number),
    setvars: pickedVariables(c.setvars),
    hof: dutyHof() || null,
    entry: Number.isInteger(c.entry) ? c.entry : -1,
    line: c.free ? null : c.line,
    tour: tour && tour.number != null ? String(tour.number) : null,
    trip: trip == null ? null : String(trip),
    whole_tour: trip != null,
    time: hhmm(c.time),
    date: c.date,
    weather: orNull(c.weather),
    traffic: Math.max(0, Math.round(Number(c.traffic) || 0)),
    passengers: c.passengers,
    schedule: c.schedule,
    autostart: c.autostart,
    comfortable_cabin_on_start: c.comfortable_cabin_on_start,
    on_foot: c.on_foot,
    profile: (S.config && text(S.config.profile)) || null,
    lan: joining ? `join:${text(c.lan_addr).trim()}` : c.lan_mode === 'host' ? 'host' : 'off',
    lan_name: null,
    lan_ws_fallback: joining ? c.lan_ws_fallback ?? null : null,
    allow_server_fleet: false,
    session_buses: c.lan_mode === 'host' ? trimmedOrNull(c.session_buses) : null,
    season,
    tutorial: null,
    situation: null,
    depot: depotBus && depotBus.id != null ? depotBus.id : null,
  };
  return Object.assign(record, more);
}

export async function start(extra = {}) {
  // The player's consent to a server download travels in the call only.
  const { __fleetApproved: approved, ...rest } = extra && typeof extra === 'object' ? extra : {};
  try {
    const launch = await duty(rest);
    const c = S.choice;
    const catalogue = c.lan_mode === 'join' && !!c.lan_server && Number(c.lan_server.fleet_version) === 1;
    const inFleet = catalogue && serverFleetSelection(c);
    if (catalogue && !inFleet) {
      toast(t('The server has not announced a downloadable version of this bus. Choose another bus or contact the server owner.'), 'error');
      return null;
    }
    if (inFleet && approved !== true) {
      toast(t('Confirm the server download before joining.'), 'error');
      return null;
    }
    launch.allow_server_fleet = approved === true && inFleet;
    const answer = await call('launch', { duty: launch });
    set({ gameStarted: true });
    if (c.lan_mode === 'join' && rest.tutorial == null) set({ page: 'games' });
    const others = Number(answer && answer.others) || 0;
    toast(others > 0 ? t('The game is starting ({n} already running)', { n: others }) : t('The game is starting…'), 'ok');
    pollNow();
    return answer;
  } catch (e) {
    toast(t(e && typeof e.message === 'string' ? e.message : String(e)), 'error');
    return null;
  }
}
