// The Mods page: the installed mods with their switch and removal, the jobs
// arriving, the HOF offers of the maps, the packs waiting for their bus and
// the archives used in place; the side column installs and follows (mods-side.js).
import { html, useState, useEffect, useRef, useMemo, Component } from '../../../vendor/preact-htm.js';
import { S, set, useStore, toast, remembered, remember } from '../../store.js';
import { call } from '../../api.js';
import { t, plural, bytes, ago, language, en } from '../../i18n.js';
import { Button, Card, Search, Spinner, Empty, Notice, Tag, Toggle, PageHead, Icon, useConfirm } from '../../ui.js';
import { cached, rereadUntil, loadContent, jobRunning } from '../../data.js';
import { list, text } from '../../data/names.js';
import { InstallCard, InstallsCard, InboxCard, jobPct, hofCommand } from './mods-side.js';

export { StorageBrowser, Job, jobPct } from './mods-side.js';

export const KIND = {
  bus: { icon: 'bus', label: 'Bus' },
  map: { icon: 'map', label: en('Map') },
  archive: { icon: 'folder', label: en('Archive') },
  other: { icon: 'puzzle', label: 'Other' },
};
const FILTERS = [['all', en('All')], ['bus', en('Buses')], ['map', en('Maps')], ['archive', 'Archives'], ['other', 'Other'], ['off', 'Off']];
// Rows drawn beyond those in view, half of them above.
const WINDOW = 24;

const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const kindOf = (mod) => (Object.prototype.hasOwnProperty.call(KIND, mod.kind) ? mod.kind : 'other');
const texts = (value) => list(value).filter((x) => typeof x === 'string');

export function modTree(paths) {
  const groups = [];
  const byKey = new Map();
  for (const path of texts(paths)) {
    const slash = path.indexOf('/');
    const folder = slash > 0 ? path.slice(0, slash) : '';
    const rest = slash > 0 ? path.slice(slash + 1) : path;
    const key = folder.toLowerCase();
    let group = byKey.get(key);
    if (!group) {
      group = { folder, items: [] };
      byKey.set(key, group);
      groups.push(group);
    }
    group.items.push(rest);
  }
  return groups;
}

// The mods as the page reads them: every record an object with text fields.
function modsOf(status) {
  return list(status && status.installed).filter(isObject).map((m) => ({
    ...m, id: text(m.id), name: text(m.name), paths: texts(m.paths), enabled: m.enabled !== false,
  }));
}

export async function switchMod(mod, on) {
  if (S.pendingMods && S.pendingMods[mod.id]) return;
  set((s) => ({ pendingMods: { ...s.pendingMods, [mod.id]: { on } } }));
  try {
    await call('mod_set_enabled', { id: mod.id, on });
    toast(t(on ? '{name} switched on' : '{name} switched off', { name: mod.name }), 'ok');
    loadContent();
    await rereadUntil('mods', 'mods_status');
  } catch (e) {
    toast(t(message(e)), 'error');
  } finally {
    set((s) => {
      const next = { ...s.pendingMods };
      delete next[mod.id];
      return { pendingMods: next };
    });
  }
}

const dropPending = (id) => set((s) => {
  const next = { ...s.pendingMods };
  delete next[id];
  return { pendingMods: next };
});

async function deleteMod(mod, ask) {
  if (S.pendingMods && S.pendingMods[mod.id]) return;
  set((s) => ({ pendingMods: { ...s.pendingMods, [mod.id]: {} } }));
  let plan;
  try {
    plan = await call('mod_remove_preview', { id: mod.id });
  } catch (e) {
    toast(t(message(e)), 'error');
    dropPending(mod.id);
    return;
  }
  dropPending(mod.id);
  const freed = list(plan && plan.freed);
  const kept = list(plan && plan.kept);
  const paragraphs = [t('{name} and its files are deleted from the content folder. Switch it off instead to keep it.', { name: mod.name })];
  if (freed.length > 0) {
    paragraphs.push(t('Folders of objects and splines that no other map uses go with it: {n}, {size}.',
      { n: freed.length, size: bytes(plan.bytes) }));
  }
  if (kept.length > 0) paragraphs.push(t('Folders of objects and splines that another map still uses stay: {n}.', { n: kept.length }));
  if (!(await ask({ title: en('Delete this mod?'), text: paragraphs, yes: 'Delete', danger: true }))) return;
  if (S.pendingMods && S.pendingMods[mod.id]) return;
  set((s) => ({ pendingMods: { ...s.pendingMods, [mod.id]: {} } }));
  try {
    await call('mod_remove', { id: mod.id });
    toast(t('{name} deleted', { name: mod.name }), 'ok');
    loadContent();
    await rereadUntil('mods', 'mods_status');
  } catch (e) {
    toast(t(message(e)), 'error');
  } finally {
    dropPending(mod.id);
  }
}

