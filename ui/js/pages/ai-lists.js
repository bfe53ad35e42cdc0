// The AI Lists tab of the Settings page as it stands so far: an empty state.
import { html, Empty } from '../ui.js';

export function AiListsPage() {
  return html`<${Empty} icon="traffic" title="AI Lists" />`;
}
