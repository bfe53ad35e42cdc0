// The route map's data: the route-map answer (UTF-8 JSON), the map-ground
// answer (a head and two vertex blocks), the page's caches of them and the
// one correction the page makes (stops moved onto the route's lane).
// Coordinates are map metres, x east and y north.
import { call, logLine } from '../api.js';
import { en } from '../i18n.js';

// Every trip's answer carries the whole road network: only the most recently
// used entries are kept, so paging through trips does not grow without end.
const ROUTE_KEEP = 12;
const SURFACE_KEEP = 4;
// A stop further than this from every point of the route stays where it stands.
const ON_ROUTE_M = 40;

const routeCache = new Map();
const surfaceCache = new Map();
const surfaceDone = new Map();
let lastId = 0;

// A map used as a list of the most recent: a read moves the entry to the end.
function recent(cache, key) {
  if (!cache.has(key)) return undefined;
  const value = cache.get(key);
  cache.delete(key);
  cache.set(key, value);
  return value;
}

function keep(cache, key, value, limit) {
  cache.delete(key);
  cache.set(key, value);
  while (cache.size > limit) cache.delete(cache.keys().next().value);
}

const failure = (e) => String((e && e.message) || e || en('the map could not be read'));
const finite = (v) => typeof v === 'number' && Number.isFinite(v);
const isPoint = (p) => Array.isArray(p) && p.length >= 2 && finite(p[0]) && finite(p[1]);
const point = (p) => [p[0], p[1]];
// A flat line x0, y0, x1, y1, ...: only numbers, an even count, at least one point.
const isLine = (p) => Array.isArray(p) && p.length >= 2 && p.length % 2 === 0 && p.every(finite);
const list = (value) => (Array.isArray(value) ? value : []);
// A triangle list keeps whole triangles of numbers; anything else reads as none.
const triangles = (value) => (Array.isArray(value) && value.every(finite) ? value.slice(0, value.length - (value.length % 6)) : []);
const text = (value) => (typeof value === 'string' ? value : '');

function readPackage(raw) {
  if (!raw || typeof raw !== 'object') return undefined;
  const fills = list(raw.fills).slice(0, 7).map(triangles);
  while (fills.length < 7) fills.push([]);
  const colors = {};
  if (raw.colors && typeof raw.colors === 'object') {
    for (const [key, value] of Object.entries(raw.colors)) if (typeof value === 'string') colors[key] = value;
  }
  return {
    fills,
    lines: list(raw.lines).filter((l) => l && isLine(l.p) && Number.isInteger(l.c))
      .map((l) => ({ c: l.c, w: finite(l.w) ? l.w : 0, p: l.p })),
    colors,
    credit: text(raw.credit),
  };
}

function readLayers(raw) {
  if (!raw || typeof raw !== 'object') return undefined;
  const land = list(raw.land).slice(0, 6).map(triangles);
  while (land.length < 6) land.push([]);
  const paved = list(raw.paved).slice(0, 3).map(triangles);
  while (paved.length < 3) paved.push([]);
  return {
    land,
    paved,
    houses: list(raw.houses).filter((h) => h && isLine(h.p) && h.p.length >= 6)
      .map((h) => ({ p: h.p, h: finite(h.h) ? h.h : 0 })),
    lines: list(raw.lines).filter((l) => l && isLine(l.p) && Number.isInteger(l.c)).map((l) => ({ c: l.c, p: l.p })),
  };
}

// The answer as the drawing reads it: elements that do not have their form
// are left out, so that one broken road never stops the map.
export function parseRouteMap(buffer) {
  const bytes = buffer instanceof ArrayBuffer ? new Uint8Array(buffer) : buffer;
  const raw = JSON.parse(new TextDecoder('utf-8').decode(bytes));
  if (raw === null || typeof raw !== 'object' || Array.isArray(raw)) throw new Error(en('the route map is no object'));
  const data = {
    lo: isPoint(raw.lo) ? point(raw.lo) : [0, 0],
    hi: isPoint(raw.hi) ? point(raw.hi) : [0, 0],
    route: list(raw.route).filter(isLine),
    stops: list(raw.stops).filter((s) => s && isPoint(s.at) && Number.isInteger(s.k)).map((s) => ({ at: point(s.at), k: s.k })),
    roads: list(raw.roads).filter((r) => r && isLine(r.p))
      .map((r) => ({ p: r.p, w: finite(r.w) && r.w > 0 ? r.w : 0, main: r.main === true })),
    entries: list(raw.entries).filter((e) => e && isPoint(e.at) && Number.isInteger(e.index))
      .map((e) => ({ at: point(e.at), index: e.index, name: text(e.name) })),
  };
  if (Array.isArray(raw.busstops)) {
    data.busstops = raw.busstops.filter((s) => s && isPoint(s.at) && s.id !== undefined && s.id !== null)
      .map((s) => ({ at: point(s.at), id: s.id, name: text(s.name) }));
  }
  const pkg = readPackage(raw.package);
  if (pkg) data.package = pkg;
  const layers = readLayers(raw.layers);
  if (layers) data.layers = layers;
  if (typeof raw.credit === 'string') data.credit = raw.credit;
  if (typeof raw.error === 'string') data.error = raw.error;
  return data;
}