const declinedMaps = () => remembered('hofDeclined', '').split('\n').filter(Boolean);

function subLine(mod) {
  const kind = kindOf(mod);
  const parts = [t(KIND[kind].label)];
  if (kind !== 'archive') {
    const folders = modTree(mod.paths).filter((g) => g.folder !== '').map((g) => `${g.folder} ${g.items.length}`);
    if (folders.length > 0) parts.push(folders.join(', '));
  }
  parts.push(bytes(mod.bytes));
  if (Number(mod.installed) > 0) parts.push(ago(mod.installed));
  else if (!mod.noted) parts.push(t('found in the content folder'));
  return parts.join(' - ');
}

function modRow({ mod, open, onOpen, ask, pending }) {
  const on = pending && typeof pending.on === 'boolean' ? pending.on : mod.enabled;
  const kind = kindOf(mod);
  const click = (e) => {
    if (e.target.closest('.toggle-row, .mod-delete')) return;
    onOpen(open ? null : mod.id);
  };
  return html`<div class=${`mods-item${open ? ' open' : ''}`} data-id=${mod.id} onClick=${click}>
    <div class="mods-item-line">
      <button type="button" class="mod-main" aria-expanded=${open}>
        <${Icon} name=${KIND[kind].icon} size=${20} />
        <span class="mod-text">
          <span class=${`mod-name ellipsis${mod.enabled ? '' : ' muted'}`} title=${mod.name}>${mod.name}</span>
          <span class="mod-sub muted ellipsis">${subLine(mod)}</span>
        </span>
      </button>
      ${pending && html`<${Spinner} />`}
      <${Toggle} checked=${on} disabled=${!!pending} onChange=${(v) => switchMod(mod, v)} />
      <span class="mod-delete"><${Button} kind="ghost" small icon="trash" disabled=${!!pending}
        title="Delete this mod (asks first; switch it off instead to keep it)" onClick=${() => deleteMod(mod, ask)} /></span>
    </div>
    ${open && html`<div class="mod-details">
      ${modTree(mod.paths).map((g) => html`<div class="mod-folder"><b>${g.folder}</b> ${g.items.join(', ')}</div>`)}
    </div>`}
  </div>`;
}

// A row draws again only when its mod, its details or its operation changed:
// a long list is not drawn whole for every row added below it.
class ModRow extends Component {
  shouldComponentUpdate(next) {
    const now = this.props;
    return next.mod !== now.mod || next.open !== now.open || next.pending !== now.pending || next.ask !== now.ask;
  }

  render(props) {
    return modRow(props);
  }
}

function ArrivingRow({ job, settling }) {
  const pct = jobPct(job);
  const state = settling ? t('done') : `${t(text(job.state))}${pct > 0 ? ` - ${Math.floor(pct)} %` : ''}`;
  return html`<div class="mods-item arriving" data-job=${job.id}>
    <div class="mods-item-line">
      <${Icon} name="download" size=${20} />
      <span class="mod-text grow">
        <span class="mod-name ellipsis muted">${text(job.name)}</span>
        <span class="mod-sub muted">${state}</span>
      </span>
      <${Spinner} />
    </div>
  </div>`;
}

