// The kit's button, in a module of its own so that the dialogs the kit
// re-exports can draw it without importing the kit.
import { html } from '../vendor/preact-htm.js';
import { t } from './i18n.js';
import { Icon } from './icons.js';

export const classes = (...names) => names.filter(Boolean).join(' ');
export const tr = (text) => (text == null || text === '' ? text : t(text));
const hasContent = (children) => children != null && children !== false && !(Array.isArray(children) && children.length === 0);

export function Button({ kind, icon, label, children, onClick, disabled, title, type = 'button', big, wide, small }) {
  const bare = icon && !label && !hasContent(children);
  return html`<button type=${type} class=${classes('btn', kind, big && 'big', wide && 'wide', small && 'small', bare && 'icon')}
      onClick=${onClick} disabled=${disabled} title=${tr(title)}>
    ${icon && html`<${Icon} name=${icon} size=${17} />`}
    ${label ? html`<span>${t(label)}</span>` : children}
  </button>`;
}
