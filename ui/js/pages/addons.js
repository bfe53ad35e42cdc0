// The page as it stands so far: its heading.
import { html, PageHead } from '../ui.js';

export function AddonsPage() {
  return html`<${PageHead} title="Add-ons" />`;
}
