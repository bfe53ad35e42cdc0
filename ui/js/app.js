// The page's entry: the desktop frame (menu, current page, dialogs over it and
// the corner messages), started here together with the data layer. Exports nothing.
import { html, render, useState, useEffect } from '../vendor/preact-htm.js';
import { S, set, useStore, remembered, remember } from './store.js';
import { onDrop, onPhone } from './api.js';
import { t, plainText } from './i18n.js';
import { Icon, Spinner, Notice } from './ui.js';
import { boot, installMod, jobRunning, fitWindow, applyTheme } from './data.js';
import { runningGames } from './data/poll.js';
import { watchGameEnds, GameEndDialogs } from './crash.js';
import { UpdateDialog, startUpdates } from './updates.js';
import { ChangelogDialog } from './changelog.js';
import { MobileApp } from './mobile/mobile.js';
import { problems } from './pages/troubleshoot/troubleshoot.js';
import { GROUPS, pageOf } from './nav.js';
import { Boundary } from './boundary.js';

const phone = onPhone || new URLSearchParams(window.location.search).has('phone');

// Without a stored form, a narrow window starts with the menu as icons.
function startForm() {
  const stored = remembered('sidebar', '');
  if (stored === 'icons' || stored === 'full') return stored;
  return window.innerWidth < 1380 ? 'icons' : 'full';
}

function useFocus() {
  const [focused, setFocused] = useState(() => document.hasFocus());
  useEffect(() => {
    const on = () => setFocused(true);
    const off = () => setFocused(false);
    window.addEventListener('focus', on);
    window.addEventListener('blur', off);
    return () => {
      window.removeEventListener('focus', on);
      window.removeEventListener('blur', off);
    };
  }, []);
  return focused;
}

function count(id) {
  if (id === 'games') return runningGames(S.poll);
  if (id === 'mods') return (S.poll && Array.isArray(S.poll.jobs) ? S.poll.jobs : []).filter(jobRunning).length;
  if (id === 'troubleshoot') return problems(S).length;
  return 0;
}

function Entry({ entry, current }) {
  const label = t(entry.label);
  const n = count(entry.id);
  return html`<button type="button" class=${`nav-item${current ? ' active' : ''}`} title=${label}
      aria-current=${current ? 'page' : undefined} data-page=${entry.id} onClick=${() => set({ page: entry.id })}>
    <${Icon} name=${entry.icon} size=${19} />
    <span class="nav-label">${label}</span>
    ${n > 0 && html`<span class="nav-badge num">${n}</span>`}
  </button>`;
}

function DriverChip({ current }) {
  const name = (S.profile && typeof S.profile.name === 'string' && S.profile.name)
    || (S.config && typeof S.config.profile === 'string' && S.config.profile) || '';
  const level = S.profile && S.profile.level != null ? t('Level {n}', { n: S.profile.level }) : t('Choose a driver');
  return html`<button type="button" class=${`driver-chip${current ? ' active' : ''}`} onClick=${() => set({ page: 'profile' })}>
    <span class="avatar">${name ? name.charAt(0).toUpperCase() : '?'}</span>
    <span class="driver-text">
      <span class="driver-name ellipsis">${name || t('No driver')}</span>
      <span class="driver-level ellipsis">${level}</span>
    </span>
  </button>`;
}

function Menu({ form, onFlip, page }) {
  const icons = form === 'icons';
  const version = S.boot && typeof S.boot.version === 'string' ? S.boot.version : '';
  return html`<nav class=${`sidebar${icons ? ' icons' : ''}`}>
    <div class="brand">
      <img class="brand-logo" src="logo.svg" alt="" />
      <div class="brand-text">
        <b>Kelvara</b>
        <span class="brand-sub">${t('Launcher')} ${version}</span>
      </div>
    </div>
    ${GROUPS.map(([title, entries]) => html`<div class="nav-group">${t(title)}</div>
      ${entries.map((entry) => html`<${Entry} entry=${entry} current=${entry.id === page} />`)}`)}
    <div class="grow"></div>
    <button type="button" class="nav-item sidebar-collapse" title=${t(icons ? 'Expand the menu' : 'Collapse the menu')} onClick=${onFlip}>
      <${Icon} name=${icons ? 'right' : 'left'} size=${19} />
      <span class="nav-label">${t('Collapse the menu')}</span>
    </button>
    <${DriverChip} current=${page === 'profile'} />
  </nav>`;
}

const TOAST_ICONS = { error: 'alert', ok: 'check' };

function Toasts() {
  return html`<div class="toasts">
    ${S.toasts.map((m) => html`<div key=${m.id} class=${`toast ${m.kind}`}>
      <${Icon} name=${TOAST_ICONS[m.kind] || 'info'} size=${18} />
      <span class="toast-text selectable">${m.text}</span>
    </div>`)}
  </div>`;
}

function Splash() {
  return html`<div class="splash">
    ${S.errors.boot ? html`<div class="splash-error"><${Notice} kind="danger">${S.errors.boot}<//></div>` : html`<${Spinner} />`}
  </div>`;
}

function Frame() {
  useStore();
  const [form, setForm] = useState(startForm);
  const focused = useFocus();
  if (!S.ready) return html`<${Splash} />`;
  if (phone) {
    return html`<${MobileApp} /><${Boundary} where="dialogs" quiet><${GameEndDialogs} /><${UpdateDialog} /><//><${Toasts} />`;
  }
  const entry = pageOf(S.page);
  const resting = !(S.boot && S.boot.selftest) && !(S.settings && S.settings.launcher_rest === false)
    && runningGames(S.poll) > 0 && !focused;
  const flip = () => {
    const next = form === 'icons' ? 'full' : 'icons';
    remember('sidebar', next);
    setForm(next);
  };
  return html`<div class=${`frame${S.dropOver ? ' drop-over' : ''}`}>
      <${Menu} form=${form} onFlip=${flip} page=${entry.id} />
      <main class="main">
        ${resting && html`<div class="resting">
          <${Icon} name="bus" size=${40} />
          <p>${t('The launcher rests while you drive, so that the game has the graphics card to itself. It is back as soon as the game ends.')}</p>
        </div>`}
        <div key=${entry.id} class=${`page page-${entry.id}`} hidden=${resting}><${Boundary} where=${entry.id}><${entry.page} /><//></div>
      </main>
    </div>
    <${Boundary} where="dialogs" quiet><${GameEndDialogs} /><${UpdateDialog} /><${ChangelogDialog} /><//><${Toasts} />`;
}

async function dropped(paths) {
  if (!S.ready || S.page === 'setup') return;
  set({ page: 'mods' });
  for (const path of paths) await installMod(path);
}

function main() {
  if (phone) document.documentElement.classList.add('phone');
  plainText(document.body);
  fitWindow();
  let resized = null;
  window.addEventListener('resize', () => {
    clearTimeout(resized);
    resized = setTimeout(fitWindow, 100);
  });
  render(html`<${Frame} />`, document.getElementById('app'));
  watchGameEnds();
  onDrop(dropped, (over) => {
    if (S.dropOver !== over) set({ dropOver: over });
  });
  boot().then(() => {
    if (S.boot.selftest) import('./selftest.js').then((m) => m.selftest());
    else startUpdates();
  }, (e) => set((s) => ({ errors: { ...s.errors, boot: e && typeof e.message === 'string' ? e.message : String(e) } })));
  try {
    window.matchMedia('(prefers-color-scheme: light)').addEventListener('change', () => applyTheme());
  } catch {
    // A browser without the query keeps the theme it has.
  }
}

main();
