// The one place for the duty's trip, tour, season and weather-fit rules, with
// the inputs every piece of the duty shares (the Drive page's steps, the phone
// layout, the timetable editor). Changes to the duty go through `choose`.
import { S, toast } from '../../store.js';
import { call, contentUrl } from '../../api.js';
import { t, hhmm, language, en } from '../../i18n.js';
import { choose, realTime, realDate, tourId } from '../../data.js';

export {
  TimeInput, DateInput, DatePicker, Notes, TripEnds, readTime, readDate, stepTime, stepDate, localNow,
} from './duty-inputs.js';

export const SEASONS = [['auto', en('By date')], ['spring', en('Spring')], ['summer', en('Summer')], ['autumn', en('Autumn')], ['winter', en('Winter')]];
export const PHASES = [['early', en('Early')], ['mid', en('Mid')], ['late', en('Late')]];

const list = (v) => (Array.isArray(v) ? v : []);
const text = (v) => (typeof v === 'string' ? v : '');
const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const lower = (v) => text(v).toLowerCase();
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// Numbers inside names compare by value: "9" before "10".
const collators = new Map();
export function naturalCompare(a, b) {
  let c = collators.get(language);
  if (!c) {
    try {
      c = new Intl.Collator(language, { numeric: true, sensitivity: 'base' });
    } catch {
      c = new Intl.Collator('en', { numeric: true, sensitivity: 'base' });
    }
    collators.set(language, c);
  }
  return c.compare(String(a ?? ''), String(b ?? ''));
}

export const hms = (seconds) => hhmm(num(seconds) / 60);

export function entryName(entry) {
  const name = text(entry && entry.name).trim();
  if (name) return name;
  return `${t('Entry point')} ${num(entry && entry.index) + 1}`;
}

const unitFormats = new Map();
function unit(n, name) {
  const key = `${language}|${name}`;
  let f = unitFormats.get(key);
  if (!f) {
    const options = { style: 'unit', unit: name, unitDisplay: 'short' };
    try {
      f = new Intl.NumberFormat(language, options);
    } catch {
      f = new Intl.NumberFormat('en', options);
    }
    unitFormats.set(key, f);
  }
  // A narrow column may break between the hours and the minutes, never inside one.
  return f.format(n).replace(/\s/g, '\u00A0');
}

export function duration(seconds) {
  const m = Math.max(1, Math.round(num(seconds) / 60));
  if (m < 60) return unit(m, 'minute');
  const h = Math.floor(m / 60);
  const rest = m % 60;
  return rest === 0 ? unit(h, 'hour') : `${unit(h, 'hour')} ${unit(rest, 'minute')}`;
}

export const tripTime = (trip) => duration(num(trip && trip.arrival) - num(trip && trip.departure));

const trips = (tour) => list(tour && tour.trips).map((x) => (isObject(x) ? x : {}));

export function tripLength(tour) {
  const lengths = trips(tour).filter((x) => !depotRun(x)).map((x) => num(x.arrival) - num(x.departure)).sort((a, b) => a - b);
  return lengths.length === 0 ? '' : duration(lengths[Math.floor(lengths.length / 2)]);
}

export function mapPicture(path) {
  const p = text(path).replace(/\\/g, '/');
  if (!p) return '';
  const at = p.lastIndexOf('/');
  return contentUrl(`${at >= 0 ? p.slice(0, at + 1) : ''}picture.jpg`);
}

const OUT_OF_SERVICE = ['betriebsfahrt', 'leerfahrt', 'dienstfahrt', 'not in service', 'out of service', 'hors service', 'zjazd do zajezdni'];

export function depotRun(trip) {
  if (!text(trip && trip.line).trim()) return true;
  const terminus = lower(trip.terminus);
  return OUT_OF_SERVICE.some((word) => terminus.includes(word));
}

// A trip that left up to two minutes ago still counts as the current one.
const LATE = 120;

