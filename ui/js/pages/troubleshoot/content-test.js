// The Model test: a bus, map, mod, file or folder loaded by the engine the way
// the game loads it, with what its loaders said; and the live log of a running
// game under it. The log box is shared with the Running games page.
import { html, useState, useEffect, useRef, useMemo } from '../../../vendor/preact-htm.js';
import { S, useStore, toast } from '../../store.js';
import { call } from '../../api.js';
import { t, plural, language, en } from '../../i18n.js';
import { Button, Card, Input, Search, Spinner, Empty, Notice, Tag, Toggle, Segmented, Select, Icon } from '../../ui.js';
import { list, text } from '../../data/names.js';

export const KINDS = [['bus', 'Bus'], ['map', en('Map')], ['mod', en('Installed mod')], ['path', en('File or folder')]];
const CHECK_ICON = { bus: 'bus', map: 'map', mod: 'puzzle' };
// The kinds of the pieces a folder holds, as the engine's report names them.
const PIECE_KINDS = { vehicle: en('vehicle'), object: en('object'), spline: en('spline'), human: en('human'), mesh: en('mesh'), map: en('map') };
const LEVEL_KIND = { error: 'danger', warn: 'accent', info: '' };
const SHOWN_FINDINGS = 2000;

const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const present = (v) => v !== undefined && v !== null;
const lastElement = (path) => {
  const parts = String(path).split(/[\\/]/).filter(Boolean);
  return parts.length > 0 ? parts[parts.length - 1] : String(path);
};
const byLocale = (a, b) => a.localeCompare(b, language);

// An item's findings: those whose part is the item file's last path element,
// or begins with it followed by a blank.
export function ofItem(findings, file) {
  const name = lastElement(file);
  return findings.filter((f) => typeof f.part === 'string' && (f.part === name || f.part.startsWith(`${name} `)));
}

function Figure({ label, value, kind }) {
  return html`<${Tag} kind=${kind}>${t(label)}: ${value}<//>`;
}

function Textures({ s }) {
  if (!present(s.textures)) return null;
  const missing = Number(s.textures_missing) > 0;
  return html`<${Tag} kind=${missing ? 'danger' : 'ok'}>${t('textures')}: ${s.textures}${missing ? ` (${t('{n} missing', { n: s.textures_missing })})` : ''}<//>`;
}

export function SummaryTags({ summary, items, only, onOnly }) {
  const s = isObject(summary) ? summary : {};
  const fig = (label, key, kind) => present(s[key]) && html`<${Figure} label=${label} value=${s[key]} kind=${kind} />`;
  switch (s.kind) {
    case 'vehicle':
      return html`${Number(s.parts) > 1 && html`<${Figure} label=${en('parts')} value=${s.parts} kind="accent" />`}
        ${fig(en('meshes'), 'meshes')}${fig(en('materials'), 'materials')}<${Textures} s=${s} />
        ${fig(en('paint schemes'), 'paint_schemes')}${fig(en('script variables'), 'variables')}`;
    case 'object':
      return html`${fig(en('meshes'), 'meshes')}${fig(en('materials'), 'materials')}<${Textures} s=${s} />
        ${fig(en('script variables'), 'variables')}${fig(en('paths'), 'paths')}`;
    case 'spline':
      return html`<${Textures} s=${s} />${fig(en('profiles'), 'profiles')}${fig(en('paths'), 'paths')}`;
    case 'human':
      return html`${fig(en('meshes'), 'meshes')}<${Textures} s=${s} />`;
    case 'mesh':
      return html`${fig(en('materials'), 'materials')}${fig(en('vertices'), 'vertices')}`;
    case 'map': {
      const danger = (key) => Number(s[key]) > 0;
      return html`${fig(en('tiles'), 'tiles')}${danger('tiles_missing') && fig(en('tiles missing'), 'tiles_missing', 'danger')}
        ${fig(en('objects'), 'objects')}${fig(en('splines'), 'splines')}
        ${fig(en('not installed'), 'files_missing', danger('files_missing') ? 'danger' : 'ok')}
        ${danger('files_broken') && fig(en('unreadable'), 'files_broken', 'danger')}
        ${fig(en('entry points'), 'entry_points')}
        ${present(s.timetable) && html`<${Figure} label=${en('timetable')} value=${t(s.timetable ? 'yes' : 'no')} />`}`;
    }
    case 'folder': {
      const counts = isObject(s.counts) ? Object.entries(s.counts) : [];
      return html`${counts.map(([kind, n]) => html`<button type="button" class=${`tag figure${only === kind ? ' on' : ''}`}
          aria-pressed=${only === kind} title=${t('Show only these')} data-kind=${kind}
          onClick=${() => onOnly(only === kind ? null : kind)}>${t(PIECE_KINDS[kind] || kind)}: ${n}</button>`)}
        <button type="button" class=${`tag figure${only == null ? ' on' : ''}`} aria-pressed=${only == null}
          onClick=${() => onOnly(null)}>${t('checked')}: ${items.length}</button>`;
    }
    default:
      return null;
  }
}

