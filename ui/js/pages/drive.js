// The page as it stands so far: its heading.
import { html, PageHead } from '../ui.js';

export function DrivePage() {
  return html`<${PageHead} title="Drive" />`;
}
