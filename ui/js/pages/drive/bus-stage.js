// The bus stage: the chosen bus in the duty's world, as the preview draws it,
// with its name under it.
import { html } from '../../../vendor/preact-htm.js';
import { S } from '../../store.js';
import { Empty } from '../../ui.js';
import { text } from '../../data/names.js';
import { curBus, canPreviewBus } from '../../data/server.js';
import { BusPreview } from '../../preview.js';
import { withoutMaker } from './bus-list.js';

// What the bus preview shows: the chosen bus in the duty's world.
export function look() {
  const c = S.choice || {};
  const v = curBus();
  return v ? { bus: v.file, paint: text(c.paint), map: c.map, weather: text(c.weather), time: c.time, date: c.date } : null;
}

export const busTitle = (v) => (v ? withoutMaker(text(v.name), text(v.manufacturer)) : '');

export function BusStage() {
  const c = S.choice || {};
  const v = curBus();
  if (!v) return html`<div class="stage empty bus-stage"><${Empty} icon="bus" /></div>`;
  if (!canPreviewBus(v, c.paint)) {
    return html`<div class="stage empty bus-stage"><${Empty} icon="bus" text="Server bus: preview is available after verified download" /></div>`;
  }
  const paint = text(c.paint) || text(v.default_paint);
  return html`<div class="stage bus-stage">
    <${BusPreview} look=${look()} />
    <div class="bus-caption"><b>${busTitle(v)}</b><span>${[text(v.manufacturer), paint].filter(Boolean).join(' | ')}</span></div>
  </div>`;
}