function itemKind(item, findings) {
  if (item.ok === false || findings.some((f) => f.level === 'error')) return 'danger';
  if (findings.some((f) => f.level === 'warn')) return 'accent';
  return 'ok';
}

function Items({ items, findings, part, onPart }) {
  return html`<div class="check-items scroll">
    ${items.map((item) => {
      const own = ofItem(findings, item.file);
      const errors = own.filter((f) => f.level === 'error').length;
      const warnings = own.filter((f) => f.level === 'warn').length;
      const name = (isObject(item.summary) && text(item.summary.name)) || item.file;
      return html`<button type="button" class=${`check-item${part === item.file ? ' on' : ''}`}
          onClick=${() => onPart(part === item.file ? null : item.file)}>
        <${Tag} kind=${itemKind(item, own)}>${t(text(item.kind))}<//>
        <span class="grow">
          <b class="check-item-name">${name}</b>
          <span class="muted check-item-file">${item.file}${errors > 0 ? ` · ${plural(errors, 'error', 'errors')}` : ''}${warnings > 0 ? ` · ${plural(warnings, 'warning', 'warnings')}` : ''}</span>
        </span>
      </button>`;
    })}
  </div>`;
}

function Findings({ findings }) {
  if (findings.length === 0) return html`<${Empty} title="Nothing to report." />`;
  return html`<div class="findings">
    ${findings.slice(0, SHOWN_FINDINGS).map((f) => html`<div class="finding">
      <${Tag} kind=${LEVEL_KIND[f.level]}>${t(text(f.level))}<//>
      <div class="grow">
        <div class="finding-text selectable">${text(f.text)}</div>
        <div class="muted finding-where">${f.part ? `${f.part} · ` : ''}${text(f.what)}${f.hint ? ` · ${f.hint}` : ''}</div>
      </div>
    </div>`)}
  </div>`;
}

// The engine's report as far as the page reads it; anything of another shape
// counts as absent.
function report(answer) {
  const r = isObject(answer) ? answer : {};
  const summary = isObject(r.summary) ? r.summary : {};
  const findings = list(r.findings).filter(isObject);
  const items = list(summary.items).filter((i) => isObject(i) && typeof i.file === 'string');
  return { r, summary, findings, items };
}

