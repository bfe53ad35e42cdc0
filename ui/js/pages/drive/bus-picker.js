// The bus picker: a dialog with the searchable list on the left and the
// selected bus turning in its preview on the right. The depot page takes the
// answer itself (`onTake`) instead of changing the duty.
import { html, useState, useEffect, useMemo } from '../../../vendor/preact-htm.js';
import { S, useStore } from '../../store.js';
import { t, plural, en } from '../../i18n.js';
import { Button, Dialog, Empty, Icon, Notice, Search, Segmented, Select, Tag } from '../../ui.js';
import { BusPreview } from '../../preview.js';
import {
  choose, selectableVehicles, canPreviewBus, askJoined, curMap, transportRefusal, busFile, MODES, modeLabel, shownModes,
} from '../../data.js';
import { naturalCompare, Notes } from './duty-helpers.js';
import { families, busMatches, passesFilter, FILTERS, Star, BusAlerts, LiveryField, VirtualRows } from './bus-list.js';

const list = (v) => (Array.isArray(v) ? v : []);
const text = (v) => (typeof v === 'string' ? v : '');
const lower = (v) => text(v).trim().toLowerCase();
const joined = () => !!S.choice && S.choice.lan_mode === 'join';
const modes = (v) => shownModes(v).map(modeLabel).join(', ');
const paintCount = (v) => (list(v.paints).length > 0 ? plural(list(v.paints).length + 1, 'paint', 'paints') : '');
const joinParts = (parts) => parts.filter(Boolean).join(' - ');

function Row({ v, title, sub, depth, selected, onSelect, onTake }) {
  return html`<div class=${`picker-row tree-row depth-${depth}${selected ? ' chosen' : ''}`} role="button" tabindex="0"
      data-file=${v.file} title=${title} onClick=${() => onSelect(v)} onDblClick=${() => onTake(v)}
      onKeyDown=${(e) => {
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          onSelect(v);
        }
      }}>
    <div class="grow tree-text">
      <div class="tree-title ellipsis">${title}</div>
      ${sub && html`<div class="tree-sub ellipsis">${sub}</div>`}
    </div>
    <${BusAlerts} v=${v} />
    <${Star} file=${v.file} title="Star" />
  </div>`;
}

