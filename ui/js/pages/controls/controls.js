// The Controls page: which key of the game's keyboard file does what, the
// game controllers, and above both the card of controls profiles.
import { html, useState, useEffect, useRef } from '../../../vendor/preact-htm.js';
import { S, set, useStore, toast } from '../../store.js';
import { call } from '../../api.js';
import { t, en } from '../../i18n.js';
import { cached, reread, saveSettings } from '../../data.js';
import { PageHead, Segmented, Tabs, Button, Notice, Spinner, Tag, Search, useConfirm } from '../../ui.js';
import { KNOWN, actionText, useActionNames, actionNamesVersion } from './actions.js';
import { CHORD, KEY_HOLD, keyName, stockBindings } from './keys.js';
import { CaptureDialog, Keys } from './key-capture.js';
import { ActionPicker } from './action-picker.js';
import { InputProfiles } from './input-profiles.js';
import { Controllers } from './controllers.js';

export { KEYS, STOCK, keyParts, keyName, stockBindings } from './keys.js';
export { CaptureDialog, Keys } from './key-capture.js';
export { ActionPicker, pickerOptions } from './action-picker.js';

const SECTIONS = [
  ['vehicles', 'Driving & the bus', en("The bus's own keys")],
  ['game', en('The game'), en('Menus, views, pausing')],
];
const DRIVE_LAYOUTS = { wasd: en('W A S D only'), arrows: en('Arrow keys only') };

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
const whole = (v) => (typeof v === 'number' && Number.isInteger(v) ? v : 0);
const driveKeys = () => (isObject(S.settings) && typeof S.settings.drive_keys === 'string' && S.settings.drive_keys) || 'simple';
const running = () => isObject(S.poll) && Array.isArray(S.poll.instances) && S.poll.instances.length > 0;

// The two lists of an answer, or null when it holds none.
function listsOf(answer) {
  if (!isObject(answer) || 'error' in answer || !Array.isArray(answer.vehicles)) return null;
  const clean = (l) => (Array.isArray(l) ? l : []).filter(isObject)
    .map((b) => ({ action: typeof b.action === 'string' ? b.action : String(b.action ?? ''), scan_code: whole(b.scan_code), modifier: whole(b.modifier) }));
  return { vehicles: clean(answer.vehicles), game: clean(answer.game) };
}

const keysFailure = (answer) => (isObject(answer) && typeof answer.error === 'string' ? answer.error : en('no key bindings'));
const putKeys = (answer) => set((s) => ({ cache: { ...s.cache, keys: answer } }));

// The rows of a section that the filter keeps, in the order shown.
function rowsOf(section, list, filter) {
  const q = filter.trim().toLowerCase();
  const rows = list.map((b, i) => ({ b, i, name: actionText(b.action) })).filter(({ b, name }) => q === ''
    || name.toLowerCase().includes(q) || b.action.toLowerCase().includes(q) || keyName(b).toLowerCase().includes(q)
    || (Object.prototype.hasOwnProperty.call(KNOWN, b.action) && KNOWN[b.action].toLowerCase().includes(q)));
  if (section !== 'game') return rows;
  const vr = (r) => r.name.startsWith('VR:');
  return [...rows.filter(vr), ...rows.filter((r) => !vr(r))];
}

const clashKey = (b) => `${b.scan_code}/${b.modifier & CHORD}`;

