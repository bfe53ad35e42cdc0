// Names and lookups the pages share: how bus files compare, what a map, bus,
// mode or weather choice is called, and the records behind the duty's choices.
import { S } from '../store.js';
import { t, en } from '../i18n.js';

export const MODES = ['bus', 'tram', 'railway', 'metro', 'trolleybus'];
const MODE_LABELS = { bus: 'Bus', tram: en('Tram'), railway: en('Railway'), metro: en('Metro'), trolleybus: en('Trolleybus') };

export const list = (value) => (Array.isArray(value) ? value : []);
export const text = (value) => (typeof value === 'string' ? value : '');
const lower = (value) => text(value).toLowerCase();
const slashes = (value) => text(value).replace(/\\/g, '/');

// Names of lines, trips, depots and mods compare trimmed and without regard to letter case.
export const sameName = (a, b) => typeof a === 'string' && typeof b === 'string'
  && a.trim().toLowerCase() === b.trim().toLowerCase();

// A bus file as compared everywhere: slashes, lower case, from its last
// "vehicles/" on, so that an absolute path and a game path of one bus agree.
export function busFile(path) {
  const p = slashes(path).toLowerCase();
  const at = p.lastIndexOf('vehicles/');
  return at > 0 ? p.slice(at) : p;
}

const lastSegment = (path) => {
  const parts = slashes(path).split('/');
  return parts[parts.length - 1];
};
const folderAbove = (path) => {
  const parts = slashes(path).split('/');
  return parts.length > 1 ? parts[parts.length - 2] : '';
};
export const fileTitle = (path) => lastSegment(path).replace(/\.(bus|rvh)$/i, '').replace(/_/g, ' ').trim();

export function busName(file) {
  const key = lower(slashes(file));
  const found = list(S.vehicles).find((v) => lower(slashes(v && v.file)) === key);
  if (found && text(found.name)) return found.name;
  return fileTitle(file);
}

export function mapName(file) {
  const found = list(S.maps).find((m) => m && m.file === file);
  if (found) return text(found.friendly) || text(found.name) || folderAbove(file);
  return folderAbove(file);
}

export function modeLabel(mode) {
  return Object.prototype.hasOwnProperty.call(MODE_LABELS, mode) ? t(MODE_LABELS[mode]) : String(mode);
}

const modesOf = (record) => list(record && record.transport).filter((m) => typeof m === 'string');

export function shownModes(record) {
  const modes = modesOf(record);
  return modes.length > 1 ? modes : modes.filter((m) => m !== 'bus');
}

export function transportRefusal(map, vehicle) {
  const wanted = modesOf(map);
  if (wanted.length === 0) return null;
  const has = modesOf(vehicle);
  if (has.some((m) => wanted.includes(m))) return null;
  return t('This map is made for {maps} only; the vehicle counts as {vehicle}.', {
    maps: wanted.map(modeLabel).join(', '),
    vehicle: has.length > 0 ? has.map(modeLabel).join(', ') : t('nothing known'),
  });
}

export function weatherOfItsOwn(choice) {
  const w = lower(choice);
  return w.startsWith('metar:') || w.startsWith('custom:') || w === 'cycle' || w === 'tomorrow';
}

export function weatherName(choice, weather = S.weather) {
  const w = lower(choice);
  if (w.startsWith('metar:')) {
    const code = text(choice).slice(6).trim();
    return code ? `${t('Current weather')} (${code})` : t('Current weather');
  }
  if (w === 'tomorrow') return t('Online weather');
  if (w === 'cycle') return t('Weather cycle');
  if (w.startsWith('custom:')) return t('Custom weather');
  const found = choice ? list(weather).find((x) => x && x.file === choice) : null;
  return found && text(found.name) ? found.name : t('Natural weather');
}

export const tourId = (tour) => (tour && tour.id != null && tour.id !== '' ? tour.id : tour ? tour.number : null);

export function resolveTour(line, selection) {
  if (!line || selection == null) return null;
  const tours = list(line.tours).filter(Boolean);
  const wanted = String(selection);
  return tours.find((x) => String(tourId(x)) === wanted)
    || tours.find((x) => String(x.number) === wanted && x.runs)
    || tours.find((x) => String(x.number) === wanted)
    || null;
}

export const curMap = () => list(S.maps).find((m) => m && S.choice && m.file === S.choice.map) || null;
export const curLine = () => list(S.lines && S.lines.list).find((l) => l && S.choice && sameName(l.name, S.choice.line)) || null;
export const curTour = () => (S.choice ? resolveTour(curLine(), S.choice.tour) : null);