function Result({ result, part, only, all, setPart, setOnly, setAll }) {
  const { r, summary, findings, items } = useMemo(() => report(result), [result]);
  const errors = Number(r.errors) || 0;
  const warnings = Number(r.warnings) || 0;
  const clean = r.ok === true || (r.ok !== false && errors === 0);
  const name = text(summary.name) || text(r.file);
  // The long lists are built again only when what they show changes, not at
  // every redraw of the page (a poll, a corner message).
  const shownList = useMemo(() => {
    let shown = all ? findings : findings.filter((f) => f.level !== 'info');
    if (part) shown = ofItem(shown, part);
    else if (only) {
      const names = items.filter((i) => i.kind === only).map((i) => lastElement(i.file));
      shown = shown.filter((f) => typeof f.part === 'string' && names.some((n) => f.part === n || f.part.startsWith(`${n} `)));
    }
    return html`<${Findings} findings=${shown} />`;
  }, [findings, items, all, part, only]);
  const itemList = useMemo(() => html`<${Items} items=${items} findings=${findings} part=${part} onPart=${setPart} />`,
    [items, findings, part]);
  const chosen = part ? items.find((i) => i.file === part) : null;
  const chosenName = chosen ? (isObject(chosen.summary) && text(chosen.summary.name)) || chosen.file : '';
  const facts = [];
  if (present(r.seconds)) facts.push(t('{n} s', { n: (Number(r.seconds) || 0).toFixed(1) }));
  if (present(r.log_lines)) facts.push(plural(r.log_lines, 'log line', 'log lines'));
  if (text(r.file)) facts.push(r.file);
  return html`<div class="stack check-result">
    ${clean
      ? html`<${Notice} kind="ok" icon="check">${t('Loaded without errors: {name}', { name })}${warnings > 0 ? ` · ${plural(warnings, 'warning', 'warnings')}` : ''}<//>`
      : html`<${Notice} kind="danger">${t('It did not load cleanly: {errors}, {warnings}', { errors: plural(errors, 'error', 'errors'), warnings: plural(warnings, 'warning', 'warnings') })}<//>`}
    <${Card} title="Summary">
      <div class="check-figures">
        <${SummaryTags} summary=${summary} items=${items} only=${only} onOnly=${(k) => { setOnly(k); setPart(null); }} />
      </div>
      ${facts.length > 0 && html`<div class="muted check-facts">${facts.join(' · ')}</div>`}
    <//>
    ${items.length > 0 && html`<${Card} title="What it holds"
        actions=${(part || only) && html`<${Button} small label="Show all" onClick=${() => { setPart(null); setOnly(null); }} />`}>
      ${itemList}
    <//>`}
    <${Card} title=${chosen ? `${t('Findings')}: ${chosenName}` : 'Findings'}
        actions=${html`<${Toggle} label="Everything the loaders said" checked=${all} onChange=${setAll} />`}>
      ${shownList}
    <//>
  </div>`;
}

function vehiclesSorted() {
  const maker = (v) => text(v.manufacturer);
  return list(S.vehicles).filter((v) => isObject(v) && typeof v.file === 'string')
    .sort((a, b) => byLocale(maker(a), maker(b)) || byLocale(text(a.name) || a.file, text(b.name) || b.file));
}

function BusChooser({ bus, setBus, maker, setMaker }) {
  const vehicles = vehiclesSorted();
  const makers = [...new Set(vehicles.map((v) => text(v.manufacturer)).filter(Boolean))].sort(byLocale);
  const mine = maker ? vehicles.filter((v) => text(v.manufacturer) === maker) : vehicles;
  const label = (v) => (text(v.name) ? `${v.name} (${lastElement(v.file)})` : v.file);
  const pickMaker = (m) => {
    setMaker(m);
    const of = m ? vehicles.filter((v) => text(v.manufacturer) === m) : vehicles;
    if (of.length > 0 && !of.some((v) => v.file === bus)) setBus(of[0].file);
  };
  return html`<div class="row wrap check-choosers">
    <div class="check-maker"><${Select} raw value=${maker} onChange=${pickMaker}
      options=${[['', t('All makers')], ...makers.map((m) => [m, m])]} /></div>
    <div class="grow"><${Select} raw value=${bus} onChange=${setBus} placeholder="Choose a bus"
      options=${mine.map((v) => [v.file, label(v)])} /></div>
  </div>`;
}

function ModChooser({ mods, mod, setMod, query, setQuery }) {
  const q = query.trim().toLowerCase();
  const found = mods.filter((m) => !q || [m.name, ...m.paths].some((p) => String(p).toLowerCase().includes(q)));
  return html`<div class="stack check-mods">
    <${Search} value=${query} onInput=${setQuery} placeholder="Search mods..." />
    ${mods.length === 0 ? html`<div class="muted">${t('No mod is installed in the content folder.')}</div>`
      : found.length === 0 ? html`<div class="muted">${t('No mod matches.')}</div>`
        : html`<div class="mod-list scroll">${found.map((m) => html`<button type="button"
            class=${`mod-row${mod === m.id ? ' on' : ''}`} onClick=${() => setMod(m.id)}>
          <span class="grow"><b>${m.name}</b>
            <span class="muted mod-paths">${m.paths.length > 1 ? plural(m.paths.length, 'folder', 'folders') : m.paths[0]}</span></span>
          ${mod === m.id && html`<${Icon} name="check" size=${18} />`}
        </button>`)}</div>`}
  </div>`;
}

function PathChooser({ path, setPath }) {
  const pick = async (cmd, args) => {
    try {
      const chosen = await call(cmd, args);
      if (typeof chosen === 'string' && chosen) setPath(chosen);
    } catch (e) {
      toast(t(message(e)), 'error');
    }
  };
  return html`<div class="row wrap check-choosers">
    <div class="grow"><${Input} value=${path} onInput=${setPath}
      placeholder="A .bus, .rvh, .sco, .sli, .hum, .rwt, .r3d, a map's global.cfg, or a folder or .zip" /></div>
    <${Button} label="File…" onClick=${() => pick('pick_file', { title: t('Choose the file to check') })} />
    <${Button} label="Folder…" onClick=${() => pick('pick_folder', { title: t('Choose the folder to check') })} />
    <${Button} label="Zip…" onClick=${() => pick('pick_mod', { archive: true })} />
  </div>`;
}

export function ContentTest({ initial } = {}) {
  useStore();
  const start = isObject(initial) ? initial : {};
  const [kind, setKindState] = useState(KINDS.some(([k]) => k === start.kind) ? start.kind : 'bus');
  const [maker, setMaker] = useState('');
  const [bus, setBus] = useState(() => (start.kind === 'bus' && text(start.target))
    || (S.choice && text(S.choice.bus)) || (vehiclesSorted()[0] || {}).file || '');
  const [map, setMap] = useState(() => (start.kind === 'map' && text(start.target))
    || (S.choice && text(S.choice.map)) || (list(S.maps).find((m) => isObject(m) && typeof m.file === 'string') || {}).file || '');
  const [mods, setMods] = useState([]);
  const [mod, setMod] = useState(null);
  const [modQuery, setModQuery] = useState('');
  const [path, setPath] = useState('');
  const [deep, setDeep] = useState(false);
  const [result, setResult] = useState(null);
  const [busy, setBusy] = useState(false);
  const [all, setAll] = useState(false);
  const [part, setPart] = useState(null);
  const [only, setOnly] = useState(null);

  useEffect(() => {
    call('mods_status').then((status) => {
      const installed = list(isObject(status) ? status.installed : null)
        .filter((m) => isObject(m) && m.enabled && list(m.paths).some((p) => typeof p === 'string'))
        .map((m) => ({ id: String(m.id), name: text(m.name) || String(m.id), paths: m.paths.filter((p) => typeof p === 'string') }));
      setMods(installed);
      setMod((now) => now || (installed[0] ? installed[0].id : null));
    }, () => {});
  }, []);
  // The content lists may come after the page: the duty's, else the first.
  useEffect(() => {
    if (!bus && vehiclesSorted()[0]) setBus((S.choice && text(S.choice.bus)) || vehiclesSorted()[0].file);
  }, [S.vehicles]);
  useEffect(() => {
    const first = list(S.maps).find((m) => isObject(m) && typeof m.file === 'string');
    if (!map && first) setMap((S.choice && text(S.choice.map)) || first.file);
  }, [S.maps]);

  const setKind = (next) => {
    setKindState(next);
    setResult(null);
    setPart(null);
    setOnly(null);
  };
  const chosenMod = mods.find((m) => m.id === mod);
  const targets = { bus: bus ? [bus] : [], map: map ? [map] : [], mod: chosenMod ? chosenMod.paths : [],
    path: path.trim() ? [path.trim()] : [] }[kind];
  const check = async () => {
    if (busy || targets.length === 0) return;
    setPart(null);
    setOnly(null);
    setBusy(true);
    try {
      // A bus has no switch of its own: a choice left from another kind does not slow it.
      setResult(await call('content_check', { path: targets.join('\n'), deep: kind !== 'bus' && deep }));
    } catch (e) {
      toast(t(message(e)), 'error');
    } finally {
      setBusy(false);
    }
  };
  const maps = list(S.maps).filter((m) => isObject(m) && typeof m.file === 'string');
  return html`<div class="stack content-test">
    <${Card} title="Model test">
      <div class="stack">
        <div class="muted">${t('Anything loaded the way the game loads it - a bus with the parts coupled behind it, a map with every tile, object and spline it places, a mod, a scenery object, a spline, a human, a weather or a mesh - and every warning of its files listed, with what it names that is not there. Edit the content, press Check again: the list is fresh each time.')}</div>
        <${Segmented} value=${kind} options=${KINDS} onChange=${setKind} />
        ${kind === 'bus' && html`<${BusChooser} bus=${bus} setBus=${setBus} maker=${maker} setMaker=${setMaker} />`}
        ${kind === 'map' && html`<${Select} raw value=${map} onChange=${setMap} placeholder="Choose a map"
          options=${maps.map((m) => [m.file, text(m.friendly) || text(m.name) || m.file])} />`}
        ${kind === 'mod' && html`<${ModChooser} mods=${mods} mod=${mod} setMod=${setMod} query=${modQuery} setQuery=${setModQuery} />`}
        ${kind === 'path' && html`<${PathChooser} path=${path} setPath=${setPath} />`}
        <div class="row wrap">
          <${Button} kind="primary" icon=${CHECK_ICON[kind] || 'check'} label=${busy ? 'Checking…' : 'Check'}
            disabled=${busy || targets.length === 0} onClick=${check} />
          ${busy && html`<${Spinner} />`}
        </div>
        ${kind !== 'bus' && html`<${Toggle} checked=${deep} onChange=${setDeep}
          label="Load every object and spline of a map whole: models, meshes and textures (slower)" />`}
      </div>
    <//>
    ${result === null
      ? html`<${Empty} icon=${CHECK_ICON[kind] || 'check'} title="Choose what to check and press Check." />`
      : html`<${Result} result=${result} part=${part} only=${only} all=${all} setPart=${setPart} setOnly=${setOnly} setAll=${setAll} />`}
    <${LiveLog} />
  </div>`;
}

const MARKED = /WARN|ERROR|panicked/;

const markOf = (line) => (/ERROR|panicked/.test(line) ? 'error' : /WARN/.test(line) ? 'warn' : '');

// `mark` tells a line's kind ("error", "warn" or none); by default any line
// naming an error, a warning or a panic is marked.
export function LogBox({ lines, mark = markOf }) {
  return html`<div class="log-box scroll selectable">
    ${lines.map((line) => {
      const kind = mark(line);
      return html`<div class=${`log-line${kind ? ` ${kind}` : ''}`}>${line}</div>`;
    })}
  </div>`;
}

const shownLines = (lines, cleared, everything) => lines.slice(cleared).filter((l) => everything || MARKED.test(l));

// How far the earlier read lies behind the new one: the fewest lines to drop
// from its start so that what is left begins the new read (its last line may
// have been read half written). No overlap: all of it is gone.
export function shift(before, now) {
  for (let d = 0; d < before.length; d += 1) {
    const rest = before.length - d;
    if (rest > now.length) continue;
    let same = true;
    for (let i = 0; i < rest && same; i += 1) {
      const a = before[d + i];
      same = i === rest - 1 ? now[i].startsWith(a) : now[i] === a;
    }
    if (same) return d;
  }
  return before.length;
}

export function LiveLog() {
  useStore();
  const game = list(S.poll && S.poll.instances).find((i) => isObject(i) && i.running !== false && i.pid != null);
  const pid = game ? game.pid : null;
  const [lines, setLines] = useState([]);
  const [cleared, setCleared] = useState(0);
  const [everything, setEverything] = useState(false);
  const read = useRef({ lines: [], cleared: 0 });
  useEffect(() => {
    read.current = { lines: [], cleared: 0 };
    setLines([]);
    setCleared(0);
    if (pid == null) return undefined;
    let live = true;
    const fetchLog = async () => {
      let answer;
      try {
        answer = await call('game_log', { pid, lines: 600 });
      } catch {
        return;
      }
      if (!live || !Array.isArray(answer)) return;
      const now = answer.map((l) => (typeof l === 'string' ? l : String(l)));
      const before = read.current.lines;
      if (now.length === before.length && now.every((l, i) => l === before[i])) return;
      // The cleared place moves with the lines, so that it keeps its line.
      const moved = shift(read.current.lines, now);
      read.current = { lines: now, cleared: Math.max(0, read.current.cleared - moved) };
      setLines(now);
      setCleared(read.current.cleared);
    };
    fetchLog();
    const timer = setInterval(fetchLog, 2000);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [pid]);
  const clear = () => {
    read.current = { ...read.current, cleared: read.current.lines.length };
    setCleared(read.current.cleared);
  };
  const shown = useMemo(() => shownLines(lines, cleared, everything), [lines, cleared, everything]);
  const box = useMemo(() => html`<${LogBox} lines=${shown} />`, [shown]);
  return html`<${Card} title="Live, from the running game" class="live-log"
      actions=${html`<${Toggle} label="Everything" checked=${everything} onChange=${setEverything} />
        <${Button} small label="Clear" disabled=${pid == null} onClick=${clear} />`}>
    ${pid == null
      ? html`<div class="muted">${t('No game runs. Start one on the Drive page with the content you work on; its warnings appear here as they happen.')}</div>`
      : shown.length === 0
        ? html`<div class="muted">${t('Nothing yet from the game ({pid}).', { pid })}</div>`
        : box}
  <//>`;
}
