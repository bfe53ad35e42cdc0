// The AI Lists tab of the Settings page: which AI cars and buses make up a
// map's traffic and depots, and which bus types run on which line, chosen from
// the vehicles installed. The state lives in the store under `ai`, so edits
// survive leaving the tab; the ordering of reads and saves is the model's.
import { html, useEffect, useMemo, useState } from '../../../vendor/preact-htm.js';
import { S, useStore } from '../../store.js';
import { t, language, en } from '../../i18n.js';
import { Button, Dialog, Empty, Icon, Notice, Search, Segmented, Select, Spinner, Tag, useConfirm } from '../../ui.js';
import { dirty, shouldRead, EMPTY, pickerRows } from './ai-lists-model.js';
import { Stage, list, model, nameOf, text, up } from './ai-lists-parts.js';
import { DepotTab, LinesTab, TrafficTab } from './ai-lists-tabs.js';

// How often the tab was opened while the launcher runs: later visits read the library afresh.
let visits = 0;

const TABS = [['traffic', en('Traffic')], ['depot', en('Depot buses')], ['lines', en('Lines')]];

const PICKS = {
  replace: { title: en('Replace with'), kinds: ['all', 'ai', 'bus'], several: false },
  add: { title: en('Add a vehicle'), kinds: ['all', 'ai', 'bus'], several: true },
  type: { title: en('Replace the type with'), kinds: ['bus', 'all'], several: false },
  newtype: { title: en('Add a type to the depot'), kinds: ['bus', 'all'], several: true },
  rule: { title: en('Add a type to the line'), kinds: ['bus', 'all'], several: true },
};
const KIND_LABELS = { all: en('All'), ai: en('Cars and lorries'), bus: en('Buses') };
const KIND_TAGS = { bus: 'Bus', aircraft: en('Aircraft'), ai: en('AI vehicle') };

function Picker({ a }) {
  const how = PICKS[a.pick.kind] || PICKS.add;
  const [kind, setKind] = useState(how.kinds[0]);
  const [query, setQuery] = useState('');
  const [chosen, setChosen] = useState(null);
  const [ticked, setTicked] = useState(() => []);
  const close = () => model.change({ pick: null });
  const take = (files) => model.pick(files, nameOf);
  const { rows, more } = a.lib ? pickerRows(a.lib, a.libHay, kind, query) : { rows: [], more: false };
  const tick = (file, on) => setTicked((before) => (on ? [...before.filter((f) => f !== file), file] : before.filter((f) => f !== file)));
  const footer = html`<${Button} label="Cancel" onClick=${close} />
    ${ticked.length > 0
      ? html`<${Button} kind="primary" onClick=${() => take(ticked)}>${t('Add the {n} ticked', { n: ticked.length })}<//>`
      : html`<${Button} kind="primary" label="Use this vehicle" disabled=${!chosen} onClick=${() => chosen && take([chosen])} />`}`;
  return html`<${Dialog} title=${how.title} wide modal onClose=${close} footer=${footer} class="ai-picker">
    <div class="ai-picker-body">
      <div class="ai-picker-left stack">
        ${a.pick.kind === 'rule' && html`<${Notice}>${t('A type the depot does not have yet is added to it with a few buses.')}<//>`}
        <${Search} value=${query} onInput=${setQuery} placeholder="Search vehicles" autofocus />
        <${Segmented} value=${kind} onChange=${setKind} options=${how.kinds.map((k) => [k, KIND_LABELS[k]])} />
        <div class="ai-picker-list" role="listbox" aria-multiselectable=${how.several ? 'true' : undefined}>
          ${!a.lib ? html`<div class="row muted"><${Spinner} /><span>${t('Reading the vehicles…')}</span></div>`
            : rows.length === 0 ? html`<div class="muted ai-none">${t('Nothing found')}</div>`
            : rows.map((v) => html`<div key=${v.file} class=${`ai-pick-row${chosen === v.file ? ' chosen' : ''}`} data-file=${v.file}>
              ${how.several && html`<input type="checkbox" title=${t('Tick to add several at once')} aria-label=${t('Tick to add several at once')}
                checked=${ticked.includes(v.file)} onChange=${(e) => tick(v.file, e.currentTarget.checked)} />`}
              <div class="ai-pick-main grow" role="option" tabindex="0" aria-selected=${chosen === v.file}
                  onClick=${() => setChosen(v.file)} onDblClick=${() => take([v.file])}
                  onKeyDown=${(e) => {
                    if (e.key === 'Enter' || e.key === ' ') {
                      e.preventDefault();
                      setChosen(v.file);
                    }
                  }}>
                <div class="ellipsis">${text(v.name)}</div>
                <div class="muted small ellipsis">${text(v.folder)}</div>
              </div>
              <${Tag} kind=${v.kind === 'bus' ? 'accent' : undefined}>${t(KIND_TAGS[v.kind] || en('AI vehicle'))}<//>
            </div>`)}
          ${more && html`<div class="muted small ai-more">${t('Type to narrow the list down.')}</div>`}
        </div>
      </div>
      <div class="ai-picker-right">
        ${chosen ? html`<${Stage} file=${chosen} paint="" />`
          : html`<div class="empty-view ai-stage-empty"><${Icon} name="bus" size=${32} /><span>${t('Click a vehicle to see it before you choose it.')}</span></div>`}
      </div>
    </div>
  <//>`;
}

