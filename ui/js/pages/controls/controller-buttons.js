// The buttons card of a chosen controller: what each button and hat
// direction does, by action or by button, and the capture of a button press.
import { html, useState, useEffect, useRef } from '../../../vendor/preact-htm.js';
import { t, en } from '../../i18n.js';
import { toast, useStore } from '../../store.js';
import { cached } from '../../data.js';
import { Button, Card, Search, Segmented, Select, Toggle } from '../../ui.js';
import { PAD_ACTION_GROUPS, actionText, padActions, useActionNames, useKeyCatalog } from './actions.js';
import {
  HAT_BASE, bindings, actionsOf, buttonOf, buttonCount, latchingOf, bind, assign, unbind, setLatching, setContinuous,
  lookAround, buttonName, newDevice,
} from './controller-model.js';

const STEP = 100;
const GROUPED = new Set(PAD_ACTION_GROUPS.flatMap(([, list]) => list.map((a) => a.toLowerCase())));
const lower = (a) => String(a).toLowerCase();

export function ButtonsCard({ ctx }) {
  const [view, setView] = useState('action');
  const { setup, live, name } = ctx.chosen;
  const device = setup || newDevice(name);
  const lit = ctx.lit && ctx.lit.name === name ? ctx.lit.button : null;
  const change = (next) => ctx.replace(next);
  const doBind = (n, action) => {
    const { device: next, replaced } = bind(device, n, action);
    if (replaced) {
      toast(t('{button} now does {action} instead of {old}', { button: buttonName(n), action: actionText(action), old: actionText(replaced) }), 'info', 6000);
    }
    change(next);
  };
  const doAssign = (n, action) => {
    const { device: next, also } = assign(device, n, action);
    if (also) toast(t('{button} now does {action} as well', { button: buttonName(n), action: actionText(action) }), 'info', 6000);
    change(next);
  };
  const keys = useStore().cache.keys;
  useEffect(() => { cached('keys', 'keybindings_get'); }, []);
  const actions = padActions(keys, ctx.c.latest.current);
  useActionNames([...actions, ...bindings(device).map(([, a]) => a)]);
  // The buttons of each action, read once per drawing rather than once per row.
  const byAction = new Map();
  for (const [n, a] of bindings(device)) byAction.set(lower(a), [...(byAction.get(lower(a)) || []), n]);
  const ops = { device, live, lit, doBind, doAssign, change, ctx, name, keys, actions, byAction };
  return html`<${Card} title="Buttons" class="pads-buttons" hint=${ctx.capture ? '' : 'Press a button on the device: it lights up here.'}
      actions=${html`<${Segmented} value=${view} options=${[['action', en('By action')], ['button', en('By button')]]} onChange=${setView} />`}>
    ${ctx.capture ? html`<div class="pads-capture row"><b>${actionText(ctx.capture.action)}</b>
        <span class="grow">${t('Press a button on the device...')}</span>
        <${Button} small label="Cancel" onClick=${() => ctx.setCapture(null)} /></div>`
      : lit !== null && html`<div class="pads-lit row"><b>${buttonName(lit)}</b>
        <span>${actionsOf(device, lit).map(actionText).join(' + ') || t('Nothing')}</span></div>`}
    ${view === 'action' ? html`<${ByAction} ops=${ops} />` : html`<${ByButton} ops=${ops} />`}
  <//>`;
}

function ActionRow({ action, ops }) {
  const { device, live, lit, ctx, name } = ops;
  const bound = ops.byAction.get(lower(action)) || [];
  const waiting = ctx.capture && ctx.capture.name === name && lower(ctx.capture.action) === lower(action);
  const start = () => {
    if (!live || waiting) return;
    ctx.setCapture({ name, live: live.name, action, text: actionText(action) });
  };
  const onKey = (e) => {
    if (e.target !== e.currentTarget || (e.key !== 'Enter' && e.key !== ' ')) return;
    e.preventDefault();
    start();
  };
  return html`<div class=${`pads-action row${waiting ? ' waiting' : ''}${bound.includes(lit) ? ' lit' : ''}`} tabindex="0"
      role="button" data-action=${action} onClick=${start} onKeyDown=${onKey}>
    <span class="pads-action-name grow">${actionText(action)}</span>
    ${bound.map((n) => html`<span class="pads-chip" data-button=${n}>${buttonName(n)}
      ${latchingOf(device).includes(n) && html`<small>${t('Latching')}</small>`}
      <button type="button" class="pads-chip-x" title=${t('Remove')}
        onClick=${(e) => { e.stopPropagation(); ops.change(unbind(device, n, action)); }}>×</button></span>`)}
    ${waiting ? html`<span class="muted">${t('Press a button on the device...')}</span>`
      : live && (bound.length === 0 ? html`<span class="pads-assign">${t('Assign')}</span>` : html`<span class="pads-assign">+</span>`)}
  </div>`;
}

function ByAction({ ops }) {
  const [query, setQuery] = useState('');
  const other = [...new Set(bindings(ops.device).map(([, a]) => a).filter((a) => !GROUPED.has(lower(a))))];
  return html`<div class="stack pads-by-action">
    <${Search} value=${query} placeholder="Search actions..." onInput=${setQuery} />
    ${query.trim() === '' ? html`${PAD_ACTION_GROUPS.map(([title, list]) => html`<div class="pads-group">
        <h3 class="setting-section">${t(title)}</h3>${list.map((a) => html`<${ActionRow} key=${a} action=${a} ops=${ops} />`)}</div>`)}
      ${other.length > 0 && html`<div class="pads-group"><h3 class="setting-section">${t('Other')}</h3>
        ${other.map((a) => html`<${ActionRow} key=${a} action=${a} ops=${ops} />`)}</div>`}`
      : html`<${SearchHits} query=${query.trim()} ops=${ops} />`}
  </div>`;
}

