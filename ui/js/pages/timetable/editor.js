// The Timetable editor's state (`S.tt`, made on the first visit and kept for
// the page's life) and what changes it: the map's timetable read, its lines
// and tours chosen, added and saved, the map changed or put back.
import { useEffect, useRef } from '../../../vendor/preact-htm.js';
import { S, set, toast } from '../../store.js';
import { call } from '../../api.js';
import { t, plural, en } from '../../i18n.js';
import { loadLines } from '../../data.js';
import {
  fileNameOk, parseTime, nextNumber, suggestDeparture, indexOf, sameName, nameKey, byName,
} from './timetable-rules.js';

const list = (value) => (Array.isArray(value) ? value : []);
const str = (value) => (value == null ? '' : String(value));
const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
export const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));

const FILE_NAME_LINE = en('Type the new line\'s name (it becomes the file name, so no / \\ : * ? " < > |)');

const fresh = () => ({
  map: null, date: '', loaded: null, data: null, error: null, line: null, tour: 0, dirty: new Set(), ver: {},
  drafts: {}, offset: '20', until: '22:00', newLine: '', adding: false, armed: false, busy: false, sel: -1,
  build: null, stop: null, preview: null, picker: false, focus: null, reading: false,
});

// The editor's state, made on the first visit and kept across page changes.
export function tt() {
  if (!S.tt) S.tt = fresh();
  return S.tt;
}
export const upd = (patch) => {
  Object.assign(tt(), patch || {});
  set({});
};

// A stop id as the timetable holds it (a whole number), else as given.
export const idOf = (id) => (typeof id === 'number' ? id : /^-?\d+$/.test(str(id)) ? Number(id) : id);

export const lineOf = (s = tt()) => (s.data ? s.data.lines.find((l) => l.name === s.line) || null : null);
export const tourOf = (s = tt()) => {
  const line = lineOf(s);
  return line ? line.tours[s.tour] || null : null;
};
export const tripNamed = (name) => indexOf(tt().data).tripsByName.get(nameKey(name)) || null;

// A change to a line: its counter moves and it is unsaved.
export function touch(name) {
  const s = tt();
  s.ver[name] = (s.ver[name] || 0) + 1;
  s.dirty.add(name);
}

// The answer's parts in the shapes the editor works on (its objects kept).
function readable(answer) {
  const d = isObject(answer) ? answer : {};
  d.lines = list(d.lines).filter(isObject);
  for (const line of d.lines) {
    line.name = str(line.name);
    line.tours = list(line.tours).filter(isObject);
    for (const tour of line.tours) {
      tour.number = str(tour.number);
      tour.ai_group = str(tour.ai_group);
      tour.trips = list(tour.trips).filter(isObject);
      for (const run of tour.trips) {
        run.trip = str(run.trip);
        run.departure = Number.isFinite(Number(run.departure)) && run.departure !== null ? Number(run.departure) : 0;
        run.profile = Number.isInteger(run.profile) ? run.profile : 0;
      }
    }
  }
  d.trips = list(d.trips).filter(isObject).map((trip) => ({
    ...trip, name: str(trip.name), line: str(trip.line), terminus: str(trip.terminus),
    stops: list(trip.stops).filter((id) => id !== null && id !== undefined), profiles: list(trip.profiles).map(str),
  }));
  d.stops = list(d.stops).filter(isObject);
  d.links = list(d.links).filter(Array.isArray);
  d.folder = str(d.folder);
  return d;
}

let reads = 0;

export async function read(map, date) {
  const s = tt();
  const ask = ++reads;
  Object.assign(s, {
    map, date, loaded: `${map}|${date}`, data: null, error: null, line: null, build: null, stop: null, preview: null,
    picker: false, tour: 0, dirty: new Set(), ver: {}, drafts: {}, armed: false, sel: -1, reading: true,
  });
  set({});
  let answer;
  try {
    answer = await call('timetable', { map, date });
  } catch (e) {
    if (ask === reads) upd({ error: message(e), reading: false });
    return;
  }
  if (ask !== reads || s.map !== map || s.date !== date) return;
  const data = readable(answer);
  upd({ data, reading: false, line: data.lines[0] ? data.lines[0].name : null });
}

// Trips, stops and links read again; the lines being edited stay.
export async function refreshTrips() {
  const s = tt();
  const { map, date } = s;
  let answer;
  try {
    answer = await call('timetable', { map, date });
  } catch {
    return;
  }
  if (s.map !== map || s.date !== date || !s.data) return;
  const fresher = readable({ ...(isObject(answer) ? answer : {}), lines: [] });
  Object.assign(s.data, { trips: fresher.trips, stops: fresher.stops, links: fresher.links });
  set({});
}

export const currentDate = () => str(S.choice && S.choice.date) || str(S.boot && S.boot.now && S.boot.now.date);

// Which map the editor shows: the one edited while it has unsaved lines or is listed.
export function chosenMap(s = tt()) {
  const maps = list(S.maps).filter((m) => m && typeof m.file === 'string');
  if (s.map && (s.dirty.size > 0 || maps.some((m) => m.file === s.map))) return s.map;
  const duty = S.choice && maps.find((m) => m.file === S.choice.map);
  return duty ? duty.file : maps[0] ? maps[0].file : null;
}

// The Drive page's lines are read again.
function rereadDriveLines() {
  if (S.lines) set({ lines: { ...S.lines, key: '', loading: false } });
  loadLines();
}

// ---- saving ------------------------------------------------------------------------

