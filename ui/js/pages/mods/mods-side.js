// The Mods page's side column: choosing what to install (file dialogs on the
// desktop, the storage browser on the phone), the install jobs and the Mods inbox.
import { html, useState, useEffect } from '../../../vendor/preact-htm.js';
import { S, set, toast } from '../../store.js';
import { call, onPhone } from '../../api.js';
import { t, plural, bytes, en } from '../../i18n.js';
import { Button, Card, Field, Select, Spinner, Notice, Dialog, Icon } from '../../ui.js';
import { installMod, pollNow, jobRunning, reread, loadContent } from '../../data.js';
import { list, text } from '../../data/names.js';

const MODES = [['auto', 'Auto'], ['extract', en('Unpacked')], ['inplace', en('Used in place')]];

const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const phoneLayout = () => onPhone || new URLSearchParams(window.location.search).get('host') === 'phone';

export function jobPct(job) {
  const bytesTotal = Number(job && job.bytes_total);
  if (bytesTotal > 0) return (100 * Number(job.bytes_done || 0)) / bytesTotal;
  const filesTotal = Number(job && job.files_total);
  if (filesTotal > 0) return (100 * Number(job.files_done || 0)) / filesTotal;
  return 0;
}

// After either HOF command the mods are read again, whatever it answered.
export async function hofCommand(cmd, args) {
  try {
    const added = await call(cmd, args);
    toast(t(Number(added) > 0 ? 'HOF files added for every bus.' : 'These HOF files were already there.'), 'ok');
  } catch (e) {
    toast(t(message(e)), 'error');
  }
  reread('mods', 'mods_status').catch(() => {});
  loadContent();
}

async function pickAndInstall(archive) {
  let path;
  try {
    path = await call('pick_mod', { archive });
  } catch {
    return;
  }
  if (typeof path === 'string' && path !== '') installMod(path);
}

async function addHofs() {
  let files;
  try {
    files = await call('pick_hofs', { title: t('Choose HOF files'), filter: t('RUVO depot files') });
  } catch {
    return;
  }
  const chosen = list(files).filter((f) => typeof f === 'string');
  if (chosen.length === 0) return;
  await hofCommand('add_hofs', { files: chosen });
}

export function StorageBrowser({ archives, onClose }) {
  const [listing, setListing] = useState(null);
  const [error, setError] = useState('');
  const open = async (path) => {
    try {
      const answer = await call('list_dir', { path, archives });
      setListing(isObject(answer) ? answer : { path: '', dirs: [], files: [] });
      setError('');
    } catch (e) {
      setError(message(e));
    }
  };
  useEffect(() => {
    open(null);
  }, []);
  const here = listing ? text(listing.path) : '';
  const join = (name) => `${here.replace(/\/+$/, '')}/${name}`;
  const choose = (path) => {
    onClose();
    installMod(path);
  };
  const dirs = list(listing && listing.dirs).filter((d) => typeof d === 'string');
  const files = list(listing && listing.files).filter((f) => typeof f === 'string');
  const parent = listing && typeof listing.parent === 'string' ? listing.parent : null;
  return html`<${Dialog} title=${archives ? 'Choose an archive' : 'Choose a folder'} modal onClose=${onClose} class="storage-browser"
      footer=${html`<${Button} label="Close" onClick=${onClose} />
        ${!archives && listing && html`<${Button} kind="primary" label="Install this folder" onClick=${() => choose(here)} />`}`}>
    ${error && html`<${Notice} kind="danger">${error}<//>`}
    ${!listing && !error && html`<${Spinner} />`}
    ${listing && html`<div class="storage-path ellipsis muted" title=${here}>${here}</div>
      <div class="storage-list">
        ${parent !== null && html`<button type="button" class="storage-item" data-kind="up" onClick=${() => open(parent)}>
          <${Icon} name="left" size=${18} /><span>..</span></button>`}
        ${dirs.map((d) => html`<button type="button" class="storage-item" data-kind="dir" onClick=${() => open(join(d))}>
          <${Icon} name="folder" size=${18} /><span class="ellipsis">${d}</span></button>`)}
        ${files.map((f) => html`<button type="button" class="storage-item" data-kind="file" onClick=${() => choose(join(f))}>
          <${Icon} name="file" size=${18} /><span class="ellipsis">${f}</span></button>`)}
        ${dirs.length === 0 && files.length === 0 && html`<div class="muted storage-empty">${t('Nothing here')}</div>`}
      </div>`}
  <//>`;
}

function Inspection() {
  const info = S.modInfo;
  if (!info) return null;
  if (typeof info.error === 'string') return html`<div class="danger-text">${info.error}</div>`;
  if (!info.is_archive) return null;
  const head = t('{size} archive, {files}, {unpacked} unpacked',
    { size: bytes(info.archive_bytes), files: plural(Number(info.files) || 0, 'file', 'files'), unpacked: bytes(info.unpacked_bytes) });
  const room = info.fits
    ? html`<span>${t('fits ({free} free)', { free: bytes(info.free_bytes) })}</span>`
    : html`<span class="warn-text">${t('does not fit: needs {needed}, {free} free', { needed: bytes(info.needed_bytes), free: bytes(info.free_bytes) })}</span>`;
  let place = '';
  if (info.in_place_ok) place = ` - ${t('can be used in place')}`;
  else if (typeof info.in_place === 'string' && info.in_place) place = ` - ${info.in_place}`;
  return html`<div class="mod-inspection muted">${head} - ${room}${place}</div>`;
}

