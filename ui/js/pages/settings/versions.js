// The version dialog of the Settings page: any listed launcher version is
// installed side by side and started. The job runs in the program; the dialog
// follows it and cannot be closed meanwhile.
import { html, useEffect, useRef, useState } from '../../../vendor/preact-htm.js';
import { call } from '../../api.js';
import { t, bytes } from '../../i18n.js';
import { Button, Dialog, Notice, Spinner, Tag } from '../../ui.js';
import { reloadSettings } from '../../data.js';
import { shortDate } from '../../changelog.js';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
const FOLLOWED = ['downloading', 'installing'];
const SHOWN = [...FOLLOWED, 'installed'];

function Progress({ job }) {
  if (job.state === 'downloading') {
    const total = Number(job.total) || 0;
    const share = total > 0 ? Math.min(100, (Number(job.done) / total) * 100) : 0;
    return html`<div class="stack">
      <b>${t('Downloading Kelvara {version}', { version: job.version ?? '' })}</b>
      ${total > 0
        ? html`<div class="progress"><span style=${{ width: `${share.toFixed(1)}%` }}></span></div>
          <div class="muted num">${bytes(job.done)} / ${bytes(total)}</div>`
        : html`<div class="row"><${Spinner} /></div>`}
    </div>`;
  }
  return html`<div class="stack">
    <b>${t('Installing Kelvara {version}', { version: job.version ?? '' })}</b>
    <div class="progress"><span style=${{ width: '100%' }}></span></div>
    <div class="muted">${t('The new version is put in place; the launcher starts again in a moment.')}</div>
  </div>`;
}

