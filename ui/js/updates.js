// Launcher updates as the page shows them: checks after start-up, every half
// hour and after games end; the offer, the download and the restart in a
// dialog; the state in a line of the Settings page. The work itself is the
// updater's, reached through its commands.
import { html } from '../vendor/preact-htm.js';
import { S, set, useStore, toast } from './store.js';
import { call, on, onPhone } from './api.js';
import { t, en } from './i18n.js';
import { Button, Dialog, Toggle } from './ui.js';
import { saveSettings } from './data.js';
import { runningGames } from './data/poll.js';
import { openLink } from './markdown.js';
import { Notes } from './release-notes.js';
import { openChangelog } from './changelog.js';

const BUSY = ['checking', 'downloading', 'installing', 'installer', 'restarting'];
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
const versionOf = (status) => (status && isObject(status.release) && typeof status.release.version === 'string' ? status.release.version : '');

export const megabytes = (n) => t('{n} MB', { n: (Number(n) / 1e6 || 0).toFixed(1) });
export const gameRunning = () => runningGames(S.poll) > 0 || (onPhone && !!S.gameStarted);
const checksOn = () => !(S.settings && S.settings.update_check === false);
const putAside = (u) => !!u.dismissed || (!!u.dismissed_version && u.dismissed_version === versionOf(u));
const busy = (u) => !!u && BUSY.includes(u.state);

let relaunchAsked = false;
let relaunchFailed = null;
const installedAutomatically = new Set();
let again = null;

function store(status) {
  if (!isObject(status)) return false;
  if (relaunchFailed !== null && status.state === 'restarting') {
    set({ update: { ...status, state: 'failed', message: relaunchFailed } });
    return false;
  }
  // A status read again while a check runs is mostly the same: it redraws
  // the page only when something in it changed.
  if (JSON.stringify(status) !== JSON.stringify(S.update)) set({ update: status });
  return true;
}

async function relaunch(status) {
  relaunchAsked = true;
  try {
    await call('update_relaunch');
  } catch (e) {
    relaunchFailed = t('Kelvara {version} is installed: start it again yourself ({e}).', { version: versionOf(status), e: message(e) });
    set({ update: { ...status, state: 'failed', message: relaunchFailed }, updateAsked: true });
  }
}

export async function refresh() {
  let status;
  try {
    status = await call('update_status');
  } catch {
    return;
  }
  if (!store(status)) return;
  if (busy(status) && again === null) {
    again = setTimeout(() => {
      again = null;
      refresh();
    }, 700);
  }
  const version = versionOf(status);
  if (status.state === 'available' && S.settings && S.settings.update_auto === true && !gameRunning()
      && !putAside(status) && !installedAutomatically.has(version)) {
    installedAutomatically.add(version);
    installUpdate();
  }
  if (status.state === 'restarting' && !relaunchAsked && !onPhone) relaunch(status);
}

export async function checkUpdates(asked = false) {
  if (asked) set({ updateAsked: true });
  try {
    store(await call('update_check', { again: !!asked }));
  } catch {
    // The status stays as it was.
  }
  await refresh();
}

export async function installUpdate() {
  if (gameRunning()) return;
  set({ updateAsked: true });
  try {
    store(await call('update_install'));
  } catch {
    // The status stays as it was.
  }
  await refresh();
}

async function dismiss() {
  set({ updateAsked: false, update: S.update ? { ...S.update, dismissed: true } : S.update });
  try {
    store(await call('update_dismiss'));
  } catch {
    // Put aside on the page until the next status says otherwise.
  }
}

let started = false;

export function startUpdates() {
  if (started) return;
  started = true;
  const updated = S.boot && typeof S.boot.updated === 'string' ? S.boot.updated : '';
  if (updated) {
    toast(t('Updated to Kelvara {version}', { version: updated }), 'ok');
    if (S.boot.versions && !onPhone) openChangelog();
  }
  refresh();
  setTimeout(() => {
    if (checksOn()) checkUpdates(false);
  }, 1000);
  setInterval(() => {
    const u = S.update;
    const resting = !u || ['idle', 'up_to_date'].includes(u.state) || (u.state === 'failed' && u.dismissed);
    if (checksOn() && !gameRunning() && resting) checkUpdates(false);
  }, 30 * 60 * 1000);
  on('games-ended', () => {
    installedAutomatically.clear();
    setTimeout(() => {
      if (checksOn() && !gameRunning()) checkUpdates(true);
    }, 5000);
  });
}

