// The duty the player prepares (`S.choice`): its fields and defaults, a stored
// choice as the page takes it, the clock rule, the date fitted to a map and
// what the choice names (the depot bus, the HOF file, the trip picked). It is
// changed only through `choose` (choose.js).
import { S } from '../store.js';
import { busFile, list, text, sameName } from './names.js';
import { selectableVehicles } from './server.js';

export const CHOICE_DEFAULTS = Object.freeze({
  bus: '',
  paint: '',
  plate: '',
  number: '',
  hof: '',
  hof_manual: false,
  map: '',
  entry: -1,
  line: null,
  tour: null,
  free: false,
  time: 9 * 60,
  start_trip: null,
  date: '1989-05-30',
  season: 'auto',
  phase: 'mid',
  own_date: null,
  weather: '',
  traffic: 30,
  passengers: true,
  schedule: true,
  autostart: false,
  comfortable_cabin_on_start: false,
  on_foot: false,
  lan_mode: 'off',
  lan_addr: '',
  lan_ws_fallback: null,
  session_buses: '',
  version: 2,
});

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const isNumber = (v) => typeof v === 'number' && Number.isFinite(v);

// The fields whose default is null, and what a stored value may be instead.
const NULLABLE = {
  line: (v) => typeof v === 'string',
  tour: (v) => typeof v === 'string' || isNumber(v),
  start_trip: Array.isArray,
  own_date: (v) => typeof v === 'string',
  lan_ws_fallback: (v) => typeof v === 'string',
};
// Fields the choice gains in use.
const GAINED = { setvars: isObject, lan_map: (v) => typeof v === 'string', lan_server: isObject };

function fits(key, value) {
  if (Object.prototype.hasOwnProperty.call(NULLABLE, key)) return value === null || NULLABLE[key](value);
  if (Object.prototype.hasOwnProperty.call(GAINED, key)) return GAINED[key](value);
  const wanted = CHOICE_DEFAULTS[key];
  if (typeof wanted === 'number') return isNumber(value);
  return typeof value === typeof wanted;
}

// A stored choice as the page takes it: a field of the wrong type (or a stored
// value that is no object at all) takes its default; fields of others are kept.
export function storedChoice(stored) {
  const choice = { ...CHOICE_DEFAULTS };
  if (!isObject(stored)) return choice;
  for (const [key, value] of Object.entries(stored)) {
    const known = Object.prototype.hasOwnProperty.call(CHOICE_DEFAULTS, key) || Object.prototype.hasOwnProperty.call(GAINED, key);
    if (!known || fits(key, value)) choice[key] = value;
  }
  return choice;
}

export const realTime = () => !!S.settings && S.settings.use_real_time === true;
export const realDate = () => !!S.settings && S.settings.use_real_date === true;

const leap = (y) => (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;
const pad = (n, width) => String(n).padStart(width, '0');

export function fitDateToMap(date, mapFile) {
  if (S.settings && S.settings.use_real_date === true && S.settings.use_real_year === true) return date;
  const map = list(S.maps).find((m) => m && m.file === mapFile);
  const span = map && map.year_span;
  if (!Array.isArray(span) || span.length < 2 || !isNumber(span[0]) || !isNumber(span[1])) return date;
  const parts = /^(\d+)-(\d+)-(\d+)$/.exec(text(date));
  if (!parts) return date;
  const year = Number(parts[1]);
  const fitted = Math.min(Math.max(year, span[0]), span[1]);
  if (fitted === year) return date;
  let day = parts[3];
  if (Number(parts[2]) === 2 && Number(day) === 29 && !leap(fitted)) day = '28';
  return `${pad(fitted, 4)}-${parts[2]}-${day}`;
}

// What the clock rule changes in a choice, as a patch: the computer's time,
// and today's month and day in the duty's own year (or this year).
export function clockPatch(choice, settings, now = new Date()) {
  const patch = {};
  if (!choice || !settings) return patch;
  if (settings.use_real_time === true) {
    const minutes = now.getHours() * 60 + now.getMinutes();
    if (choice.time !== minutes) patch.time = minutes;
  }
  if (settings.use_real_date === true) {
    const own = /^(\d+)-/.exec(text(choice.date));
    const year = settings.use_real_year === true || !own ? now.getFullYear() : Number(own[1]);
    const month = now.getMonth() + 1;
    let day = now.getDate();
    // Today may be 29 February while the duty's year has none.
    if (month === 2 && day === 29 && !leap(year)) day = 28;
    const date = `${pad(year, 4)}-${pad(month, 2)}-${pad(day, 2)}`;
    if (choice.date !== date) patch.date = date;
  }
  return patch;
}

export function depotBusOf(choice = S.choice) {
  if (!choice) return null;
  const plate = text(choice.plate).trim().toUpperCase();
  if (!plate) return null;
  const file = busFile(choice.bus);
  const number = text(choice.number).trim();
  return list(S.depot).find((b) => b && busFile(b.bus) === file
    && (text(b.paint) || null) === (text(choice.paint) || null)
    && text(b.plate).trim().toUpperCase() === plate
    && text(b.number).trim() === number) || null;
}

export const dutyHof = () => (S.choice && S.choice.hof_manual ? text(S.choice.hof) : text(S.hof));

export function pickedTrip() {
  const c = S.choice;
  if (!c || c.free || !Array.isArray(c.start_trip) || c.start_trip.length < 4) return null;
  const [line, tour, index, time] = c.start_trip;
  if (!sameName(line, c.line) || c.tour == null || String(tour) !== String(c.tour)) return null;
  if (!realTime() && time !== c.time) return null;
  return index == null ? null : index;
}

// One of the bus's listed fleet numbers, at random; none for a bus without any.
export function randomNumber(bus, choice = S.choice) {
  const file = busFile(bus);
  const vehicle = selectableVehicles(choice).find((v) => busFile(v.file) === file);
  if (!vehicle || vehicle.server_only) return '';
  const numbers = list(vehicle.numbers).filter((n) => Array.isArray(n) && n.length > 0 && n[0] != null);
  if (numbers.length === 0) return '';
  return String(numbers[Math.floor(Math.random() * numbers.length)][0]);
}
