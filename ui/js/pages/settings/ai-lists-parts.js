// What the AI Lists tab's parts share: the model over the store's `ai`, the
// edits made through it, the vehicle names the library gives, and the side
// list, the preview stage and a vehicle's heading.
import { html } from '../../../vendor/preact-htm.js';
import { S, set, toast } from '../../store.js';
import { call } from '../../api.js';
import { t } from '../../i18n.js';
import { Icon } from '../../ui.js';
import { BusPreview } from '../../preview.js';
import { listsModel, groupKey, fileKey } from './ai-lists-model.js';

export const list = (v) => (Array.isArray(v) ? v : []);
export const text = (v) => (typeof v === 'string' ? v : '');
const copy = (v) => JSON.parse(JSON.stringify(v));

const get = () => S.ai;
export const up = (patch) => set((s) => ({ ai: { ...s.ai, ...patch } }));
export const model = listsModel({ call, get, up, toast, t });

// A vehicle as the library names it, else its file name without folder and extension.
const fileTitle = (file) => {
  const parts = text(file).split(/[\\/]/);
  return parts[parts.length - 1].replace(/\.[^.]*$/, '').replace(/_/g, ' ').trim();
};
const libOf = (file) => (S.ai.libIndex ? S.ai.libIndex.get(fileKey(file)) : null);
export const nameOf = (file) => text(libOf(file)?.name) || fileTitle(file);
const folderOf = (file) => {
  const found = libOf(file);
  if (found) return text(found.folder);
  const parts = text(file).split(/[\\/]/);
  return parts.length > 2 ? parts[1] : '';
};

// Edits one group (found by key) on a copy of the groups.
export const editGroup = (key, fn) => model.change((s) => ({
  groups: s.groups.map((g) => (groupKey(g) === key ? fn(copy(g)) : g)),
}));
export const editRules = (fn) => model.change((s) => ({ rules: fn(copy(s.rules)) }));
export const resetGroup = (key) => model.change((s) => {
  const own = list(s.data && s.data.defaults).find((d) => groupKey(d) === key);
  return own ? { groups: s.groups.map((g) => (groupKey(g) === key ? copy(own) : g)) } : {};
});
export const openPick = (pick) => model.change({ pick });
export const focus = (file, paint = '') => up({ focus: file ? { file, paint } : null });

function ChangedDot({ on }) {
  return on ? html`<span class="dot accent ai-changed" title=${t('Changed')}></span>` : null;
}

export function Side({ items, chosen, onChoose, children }) {
  return html`<div class="ai-side">
    ${children}
    <div class="ai-side-list" role="list">
      ${items.map((item) => html`<button type="button" key=${item.key} role="listitem"
          class=${`ai-side-item${item.key === chosen ? ' chosen' : ''}`} aria-current=${item.key === chosen ? 'true' : undefined}
          data-key=${item.key} onClick=${() => onChoose(item.key)}>
        <span class="grow">
          <span class="ai-side-title ellipsis">${item.title}</span>
          <span class="ai-side-sub ellipsis">${item.sub}</span>
        </span>
        <${ChangedDot} on=${item.changed} />
        ${item.count != null && html`<span class="ai-count num">${item.count}</span>`}
      </button>`)}
    </div>
  </div>`;
}

// The vehicle shown in the game's renderer, or the hint when there is none.
export function Stage({ file, paint }) {
  const c = S.choice || {};
  if (!file) {
    return html`<div class="ai-stage"><div class="empty-view ai-stage-empty"><${Icon} name="bus" size=${32} />
      <span>${t('Click a vehicle to see it here.')}</span></div></div>`;
  }
  const look = { bus: text(file).replace(/\\/g, '/'), paint: text(paint), map: S.ai.map, weather: c.weather, time: c.time, date: c.date };
  return html`<div class="ai-stage">
    <div class="ai-stage-view"><${BusPreview} look=${look} /></div>
    <div class="ai-stage-name">${nameOf(file)}</div>
    <div class="muted small">${folderOf(file)}${paint ? ` · ${paint}` : ''}</div>
  </div>`;
}

export function VehicleHead({ file, onClick }) {
  return html`<div class="ai-vehicle grow" onClick=${onClick}>
    <div class="ai-vehicle-name ellipsis">${nameOf(file)}</div>
    <div class="muted small ellipsis">${folderOf(file)}</div>
  </div>`;
}
