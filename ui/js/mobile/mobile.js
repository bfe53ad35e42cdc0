// The phone layout: so far the current page alone, without the phone's own rail.
import { html } from '../../vendor/preact-htm.js';
import { S, useStore } from '../store.js';
import { pageOf } from '../nav.js';

export function MobileApp() {
  useStore();
  const entry = pageOf(S.page);
  return html`<div class="mobile-main scroll">
    <div key=${entry.id} class=${`page page-${entry.id}`}><${entry.page} /></div>
  </div>`;
}