export async function saveAll() {
  const s = tt();
  if (s.busy) return false;
  if (Object.values(s.drafts).some((d) => parseTime(d) === null)) {
    toast(t('A departure is not a time (h:mm).'), 'error');
    return false;
  }
  if (!s.data || s.dirty.size === 0) return true;
  const names = [...s.dirty];
  const counts = Object.fromEntries(names.map((n) => [n, s.ver[n] || 0]));
  const lines = JSON.parse(JSON.stringify(s.data.lines.filter((l) => s.dirty.has(l.name))));
  const { map } = s;
  upd({ busy: true });
  let answer;
  try {
    answer = await call('timetable_save', { map, date: s.date || currentDate(), lines });
  } catch (e) {
    upd({ busy: false });
    toast(t('Not saved: {e}', { e: message(e) }), 'error');
    return false;
  }
  s.busy = false;
  const saved = list(answer && answer.saved).map(nameKey);
  let any = false;
  if (s.map === map && s.data) {
    for (const name of names) {
      if (!saved.includes(nameKey(name)) || (s.ver[name] || 0) !== counts[name]) continue;
      const line = s.data.lines.find((l) => l.name === name);
      if (line) for (const tour of line.tours) tour.trips.sort((a, b) => Number(a.departure) - Number(b.departure));
      s.dirty.delete(name);
      any = true;
    }
    if (names.every((n) => (s.ver[n] || 0) === counts[n])) s.drafts = {};
  }
  set({});
  if (saved.length > 0 || any) rereadDriveLines();
  const error = answer && answer.error;
  if (error) toast(t('Not saved: {e}', { e: str(error) }), 'error');
  else toast(t('{lines} saved', { lines: plural(saved.length, 'line', 'lines') }), 'ok');
  return !error;
}

// The map changes only once its unsaved lines are saved.
export async function changeMap(file) {
  const s = tt();
  if (s.busy || file === s.map) return;
  if (s.dirty.size > 0 && !(await saveAll())) return;
  if (s.busy) return;
  read(file, currentDate());
}

export async function reset() {
  const s = tt();
  if (s.busy || !s.map) return;
  if (!s.armed) {
    upd({ armed: true });
    toast(t('Press the button again to put the map\'s own timetable back (the changes made here are lost)'), 'info');
    return;
  }
  const { map } = s;
  upd({ busy: true, armed: false });
  let answer;
  try {
    answer = await call('timetable_reset', { map });
  } catch (e) {
    upd({ busy: false });
    toast(t(message(e)), 'error');
    return;
  }
  upd({ busy: false });
  const folder = str(answer && answer.folder);
  if (answer && answer.removed) {
    toast(t('The timetable of {map_folder} is the map\'s own again (the edited copy was removed)', { map_folder: folder }), 'ok');
  } else if (answer && Number(answer.restored) > 0) {
    toast(t('{lines} of {map_folder} put back as they were', { lines: plural(Number(answer.restored), 'line', 'lines'), map_folder: folder }), 'ok');
  } else {
    toast(t('The timetable of {map_folder} has not been changed here', { map_folder: folder }), 'error');
    return;
  }
  rereadDriveLines();
  read(map, s.date);
}

// ---- lines -------------------------------------------------------------------------

export function addLine() {
  const s = tt();
  const name = s.newLine.trim();
  if (!fileNameOk(name)) {
    toast(t(FILE_NAME_LINE), 'error');
    return;
  }
  if (s.data.lines.some((l) => sameName(l.name, name))) {
    toast(t('Line {name} is there already', { name }), 'error');
    return;
  }
  s.data.lines.push({ name, user_allowed: true, priority: 0, tours: [] });
  s.data.lines.sort((a, b) => byName(a.name, b.name));
  touch(name);
  upd({ line: name, tour: 0, newLine: '', adding: false, drafts: {}, sel: -1, build: null, stop: null });
  toast(t('Line {name} added: give it tours, then save', { name }), 'ok');
}

export function chooseLine(name) {
  upd({ line: name, tour: 0, drafts: {}, sel: -1, build: null, stop: null });
}

export function chooseTour(index) {
  upd({ tour: index, drafts: {}, sel: -1, build: null, stop: null });
}

export function newTour() {
  const s = tt();
  const line = lineOf(s);
  if (!line) return;
  const last = line.tours[line.tours.length - 1];
  line.tours.push({
    number: nextNumber(line.tours), ai_group: last ? last.ai_group : 'Busses', extra: last ? str(last.extra) : '', trips: [],
  });
  touch(line.name);
  chooseTour(line.tours.length - 1);
}

// An existing trip added to the end of the chosen tour.
export function addTrip(name) {
  const s = tt();
  const line = lineOf(s);
  const tour = tourOf(s);
  if (!line || !tour) return;
  tour.trips.push({ trip: name, profile: 0, departure: suggestDeparture(tour) });
  touch(line.name);
  upd({ sel: tour.trips.length - 1, drafts: {}, picker: false, stop: null, preview: null });
}

// The row of a route preview that waits 150 ms of rest, so a sweep asks for nothing.
export function usePreview() {
  const timer = useRef(0);
  useEffect(() => () => clearTimeout(timer.current), []);
  return {
    enter(name) {
      clearTimeout(timer.current);
      timer.current = setTimeout(() => upd({ preview: name }), 150);
    },
    leave() {
      clearTimeout(timer.current);
      if (tt().preview !== null) upd({ preview: null });
    },
  };
}