export function Keyboard() {
  const store = useStore();
  const [edited, setEdited] = useState(null);
  const [saveError, setSaveError] = useState(null);
  const [section, setSection] = useState('vehicles');
  const [filters, setFilters] = useState({ vehicles: '', game: '' });
  const [capture, setCapture] = useState(null);
  const [picking, setPicking] = useState(false);
  const [ask, confirmDialog] = useConfirm();
  const saves = useRef(0);

  const load = () => {
    setEdited(null);
    cached('keys', 'keybindings_get');
  };
  useEffect(load, []);

  const kept = store.cache.keys;
  const lists = edited || listsOf(kept);
  useActionNames(lists ? [...lists.vehicles, ...lists.game].map((b) => b.action) : []);

  const persist = async (next, { vr = false, reset = false } = {}) => {
    setEdited(next);
    const mine = ++saves.current;
    let answer;
    try {
      answer = await call('keybindings_save', { bindings: next });
    } catch (e) {
      if (mine !== saves.current) return;
      setSaveError(message(e));
      toast(t(message(e)), 'error');
      return;
    }
    if (mine !== saves.current) return;
    setSaveError(null);
    if (listsOf(answer)) {
      putKeys(answer);
      setEdited(null);
    }
    // A failed switch has shown its own message; the keys themselves are saved.
    if (!vr && !reset && driveKeys() !== 'ruvo' && await saveSettings({ drive_keys: 'ruvo' })) {
      toast(t('Key bindings saved; Driving keys switched to Custom controls so the game uses them.'), 'ok');
    } else {
      toast(t('Key bindings saved.'), 'ok');
    }
  };

  if (!lists) {
    if (kept === undefined) return html`<div class="row"><${Spinner} /><span class="muted">${t('Reading the keys…')}</span></div>`;
    return html`<div class="keys-failed"><${Notice} kind="danger">
      <div>${t(keysFailure(kept))}</div>
      <div class="notice-actions"><${Button} label="Try again" icon="refresh" onClick=${() => {
        setEdited(null);
        reread('keys', 'keybindings_get').catch(() => {});
      }} /></div>
    <//></div>`;
  }

  const list = lists[section];
  const filter = filters[section];
  const setFilter = (value) => setFilters({ ...filters, [section]: value });
  const counts = new Map();
  for (const b of list) if (b.scan_code !== 0) counts.set(clashKey(b), (counts.get(clashKey(b)) || 0) + 1);
  const rows = rowsOf(section, list, filter);
  const typed = filter.trim();
  const addable = rows.length === 0 && typed.length > 1 && /^[A-Za-z0-9_]+$/.test(typed);

  const change = (mutate, action) => {
    const next = { vehicles: [...lists.vehicles], game: [...lists.game] };
    mutate(next[section]);
    persist(next, { vr: typeof action === 'string' && action.startsWith('vr_') });
  };
  // Capturing a key for the binding at `index`, or for a new one inserted at `insertAt`.
  const edit = (index) => setCapture({ section, action: list[index].action, index, binding: list[index] });
  const addKey = (action, insertAt, hold, into = section) => setCapture({ section: into, action, insertAt, hold, binding: null });
  const assign = (key, chord) => {
    const c = capture;
    setCapture(null);
    const next = { vehicles: [...lists.vehicles], game: [...lists.game] };
    const target = next[c.section];
    if (c.binding) {
      const b = target[c.index];
      target[c.index] = { ...b, scan_code: key, modifier: key === 0 ? 0 : chord | (b.modifier & KEY_HOLD) };
    } else if (key !== 0) {
      target.splice(Math.min(c.insertAt, target.length), 0, { action: c.action, scan_code: key, modifier: chord | c.hold });
    } else {
      return;
    }
    persist(next, { vr: c.action.startsWith('vr_') });
  };
  const reset = async () => {
    const yes = await ask({ title: 'Reset to defaults', text: en("Every key goes back to RUVO 2's own keyboard.cfg. Keys you added for a bus's own triggers are removed."), yes: en('Reset'), danger: true });
    if (yes) persist(stockBindings(), { reset: true });
  };
  const layout = driveKeys();

  return html`<div class="stack keyboard" data-names=${actionNamesVersion}>
    ${layout !== 'ruvo' && html`<${Notice} kind="warn">
      <div>${t('Driving keys: {name} (Settings). Those keys drive the bus and win over the list below. Change any key here and your own layout (Custom controls) is used from then on.', { name: t(DRIVE_LAYOUTS[layout] || en('W A S D + arrows')) })}</div>
      <div class="notice-actions"><${Button} label="Use these keys" onClick=${async () => {
        if (await saveSettings({ drive_keys: 'ruvo' })) toast(t('Driving keys: Custom controls - the game uses the keys of this page.'), 'ok');
      }} /></div>
    <//>`}
    ${saveError && html`<${Notice} kind="danger"><div class="save-error">${saveError}</div><//>`}
    <div class="row wrap keys-bar">
      <${Tabs} value=${section} options=${SECTIONS.map(([id, label]) => [id, label])} onChange=${setSection} />
      <div class="grow"></div>
      <${Button} kind="ghost" icon="refresh" label="Reset to defaults" onClick=${reset} />
    </div>
    <div class="row wrap keys-tools">
      <span class="muted small grow">${t(SECTIONS.find(([id]) => id === section)[2])}</span>
      <${Search} value=${filter} placeholder="Filter..." onInput=${setFilter} />
      ${section === 'vehicles' && html`<${Button} kind="primary" icon="plus" label="Add binding" onClick=${() => setPicking(true)} />`}
    </div>
    ${rows.length === 0 ? html`<div class="empty-text muted keys-none">
        ${addable ? html`<${Button} icon="plus" label=${t('Add "{name}" and give it a key', { name: typed })}
            onClick=${() => addKey(typed, list.length, 0)} />`
          : t('No matching actions.')}
      </div>`
    : html`<div class="scroll keys-table"><table class="table">
      <thead><tr><th>${t('Action')}</th><th>${t('Key')}</th><th></th></tr></thead>
      <tbody>${rows.map(({ b, i, name }) => html`<tr key=${`${i}:${b.action}`} data-action=${b.action}>
        <td><div class="key-action">${name}</div>${name !== b.action && html`<div class="muted small">${b.action}</div>`}</td>
        <td><div class="row"><${Keys} binding=${b} />
          ${b.scan_code !== 0 && counts.get(clashKey(b)) > 1 && html`<span title=${t('Another entry of this list has the same key.')}><${Tag} kind="danger">${t('Same key')}<//></span>`}
        </div></td>
        <td class="right"><div class="row key-tools">
          <${Button} small icon="edit" label="Edit" onClick=${() => edit(i)} />
          <${Button} small kind="ghost" icon="plus" title="Add another key for this action" onClick=${() => addKey(b.action, i + 1, b.modifier & KEY_HOLD)} />
          <${Button} small kind="ghost" icon="trash" title="Clear the key (the entry stays)" disabled=${b.scan_code === 0}
            onClick=${() => change((l) => { l[i] = { ...l[i], scan_code: 0, modifier: 0 }; }, b.action)} />
          <${Button} small kind="ghost" icon="x" title="Remove the entry" onClick=${() => change((l) => { l.splice(i, 1); }, b.action)} />
        </div></td>
      </tr>`)}</tbody>
    </table></div>`}
    ${capture && html`<${CaptureDialog} label=${actionText(capture.action)} action=${capture.action} binding=${capture.binding}
      list=${lists[capture.section]} skip=${capture.binding ? capture.index : -1} onKey=${assign} onClose=${() => setCapture(null)} />`}
    ${picking && html`<${ActionPicker} bindings=${lists} running=${running()} onClose=${() => setPicking(false)}
      onPick=${(action) => {
        setPicking(false);
        setSection('vehicles');
        setFilters({ ...filters, vehicles: action });
        addKey(action, lists.vehicles.length, 0, 'vehicles');
      }} />`}
    ${confirmDialog}
  </div>`;
}

const pads = (tab) => tab === 1 || tab === 'pads';

export function ControlsPage() {
  const store = useStore();
  const tab = pads(store.controlsTab) ? 'pads' : 'keyboard';
  const stamp = store.controlsProfileStamp || 0;
  return html`<div class="stack controls-page">
    <${PageHead} title="Controls"
      text=${tab === 'pads' ? 'Your wheel, pedals, gamepad or button box: set them up, give their buttons what they do and check that they answer.'
        : 'Click a key and press the new one (hold Shift, Ctrl or Alt for a combination); Escape leaves it as it is.'}
      actions=${html`<${Segmented} value=${tab} options=${[['keyboard', en('Keyboard')], ['pads', en('Game controllers')]]}
        onChange=${(v) => set({ controlsTab: v })} />`} />
    <${InputProfiles} />
    ${tab === 'pads'
      ? html`<${Controllers} key=${`pads-${stamp}`} />`
      : html`<${Keyboard} key=${`keys-${stamp}`} />`}
  </div>`;
}
