// The Drive page: the play-mode bar over the layout the player picked; each
// layout draws the bus stage (bus-stage.js) and the start bar (start-bar.js).
import { html } from '../../../vendor/preact-htm.js';
import { useStore } from '../../store.js';
import { launcherLayout } from '../../data.js';
import { DriveMode } from './drive-mode.js';
import { ClassicDrive } from './drive-classic.js';
import { LayoutDrive } from './drive-layouts.js';

export function DrivePage() {
  useStore();
  const layout = launcherLayout();
  return html`<div class="drive-page">
    <${DriveMode} />
    ${layout === 'classic' ? html`<${ClassicDrive} />` : html`<${LayoutDrive} layout=${layout} />`}
  </div>`;
}
