// The game content in the store: maps, weather, vehicles, the lines of the
// chosen map and date, the proposed HOF file and its IBIS data, the depot,
// saved situations and drivers. Each read keeps the newest request's answer.
import { S, set, toast } from '../store.js';
import { call, onPhone } from '../api.js';
import { t } from '../i18n.js';
import { busFile, list, text, sameName, tourId, resolveTour, curMap } from './names.js';
import { choose, fitDateToMap, randomNumber, dutyHof } from './choice.js';
import { selectableVehicles, allowedBus, curBus } from './server.js';

const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
const setError = (area, value) => set((s) => ({ errors: { ...s.errors, [area]: value } }));

export async function loadContent() {
  const read = (cmd) => call(cmd).then((answer) => ({ list: list(answer), error: null }), (e) => ({ list: [], error: message(e) }));
  const [maps, weather] = await Promise.all([read('maps'), read('weather')]);
  set((s) => ({
    maps: maps.list,
    // The game names some weather only in English; the interface's tables translate it.
    weather: weather.list.map((w) => (w && typeof w.name === 'string' ? { ...w, name: t(w.name) } : w)),
    errors: { ...s.errors, maps: maps.error, weather: weather.error },
  }));
  fixChoice();
  loadLines();
  loadSituations();
  loadVehicles();
  loadProfiles();
}

let vehiclesBusy = false;
let vehiclesAgain = false;

export async function loadVehicles() {
  if (vehiclesBusy) {
    vehiclesAgain = true;
    return;
  }
  vehiclesBusy = true;
  try {
    const answer = await call('vehicles');
    set({ vehicles: list(answer), vehiclesProgress: null });
    setError('vehicles', null);
    fixChoice();
    updateHof();
  } catch (e) {
    set({ vehicles: [], vehiclesProgress: null });
    setError('vehicles', message(e));
  } finally {
    vehiclesBusy = false;
    if (vehiclesAgain) {
      vehiclesAgain = false;
      loadVehicles();
    }
  }
}

// Refits the choice to the content now listed; saved with the next change.
export function fixChoice() {
  if (!S.choice) return;
  const c = { ...S.choice };
  const maps = list(S.maps).filter((m) => m && typeof m.file === 'string');
  let mapReplaced = false;
  if (maps.length > 0 && !maps.some((m) => m.file === c.map)) {
    const stock = maps.find((m) => m.file.toLowerCase().includes('haselmark')) || maps[0];
    c.map = stock.file;
    c.entry = -1;
    mapReplaced = true;
  }
  const buses = selectableVehicles(c);
  if (buses.length > 0 && !buses.some((v) => busFile(v.file) === busFile(c.bus))) {
    c.bus = buses[0].file;
    c.paint = '';
    c.number = randomNumber(c.bus, c);
  }
  const weather = list(S.weather).filter((w) => w && typeof w.file === 'string');
  const own = /^(metar:|custom:|cycle$|tomorrow$)/i;
  if (weather.length > 0 && c.weather && !own.test(c.weather) && !weather.some((w) => w.file === c.weather)) c.weather = '';
  if (mapReplaced) c.date = fitDateToMap(c.date, c.map);
  Object.assign(c, allowedBus(c));
  if (JSON.stringify(c) !== JSON.stringify(S.choice)) set({ choice: c });
}

const mapOfKey = (key) => key.slice(0, key.lastIndexOf('|'));

export async function loadLines() {
  const c = S.choice;
  if (!c) return;
  const key = `${c.map}|${c.date}`;
  const lines = S.lines || {};
  if (lines.key === key && (lines.loading || lines.list != null)) return;
  const sameMap = typeof lines.key === 'string' && lines.key.includes('|') && mapOfKey(lines.key) === c.map;
  set({ lines: { key, list: sameMap ? lines.list : null, loading: true, error: null } });
  let answer;
  try {
    answer = list(await call('lines', { map: c.map, date: c.date }));
  } catch (e) {
    if (S.lines.key === key) set({ lines: { key, list: [], loading: false, error: message(e) } });
    return;
  }
  if (S.lines.key !== key) return; // a newer request wins
  set({ lines: { key, list: answer, loading: false, error: null } });
  const now = S.choice;
  const line = answer.find((l) => l && sameName(l.name, now.line))
    || answer.find((l) => l && l.user_allowed && list(l.tours).length > 0) || null;
  const tours = line ? list(line.tours).filter(Boolean) : [];
  const tour = (line && resolveTour(line, now.tour)) || tours.find((x) => x.runs) || tours[0] || null;
  const patch = {};
  const lineName = line ? line.name : null;
  const tourKey = tour ? tourId(tour) : null;
  if (lineName !== now.line) patch.line = lineName;
  if (String(tourKey) !== String(now.tour)) patch.tour = tourKey;
  if (Object.keys(patch).length > 0) choose(patch);
}

