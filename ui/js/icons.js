// One glyph of the page's icon set, by the launcher's own name for it.
import { html } from '../vendor/preact-htm.js';
import { SYMBOLS } from './symbols.js';

export function Icon({ name, size = 20 }) {
  const d = Object.prototype.hasOwnProperty.call(SYMBOLS, name) ? SYMBOLS[name] : SYMBOLS.info;
  return html`<svg class="icon" width=${size} height=${size} viewBox="0 -960 960 960" fill="currentColor"
    aria-hidden="true" focusable="false"><path d=${d} /></svg>`;
}