export function tripAt(tour, now) {
  const all = trips(tour);
  if (all.length === 0) return -1;
  let at = num(now);
  // A night tour runs on past midnight: a start before its first trip of the
  // day may take one of its trips after midnight.
  if (at < 86400 && num(all[0].departure) > at && num(all[all.length - 1].departure) >= at + 86400 - LATE) at += 86400;
  const i = all.findIndex((x) => num(x.departure) >= at - LATE);
  return i >= 0 ? i : all.length - 1;
}

export function lineMatches(line, q) {
  if (!q) return true;
  return `${text(line && line.name)} ${list(line && line.termini).map(text).join(' ')}`.toLowerCase().includes(q);
}

const stopNames = (trip) => list(trip.stops).map((s) => text(s && s.name));

export function tourTrip(tour, now, q) {
  const all = trips(tour);
  // A tour without trips has none that left: it is never over.
  const ended = tour.runs === true && all.length > 0 && all.every((x) => num(x.departure) < num(now) - LATE);
  const first = tripAt(tour, now);
  if (!q || lower(String(tour.number ?? '')).includes(q)) return { ended, at: first, via: null };
  const has = (v) => lower(v).includes(q);
  let at = -1;
  for (let i = ended ? 0 : Math.max(first, 0); i < all.length; i += 1) {
    const x = all[i];
    if (has(x.name) || has(x.line) || has(x.from) || has(x.terminus) || stopNames(x).some(has)) {
      at = i;
      break;
    }
  }
  let via = null;
  if (at >= 0) {
    const x = all[at];
    if (!has(x.line) && !has(x.from) && !has(x.terminus)) via = stopNames(x).find(has) ?? null;
  }
  return { ended, at, via };
}

// The tours to list (each with its `tourTrip`), in order, and how many are over.
export function findTours(line, now, q, showEnded, keep) {
  const rows = list(line && line.tours).filter(isObject).map((tour) => ({ tour, ...tourTrip(tour, now, q) }));
  const numberHas = (tour) => !q || lower(String(tour.number ?? '')).includes(q);
  const kept = rows.filter((r) => r.at >= 0 || (trips(r.tour).length === 0 && numberHas(r.tour)));
  const endedCount = kept.filter((r) => r.ended).length;
  const isKept = (r) => !q && keep != null && String(tourId(r.tour)) === String(keep);
  const shown = kept.filter((r) => !r.ended || showEnded || isKept(r));
  const departure = (r) => (r.at >= 0 ? num(trips(r.tour)[r.at].departure) : Infinity);
  shown.sort((a, b) => (b.tour.runs === true) - (a.tour.runs === true)
    || a.ended - b.ended
    || (q ? (departure(a) === departure(b) ? 0 : departure(a) < departure(b) ? -1 : 1) : 0)
    || naturalCompare(a.tour.number, b.tour.number));
  return { shown, endedCount };
}

export function tourRoute(tour) {
  const all = trips(tour);
  if (all.length === 0) return '';
  const service = all.filter((x) => !depotRun(x));
  const from = text((service[0] || all[0]).from);
  const to = text((service[service.length - 1] || all[all.length - 1]).terminus);
  return from || to ? `${from} → ${to}` : '';
}

const startSeconds = () => num(S.choice && S.choice.time) * 60;

export function chooseLine(line) {
  if (!isObject(line)) return;
  const tours = list(line.tours).filter(isObject);
  const { shown } = findTours(line, startSeconds(), '', false, null);
  const tour = (shown[0] && shown[0].tour) || tours.find((x) => x.runs === true) || tours[0] || null;
  choose({ line: line.name, tour: tour ? tourId(tour) : null, start_trip: null });
}

export function chooseTour(tour, trip) {
  if (!isObject(tour)) return;
  if (!trip && S.choice && S.choice.tour != null && String(tourId(tour)) === String(S.choice.tour)) return;
  const patch = { tour: tourId(tour), start_trip: null };
  if (tour.runs !== true && text(tour.next_run) && !realDate()) patch.date = tour.next_run;
  choose(patch);
  if (trip) pickTrip(trip);
}