function Row({ release, disabled, picked, onPick }) {
  const date = shortDate(release.date);
  return html`<button type="button" class=${`version-row${picked ? ' chosen' : ''}`} disabled=${disabled}
      aria-pressed=${picked} onClick=${onPick}>
    <span class="grow">
      <b>Kelvara ${release.version}</b>
      <span class="sub muted">${[date, bytes(release.size)].filter(Boolean).join(', ')}</span>
    </span>
    ${release.latest && html`<${Tag} kind="ok">${t('Latest')}<//>`}
    ${release.beta && html`<${Tag}>${t('Beta')}<//>`}
    ${release.current && html`<${Tag} kind="accent">${t('Installed')}<//>`}
    ${release.broken === 'here' && html`<${Tag} kind="danger">${t('Did not start on this computer')}<//>`}
    ${release.broken === 'listed' && html`<${Tag} kind="danger">${t('Known to be broken')}<//>`}
  </button>`;
}

export function VersionsDialog({ onClose }) {
  const [view, setView] = useState({ state: 'reading' });
  const [pick, setPick] = useState(null);
  const [failure, setFailure] = useState(null);
  const live = useRef(true);
  const timer = useRef(null);
  const restarted = useRef(false);

  const show = (next) => live.current && setView(next);
  const readList = async () => {
    show({ state: 'reading' });
    setPick(null);
    try {
      const answer = await call('versions');
      show({ state: 'list', answer: isObject(answer) ? answer : {} });
    } catch (e) {
      show({ state: 'unread', error: message(e) });
    }
  };
  // Once installed, the settings are read again (the program turned update
  // checks off for an older version) and the new version is started.
  const installed = async (job) => {
    if (restarted.current) return;
    restarted.current = true;
    try {
      await reloadSettings();
    } catch {
      // The restart matters more.
    }
    try {
      await call('version_restart');
    } catch (e) {
      show({ state: 'job', job: { ...job, state: 'stuck', error: message(e) } });
    }
  };
  const follow = (job) => {
    if (!live.current) return;
    if (!isObject(job) || (!SHOWN.includes(job.state) && job.state !== 'failed')) {
      readList();
      return;
    }
    show({ state: 'job', job });
    if (job.state === 'installed') installed(job);
    if (!FOLLOWED.includes(job.state)) return;
    timer.current = setTimeout(async () => {
      let next;
      try {
        next = await call('version_status');
      } catch (e) {
        next = { ...job, state: 'failed', error: message(e) };
      }
      follow(next);
    }, 400);
  };
  useEffect(() => {
    (async () => {
      let job = null;
      try {
        job = await call('version_status');
      } catch {
        job = null;
      }
      if (isObject(job) && SHOWN.includes(job.state)) follow(job);
      else readList();
    })();
    return () => {
      live.current = false;
      clearTimeout(timer.current);
    };
  }, []);

  const install = async () => {
    setFailure(null);
    let job;
    try {
      job = await call('version_install', { version: pick });
    } catch (e) {
      setFailure(t(message(e)));
      return;
    }
    follow(job);
  };

  const job = view.state === 'job' ? view.job : null;
  const working = !!job && (FOLLOWED.includes(job.state) || job.state === 'installed');
  const close = working ? undefined : onClose;
  let body;
  let footer;
  if (view.state === 'reading') {
    body = html`<div class="row"><${Spinner} /><span>${t('Asking GitHub for the releases…')}</span></div>`;
    footer = html`<${Button} label="Cancel" onClick=${onClose} />`;
  } else if (view.state === 'unread') {
    body = html`<${Notice} kind="danger"><div>${t('The list of versions could not be read.')}</div><div class="selectable">${view.error}</div><//>`;
    footer = html`<${Button} label="Close" onClick=${onClose} /><${Button} kind="primary" icon="refresh" label="Try again" onClick=${readList} />`;
  } else if (job && job.state === 'failed') {
    body = html`<${Notice} kind="danger"><div><b>${t('Kelvara {version} was not installed', { version: job.version ?? '' })}</b></div>
      <div class="selectable">${typeof job.error === 'string' ? job.error : ''}</div><//>`;
    footer = html`<${Button} label="Close" onClick=${onClose} /><${Button} kind="primary" icon="refresh" label="Try again" onClick=${readList} />`;
  } else if (job && job.state === 'stuck') {
    body = html`<${Notice} kind="danger"><div><b>${t('Kelvara {version} is installed: start it again yourself.', { version: job.version ?? '' })}</b></div>
      <div class="selectable">${job.error}</div><//>`;
    footer = html`<${Button} kind="primary" label="Close" onClick=${onClose} />`;
  } else if (job) {
    body = html`<${Progress} job=${job} />`;
  } else {
    const answer = view.answer;
    const blocked = typeof answer.blocked === 'string' && answer.blocked ? answer.blocked : null;
    const list = Array.isArray(answer.list) ? answer.list.filter((r) => isObject(r) && typeof r.version === 'string') : [];
    const chosen = list.find((r) => r.version === pick);
    body = html`<div class="stack">
      ${blocked && html`<${Notice} kind="warn"><div>${t('Versions cannot be installed here.')}</div><div>${blocked}</div><//>`}
      <div class="version-list">${list.map((r) => html`<${Row} key=${r.version} release=${r} picked=${r.version === pick}
        disabled=${!!r.current || r.version === answer.current || !!r.broken || !!blocked} onPick=${() => setPick(r.version)} />`)}</div>
      ${chosen && html`<${Notice}>
        <div>${t('Kelvara {version} is downloaded from GitHub and takes the place of this version; the launcher then starts again. Your mods, settings and saves stay as they are.', { version: chosen.version })}</div>
        ${!chosen.latest && html`<div>${t('Update checks are turned off so that this version stays. To come back, choose the latest version in this list, or download it from GitHub if Kelvara {version} does not have this list yet.', { version: chosen.version })}</div>`}
      <//>`}
      ${failure && html`<${Notice} kind="danger"><div class="selectable">${failure}</div><//>`}
    </div>`;
    footer = html`<${Button} label="Cancel" onClick=${onClose} />
      <${Button} kind="primary" icon="download" disabled=${!chosen || !!blocked} onClick=${install}>
        <span>${chosen ? t('Install Kelvara {version}', { version: chosen.version }) : t('Install')}</span>
      <//>`;
  }
  return html`<${Dialog} title="Choose a version" onClose=${close} footer=${footer} class="versions">${body}<//>`;
}
