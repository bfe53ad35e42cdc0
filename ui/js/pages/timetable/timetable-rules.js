// The timetable editor's rules, without drawing: names that become file
// names, times typed and shown, tour numbers, proposed departures, repeated
// tours, automatic trip names and the lookup tables of one timetable read.
import { depotRun } from '../drive/duty-helpers.js';

const list = (value) => (Array.isArray(value) ? value : []);
const str = (value) => (value == null ? '' : String(value));

// Names compare trimmed and without regard to letter case.
export const nameKey = (name) => str(name).trim().toLowerCase();
export const sameName = (a, b) => nameKey(a) === nameKey(b);
const collator = new Intl.Collator(undefined, { sensitivity: 'accent' });
export const byName = (a, b) => collator.compare(str(a).trim(), str(b).trim());

const FORBIDDEN = /[/\\:*?"<>|\u0000-\u001f\u007f]/;
const RESERVED = /^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$/;

// A name that can be a file name on every system the game runs on.
export function fileNameOk(name) {
  const s = str(name);
  if (s === '' || FORBIDDEN.test(s) || /[. ]$/.test(s)) return false;
  const stem = s.split('.')[0].replace(/ +$/, '').toUpperCase();
  return !RESERVED.test(stem);
}

// Two or three groups of digits separated by ":" or "."; minutes after midnight, or null.
export function parseTime(text) {
  const m = /^\s*(\d+)\s*[:.]\s*(\d+)\s*(?:[:.]\s*(\d+)\s*)?$/.exec(str(text));
  if (!m) return null;
  const h = Number(m[1]);
  const min = Number(m[2]);
  const sec = m[3] === undefined ? 0 : Number(m[3]);
  if (h >= 48 || min >= 60 || sec >= 60) return null;
  return h * 60 + min + sec / 60;
}

const two = (n) => String(n).padStart(2, '0');

// Hours (not wrapped at 24), minutes and, only when there are some, seconds.
export function fmtTime(minutes) {
  const value = Number(minutes);
  if (!Number.isFinite(value)) return '';
  const total = Math.max(0, Math.round(value * 60));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  return s ? `${two(h)}:${two(m)}:${two(s)}` : `${two(h)}:${two(m)}`;
}

// The largest tour number that is a whole number, plus 1.
export function nextNumber(tours) {
  let most = 0;
  for (const tour of list(tours)) {
    const n = str(tour && tour.number).trim();
    if (/^\d+$/.test(n)) most = Math.max(most, Number(n));
  }
  return String(most + 1);
}

const departures = (tour) => list(tour && tour.trips).map((run) => Number(run && run.departure)).filter(Number.isFinite);

// The departure proposed for a trip added at the end of a tour.
export function suggestDeparture(tour) {
  const d = departures(tour);
  if (d.length === 0) return 360;
  if (d.length === 1) return d[0] + 30;
  const last = d[d.length - 1];
  return last + Math.max(1, last - d[d.length - 2]);
}

const copyTour = (tour, number, by) => ({
  ...tour,
  number,
  trips: list(tour.trips).map((run) => ({ ...run, departure: Math.max(0, Number(run.departure) + by) })),
});

// A copy of the line's tour `index` moved by `by` minutes, added at the end; its index.
export function copyTourLater(line, index, by) {
  const tour = line.tours[index];
  line.tours.push(copyTour(tour, nextNumber(line.tours), by));
  return line.tours.length - 1;
}

export const MAX_REPEATS = 500;

// Copies k = 1, 2, ... of the tour moved by k times `every` minutes while its
// first departure so moved is at most `until`; at most 500. {made, last}.
export function repeatTour(line, index, every, until) {
  const tour = line.tours[index];
  const first = departures(tour)[0];
  let made = 0;
  let last = -1;
  if (!(every >= 1) || first === undefined || !Number.isFinite(until)) return { made, last };
  for (let k = 1; made < MAX_REPEATS && first + k * every <= until + 0.001; k += 1) {
    line.tours.push(copyTour(tour, nextNumber(line.tours), k * every));
    made += 1;
    last = line.tours.length - 1;
  }
  return { made, last };
}

// The name a new trip gets until one is typed.
export function autoName(line, first, last) {
  const raw = `${str(line).trim() ? `${str(line).trim()} ` : ''}${str(first)} - ${str(last)}`;
  return raw.replace(/[/\\:*?"<>|\u0000-\u001f\u007f]/g, ' ').replace(/\s+/g, ' ').replace(/[. ]+$/, '').trim();
}

// ---- the lookup tables of one read of trips, stops and links -----------------

let builds = 0;
let cache = null;
let empty = null;

// The tables of no timetable (not counted: nothing was read).
function emptyIndex() {
  if (!empty) {
    const names = new Map();
    empty = { names, nameOf: (id) => String(id), callers: new Map(), depots: new Set(), onward: new Map(), tripsByName: new Map(), search: new Map(), sorted: [] };
  }
  return empty;
}

// How many times the tables were built (for tests and the benchmark).
export const indexBuilds = () => builds;

// The tables, built once per trips, stops and links read.
export function indexOf(data) {
  if (!data) return emptyIndex();
  const trips = list(data.trips);
  const stops = list(data.stops);
  const links = list(data.links);
  if (cache && cache.trips === data.trips && cache.stops === data.stops && cache.links === data.links) return cache.index;
  builds += 1;
  const names = new Map();
  for (const stop of stops) {
    if (!stop || stop.id == null) continue;
    const id = String(stop.id);
    const name = typeof stop.name === 'string' ? stop.name.trim() : '';
    if (!names.has(id) || !names.get(id)) names.set(id, name);
  }
  const nameOf = (id) => names.get(String(id)) || String(id);
  const callers = new Map();
  const tripsByName = new Map();
  const search = new Map();
  for (const trip of trips) {
    if (!trip || typeof trip !== 'object') continue;
    const key = nameKey(trip.name);
    if (!tripsByName.has(key)) tripsByName.set(key, trip);
    const ids = list(trip.stops);
    for (const id of new Set(ids.map(String))) {
      if (!callers.has(id)) callers.set(id, []);
      callers.get(id).push(trip);
    }
    search.set(trip, [trip.name, trip.line, trip.terminus, ...ids.map(nameOf)].map(str).join(' ').toLowerCase());
  }
  // A depot is the end of a run without passengers that fewer passenger trips call at.
  const served = new Map();
  for (const [id, callersOf] of callers) {
    served.set(id, callersOf.filter((trip) => !depotRun(trip) && list(trip.stops).length >= 2).length);
  }
  const depots = new Set();
  for (const trip of trips) {
    if (!trip || !depotRun(trip) || list(trip.stops).length < 2) continue;
    const a = String(trip.stops[0]);
    const b = String(trip.stops[trip.stops.length - 1]);
    const ca = served.get(a) || 0;
    const cb = served.get(b) || 0;
    if (ca <= cb) depots.add(a);
    if (cb <= ca) depots.add(b);
  }
  const onward = new Map();
  for (const link of links) {
    if (!Array.isArray(link) || link.length < 2 || link[0] == null || link[1] == null) continue;
    const from = String(link[0]);
    if (!onward.has(from)) onward.set(from, []);
    onward.get(from).push({ to: String(link[1]), metres: Number.isFinite(Number(link[2])) ? Number(link[2]) : 0 });
  }
  // The trips in name order, so that lists filter them without sorting again.
  const sorted = trips.filter((trip) => trip && typeof trip === 'object').sort((a, b) => byName(a.name, b.name));
  const index = { names, nameOf, callers, depots, onward, tripsByName, search, sorted };
  cache = { trips: data.trips, stops: data.stops, links: data.links, index };
  return index;
}

// The link from one stop to another, or null.
export function linkOf(index, from, to) {
  return (index.onward.get(String(from)) || []).find((l) => l.to === String(to)) || null;
}

// The first pair of neighbouring stops without a link, or null.
export function brokenPair(index, stops) {
  for (let i = 0; i + 1 < stops.length; i += 1) {
    if (!linkOf(index, stops[i], stops[i + 1])) return [stops[i], stops[i + 1]];
  }
  return null;
}

// The metres along the links of a chain of stops.
export function chainMetres(index, stops) {
  let metres = 0;
  for (let i = 0; i + 1 < stops.length; i += 1) {
    const link = linkOf(index, stops[i], stops[i + 1]);
    if (link) metres += link.metres;
  }
  return metres;
}

// Where a trip goes: its terminus, else its last stop's name.
export function destination(index, trip) {
  const terminus = str(trip && trip.terminus).trim();
  if (terminus) return terminus;
  const stops = list(trip && trip.stops);
  return stops.length ? index.nameOf(stops[stops.length - 1]) : '';
}