function Details({ v, paint, onPaint }) {
  const c = S.choice || {};
  const refusal = transportRefusal(curMap(), v);
  const packs = list(v.missing_packs);
  const look = { bus: v.file, paint, map: c.map, weather: c.weather, time: c.time, date: c.date };
  return html`<div class="picker-details stack">
    <div class="picker-preview">
      ${canPreviewBus(v, paint) ? html`<${BusPreview} look=${look} />`
        : html`<${Empty} icon="bus" text="Preview available after the server bus is downloaded" />`}
    </div>
    <div>
      <h3 class="picker-name">${text(v.name)}</h3>
      <div class="muted">${joinParts([text(v.manufacturer), text(v.type_name), modes(v)])}</div>
    </div>
    <div class="row wrap">
      ${v.installed === true && html`<${Tag}>${t('Mod')}<//>`}
      ${v.server_catalog === true && html`<${Tag} kind="accent">${t('Server')}<//>`}
    </div>
    ${refusal && html`<${Notice} kind="warn">${refusal} ${t('Choose another map or vehicle.')}<//>`}
    ${packs.length > 0 && html`<${Notice} kind="warn">${t('Parts of this bus come from packs that are not installed: {packs}', { packs: packs.join(', ') })}<//>`}
    ${v.server_catalog === true && html`<${Notice}>${t('This bus and its selected paint will be checked against the server and downloaded when needed.')}<//>`}
    <${LiveryField} v=${v} paint=${paint} onPaint=${onPaint} label="Paint" />
    ${text(v.description) && html`<div class="bus-description picker-description">${v.server_only === true ? t(v.description) : v.description}</div>`}
    <${Notes} kind="bus" file=${v.file} />
    <div class="muted small bus-path">${text(v.file)}</div>
  </div>`;
}

export function BusPicker({ onClose, onTake, title = 'Choose a bus', yes = en('Take this bus') }) {
  useStore();
  const c = S.choice || {};
  const [query, setQuery] = useState('');
  const [maker, setMaker] = useState('');
  const [mode, setMode] = useState('');
  const [filter, setFilter] = useState('all');
  const [opened, setOpened] = useState(() => new Set());
  const [selection, setSelection] = useState(() => (c.bus ? { file: c.bus, paint: text(c.paint) } : null));
  const server = c.lan_server;
  const offered = useMemo(() => selectableVehicles(), [S.vehicles, c.lan_mode, server]);
  const q = query.trim().toLowerCase();

  // A stored answer may predate the server's fleet catalogue.
  useEffect(() => {
    if (joined()) askJoined({ refresh: true });
  }, [c.lan_mode, c.lan_addr]);

  // The server's vehicles or fleet changed: the selection must still be offered.
  useEffect(() => {
    if (!joined() || !server || !server.asked) return;
    setSelection((sel) => {
      const now = selectableVehicles();
      const v = sel && now.find((x) => busFile(x.file) === busFile(sel.file));
      if (!v) return now.length > 0 ? { file: now[0].file, paint: '' } : null;
      if (v.server_catalog === true && sel.paint && !list(v.paints).some((p) => lower(p) === lower(sel.paint))) return { ...sel, paint: '' };
      return sel;
    });
  }, [server, c.lan_mode, c.lan_addr]);

  const makers = useMemo(() => [...new Set(offered.map((v) => text(v.manufacturer)).filter(Boolean))].sort(naturalCompare),
    [offered.map((v) => v.manufacturer).join('\u0001')]);
  const otherModes = offered.some((v) => list(v.transport).some((m) => m !== 'bus'));
  const modeChoices = MODES.filter((m) => offered.some((v) => list(v.transport).includes(m)));
  const fams = useMemo(() => {
    const shown = offered.filter((v) => busMatches(v, q) && passesFilter(v, filter)
      && (!maker || text(v.manufacturer) === maker) && (!mode || list(v.transport).includes(mode)));
    shown.sort((a, b) => naturalCompare(a.manufacturer, b.manufacturer) || naturalCompare(a.name, b.name));
    return families(shown);
  }, [offered, q, filter, maker, mode, filter === 'fav' && S.favourites]);
  const selected = selection ? offered.find((v) => busFile(v.file) === busFile(selection.file)) || null : null;

  // The families holding the duty's bus start open.
  useEffect(() => {
    const f = families(offered).find((x) => x.versions.some(({ v }) => busFile(v.file) === busFile(c.bus)));
    if (f) setOpened((now) => new Set([...now, f.key]));
  }, [offered.length > 0]);

  const select = (v) => setSelection({ file: v.file, paint: busFile(v.file) === busFile(c.bus) ? text(c.paint) : '' });
  const take = (v, paint) => {
    const now = selectableVehicles().find((x) => busFile(x.file) === busFile(v.file));
    if (!now) return;
    if (onTake) {
      onTake({ bus: now.file, paint });
    } else {
      const same = busFile(now.file) === busFile(S.choice.bus);
      choose({ bus: now.file, paint, number: same ? S.choice.number : '', hof_manual: same ? S.choice.hof_manual === true : false });
    }
    if (onClose) onClose();
  };
  const toggle = (key) => setOpened((now) => {
    const next = new Set(now);
    if (next.has(key)) next.delete(key);
    else next.add(key);
    return next;
  });
  const isSelected = (v) => !!selected && busFile(v.file) === busFile(selected.file);
  const rows = [];
  for (const f of fams) {
    if (f.versions.length === 1) {
      const { v } = f.versions[0];
      rows.push(() => html`<${Row} key=${v.file} v=${v} depth=${0} selected=${isSelected(v)} onSelect=${select}
        onTake=${(x) => take(x, busFile(x.file) === busFile(c.bus) ? text(c.paint) : '')}
        title=${text(v.type_name) || text(v.name)} sub=${joinParts([text(v.manufacturer), modes(v), paintCount(v)])} />`);
      continue;
    }
    const open = q !== '' || opened.has(f.key);
    rows.push(() => html`<div key=${f.key} class="family-row tree-row depth-0" role="button" tabindex="0" aria-expanded=${open}
        onClick=${() => toggle(f.key)} onKeyDown=${(e) => (e.key === 'Enter' || e.key === ' ') && (e.preventDefault(), toggle(f.key))}>
      <div class="grow tree-text">
        <div class="tree-title ellipsis">${f.name}</div>
        <div class="tree-sub">${joinParts([f.maker, plural(f.versions.length, 'version', 'versions')])}</div>
      </div>
      <${Icon} name=${open ? 'down' : 'right'} size=${18} />
    </div>`);
    if (!open) continue;
    for (const { v, label } of f.versions) {
      rows.push(() => html`<${Row} key=${v.file} v=${v} depth=${1} selected=${isSelected(v)} onSelect=${select}
        onTake=${(x) => take(x, busFile(x.file) === busFile(c.bus) ? text(c.paint) : '')}
        title=${label} sub=${joinParts([modes(v), paintCount(v)])} />`);
    }
  }
  const count = fams.reduce((n, f) => n + f.versions.length, 0);
  const footer = html`<span class="muted grow picker-count">${plural(count, 'bus', 'buses')}</span>
    <${Button} label="Cancel" onClick=${onClose} />
    <${Button} kind="primary" icon="check" label=${yes} disabled=${!selected}
      onClick=${() => selected && take(selected, selection.paint)} />`;
  return html`<${Dialog} title=${title} wide modal onClose=${onClose} footer=${footer} class="bus-picker">
    <div class="picker-body">
      <div class="picker-left stack">
        <${Search} value=${query} onInput=${setQuery} placeholder="Search buses" autofocus />
        <div class="row wrap">
          <div class="grow"><${Select} raw value=${maker} options=${[['', t('All makers')], ...makers.map((m) => [m, m])]} onChange=${setMaker} /></div>
          ${otherModes && html`<div class="grow"><${Select} raw value=${mode}
            options=${[['', t('Any mode')], ...modeChoices.map((m) => [m, modeLabel(m)])]} onChange=${setMode} /></div>`}
        </div>
        <${Segmented} value=${filter} options=${FILTERS} onChange=${setFilter} />
        <${VirtualRows} class="picker-list scroll" rows=${rows} />
      </div>
      <div class="picker-right scroll">
        ${selected ? html`<${Details} v=${selected} paint=${selection.paint}
            onPaint=${(paint) => setSelection({ file: selected.file, paint })} />`
          : html`<${Empty} icon="bus" title="Choose a bus on the left" />`}
      </div>
    </div>
  <//>`;
}