export async function readRouteMap(map, date, trip, surface = true, mode = '') {
  const bytes = await call('route_map', {
    map, date, trip, surface, editor: mode === 'editor', route_only: mode === 'route',
  });
  try {
    return parseRouteMap(bytes);
  } catch (e) {
    const bad = new Error(`the answer could not be read (${bytes && bytes.byteLength} bytes): ${failure(e)}`);
    bad.unreadable = true;
    throw bad;
  }
}

// The nearest point of every route segment within 40 m replaces the stop's
// position: the stop objects stand beside the road, their dots belong on the lane.
export function onRoute(data) {
  if (!data || data.error || !data.route.length || !data.stops.length) return data;
  const stops = data.stops.map((stop) => {
    const [sx, sy] = stop.at;
    let best = null;
    let bestD = ON_ROUTE_M * ON_ROUTE_M;
    for (const line of data.route) {
      for (let i = 0; i + 3 < line.length; i += 2) {
        const ax = line[i];
        const ay = line[i + 1];
        const dx = line[i + 2] - ax;
        const dy = line[i + 3] - ay;
        // A segment of length 0 counts as length 1, so its point is still a candidate.
        const length2 = dx * dx + dy * dy || 1;
        const f = Math.max(0, Math.min(1, ((sx - ax) * dx + (sy - ay) * dy) / length2));
        const px = ax + dx * f;
        const py = ay + dy * f;
        const d = (px - sx) ** 2 + (py - sy) ** 2;
        if (d <= bestD) {
          bestD = d;
          best = [px, py];
        }
      }
    }
    return best ? { ...stop, at: best } : stop;
  });
  return { ...data, stops };
}

// The route data of a map, date, trip and mode ("", "editor" or "route"),
// without the surface; shared by every route map of the page.
export function load(map, date, trip, mode = '') {
  const key = [map, date, trip, mode].join('|');
  const had = recent(routeCache, key);
  if (had) return had;
  const promise = readRouteMap(map, date, trip, false, mode).then(onRoute, (e) => {
    // A failure is not kept: the next request asks again. The player reads
    // the page's words (`unread`); the reason goes to the log.
    if (routeCache.get(key) === promise) routeCache.delete(key);
    logLine(`route map of ${map || 'no map'}, ${date}, trip "${trip}": ${failure(e)}`);
    return { error: failure(e), unread: e && e.unreadable ? 'unreadable' : 'silent' };
  });
  keep(routeCache, key, promise, ROUTE_KEEP);
  return promise;
}

export function editorMap(map, date) {
  return load(map, date, '', 'editor');
}

// The finished surface of a map and date, when one was read already.
export function surfaceNow(map, date) {
  return recent(surfaceDone, `${map}|${date}`) || null;
}

export function surfaceOf(map, date) {
  const key = `${map}|${date}`;
  const had = recent(surfaceCache, key);
  if (had) return had;
  const promise = readRouteMap(map, date, '', true, '').then((data) => {
    const surface = { package: data.package, layers: data.layers };
    keep(surfaceDone, key, surface, SURFACE_KEEP);
    return surface;
  }, () => {
    if (surfaceCache.get(key) === promise) surfaceCache.delete(key);
    return null;
  });
  keep(surfaceCache, key, promise, SURFACE_KEEP);
  return promise;
}

export function withSurface(data, surface) {
  return {
    ...data,
    package: surface && surface.package ? surface.package : data.package,
    layers: surface && surface.layers ? surface.layers : data.layers,
    id: ++lastId,
  };
}

// The map-ground answer split into its head and blocks. Every length is
// checked against the bytes there are; a mismatch is a failed ground.
export function splitGround(buffer) {
  if (!(buffer instanceof ArrayBuffer) || buffer.byteLength < 4) throw new Error('the ground answer is too short');
  const n = new DataView(buffer).getUint32(0, true);
  if (n > buffer.byteLength - 4) throw new Error('the ground answer is shorter than its head');
  const head = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(new Uint8Array(buffer, 4, n)));
  if (head === null || typeof head !== 'object' || Array.isArray(head)) throw new Error('the ground head is no object');
  const rest = buffer.byteLength - 4 - n;
  const flatLength = head.flat;
  if (!Number.isInteger(flatLength) || flatLength < 0 || flatLength > rest || flatLength % 8 !== 0) {
    throw new Error('the ground\'s flat block does not fit');
  }
  const wideLength = rest - flatLength;
  if (wideLength % 16 !== 0) throw new Error('the ground\'s wide block does not fit');
  if (!finite(head.step) || head.step <= 0 || !isPoint(head.anchor)) throw new Error('the ground has no step or anchor');
  const left = [flatLength / 8, wideLength / 16];
  const runs = [];
  for (const run of list(head.runs)) {
    const [wide, count] = Array.isArray(run) ? run : [];
    if ((wide !== 0 && wide !== 1) || !Number.isInteger(count) || count < 0 || count % 3 !== 0 || count > left[wide]) {
      throw new Error('a run of the ground does not fit its block');
    }
    runs.push([wide, count]);
    left[wide] -= count;
  }
  return {
    runs,
    step: head.step,
    anchor: point(head.anchor),
    palette: head.palette && typeof head.palette === 'object' ? head.palette : {},
    flat: new Uint8Array(buffer, 4 + n, flatLength),
    wide: new Uint8Array(buffer, 4 + n + flatLength, wideLength),
  };
}

export async function readGround(map, date, centre, reach, mpp, light) {
  const bytes = await call('map_ground', { map, date, x: centre[0], y: centre[1], reach, mpp, light });
  return splitGround(bytes);
}
