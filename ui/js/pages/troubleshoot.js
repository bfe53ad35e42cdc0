// The page as it stands so far: its heading.
import { html, PageHead } from '../ui.js';

// The problem groups of the installed content in the state given; none known yet.
export function problems() {
  return [];
}

export function TroubleshootPage() {
  return html`<${PageHead} title="Troubleshooting" />`;
}
