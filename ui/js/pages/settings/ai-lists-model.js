// The AI-lists editor's model: reading a map's lists, saving and resetting
// them, the edits and the picker's operations. It imports nothing of the page,
// so that its ordering runs under Node with a scripted `call` alone.

const list = (v) => (Array.isArray(v) ? v : []);
const text = (v) => (typeof v === 'string' ? v : v == null ? '' : String(v));
const copy = (v) => (v === undefined ? v : JSON.parse(JSON.stringify(v)));

// Vehicle files compare with backslashes, trimmed and in lower case; names of
// groups, lines and depots trimmed and in lower case.
export const fileKey = (file) => text(file).replace(/\//g, '\\').trim().toLowerCase();
export const nameKey = (name) => text(name).trim().toLowerCase();
export const sameFile = (a, b) => fileKey(a) === fileKey(b);
export const sameName = (a, b) => nameKey(a) === nameKey(b);
export const groupKey = (group) => `${group && group.depot ? 'd:' : 'c:'}${nameKey(group && group.name)}`;

// A plain group made only of rail vehicles: the editor leaves it out.
export const isRail = (group) => !!group && !group.depot && list(group.vehicles).length > 0
  && group.vehicles.every((v) => /\.zug$/i.test(text(v && v.file).trim()));

export const trafficGroups = (groups) => list(groups).filter((g) => g && !g.depot && !isRail(g));
export const depotGroups = (groups) => list(groups).filter((g) => g && g.depot);

export const EMPTY = () => ({
  map: null, date: '', loaded: null, data: null, groups: [], saved: [], rules: [], savedRules: [],
  tab: 'traffic', sel: null, line: null, pick: null, busy: false, lib: null, libIndex: null, paints: {},
});

export function dirty(s) {
  if (!s) return false;
  return JSON.stringify(s.groups) !== JSON.stringify(s.saved) || JSON.stringify(s.rules) !== JSON.stringify(s.savedRules);
}

export const readKey = (map, date) => `${text(map)}|${text(date)}`;

// Lists are read when a map is chosen, those of this map and date are neither
// read nor being read, nothing is under way and no edit would be replaced.
export function shouldRead(s, map, date) {
  if (!s || !map) return false;
  const key = readKey(map, date);
  return s.loaded !== key && s.loading !== key && !s.busy && !dirty(s);
}

// The group differs from the map's own (or the map has no group of its key).
export function changed(group, defaults) {
  const own = list(defaults).find((d) => groupKey(d) === groupKey(group));
  if (!own) return true;
  return JSON.stringify(stripped(own)) !== JSON.stringify(stripped(group));
}

function stripped(group) {
  const { random, modified, ...rest } = group || {};
  return rest;
}

// A weight as typed: whole numbers from 0; anything else reads 0.
export function weightOf(value) {
  const n = typeof value === 'number' ? value : Number(text(value).trim());
  if (!Number.isFinite(n) || n < 0) return 0;
  return Math.floor(n);
}

// Each vehicle's share of its pool in whole percent.
export function shares(vehicles) {
  const weights = list(vehicles).map((v) => {
    const w = Number(v && v.weight);
    return Number.isFinite(w) && w > 0 ? w : 0;
  });
  const sum = weights.reduce((a, b) => a + b, 0) || 1;
  return weights.map((w) => Math.round((w * 100) / sum));
}

// `n` new buses for a depot: fleet numbers one above the largest number of the
// depot written with digits only (1 when there is none), counting upwards.
export function newEntries(group, n) {
  let top = 0n;
  for (const type of list(group && group.typgroups)) {
    for (const e of list(type && type.entries)) {
      const number = text(e && e.number).trim();
      if (/^[0-9]+$/.test(number) && BigInt(number) > top) top = BigInt(number);
    }
  }
  return Array.from({ length: n }, (_, i) => ({
    number: String(top + BigInt(i + 1)), registration: '', paint: '', from: null, to: null,
  }));
}

export const busCount = (group) => list(group && group.typgroups).reduce((sum, type) => sum + list(type && type.entries).length, 0);

// A date written YYYYMMDD as YYYY-MM-DD; unset: "always".
export function dayText(value, always = 'always') {
  if (value == null || value === '') return always;
  const digits = String(value).padStart(8, '0');
  return /^\d{8}$/.test(digits) ? `${digits.slice(0, 4)}-${digits.slice(4, 6)}-${digits.slice(6)}` : String(value);
}

// The words a library search is made of.
export const words = (query) => text(query).toLowerCase().split(/\s+/).filter(Boolean);

// The picker's list: vehicles of the kind whose name and folder hold every
// word; at most `limit` rows and whether there were more.
export function pickerRows(lib, hay, kind, query, limit = 300) {
  const want = words(query);
  const rows = [];
  let more = false;
  const all = list(lib);
  for (let i = 0; i < all.length; i += 1) {
    const v = all[i];
    if (kind !== 'all' && v.kind !== kind) continue;
    const h = hay ? hay[i] : `${text(v.name)} ${text(v.folder)}`.toLowerCase();
    if (!want.every((w) => h.includes(w))) continue;
    if (rows.length === limit) {
      more = true;
      break;
    }
    rows.push(v);
  }
  return { rows, more };
}

// The library read once: its index by file and the search text of each vehicle.
export function indexLibrary(lib) {
  const libIndex = new Map();
  const libHay = [];
  for (const v of lib) {
    libIndex.set(fileKey(v.file), v);
    libHay.push(`${text(v.name)} ${text(v.folder)}`.toLowerCase());
  }
  return { libIndex, libHay };
}

// What a picked set of vehicles does to copies of the groups and rules; the
// messages to show with it. `nameOf` gives a vehicle's shown name.
export function applyPick(state, pick, files, nameOf = (f) => f) {
  const groups = copy(list(state.groups));
  let rules = copy(list(state.rules));
  const messages = [];
  const first = files[0];
  const group = groups.find((g) => groupKey(g) === pick.key);
  const has = (items, file) => items.some((x) => sameFile(typeof x === 'string' ? x : x.file, file));
  if (pick.kind === 'replace' && group && group.vehicles && group.vehicles[pick.index]) {
    group.vehicles[pick.index].file = first;
  } else if (pick.kind === 'add' && group) {
    group.vehicles = list(group.vehicles);
    for (const file of files) if (!has(group.vehicles, file)) group.vehicles.push({ file, weight: 1 });
  } else if (pick.kind === 'type' && group && group.typgroups && group.typgroups[pick.index]) {
    const type = group.typgroups[pick.index];
    type.file = first;
    for (const e of list(type.entries)) e.paint = '';
  } else if (pick.kind === 'newtype' && group) {
    group.typgroups = list(group.typgroups);
    for (const file of files) {
      if (!has(group.typgroups, file)) group.typgroups.push({ file, entries: newEntries(group, 3) });
    }
  } else if (pick.kind === 'rule') {
    const rule = rules.find((r) => sameName(r.line, pick.line));
    if (!rule) return null;
    const line = list(state.data && state.data.lines).find((l) => sameName(l.name, pick.line));
    const depots = groups.filter((g) => g.depot && line && list(line.groups).some((n) => sameName(n, g.name)));
    for (const file of files) {
      if (has(rule.types, file)) continue;
      rule.types.push(file);
      const added = [];
      for (const depot of depots) {
        depot.typgroups = list(depot.typgroups);
        if (has(depot.typgroups, file)) continue;
        depot.typgroups.push({ file, entries: newEntries(depot, 3) });
        added.push(depot.name);
      }
      if (added.length) messages.push({ type: nameOf(file), depot: added.join(', ') });
    }
    rules = rules.slice();
  } else {
    return null;
  }
  return { groups, rules, messages };
}

// The model over the editor's state: `call` runs a command, `get` answers the
// state, `up` merges a patch into it, `toast` shows a message, `t` translates.
export function listsModel({ call, get, up, toast, t = (s, v) => fill(s, v) }) {
  let latest = 0;
  const errorText = (e) => text(e && e.message ? e.message : e) || t('Something went wrong.');

  function read(map, date) {
    latest += 1;
    const mine = latest;
    const key = readKey(map, date);
    up({ map, date: text(date), loaded: null, loading: key, data: null, error: null });
    return Promise.resolve().then(() => call('ai_lists', { map, date: text(date) })).then((data) => {
      if (mine !== latest) return;
      const answer = data && typeof data === 'object' ? data : {};
      const groups = list(answer.groups).map(stripped);
      const rules = list(answer.lines).filter((l) => l && l.rule).map((l) => l.rule);
      up({
        loaded: key, loading: null, data: answer,
        groups: copy(groups), saved: copy(groups), rules: copy(rules), savedRules: copy(rules), pick: null,
      });
    }, (e) => {
      if (mine !== latest) return;
      up({ loaded: key, loading: null, error: errorText(e) });
    });
  }

  async function work(cmd, args, message) {
    if (get().busy) return false;
    up({ busy: true });
    try {
      const answer = await call(cmd, args(get()));
      toast(typeof message === 'function' ? message(answer) : message, 'ok');
      const s = get();
      read(s.map, s.date);
      return true;
    } catch (e) {
      toast(errorText(e), 'error');
      return false;
    } finally {
      up({ busy: false });
    }
  }

  const save = () => work('ai_lists_save', (s) => ({ map: s.map, date: s.date, groups: s.groups, rules: s.rules }), (answer) => {
    const count = (Number(answer && answer.groups) || 0) + (Number(answer && answer.rules) || 0);
    return count > 0 ? t('Saved. The next game you start uses these lists.') : t('Saved: the map has its own lists again.');
  });

  const reset = () => work('ai_lists_reset', (s) => ({ map: s.map }), t('The map has its own lists again.'));

  function change(patch) {
    const s = get();
    if (s.busy) return false;
    up(typeof patch === 'function' ? patch(s) : patch);
    return true;
  }

  // Puts the read copies back.
  const discard = () => change((s) => ({ groups: copy(s.saved), rules: copy(s.savedRules), pick: null }));

  // The vehicle library: read once, again on a refresh; never twice at a time.
  function library(refresh) {
    const s = get();
    if (s.libLoading || (s.lib && !refresh)) return null;
    up({ libLoading: true });
    return Promise.resolve().then(() => call('ai_vehicles', { refresh: !!refresh })).then((lib) => {
      const all = list(lib).filter((v) => v && typeof v === 'object');
      up({ lib: all, ...indexLibrary(all), libLoading: false });
    }, (e) => up({ libLoading: false, error: errorText(e) }));
  }

  // A vehicle's paints, asked once per file; a failure counts as none.
  function paints(file) {
    const key = fileKey(file);
    const s = get();
    if (list(s.paintsAsked).includes(key)) return null;
    up({ paintsAsked: [...list(s.paintsAsked), key] });
    const settle = (names) => up({ paints: { ...get().paints, [key]: names } });
    return Promise.resolve().then(() => call('ai_vehicle_paints', { file })).then(
      (names) => settle(list(names).filter((n) => typeof n === 'string')), () => settle([]));
  }

  // Picking in the picker: refused while busy or with nothing picked.
  function pick(files, nameOf) {
    const s = get();
    if (s.busy || !s.pick || !files.length) return false;
    const done = applyPick(s, s.pick, files, nameOf);
    if (!done) return false;
    up({ groups: done.groups, rules: done.rules, pick: null });
    if (done.messages.length) {
      toast(done.messages.map((m) => t('{type} was added to {depot}, with a few buses.', m)).join(' '), 'info');
    }
    return true;
  }

  return { read, save, reset, change, discard, library, paints, pick };
}

function fill(textIn, values) {
  if (!values) return textIn;
  return textIn.replace(/\{(\w+)\}/g, (hole, name) => (name in values ? String(values[name]) : hole));
}