// Only the rows near the view are drawn, between two spacers standing for the
// rows above and below (each counted at the first row's height); the list
// keeps its order, so the rows drawn are always one run of it.
function useRange(length, reset) {
  const list = useRef(null);
  const [range, setRange] = useState([0, WINDOW]);
  const rowHeight = useRef(58);
  useEffect(() => setRange([0, WINDOW]), [reset]);
  useEffect(() => {
    const box = list.current;
    const scroller = box && box.closest('.main, .mobile-main');
    // Outside the frame's scrollers (a test page) the list is drawn whole.
    if (!scroller) {
      setRange([0, Infinity]);
      return undefined;
    }
    let queued = false;
    const place = () => {
      queued = false;
      const row = box.querySelector('.mods-item[data-id]');
      if (row && row.offsetHeight > 0) rowHeight.current = row.offsetHeight;
      const above = scroller.getBoundingClientRect().top - box.getBoundingClientRect().top;
      const first = Math.max(0, Math.floor(above / rowHeight.current) - WINDOW / 2);
      const last = first + Math.ceil(scroller.clientHeight / rowHeight.current) + WINDOW;
      setRange((now) => (now[0] === first && now[1] === last ? now : [first, last]));
    };
    const onScroll = () => {
      if (queued) return;
      queued = true;
      requestAnimationFrame(place);
    };
    onScroll();
    scroller.addEventListener('scroll', onScroll, { passive: true });
    window.addEventListener('resize', onScroll);
    return () => {
      scroller.removeEventListener('scroll', onScroll);
      window.removeEventListener('resize', onScroll);
    };
  }, [length, reset]);
  const first = Math.min(range[0], Math.max(0, length - 1));
  const last = Math.min(range[1], length);
  return [first, last, list, rowHeight.current];
}

function ModsList({ status, ask }) {
  const [search, setSearch] = useState('');
  const [filter, setFilter] = useState('all');
  const [openId, setOpenId] = useState(null);
  const { mods, counts } = useMemo(() => {
    const all = modsOf(status);
    const n = { all: all.length, bus: 0, map: 0, archive: 0, other: 0, off: 0 };
    for (const m of all) {
      n[kindOf(m)] += 1;
      if (!m.enabled) n.off += 1;
    }
    const order = new Intl.Collator(language);
    all.sort((a, b) => (b.enabled - a.enabled) || order.compare(a.name, b.name));
    for (const m of all) m.haystack = [m.name, ...m.paths].join(' ').toLowerCase();
    return { mods: all, counts: n };
  }, [status, language]);
  const current = counts[filter] > 0 ? filter : 'all';
  const needle = search.trim().toLowerCase();
  const shown = useMemo(() => mods
    .filter((m) => current === 'all' || (current === 'off' ? !m.enabled : kindOf(m) === current))
    .filter((m) => !needle || m.haystack.includes(needle)), [mods, current, needle]);
  const jobs = list(S.poll && S.poll.jobs).filter(isObject);
  const arriving = current === 'all' && !needle
    ? jobs.filter((j) => jobRunning(j) || S.settling.includes(j.id)) : [];
  const [first, last, listBox, rowHeight] = useRange(shown.length, `${current}|${needle}`);
  const on = mods.filter((m) => m.enabled).length;
  const contentDir = status && typeof status.content_dir === 'string' ? status.content_dir : '';
  const openFolder = () => call('open_path', { path: contentDir }).catch((e) => toast(t(message(e)), 'error'));
  const answered = status && !status.error;
  return html`<${Card} title="Installed mods" class="mods-card" actions=${html`
      ${contentDir && html`<${Button} small icon="folder" label="Content folder" onClick=${openFolder} />`}
      <div class="mods-search"><${Search} value=${search} onInput=${setSearch} placeholder="Search mods..." /></div>`}>
    ${mods.length > 0 && html`<div class="row wrap mod-filters" role="tablist">
      ${FILTERS.filter(([id]) => id === 'all' || counts[id] > 0).map(([id, label]) => html`<button type="button" role="tab"
          class=${`btn small${current === id ? ' on' : ''}`} aria-selected=${current === id} data-filter=${id}
          onClick=${() => setFilter(id)}>${t(label)} <span class="num">${counts[id]}</span></button>`)}
      <span class="muted mod-count">${t('{mods}, {on} on', { mods: plural(mods.length, 'mod', 'mods'), on })}</span>
    </div>`}
    ${S.reading.mods && html`<div class="row muted mods-reading"><${Spinner} />${t('Reading the content folder...')}</div>`}
    ${arriving.map((j) => html`<${ArrivingRow} key=${`job-${j.id}`} job=${j} settling=${!jobRunning(j)} />`)}
    <div ref=${listBox} class="mods-list">
      ${first > 0 && html`<div class="mods-spacer" style=${{ height: `${first * rowHeight}px` }}></div>`}
      ${answered && shown.slice(first, last).map((m) => html`<${ModRow} key=${m.id} mod=${m} open=${openId === m.id}
        onOpen=${setOpenId} ask=${ask} pending=${S.pendingMods ? S.pendingMods[m.id] : undefined} />`)}
      ${last < shown.length && html`<div class="mods-spacer" style=${{ height: `${(shown.length - last) * rowHeight}px` }}></div>`}
    </div>
    ${(answered || (status && status.error)) && shown.length === 0 && arriving.length === 0 && html`<${Empty} icon="puzzle"
      text=${needle || current !== 'all' ? 'No mod matches.' : 'No mods yet. Choose a folder or an archive on the right, or drop one onto the window.'} />`}
  <//>`;
}

