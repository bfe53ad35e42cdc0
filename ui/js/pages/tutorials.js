// The page as it stands so far: its heading.
import { html, PageHead } from '../ui.js';

export function TutorialsPage() {
  return html`<${PageHead} title="Tutorials" />`;
}
