// The phone layout: a rail of six tabs on the left and one page beside it.
// Drive is the phone's own (js/mobile/drive.js); the other tabs show the
// desktop's pages, and More lists the pages that have no tab of their own.
import { html } from '../../vendor/preact-htm.js';
import { S, set, useStore } from '../store.js';
import { t } from '../i18n.js';
import { Icon } from '../ui.js';
import { pageOf } from '../nav.js';
import { runningGames } from '../data/poll.js';
import { problems } from '../pages/troubleshoot/troubleshoot.js';
import { PhoneDrive } from './drive.js';
import { Boundary } from '../boundary.js';

export const TABS = [
  ['drive', 'Drive', 'bus'],
  ['multiplayer', 'Servers', 'globe'],
  ['profile', 'Profile', 'user'],
  ['mods', 'Mods', 'puzzle'],
  ['settings', 'Settings', 'sliders'],
  ['more', 'More', 'help'],
];

// The pages More leads to, in its order, with their glyphs.
const MORE = [
  ['games', 'Running games', 'gamepad'],
  ['troubleshoot', 'Troubleshooting', 'alert'],
  ['tutorials', 'Tutorials', 'book'],
  ['setup', 'Setup', 'folder'],
  ['addons', 'Add-ons', 'globe'],
  ['plugins', 'Plugins', 'power'],
];
const REACHABLE = new Set([...TABS.map(([id]) => id), ...MORE.map(([id]) => id), 'controls']);

// The page the phone shows for a page id: any other id (the depot, the
// timetable editor) shows Drive.
export const phonePage = (id) => (REACHABLE.has(id) ? id : 'drive');

// The tab marked while a page is shown.
export function tabOf(page) {
  if (page === 'controls') return 'settings';
  if (MORE.some(([id]) => id === page)) return 'more';
  return page;
}

function moreCount(id) {
  if (id === 'games') return runningGames(S.poll);
  if (id === 'troubleshoot') return problems(S).length;
  return 0;
}

function MoreList() {
  const version = S.boot && typeof S.boot.version === 'string' ? S.boot.version : '';
  return html`<div class="more-list">
    <h1>${t('More')}</h1>
    <div class="phone-group">
      ${MORE.map(([id, label, icon]) => {
        const n = moreCount(id);
        return html`<button type="button" class="phone-row" data-page=${id} onClick=${() => set({ page: id })}>
          <${Icon} name=${icon} size=${20} />
          <span class="phone-row-label grow">${t(label)}</span>
          ${n > 0 && html`<span class="phone-count num">${n}</span>`}
          <${Icon} name="right" size=${18} />
        </button>`;
      })}
    </div>
    <div class="more-version muted"><b>Kelvara</b> <span class="num">${version}</span></div>
  </div>`;
}

function Rail({ page }) {
  const marked = tabOf(page);
  const playing = runningGames(S.poll) > 0;
  return html`<nav class="phone-rail">
    ${TABS.map(([id, label, icon]) => html`<button type="button" class=${`rail-tab${marked === id ? ' on' : ''}`}
        data-tab=${id} aria-current=${marked === id ? 'page' : undefined} onClick=${() => set({ page: id })}>
      <span class="rail-glyph"><${Icon} name=${icon} size=${22} />${id === 'more' && playing && html`<span class="rail-dot"></span>`}</span>
      <span class="rail-label">${t(label)}</span>
    </button>`)}
  </nav>`;
}

export function MobileApp() {
  useStore();
  const page = phonePage(S.page);
  let body;
  if (page === 'drive') body = html`<${PhoneDrive} />`;
  else if (page === 'more') body = html`<${MoreList} />`;
  else {
    const entry = pageOf(page);
    body = html`<${entry.page} />`;
  }
  return html`<div class="phone-app">
    <${Rail} page=${page} />
    <main class=${`mobile-main scroll${page === 'drive' ? ' flush' : ''}`}>
      <div key=${page} class=${`page page-${page}`}><${Boundary} where=${page}>${body}<//></div>
    </main>
  </div>`;
}
