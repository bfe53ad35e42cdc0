// The Troubleshooting page: what is wrong with the installed content, grouped
// by the bus, pack or install it concerns, a fresh scan on request, the two
// cache budgets with their clean-up and, on the desktop, the Model test.
import { html, useState, useEffect } from '../../../vendor/preact-htm.js';
import { S, set, useStore, toast, remembered, remember } from '../../store.js';
import { call, onPhone } from '../../api.js';
import { t, ago, language, en, plural } from '../../i18n.js';
import { Button, Card, Search, Spinner, Empty, Notice, Tag, Tabs, PageHead, Icon, useConfirm } from '../../ui.js';
import { reread, pollNow, fixChoice, updateHof } from '../../data.js';
import { list, text } from '../../data/names.js';
import { ContentTest } from './content-test.js';

export const KIND_ICON = { bus: 'bus', pack: 'puzzle', mod: 'download', general: 'alert' };
export const LEVEL_TAG = { error: 'danger', warn: 'accent', info: '' };
export const FILTERS = [['all', en('All')], ['bus', en('Buses')], ['pack', en('Packs')], ['other', 'Other']];

const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const texts = (value) => list(value).filter((x) => typeof x === 'string');

function group(kind, id, name, issue) {
  return { kind, id, name, issues: [{ ...issue, key: `${kind}:${id}:${issue.code}` }] };
}

function build(mods, vehicles, jobs) {
  const groups = [];
  const status = isObject(mods) ? mods : {};
  for (const name of texts(status.waiting)) {
    groups.push(group('pack', name, name, { code: 'waiting', level: 'warn',
      text: t('Packs installed before the bus they belong to: they go in once it is there.') }));
  }
  for (const v of list(vehicles)) {
    if (!isObject(v) || typeof v.file !== 'string') continue;
    const packs = texts(v.missing_packs);
    if (packs.length === 0) continue;
    groups.push(group('bus', v.file, text(v.name) || v.file, { code: 'packs', level: 'warn',
      text: t('Parts of this bus come from packs that are not installed: {packs}', { packs: packs.join(', ') }) }));
  }
  const hof = texts(status.hof_warnings);
  if (hof.length > 0) {
    groups.push(group('general', 'hof', t('Map HOF issue'), { code: 'hof', level: 'warn',
      text: t('Some map HOF files could not be added. Check launcher.log for details.'), items: hof }));
  }
  for (const job of list(jobs)) {
    if (!isObject(job) || job.state !== 'failed' || job.id == null) continue;
    groups.push(group('mod', String(job.id), text(job.name) || String(job.id), { code: 'install', level: 'error',
      text: text(job.message) || t('failed'), items: texts(job.warnings) }));
  }
  const errors = (g) => g.issues.some((i) => i.level === 'error');
  return groups.sort((a, b) => (errors(b) - errors(a)) || a.name.localeCompare(b.name, language));
}

// Asked on every drawing of the menu: the list is built again only when one of
// its sources is another object, or the language changed.
let memo = null;

export function problems(s) {
  const mods = s && s.cache ? s.cache.mods : undefined;
  const vehicles = s ? s.vehicles : undefined;
  const jobs = s && s.poll ? s.poll.jobs : undefined;
  if (memo && memo.mods === mods && memo.vehicles === vehicles && memo.jobs === jobs && memo.language === language) {
    return memo.list;
  }
  memo = { mods, vehicles, jobs, language, list: build(mods, vehicles, jobs) };
  return memo.list;
}

const keysOf = (groups) => groups.flatMap((g) => g.issues.map((i) => i.key));

// The issue keys of the last scan, kept across visits of the page.
let lastScanKeys = null;

const desktopOnly = () => {
  const platform = S.boot && S.boot.platform;
  return !onPhone && platform !== 'android' && platform !== 'ios';
};

const gb = (n) => t('{n} GB', { n: (Number(n) / 1e9 || 0).toFixed(2) });