export function pickTrip(trip) {
  if (!isObject(trip) || !S.choice) return;
  // With the real time on, the bus waits for the trip.
  const time = realTime() ? S.choice.time : ((Math.floor(num(trip.departure) / 60) % 1440) + 1440) % 1440;
  choose({ time, start_trip: [S.choice.line, S.choice.tour, trip.index, time] });
}

const SEASON_OF_MONTH = ['winter', 'winter', 'spring', 'spring', 'spring', 'summer', 'summer', 'summer', 'autumn', 'autumn', 'autumn', 'winter'];

export function seasonOf(choice) {
  const season = text(choice && choice.season);
  if (['spring', 'summer', 'autumn', 'winter'].includes(season)) return season;
  const digits = text(choice && choice.date).slice(5, 7);
  const month = /^\d\d$/.test(digits) ? Number(digits) : 0;
  return SEASON_OF_MONTH[(month >= 1 && month <= 12 ? month : 5) - 1];
}

export function weatherFits(w, season) {
  if (!isObject(w)) return false;
  const rain = text(w.precip).startsWith('rain');
  const temp = Number(w.temp);
  const snow = w.snow === true;
  if (season === 'winter') return snow || (rain && temp <= 10) || (!rain && temp <= 16);
  if (snow || temp <= 0) return false;
  return season === 'summer' ? temp >= 8 : true;
}

export function weatherFacts(w) {
  if (!isObject(w)) return '';
  const parts = [];
  if (typeof w.temp === 'number' && Number.isFinite(w.temp)) parts.push(`${Math.round(w.temp)} °C`);
  const precip = text(w.precip);
  const share = /^(rain|snow) (\d+)%$/.exec(precip);
  if (share) parts.push(t(`${share[1]} {n}%`, { n: share[2] }));
  else if (precip) parts.push(t(precip));
  if (typeof w.fog_m === 'number' && Number.isFinite(w.fog_m)) parts.push(w.fog_m >= 20000 ? t('clear air') : t('{n} m', { n: Math.round(w.fog_m) }));
  return parts.join(' - ');
}

export function weatherIcon(w) {
  if (!isObject(w)) return 'sun';
  const precip = text(w.precip);
  if (w.snow === true || precip.startsWith('snow')) return 'snow';
  if (precip.startsWith('rain')) return 'rain';
  if (typeof w.fog_m === 'number' && w.fog_m < 1500) return 'fog';
  const clouds = lower(w.clouds);
  if (clouds.includes('overcast')) return 'cloud';
  if (clouds.includes('cumulus')) return 'partly';
  return 'sun';
}

// A listed weather file that does not suit the season gives way to natural weather.
function weatherCheck(season) {
  const chosen = text(S.choice && S.choice.weather);
  const w = chosen ? list(S.weather).find((x) => isObject(x) && x.file === chosen) : null;
  if (!w || weatherFits(w, season)) return {};
  toast(t('{name} does not fit the season: natural weather instead', { name: text(w.name) }));
  return { weather: '' };
}

export async function setSeason(season, phase) {
  const c = S.choice;
  if (!c) return;
  if (season === 'auto') {
    const date = text(c.own_date) || c.date;
    choose({ season: 'auto', date, own_date: null, ...weatherCheck(seasonOf({ season: 'auto', date })) });
    return;
  }
  const own = c.season === 'auto' ? c.date : c.own_date;
  let answer = null;
  try {
    answer = await call('season_date', { season, phase, date: c.date, map: c.map, keep: false });
  } catch {
    answer = null;
  }
  const patch = { season, phase, own_date: own };
  if (isObject(answer) && text(answer.date)) patch.date = answer.date;
  choose({ ...patch, ...weatherCheck(season) });
}