function SearchHits({ query, ops }) {
  const [shown, setShown] = useState(STEP);
  useEffect(() => setShown(STEP), [query]);
  const page = ops.actions;
  const listOf = (k) => (ops.keys && Array.isArray(ops.keys[k]) ? ops.keys[k] : []).map((b) => b && b.action).filter((a) => typeof a === 'string');
  const { catalog } = useKeyCatalog(listOf('vehicles'), ops.ctx.running);
  const known = new Set([...page, ...listOf('game')].map(lower));
  const extra = (catalog ? catalog.options : []).map((o) => o.action)
    .filter((a) => !known.has(lower(a)) && !lower(a).startsWith('vr_') && !lower(a).startsWith('chat_'));
  const q = query.toLowerCase();
  const hits = [...page, ...extra].filter((a) => actionText(a).toLowerCase().includes(q) || lower(a).includes(q));
  if (!hits.some((a) => lower(a) === q) && /^[A-Za-z0-9_]{2,}$/.test(query)) hits.push(query);
  if (hits.length === 0) return html`<p class="muted">${t('No matching actions.')}</p>`;
  return html`<div class="stack">
    ${hits.slice(0, shown).map((a) => html`<${ActionRow} key=${a} action=${a} ops=${ops} />`)}
    ${hits.length > shown && html`<div class="row muted small">${t('Showing the first {shown} of {n}: search to narrow the list.', { shown, n: hits.length })}
      <${Button} small label="Show more" onClick=${() => setShown(shown + STEP)} /></div>`}
  </div>`;
}

function ButtonRow({ n, ops }) {
  const { device } = ops;
  const [adding, setAdding] = useState(false);
  const [first] = buttonOf(device, n);
  const [, continuous] = buttonOf(device, n);
  const further = actionsOf(device, n).slice(first === '' ? 0 : 1);
  const all = ops.actions;
  const optionsWith = (a) => {
    const list = a && !all.some((x) => lower(x) === lower(a)) ? [...all, a] : all;
    return list.map((x) => [x, actionText(x)]).sort((x, y) => x[1].localeCompare(y[1]));
  };
  const row = useRef(null);
  useEffect(() => {
    if (ops.lit === n && row.current && row.current.scrollIntoView) row.current.scrollIntoView({ block: 'nearest' });
  }, [ops.lit]);
  return html`<div ref=${row} class=${`pads-button-row${ops.lit === n ? ' lit' : ''}`} data-button=${n}>
    <div class="row wrap">
      <b class="pads-button-name">${buttonName(n)}</b>
      <${Select} raw value=${first} options=${[['', t('Nothing')], ...optionsWith(first)]} onChange=${(a) => ops.doBind(n, a)} />
      <${Button} small icon="plus" title="Add another action" disabled=${first === '' || adding} onClick=${() => setAdding(true)} />
      <${Toggle} label="Latching" disabled=${first === ''} checked=${latchingOf(device).includes(n)}
        onChange=${(on) => ops.change(setLatching(device, n, on))} />
      <${Toggle} label="Continuous" disabled=${first === ''} checked=${continuous === '1'}
        onChange=${(on) => ops.change(setContinuous(device, n, on))} />
    </div>
    ${further.map((a) => html`<div class="row pads-more">
      <${Select} raw value=${a} options=${optionsWith(a)} onChange=${(b) => ops.change(assign(unbind(device, n, a), n, b).device)} />
      <${Button} small label="Remove" onClick=${() => ops.change(unbind(device, n, a))} /></div>`)}
    ${adding && html`<div class="row pads-more">
      <${Select} raw value="" placeholder="Choose…" options=${optionsWith('')} onChange=${(b) => { setAdding(false); ops.doAssign(n, b); }} />
      <${Button} small label="Cancel" onClick=${() => setAdding(false)} /></div>`}
  </div>`;
}

function ByButton({ ops }) {
  const { device, live, lit, ctx, name } = ops;
  const bound = bindings(device).map(([n]) => n);
  const top = Math.min(128, Math.max(live ? live.buttons : 0, ...bound.filter((n) => n < HAT_BASE).map((n) => n + 1),
    lit !== null && lit < HAT_BASE ? lit + 1 : 0));
  const seen = ctx.hats.current.get(name) || new Set();
  const hats = [...new Set([...bound.filter((n) => n >= HAT_BASE).map((n) => Math.floor((n - HAT_BASE) / 4)), ...seen])]
    .sort((a, b) => a - b);
  if (top === 0 && hats.length === 0) return html`<p class="muted">${t('Press a button on the device: it lights up here.')}</p>`;
  return html`<div class="stack pads-by-button">
    ${Array.from({ length: top }, (_, n) => html`<${ButtonRow} key=${n} n=${n} ops=${ops} />`)}
    ${hats.map((h) => html`<div class="pads-hat" data-hat=${h}>
      <div class="row"><h3 class="setting-section grow">${t('Hat {n}', { n: h + 1 })}</h3>
        <${Button} small label="Look around with it" onClick=${() => ops.change(lookAround(device, h))} /></div>
      ${[0, 1, 2, 3].map((k) => html`<${ButtonRow} key=${k} n=${HAT_BASE + h * 4 + k} ops=${ops} />`)}
    </div>`)}
  </div>`;
}