let hofAsked = 0;

export async function updateHof() {
  const c = S.choice;
  if (!c) return;
  const ask = ++hofAsked;
  let hof = '';
  try {
    const answer = await call('default_hof', { map: curMap(), bus: curBus(), date: c.date, line: c.free ? null : c.line });
    hof = text(answer);
  } catch {
    hof = '';
  }
  if (ask !== hofAsked) return;
  set({ hof });
  loadIbis();
}

let ibisTrip = null;
let ibisKey = null;

export async function loadIbis(trip) {
  if (onPhone) return;
  if (trip !== undefined) ibisTrip = trip;
  const c = S.choice;
  if (!c) return;
  let hof = dutyHof();
  // A HOF choice that names a bus file is no HOF file.
  if (/\.(bus|rvh)/i.test(hof)) hof = '';
  if (!c.line || c.free || !c.bus) {
    ibisKey = null;
    if (S.ibis !== null) set({ ibis: null });
    return;
  }
  const terminus = ibisTrip ? text(ibisTrip.terminus) : '';
  const stops = ibisTrip ? list(ibisTrip.stops).map((s) => (typeof s === 'string' ? s : text(s && s.name))) : [];
  const head = [c.bus, hof, c.line].join('|');
  const key = [head, terminus, ...stops].join('|');
  if (key === ibisKey) return;
  const sameHead = ibisKey !== null && ibisKey.startsWith(`${head}|`);
  ibisKey = key;
  if (!sameHead && S.ibis !== null) set({ ibis: null });
  try {
    const info = await call('ibis', { bus: c.bus, hof, line: c.line, terminus, stops });
    if (ibisKey === key) set({ ibis: { info } });
  } catch (e) {
    if (ibisKey !== key) return;
    ibisKey = null; // the same request may be made again
    set({ ibis: { error: message(e) } });
  }
}

// Reads of the depot can overlap (start-up, the page, a game that ended, a
// change): only the last one asked is drawn, so a late answer of an earlier
// read never draws over a change made since.
let depotRead = 0;

export async function loadDepot() {
  const mine = ++depotRead;
  try {
    const answer = await call('depot_get');
    if (mine !== depotRead) return;
    set({ depot: list(answer && answer.buses), depotGroups: list(answer && answer.groups) });
    setError('depot', null);
  } catch (e) {
    if (mine !== depotRead) return;
    set({ depot: [], depotGroups: [] });
    setError('depot', message(e));
  }
}

export async function loadSituations() {
  const map = S.choice ? S.choice.map : '';
  let situations = [];
  try {
    situations = list(await call('saved_situations', { map }));
  } catch {
    situations = [];
  }
  if (S.choice && S.choice.map === map) set({ situations });
}

export async function loadProfiles() {
  let profiles = [];
  let failure = null;
  try {
    profiles = list(await call('profiles'));
  } catch (e) {
    failure = message(e);
  }
  set({ profiles });
  setError('profiles', failure);
  const name = (S.config && text(S.config.profile)) || profiles.find((p) => typeof p === 'string') || '';
  let profile = null;
  if (name) {
    try {
      profile = await call('profile', { name });
    } catch {
      profile = null;
    }
  }
  set({ profile: profile && typeof profile === 'object' ? profile : null });
}

export function driveDepotBus(bus) {
  if (!bus || !list(S.vehicles).some((v) => v && busFile(v.file) === busFile(bus.bus))) return;
  const number = text(bus.number);
  choose({ bus: bus.bus, paint: text(bus.paint), plate: text(bus.plate), number, hof_manual: false });
  if (S.choice.number !== number) choose({ number });
  set({ page: 'drive' });
  toast(t('{name} is ready under Drive: choose the time and the duty.', { name: text(bus.name) }), 'ok');
}