export function InstallCard({ status }) {
  const [browsing, setBrowsing] = useState(null);
  const phone = phoneLayout();
  const choose = (archive) => (phone ? setBrowsing({ archive }) : pickAndInstall(archive));
  const path = typeof S.modPath === 'string' ? S.modPath : '';
  const answered = status && !status.error;
  return html`<${Card} title="Install a mod" class="install-card">
    <div class="row wrap">
      <${Button} icon="folder" label="Choose a folder" onClick=${() => choose(false)} />
      <${Button} icon="download" label="Choose archive" onClick=${() => choose(true)} />
      ${!phone && html`<${Button} icon="file" label="Add HOF files to buses" onClick=${addHofs} />`}
    </div>
    <${Field} label="Archive install mode">
      <${Select} value=${S.modMode || 'auto'} options=${MODES} onChange=${(v) => set({ modMode: v })} />
    <//>
    ${path && html`<div class="mod-path ellipsis" title=${path}>${path}</div><${Inspection} />`}
    <div class=${`drop-zone${S.dropOver ? ' over' : ''}`}>${t('Drop a folder or an archive here')}</div>
    ${answered && html`<div class="muted mod-free">${t('Free space: {n}', { n: bytes(status.free_bytes) })}</div>`}
    ${browsing && html`<${StorageBrowser} archives=${browsing.archive} onClose=${() => setBrowsing(null)} />`}
  <//>`;
}

export function Job({ job }) {
  const running = jobRunning(job);
  const pct = jobPct(job);
  const cancel = async () => {
    try {
      await call('mod_cancel', { id: job.id });
    } catch (e) {
      toast(t(message(e)), 'error');
    }
    await pollNow();
  };
  const dot = job.state === 'done' ? 'ok' : job.state === 'cancelled' ? '' : 'danger';
  const totals = Number(job.files_total) > 0
    ? [t('{done} / {files}', { done: Number(job.files_done) || 0, files: plural(Number(job.files_total), 'file', 'files') }),
      `${bytes(job.bytes_done)} / ${bytes(job.bytes_total)}`].join(' - ')
    : '';
  const warnings = list(job.warnings).filter((w) => typeof w === 'string');
  return html`<div class="job" data-job=${job.id} data-state=${text(job.state)}>
    <div class="job-head">
      ${running ? html`<${Spinner} />` : html`<span class=${`dot ${dot}`}></span>`}
      <b class="grow ellipsis">${text(job.name)}</b>
      <span class="muted job-state">${t(text(job.state))}</span>
      ${running && html`<${Button} small icon="x" label="Cancel" onClick=${cancel} />`}
    </div>
    ${running && html`<div class="progress"><span style=${{ width: `${Math.min(100, pct)}%` }}></span></div>
      ${totals && html`<div class="muted job-totals">${totals}</div>`}`}
    ${text(job.message) && html`<div class=${job.state === 'failed' ? 'danger-text' : 'muted'}>${text(job.message)}</div>`}
    ${warnings.length > 0 && html`<div class="warn-text">${warnings.join(' - ')}</div>`}
  </div>`;
}

export function InstallsCard() {
  const jobs = list(S.poll && S.poll.jobs).filter(isObject);
  const clear = async () => {
    try {
      await call('mods_clear_finished');
    } catch (e) {
      toast(t(message(e)), 'error');
      return;
    }
    await pollNow();
  };
  return html`<${Card} title="Installs" class="installs-card"
      actions=${jobs.some((j) => !jobRunning(j)) && html`<${Button} small label="Clear finished" onClick=${clear} />`}>
    ${jobs.length === 0
      ? html`<div class="muted">${t('Nothing installed since the launcher started. Big archives are checked against the free disk space before anything is unpacked; a cancelled or failed install leaves nothing behind.')}</div>`
      : jobs.map((j) => html`<${Job} key=${j.id} job=${j} />`)}
  <//>`;
}

export function InboxCard({ status }) {
  const inbox = text(status.inbox);
  const items = list(status.inbox_items).filter((x) => typeof x === 'string');
  const open = () => call('open_path', { path: inbox }).catch((e) => toast(t(message(e)), 'error'));
  return html`<${Card} title="The Mods folder" class="inbox-card">
    <div>${t('Anything put into this folder is installed by itself once it has finished copying.')}</div>
    <div class="row"><span class="grow ellipsis muted" title=${inbox}>${inbox}</span>
      <${Button} small label="Open" onClick=${open} /></div>
    ${items.length > 0 && html`<div class="muted">${t('In it now: {}', [items.join(', ')])}</div>`}
  <//>`;
}