function HofOffers({ status }) {
  const [declined, setDeclined] = useState(declinedMaps);
  const offers = list(status && status.hof_offers).filter((o) => isObject(o) && typeof o.map === 'string' && !declined.includes(o.map));
  const decline = (map) => {
    const next = [...declinedMaps(), map];
    remember('hofDeclined', next.join('\n'));
    setDeclined(next);
  };
  return offers.map((o) => html`<div class="hof-offer" data-map=${o.map}><${Notice} icon="file">
    <b>${t('Share the HOF files of {map} with every bus?', { map: o.map })}</b>
    <div class="muted">${texts(o.files).join(', ')}</div>
    <div>${t('Every bus can then show this map\'s lines and destinations. Some maps have one HOF file per company or bus: sharing them can give buses with their own IBIS wrong destinations.')}</div>
    <div class="row wrap">
      <${Button} kind="primary" small label="Share with every bus" onClick=${() => hofCommand('share_map_hofs', { map: o.map })} />
      <${Button} small label="Not for this map" onClick=${() => decline(o.map)} />
    </div>
  <//></div>`);
}

function MainColumn({ status, ask }) {
  const failure = S.readError.mods || (status && status.error) || '';
  const waiting = texts(status && status.waiting);
  const warnings = texts(status && status.hof_warnings);
  const archives = list(status && status.archives).filter((a) => Array.isArray(a));
  return html`<div class="mods-main">
    ${failure && html`<${Notice} kind="danger">${failure}<//>`}
    <${ModsList} status=${status} ask=${ask} />
    ${waiting.length > 0 && html`<${Card} title="Waiting for their bus" class="waiting-card"
        hint="Packs installed before the bus they belong to: they go in once it is there."
        actions=${html`<${Button} kind="ghost" small icon="alert" label="Details in Troubleshooting" onClick=${() => set({ page: 'troubleshoot' })} />`}>
      <div class="row wrap">${waiting.map((n) => html`<${Tag}>${n}<//>`)}</div>
    <//>`}
    <${HofOffers} status=${status} />
    ${warnings.length > 0 && html`<${Notice} kind="warn"><b>${t('Map HOF issue')}</b>
      <div>${t('Some map HOF files could not be added. Check launcher.log for details.')}</div>
      <ul>${warnings.slice(0, 10).map((w) => html`<li>${w}</li>`)}</ul>
    <//>`}
    ${archives.length > 0 && html`<${Card} title="Archives" hint="Read in place by the game, without unpacking." class="archives-card">
      <table class="table">${archives.map(([name, size]) => html`<tr><td>${text(name)}</td><td class="num right">${bytes(size)}</td></tr>`)}</table>
    <//>`}
  </div>`;
}

export function ModsPage() {
  useStore();
  const [askNow, confirmDialog] = useConfirm();
  // One function for the page's life, so that the rows need not draw again for a new one.
  const asking = useRef(askNow);
  asking.current = askNow;
  const ask = useMemo(() => (q) => asking.current(q), []);
  useEffect(() => {
    cached('mods', 'mods_status');
  }, []);
  const status = S.cache.mods;
  return html`<div class="mods-page">
    <${PageHead} title="Mods" text="A bus, a map, scenery, a whole RUVO folder - as a folder or a .zip, .7z or .rar. The original RUVO 2 folder is never written to." />
    <div class="mods-columns">
      <${MainColumn} status=${status} ask=${ask} />
      <div class="mods-side">
        <${InstallCard} status=${status} />
        <${InstallsCard} />
        ${status && !status.error && html`<${InboxCard} status=${status} />`}
      </div>
    </div>
    ${confirmDialog}
  </div>`;
}
