// A joined server's say in the duty: the buses it allows, its published fleet
// (buses offered by the server alone), and its status as an answer reads
// (`serverJoined`; `askJoined` in choose.js asks for it).
import { S } from '../store.js';
import { t } from '../i18n.js';
import { busFile, fileTitle, list, text } from './names.js';

const lower = (v) => text(v).trim().toLowerCase();
const joining = (c) => !!c && c.lan_mode === 'join';

export function serverBuses(choice = S.choice) {
  if (!joining(choice) || !choice.lan_server) return null;
  const vehicles = list(choice.lan_server.vehicles).filter((v) => typeof v === 'string');
  return vehicles.length > 0 ? new Set(vehicles.map(busFile)) : null;
}

const catalogue = (choice) => !!choice && !!choice.lan_server && Number(choice.lan_server.fleet_version) === 1;

// The server's paint names, each once, without empty names and the bus's standard paint.
function serverPaints(paints, standard) {
  const seen = new Set([lower(standard)]);
  const out = [];
  for (const p of list(paints)) {
    const key = lower(p);
    if (typeof p !== 'string' || !key || seen.has(key)) continue;
    seen.add(key);
    out.push(p);
  }
  return out;
}

function serverOnly(entry) {
  const path = entry.bus.replace(/\\/g, '/');
  const parts = path.split('/');
  const above = parts.length > 1 ? parts[parts.length - 2].replace(/_/g, ' ').trim() : '';
  const name = fileTitle(path) || 'Bus';
  return {
    name,
    type_name: name,
    manufacturer: above || 'Server',
    file: entry.bus,
    folder: parts.slice(0, -1).join('/'),
    description: t('Offered by the joined server; its verified version is downloaded for this session.'),
    default_paint: '',
    paints: serverPaints(entry.paints, ''),
    hofs: [],
    numbers: [],
    installed: false,
    server_only: true,
    server_catalog: true,
    transport: ['bus'],
    missing_packs: [],
  };
}

export function selectableVehicles(choice = S.choice) {
  const installed = list(S.vehicles).filter((v) => v && typeof v.file === 'string');
  const allowed = serverBuses(choice);
  if (!allowed) return installed;
  if (!catalogue(choice)) return installed.filter((v) => allowed.has(busFile(v.file)));
  const fleet = new Map();
  for (const entry of list(choice.lan_server.fleet)) {
    if (!entry || typeof entry.bus !== 'string') continue;
    const key = busFile(entry.bus);
    if (allowed.has(key) && !fleet.has(key)) fleet.set(key, entry);
  }
  const out = [];
  const have = new Set();
  for (const v of installed) {
    const key = busFile(v.file);
    if (!fleet.has(key) || have.has(key)) continue;
    have.add(key);
    out.push({ ...v, local_paints: list(v.paints), paints: serverPaints(fleet.get(key).paints, v.default_paint), server_catalog: true });
  }
  for (const [key, entry] of fleet) if (!have.has(key)) out.push(serverOnly(entry));
  return out;
}

export const curBus = () => {
  if (!S.choice) return null;
  const file = busFile(S.choice.bus);
  return selectableVehicles().find((v) => busFile(v.file) === file) || null;
};

// A local model proves nothing about the server's version of a paint it does not have.
export function canPreviewBus(vehicle, paint) {
  if (!vehicle || vehicle.server_only) return false;
  if (!vehicle.server_catalog || !paint) return true;
  return list(vehicle.local_paints).some((p) => lower(p) === lower(paint));
}

export function allowedBus(choice = S.choice) {
  if (!serverBuses(choice)) return {};
  const vehicles = selectableVehicles(choice);
  const file = busFile(choice.bus);
  const chosen = vehicles.find((v) => busFile(v.file) === file);
  if (chosen) {
    const offered = list(chosen.paints).some((p) => lower(p) === lower(choice.paint));
    return text(choice.paint) && !offered ? { paint: '' } : {};
  }
  if (vehicles.length === 0) return {};
  return { bus: vehicles[0].file, paint: '', number: '', hof_manual: false };
}

export const noServerBus = () => !!serverBuses() && S.vehicles != null && selectableVehicles().length === 0;

export function serverFleetSelection(choice = S.choice) {
  const allowed = serverBuses(choice);
  if (!allowed || !catalogue(choice)) return false;
  const file = busFile(choice.bus);
  return allowed.has(file) && list(choice.lan_server.fleet).some((f) => f && typeof f.bus === 'string' && busFile(f.bus) === file);
}

export function serverJoined(answer) {
  const a = answer && typeof answer === 'object' ? answer : null;
  const version = a ? Number(a.fleet_version) : 0;
  return {
    lan_server: {
      asked: !!a,
      name: a ? text(a.name) : '',
      time: a ? text(a.time) : '',
      date: a ? text(a.date) : '',
      weather: a ? text(a.weather) : '',
      vehicles: a ? list(a.vehicles) : [],
      fleet_version: Number.isFinite(version) ? version : 0,
      fleet: a ? list(a.fleet) : [],
    },
  };
}