function StorageBlock() {
  const [status, setStatus] = useState(null);
  const [error, setError] = useState(null);
  const [cleaning, setCleaning] = useState(false);
  const [ask, confirmDialog] = useConfirm();
  const read = async () => {
    try {
      setStatus(await call('storage_status'));
      setError(null);
    } catch (e) {
      setError(t(message(e)));
    }
  };
  useEffect(() => { read(); }, []);
  const busy = !!(status && status.busy);
  const clean = async (scope, clear) => {
    if (cleaning || busy) return;
    if (clear && !(await ask({ title: en('Clear downloaded cache?'), danger: true, yes: en('Clear cache'),
      text: en('Cached files can be downloaded or rebuilt again. Installed mods, saves and settings will not be removed. Close the game first.') }))) return;
    setCleaning(true);
    try {
      setStatus(await call('storage_cleanup', { scope, clear }));
      setError(null);
      toast(t('Cache cleanup completed.'), 'ok');
    } catch (e) {
      toast(t(message(e)), 'error');
    } finally {
      setCleaning(false);
    }
  };
  const freed = status ? Number(status.reclaimed_local || 0) + Number(status.reclaimed_lan || 0) : 0;
  return html`<${Card} title="Disk cache and multiplayer downloads" class="storage-card"
      hint="Soft limits: active downloads may temporarily exceed them, then older files are removed when safe.">
    ${error && html`<${Notice} kind="danger">${error}<//>`}
    ${!status && !error && html`<div class="row gap"><${Spinner} /><span class="muted">${t('Checking cache size...')}</span></div>`}
    ${status && html`<div class="storage-lines">
      <div class="storage-line"><div class="grow"><b>${t('Local cache')}</b>
        <div class="muted">${t('Maps, processed textures and other rebuildable data')}</div></div>
        <span class="num storage-size">${gb(status.local_bytes)} / ${gb(status.local_limit)}</span></div>
      <div class="storage-line"><div class="grow"><b>${t('Multiplayer downloads')}</b></div>
        <span class="num storage-size">${gb(status.lan_bytes)} / ${gb(status.lan_limit)}</span></div>
      ${busy && html`<${Notice}>${t('Close all running games to clean cached files.')}<//>`}
      ${freed > 0 && html`<div class="muted storage-freed">${t('Freed')}: ${gb(freed)}</div>`}
    </div>`}
    <div class="storage-buttons">
      <${Button} icon="refresh" label="Refresh usage" disabled=${cleaning} onClick=${read} />
      <${Button} label="Clean to limits" disabled=${cleaning || busy} onClick=${() => clean('both', false)} />
      <${Button} kind="danger" label="Clear local cache..." disabled=${cleaning || busy} onClick=${() => clean('local', true)} />
      <${Button} kind="danger" label="Clear multiplayer downloads..." disabled=${cleaning || busy} onClick=${() => clean('lan', true)} />
    </div>
    ${confirmDialog}
  <//>`;
}

function filterOf(g) {
  return g.kind === 'bus' || g.kind === 'pack' ? g.kind : 'other';
}

function GroupRow({ g, open, onToggle, onCheck }) {
  const errors = g.issues.filter((i) => i.level === 'error').length;
  const others = g.issues.length - errors;
  const clearFinished = async () => {
    try {
      await call('mods_clear_finished');
      await pollNow();
    } catch (e) {
      toast(t(message(e)), 'error');
    }
  };
  return html`<div class=${`problem${open ? ' open' : ''}`} data-key=${`${g.kind}:${g.id}`}>
    <button type="button" class="problem-head" aria-expanded=${open} onClick=${onToggle}>
      <${Icon} name=${KIND_ICON[g.kind] || 'alert'} size=${20} />
      <span class="grow problem-title">
        <b class="problem-name">${g.name}</b>
        <span class="muted problem-first">${g.issues[0] ? g.issues[0].text : ''}</span>
      </span>
      ${errors > 0 && html`<${Tag} kind="danger">${t('errors')}: ${errors}<//>`}
      ${others > 0 && html`<${Tag} kind="accent">${t('warnings')}: ${others}<//>`}
    </button>
    ${open && html`<div class="problem-details">
      ${g.issues.map((i) => html`<div class="problem-issue">
        <${Tag} kind=${LEVEL_TAG[i.level]}>${t(i.level)}<//>
        <div class="grow">
          <div class="selectable">${i.text}</div>
          ${list(i.items).length > 0 && html`<ul class="problem-items selectable">
            ${i.items.slice(0, 50).map((item) => html`<li>${item}</li>`)}
            ${i.items.length > 50 && html`<li class="muted">+${i.items.length - 50}</li>`}
          </ul>`}
        </div>
      </div>`)}
      ${g.kind === 'mod' && html`<div class="row gap"><${Button} label="Clear finished" onClick=${clearFinished} /></div>`}
      ${g.kind === 'bus' && desktopOnly() && html`<div class="row gap">
        <${Button} icon="bus" label="Check in model test" onClick=${() => onCheck(g.id)} /></div>`}
    </div>`}
  </div>`;
}

function Overview({ onCheck }) {
  const [query, setQuery] = useState('');
  const [filter, setFilter] = useState('all');
  const [openKey, setOpenKey] = useState(null);
  const [resolved, setResolved] = useState([]);
  const [busy, setBusy] = useState(false);
  const groups = problems(S);

  const scan = async () => {
    if (busy) return;
    setBusy(true);
    const before = lastScanKeys || keysOf(problems(S));
    try {
      const [, vehicles] = await Promise.all([reread('mods', 'mods_status'), call('vehicles'), pollNow()]);
      set({ vehicles: list(vehicles), scannedAt: Date.now() / 1000 });
      fixChoice();
      updateHof();
      const now = keysOf(problems(S));
      const gone = before.filter((k) => !now.includes(k));
      lastScanKeys = now;
      setResolved(gone);
      toast(t('{problems} resolved, {m} left', { problems: plural(gone.length, 'problem', 'problems'), m: now.length }), gone.length > 0 ? 'ok' : 'info');
    } catch (e) {
      toast(message(e), 'error');
    } finally {
      setBusy(false);
    }
  };

  const counts = { all: groups.length, bus: 0, pack: 0, other: 0 };
  for (const g of groups) counts[filterOf(g)] += 1;
  const shownFilter = counts[filter] > 0 ? filter : 'all';
  const q = query.trim().toLowerCase();
  const shown = groups.filter((g) => (shownFilter === 'all' || filterOf(g) === shownFilter)
    && (!q || `${g.name} ${g.id}`.toLowerCase().includes(q)));
  const actions = html`
    ${S.scannedAt && html`<span class="muted last-scan">${t('Last scan: {when}', { when: ago(S.scannedAt) })}</span>`}
    <${Button} kind="primary" icon="refresh" label=${busy ? 'Scanning...' : 'Scan again'} disabled=${busy} onClick=${scan} />`;
  let body;
  if (busy && groups.length === 0) {
    body = html`<div class="row gap"><${Spinner} /><span class="muted">${t('Scanning...')}</span></div>`;
  } else if (shown.length === 0) {
    body = shownFilter !== 'all' || q
      ? html`<${Empty} title="Nothing matches." />`
      : html`<${Empty} icon="check" title="No problems found." />`;
  } else {
    body = html`<div class="problem-list">${shown.map((g) => {
      const key = `${g.kind}:${g.id}`;
      return html`<${GroupRow} key=${key} g=${g} open=${openKey === key} onCheck=${onCheck}
        onToggle=${() => setOpenKey(openKey === key ? null : key)} />`;
    })}</div>`;
  }
  return html`<${Card} title="Problems by content" actions=${actions} class="problems-card">
    ${resolved.length > 0 && html`<${Notice} kind="ok" icon="check">${t('{problems} resolved since the last scan', { problems: plural(resolved.length, 'problem', 'problems') })}<//>`}
    ${groups.length > 0 && html`<div class="problem-filters">
      <div class="segmented" role="tablist">
        ${FILTERS.filter(([id]) => id === 'all' || counts[id] > 0).map(([id, label]) => html`<button type="button" role="tab"
            class=${shownFilter === id ? 'on' : ''} aria-selected=${shownFilter === id} data-filter=${id}
            onClick=${() => setFilter(id)}>${t(label)} <span class="num">${counts[id]}</span></button>`)}
      </div>
      <div class="problem-search"><${Search} value=${query} onInput=${setQuery} placeholder="Search..." /></div>
    </div>`}
    ${body}
  <//>`;
}

export function TroubleshootPage() {
  useStore();
  const [tab, setTab] = useState(() => (remembered('troubleshoot-tab', 'overview') === 'content' ? 'content' : 'overview'));
  const [handed, setHanded] = useState({ target: null, count: 0 });
  const desktop = desktopOnly();
  const choose = (next) => {
    setTab(next);
    remember('troubleshoot-tab', next);
  };
  const check = (file) => {
    setHanded((h) => ({ target: { kind: 'bus', target: file }, count: h.count + 1 }));
    choose('content');
  };
  return html`<div class="troubleshoot">
    <${PageHead} title="Troubleshooting"
      text="Packs waiting for their bus, buses missing parts, map HOF files and failed installs. Install what is missing, then scan again." />
    ${!desktop && html`<${Overview} onCheck=${check} />`}
    ${desktop && html`<${Tabs} value=${tab} options=${[['overview', en('Overview')], ['content', 'Model test']]} onChange=${choose} />`}
    ${desktop && tab === 'overview' && html`<div class="stack"><${Overview} onCheck=${check} /><${StorageBlock} /></div>`}
    ${desktop && tab === 'content' && html`<${ContentTest} key=${handed.count} initial=${handed.target} />`}
  </div>`;
}
