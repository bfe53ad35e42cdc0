// "What's new": every release with its notes, the ones the player has not
// seen yet open. The newest version seen is the page's own preference.
import { html, useEffect, useRef, useState } from '../vendor/preact-htm.js';
import { S, set, useStore, remembered, remember } from './store.js';
import { call } from './api.js';
import { t, language } from './i18n.js';
import { Button, Dialog, Notice, Spinner, Empty, Tag } from './ui.js';
import { openLink } from './markdown.js';
import { Notes } from './release-notes.js';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
const number = (field) => (/^[0-9]+$/.test(field || '') ? Number(field) : 0);

function identifiers(a, b) {
  const x = a.split(/[.-]/);
  const y = b.split(/[.-]/);
  for (let i = 0; i < Math.min(x.length, y.length); i += 1) {
    const nx = /^[0-9]+$/.test(x[i]);
    const ny = /^[0-9]+$/.test(y[i]);
    if (nx && ny && Number(x[i]) !== Number(y[i])) return Number(x[i]) - Number(y[i]);
    if (nx !== ny) return nx ? -1 : 1;
    if (!nx && x[i] !== y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return x.length - y.length;
}

// Positive when `a` is newer. A pre-release ("0.3.60-beta") comes before the
// same version without a suffix; two pre-releases compare by their suffixes.
export function compareVersions(a, b) {
  const [coreA, ...preA] = String(a ?? '').split('-');
  const [coreB, ...preB] = String(b ?? '').split('-');
  const x = coreA.split('.');
  const y = coreB.split('.');
  for (let i = 0; i < Math.max(x.length, y.length); i += 1) {
    const d = number(x[i]) - number(y[i]);
    if (d !== 0) return d;
  }
  if (preA.length === 0 || preB.length === 0) return preB.length - preA.length;
  return identifiers(preA.join('-'), preB.join('-'));
}

// The versions whose notes open by themselves.
export function freshVersions(versions, seen, current) {
  const list = versions.filter((v) => typeof v === 'string');
  const fresh = seen ? list.filter((v) => compareVersions(v, seen) > 0 && compareVersions(v, current) <= 0) : [];
  if (fresh.length > 0) return fresh;
  if (list.includes(current)) return [current];
  return list.length > 0 ? [list[0]] : [];
}

// One formatter per language: making one costs far more than using it.
let dates = null;
function dateFormat() {
  if (dates && dates.language === language) return dates.format;
  const options = { day: 'numeric', month: 'short', year: 'numeric' };
  let format;
  try {
    format = new Intl.DateTimeFormat(language, options);
  } catch {
    format = new Intl.DateTimeFormat(undefined, options);
  }
  dates = { language, format };
  return format;
}

export function shortDate(text) {
  const date = new Date(`${text}T12:00:00`);
  if (typeof text !== 'string' || Number.isNaN(date.getTime())) return text || '';
  return dateFormat().format(date);
}

export function openChangelog() {
  set({ changelog: true });
}

// An entry's notes are drawn once it is open and its turn has come: open
// entries take turns a few at a time, so that no single task draws them all.
const TURN = 3;

function Entry({ release, open, ready, isNew, installed }) {
  const [opened, setOpened] = useState(false);
  const shown = (open && ready) || opened;
  return html`<details class="release" open=${open} onToggle=${(e) => !open && e.currentTarget.open && setOpened(true)}>
    <summary class="release-head">
      <b>Kelvara ${release.version}</b>
      <span class="muted">${shortDate(release.date)}</span>
      ${isNew && html`<${Tag} kind="ok">${t('New')}<//>`}
      ${release.beta && html`<${Tag}>${t('Beta')}<//>`}
      ${installed && html`<${Tag} kind="accent">${t('Installed')}<//>`}
      ${release.latest && !installed && html`<${Tag} kind="ok">${t('Latest')}<//>`}
    </summary>
    ${shown && html`<div class="release-notes"><${Notes} text=${release.notes} version=${release.version} /></div>`}
  </details>`;
}

function ReleaseNotes() {
  const [read, setRead] = useState({ state: 'reading' });
  const [seen] = useState(() => remembered('changelog-seen', ''));
  const [turns, setTurns] = useState(1);
  const made = useRef(new Map());
  const live = useRef(true);
  const load = async () => {
    setRead({ state: 'reading' });
    try {
      const asked = call('versions');
      // The date format is made in a task of its own while the list is on its way.
      setTimeout(dateFormat, 0);
      const answer = await asked;
      if (live.current) setRead({ state: 'read', answer: isObject(answer) ? answer : {} });
    } catch (e) {
      if (live.current) setRead({ state: 'failed', error: message(e) });
    }
  };
  useEffect(() => {
    load();
    return () => { live.current = false; };
  }, []);

  const answer = read.answer || {};
  const waiting = read.state === 'read' && Array.isArray(answer.list) && turns * TURN < answer.list.length;
  useEffect(() => {
    if (!waiting) return undefined;
    const next = setTimeout(() => setTurns((n) => n + 1), 0);
    return () => clearTimeout(next);
  }, [waiting, turns]);
  const list = Array.isArray(answer.list) ? answer.list.filter((r) => isObject(r) && typeof r.version === 'string') : [];
  const current = typeof answer.current === 'string' ? answer.current : (S.boot && S.boot.version) || '';
  const close = () => {
    if (list.length > 0) remember('changelog-seen', current);
    set({ changelog: false });
  };
  const repo = S.update && typeof S.update.repo === 'string' && S.update.repo ? S.update.repo : '';
  const page = repo ? `${repo}/releases` : list.length > 0 && typeof list[0].page === 'string' ? list[0].page : '';
  const footer = html`${page && html`<${Button} kind="ghost" icon="external" label="Open on GitHub" onClick=${() => openLink(page)} />`}
    <${Button} kind="primary" label="Close" onClick=${close} />`;

  let body;
  if (read.state === 'reading') {
    body = html`<div class="row"><${Spinner} /><span>${t('Asking GitHub for the releases…')}</span></div>`;
  } else if (read.state === 'failed') {
    body = html`<${Notice} kind="danger">
      <div>${t('The list of versions could not be read.')}</div>
      <div class="selectable">${read.error}</div>
      <div class="notice-actions"><${Button} small icon="refresh" label="Try again" onClick=${load} /></div>
    <//>`;
  } else if (list.length === 0) {
    body = html`<${Empty} title="No release to choose from" />`;
  } else {
    const open = new Set(freshVersions(list.map((r) => r.version), seen, current));
    let place = 0;
    body = html`<div class="releases">${list.map((r) => {
      const isOpen = open.has(r.version);
      const ready = isOpen && place++ < turns * TURN;
      const isNew = !!seen && compareVersions(r.version, seen) > 0 && compareVersions(r.version, current) <= 0;
      const installed = r.current === true || r.version === current;
      // An entry whose properties stay is the same element: a later turn leaves it alone.
      const key = `${isOpen} ${ready} ${isNew} ${installed}`;
      const kept = made.current.get(r.version);
      if (kept && kept.release === r && kept.key === key) return kept.entry;
      const entry = html`<${Entry} key=${r.version} release=${r} open=${isOpen} ready=${ready} isNew=${isNew} installed=${installed} />`;
      made.current.set(r.version, { release: r, key, entry });
      return entry;
    })}</div>`;
  }
  return html`<${Dialog} title="What's new" wide onClose=${close} footer=${footer} class="changelog">${body}<//>`;
}

export function ChangelogDialog() {
  useStore();
  return S.changelog ? html`<${ReleaseNotes} />` : null;
}