export function AiListsPage() {
  useStore();
  if (!S.ai) S.ai = EMPTY();
  const a = S.ai;
  const [ask, confirmDialog] = useConfirm();

  useEffect(() => {
    model.library(visits > 0);
    visits += 1;
  }, []);

  const maps = list(S.maps).filter((m) => m && typeof m.file === 'string');
  const choice = S.choice || {};
  const date = text(choice.date) || text(S.boot && S.boot.now && S.boot.now.date) || '';
  const has = (file) => maps.some((m) => m.file === file);
  const map = has(a.map) ? a.map : has(choice.map) ? choice.map : maps[0] ? maps[0].file : null;
  const isDirty = dirty(a);
  useEffect(() => {
    if (shouldRead(S.ai, map, date)) model.read(map, date);
  }, [map, date, a.loaded, a.loading, a.busy, isDirty]);

  // The tab's body is drawn again only when the editor's state, the duty or the language changed,
  // not at every change of the store (the poll's answers), so a depot of thousands of buses costs
  // nothing while it is only shown.
  const Tab = a.tab === 'depot' ? DepotTab : a.tab === 'lines' ? LinesTab : TrafficTab;
  const body = useMemo(() => html`<${Tab} a=${a} />`, [Tab, a, S.choice, language]);

  if (S.maps && maps.length === 0) return html`<div class="ai-lists"><${Empty} icon="map" title="No maps found." /></div>`;

  const data = a.data;
  const resetMap = async () => {
    const yes = await ask({
      title: en('Reset the AI lists?'), text: en('The map goes back to its own AI lists and line rules. Your changes to this map are deleted.'),
      yes: en('Reset'), danger: true,
    });
    if (yes) model.reset();
  };
  const mapName = (m) => text(m.friendly) || text(m.name) || m.file;
  return html`<div class=${`ai-lists${a.busy ? ' busy' : ''}`} inert=${a.busy || undefined} aria-busy=${a.busy ? 'true' : undefined}>
    <p class="muted ai-intro">${t('Choose which AI cars and buses a map\'s traffic is made of, and which buses run on which line. You choose from the vehicles you have installed; nothing new is added, and the map\'s own lists stay as they are.')}</p>
    <div class="ai-bar row wrap">
      <div class="ai-map"><${Select} raw value=${map || ''} disabled=${isDirty || a.busy}
        options=${maps.map((m) => [m.file, mapName(m)])} onChange=${(file) => model.change({ map: file, loaded: null, sel: null, line: null, focus: null })} /></div>
      <${Segmented} value=${a.tab} options=${TABS} onChange=${(tab) => up({ tab, sel: null, focus: null })} />
      <span class="grow"></span>
      ${data && data.edited && html`<${Tag} kind="accent">${t('This map has your changes')}<//>`}
      <${Button} small kind="danger" label="Reset the map" disabled=${!(data && data.edited) || a.busy || !!a.loading} onClick=${resetMap} />
    </div>
    ${a.error && html`<${Notice} kind="danger">${a.error}<//>`}
    ${!data && !a.error && html`<div class="row muted ai-reading"><${Spinner} /><span>${t('Reading the lists…')}</span></div>`}
    ${data && html`<${Notice}>${t('Changes hold on every date of this map. The lists shown are those of {date}.', { date: text(data.date) })}<//>
      ${body}`}
    ${isDirty && html`<div class="ai-savebar" role="region" aria-label=${t('You have unsaved changes.')}>
      <span>${t('You have unsaved changes.')}</span>
      <${Button} label="Discard" onClick=${() => model.discard()} />
      <${Button} kind="primary" label="Save" disabled=${a.busy} onClick=${() => model.save()} />
    </div>`}
    ${a.pick && html`<${Picker} key=${JSON.stringify(a.pick)} a=${a} />`}
    ${confirmDialog}
  </div>`;
}
