// The page as it stands so far: its heading.
import { html, PageHead } from '../ui.js';

export function GamesPage() {
  return html`<${PageHead} title="Running games" />`;
}
