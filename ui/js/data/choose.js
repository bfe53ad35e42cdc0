// The one way to change the duty the player prepares (`choose`) and the reads
// that follow it: the lines of its map and date, the proposed HOF file and its
// IBIS data, the map's saved situations; the clock followed and a joined
// server's status taken in. Each read keeps the newest request's answer.
import { S, set } from '../store.js';
import { call, onPhone } from '../api.js';
import { busFile, list, text, sameName, tourId, resolveTour, curMap } from './names.js';
import { CHOICE_DEFAULTS, clockPatch, depotBusOf, dutyHof, fitDateToMap, randomNumber } from './choice.js';
import { allowedBus, curBus, serverJoined } from './server.js';

const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
const joining = (c) => !!c && c.lan_mode === 'join';

let saveTimer = null;

// A burst of changes reaches the disk once, 400 ms after the last.
function saveSoon() {
  clearTimeout(saveTimer);
  saveTimer = setTimeout(() => {
    saveTimer = null;
    call('choice_save', { choice: S.choice }).catch(() => {});
  }, 400);
}

const has = (object, key) => Object.prototype.hasOwnProperty.call(object, key);

export function choose(patch) {
  const old = S.choice || { ...CHOICE_DEFAULTS };
  const next = { ...old, ...patch };
  const mapChanged = next.map !== old.map;
  if (mapChanged) next.date = fitDateToMap(next.date, next.map);
  const busChanged = busFile(next.bus) !== busFile(old.bus);
  if (busChanged) {
    if (!text(patch.number)) next.number = randomNumber(next.bus, next);
    // Another bus does not carry on with the depot bus's plate, nor with its onboard computer.
    if (!has(patch, 'plate') && depotBusOf(old)) next.plate = '';
    if (!has(patch, 'setvars')) next.setvars = {};
  }
  set({ choice: next });
  saveSoon();
  const dateChanged = next.date !== old.date;
  if (mapChanged || dateChanged) loadLines();
  if (mapChanged) loadSituations();
  if (mapChanged || busChanged || dateChanged || next.line !== old.line || next.free !== old.free) {
    updateHof();
  } else if (next.hof !== old.hof || next.hof_manual !== old.hof_manual) {
    loadIbis();
  }
  return next;
}

export function followClock() {
  if (!S.choice) return;
  const patch = clockPatch(S.choice, S.settings);
  if (Object.keys(patch).length > 0) choose(patch);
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

export async function askJoined({ refresh = false } = {}) {
  const c = S.choice;
  if (!joining(c)) return c ? c.lan_server || null : null;
  if (c.lan_server && c.lan_server.asked && !refresh) return c.lan_server;
  const address = text(c.lan_addr).trim();
  if (!address) return null;
  let answer = null;
  try {
    answer = await call('server_query', { address });
  } catch {
    answer = null;
  }
  const now = S.choice;
  // The player may have left the join, or typed another address, meanwhile.
  if (!joining(now) || text(now.lan_addr).trim() !== address) return null;
  const { lan_server: record } = serverJoined(answer);
  if (now.lan_server && text(now.lan_server.name)) record.name = now.lan_server.name;
  const lanMap = text(now.lan_map) || (answer && text(answer.map)) || '';
  const next = { ...now, lan_server: record, lan_map: lanMap };
  choose({ lan_server: record, lan_map: lanMap, ...allowedBus(next) });
  return answer;
}
