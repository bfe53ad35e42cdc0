// The page as it stands so far: its heading.
import { html, PageHead } from '../ui.js';

export function ModsPage() {
  return html`<${PageHead} title="Mods" />`;
}
