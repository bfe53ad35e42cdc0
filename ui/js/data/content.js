// The game content in the store: maps, weather, vehicles (the choice refitted
// to them), the depot and the drivers. Each read keeps the newest request's
// answer. The reads that follow the choice are in choose.js.
import { S, set, toast } from '../store.js';
import { call } from '../api.js';
import { t } from '../i18n.js';
import { busFile, list, text } from './names.js';
import { fitDateToMap, randomNumber } from './choice.js';
import { selectableVehicles, allowedBus } from './server.js';
import { choose, loadLines, loadSituations, updateHof } from './choose.js';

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
