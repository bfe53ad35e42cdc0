// The dialog in which the player chooses the duty's map: searched, sorted by
// shown name, switches only for the kinds of maps that are there.
import { html, useState } from '../../../vendor/preact-htm.js';
import { S } from '../../store.js';
import { t, plural, language, en } from '../../i18n.js';
import { Dialog, Search, Segmented, Picture, Empty } from '../../ui.js';
import { choose } from '../../data.js';
import { list, text, MODES, modeLabel, shownModes } from '../../data/names.js';
import { mapPicture } from './duty-helpers.js';

const shownName = (m) => text(m.friendly) || text(m.name);

let collator = null;
function compareNames(a, b) {
  if (!collator || collator.lang !== language) {
    try {
      collator = { lang: language, c: new Intl.Collator(language) };
    } catch {
      collator = { lang: language, c: new Intl.Collator('en') };
    }
  }
  return collator.c.compare(a, b);
}

// The maps the picker shows for a switch, a mode and a typed query.
export function pickMaps(maps, origin, mode, query) {
  const q = query.trim().toLowerCase();
  return maps.filter((m) => {
    if (origin === 'stock' && m.installed) return false;
    if (origin === 'mods' && !m.installed) return false;
    const modes = list(m.transport);
    if (mode && modes.length > 0 && !modes.includes(mode)) return false;
    return !q || [text(m.friendly), text(m.name), text(m.file)].join(' ').toLowerCase().includes(q);
  }).sort((a, b) => compareNames(shownName(a), shownName(b)));
}

export function MapPicker({ onClose }) {
  const [query, setQuery] = useState('');
  const [origin, setOrigin] = useState('all');
  const [mode, setMode] = useState('');
  const maps = list(S.maps).filter((m) => m && typeof m.file === 'string');
  const anyMod = maps.some((m) => m.installed);
  const named = new Set(maps.flatMap((m) => list(m.transport)));
  const modes = MODES.filter((m) => named.has(m));
  const shown = pickMaps(maps, origin, mode, query);
  const pick = (m) => {
    choose({ map: m.file, entry: -1, start_trip: null });
    onClose();
  };
  // A click inside must not reach the row that opened the picker.
  return html`<div class="map-picker-host" onClick=${(e) => e.stopPropagation()}>
    <${Dialog} title="Choose a map" wide onClose=${onClose} class="map-picker">
      <div class="map-picker-controls">
        <${Search} value=${query} onInput=${setQuery} placeholder="Search maps" autofocus />
        ${anyMod && html`<${Segmented} value=${origin} onChange=${setOrigin}
          options=${[['all', en('All')], ['stock', 'RUVO 2'], ['mods', 'Mods']]} />`}
        ${modes.length > 0 && html`<${Segmented} value=${mode} onChange=${setMode}
          options=${[['', 'Any mode'], ...modes.map((m) => [m, modeLabel(m)])]} />`}
        <span class="muted num">${plural(shown.length, 'map', 'maps')}</span>
      </div>
      ${shown.length === 0 ? html`<${Empty} icon="map" title="No map found" />` : html`<div class="map-grid">
        ${shown.map((m) => {
          const modesText = shownModes(m).map(modeLabel).join(', ');
          const entries = list(m.entry_points).length;
          return html`<button type="button" class=${`map-tile${S.choice && S.choice.map === m.file ? ' on' : ''}`} onClick=${() => pick(m)}>
            <${Picture} src=${mapPicture(m.file)} class="map-tile-picture" />
            <b class="ellipsis">${shownName(m)}</b>
            <span class="muted ellipsis">${modesText ? `${modesText} - ` : ''}${t(m.installed ? 'Mod' : 'RUVO 2')} - ${plural(entries, 'entry point', 'entry points')}</span>
          </button>`;
        })}
      </div>`}
    <//>
  </div>`;
}