function Bar({ done, total, full }) {
  const share = full ? 100 : Math.min(100, total > 0 ? (Number(done) / Number(total)) * 100 : 0);
  return html`<div class="progress"><span style=${{ width: `${share.toFixed(1)}%` }}></span></div>`;
}

function shown(u) {
  if (!u || u.state === 'downloaded' || gameRunning() || S.changelog) return false;
  if (u.state === 'available') return !putAside(u);
  if (u.state === 'failed') return !!S.updateAsked && !u.dismissed;
  return busy(u) && u.state !== 'checking';
}

export function UpdateDialog() {
  useStore();
  const u = S.update;
  if (!shown(u)) return null;
  const version = versionOf(u);
  const release = isObject(u.release) ? u.release : {};
  let title = t('Installing Kelvara {version}', { version });
  let body = null;
  let footer = null;
  if (u.state === 'available') {
    title = t('Kelvara {version} is available', { version });
    const intro = onPhone
      ? en('You have {current}. The launcher downloads the new version ({size}) from GitHub and Android installs it; Kelvara then starts again. Your mods and settings stay as they are.')
      : en('You have {current}. The launcher downloads the new version ({size}) from GitHub, puts it in place of this one and starts again. Your mods and settings stay as they are.');
    body = html`<p>${t(intro, { current: u.current ?? '', size: megabytes(release.size) })}</p>
      <div class="update-notes scroll"><${Notes} text=${release.notes} version=${version} /></div>
      <${Toggle} label="Install updates without asking from now on" checked=${!!(S.settings && S.settings.update_auto)}
        onChange=${(value) => saveSettings({ update_auto: value })} />`;
    footer = html`${typeof release.page === 'string' && release.page
      && html`<${Button} kind="ghost" icon="external" label="Open on GitHub" onClick=${() => openLink(release.page)} />`}
      <${Button} label="Not now" onClick=${dismiss} />
      <${Button} kind="primary" icon="download" label="Update now" onClick=${installUpdate} />`;
  } else if (u.state === 'downloading') {
    title = t('Downloading Kelvara {version}', { version });
    body = html`<p>${t('{done} of {total} from GitHub', { done: megabytes(u.done), total: megabytes(u.total) })}</p>
      <${Bar} done=${u.done} total=${u.total} />`;
  } else if (u.state === 'installer') {
    body = html`<p>${t('Android asks whether to update Kelvara: press Update there. The app then starts again by itself.')}</p>`;
  } else if (u.state === 'failed') {
    title = t('Not updated');
    body = html`<p class="selectable">${typeof u.message === 'string' ? u.message : ''}</p>`;
    const repo = typeof u.repo === 'string' ? u.repo : '';
    footer = html`${repo && html`<${Button} kind="ghost" icon="external" label="Open on GitHub" onClick=${() => openLink(`${repo}/releases/latest`)} />`}
      <${Button} icon="refresh" label="Try again" onClick=${() => checkUpdates(true)} />
      <${Button} kind="primary" label="Close" onClick=${dismiss} />`;
  } else {
    body = html`<p>${t('The new version is put in place; the launcher starts again in a moment.')}</p><${Bar} full />`;
  }
  return html`<${Dialog} title=${title} onClose=${busy(u) ? undefined : dismiss} footer=${footer} class="update">${body}<//>`;
}

function rowText(u) {
  const version = versionOf(u);
  switch (u.state) {
    case 'checking': return t('Looking for updates…');
    case 'up_to_date': return t('Kelvara {version} is the latest version.', { version: u.current ?? '' });
    case 'available': return t('Kelvara {version} is available', { version });
    case 'downloading':
      return `${t('Downloading Kelvara {version}', { version })} (${t('{done} of {total} from GitHub', { done: megabytes(u.done), total: megabytes(u.total) })})`;
    case 'installing': case 'installer': case 'restarting': return t('Installing Kelvara {version}', { version });
    case 'failed': return typeof u.message === 'string' ? u.message : '';
    default: return '';
  }
}

export function UpdateRow() {
  useStore();
  const u = S.update;
  if (!u || !u.allowed) return null;
  const words = rowText(u);
  return html`<div class="update-row row">
    <span class=${`grow${u.state === 'failed' ? '' : ' muted'}`}>${words}</span>
    ${u.state === 'available'
      ? html`<${Button} kind="primary" small icon="download" label="Update now" disabled=${gameRunning()} onClick=${installUpdate} />`
      : html`<${Button} small icon="refresh" label="Check now" disabled=${busy(u)} onClick=${() => checkUpdates(true)} />`}
    ${S.boot && S.boot.versions && html`<${Button} kind="ghost" small label="What's new" onClick=${openChangelog} />`}
  </div>`;
}
