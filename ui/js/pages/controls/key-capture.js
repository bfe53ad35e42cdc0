// Capturing a key for a binding: every key press, release and side mouse
// button goes to the dialog first, none reaches the page.
import { html, useState, useLayoutEffect, useRef } from '../../../vendor/preact-htm.js';
import { t } from '../../i18n.js';
import { toast } from '../../store.js';
import { Button, Dialog } from '../../ui.js';
import { actionText } from './actions.js';
import { KEYS, MODIFIER_CODES, MOUSE_SCAN, BOTH_SIDES, CHORD, KEY_SHIFT, KEY_CTRL, KEY_ALT, keyParts } from './keys.js';

// The caps of a key, or "(unbound)" in muted type.
export function Keys({ binding }) {
  const parts = keyParts(binding);
  if (parts.length === 0) return html`<span class="muted">${t('(unbound)')}</span>`;
  return html`<span class="keys">${parts.map((p) => html`<kbd class="cap">${p}</kbd>`)}</span>`;
}

const chordOf = (e) => (e.shiftKey ? KEY_SHIFT : 0) | (e.ctrlKey ? KEY_CTRL : 0) | (e.altKey ? KEY_ALT : 0);

// A modifier released alone: its code and the kind removed from the chord.
function aloneKey(code) {
  if (code.startsWith('Shift')) return [BOTH_SIDES.Shift, KEY_SHIFT];
  if (code.startsWith('Control')) return [BOTH_SIDES.Ctrl, KEY_CTRL];
  if (code.startsWith('Alt')) return [BOTH_SIDES.Alt, KEY_ALT];
  return [KEYS[code], 0];
}

export function CaptureDialog({ label, action, binding, list, skip, onKey, onClose }) {
  const [clash, setClash] = useState(null);
  const latest = useRef({});
  latest.current = { action, binding, list, skip, onKey, onClose };

  useLayoutEffect(() => {
    let alone = null;
    const take = (key, chord) => {
      const { action: a, list: l, skip: s, onKey: assign } = latest.current;
      const taken = (Array.isArray(l) ? l : []).filter((b, i) => i !== s && b && b.scan_code === key
        && ((Number(b.modifier) || 0) & CHORD) === chord && b.action !== a);
      if (taken.length === 0) {
        assign(key, chord);
        return;
      }
      setClash({ key, chord, names: taken.map((b) => actionText(b.action)) });
    };
    const refuse = (code) => toast(t('{code} has no DirectInput scan code the game understands.', { code }), 'error');
    const swallow = (e) => {
      e.preventDefault();
      e.stopImmediatePropagation();
    };
    const onDown = (e) => {
      swallow(e);
      if (e.repeat) return;
      if (e.code === 'Escape' || e.key === 'Escape') {
        latest.current.onClose();
        return;
      }
      if (e.code === 'Backspace' || e.code === 'Delete') {
        if (latest.current.binding) latest.current.onKey(0, 0);
        else latest.current.onClose();
        return;
      }
      if (MODIFIER_CODES.has(e.code)) {
        alone = e.code;
        return;
      }
      alone = null;
      const dik = Object.prototype.hasOwnProperty.call(KEYS, e.code) ? KEYS[e.code] : undefined;
      if (dik === undefined) refuse(e.code || e.key);
      else take(dik, chordOf(e));
    };
    const onUp = (e) => {
      swallow(e);
      if (alone === null || e.code !== alone) return;
      alone = null;
      const [key, own] = aloneKey(e.code);
      if (key === undefined) refuse(e.code);
      else take(key, chordOf(e) & ~own);
    };
    const onMouse = (e) => {
      if (!Object.prototype.hasOwnProperty.call(MOUSE_SCAN, e.button)) return;
      swallow(e);
      if (e.type === 'mousedown') take(MOUSE_SCAN[e.button], chordOf(e));
    };
    const keys = ['keydown', 'keyup', 'keypress'];
    const mice = ['mousedown', 'mouseup', 'auxclick'];
    for (const type of keys) window.addEventListener(type, type === 'keyup' ? onUp : onDown, true);
    for (const type of mice) window.addEventListener(type, onMouse, true);
    return () => {
      for (const type of keys) window.removeEventListener(type, type === 'keyup' ? onUp : onDown, true);
      for (const type of mice) window.removeEventListener(type, onMouse, true);
    };
  }, []);

  const shown = label || actionText(action);
  const footer = html`<${Button} label="Cancel" onClick=${() => onClose()} />`;
  return html`<${Dialog} title=${shown} modal onClose=${onClose} footer=${footer} class="capture">
    ${shown !== action && html`<div class="muted small capture-action">${action}</div>`}
    ${clash ? html`<div class="stack capture-clash">
        <div class="capture-key"><${Keys} binding=${{ scan_code: clash.key, modifier: clash.chord }} /></div>
        <div class="notice warn" role="alert">
          <div class="notice-body">
            <b>${t('This key is already used by: {actions}', { actions: clash.names.join(', ') })}</b>
            <div>${t('Both will react to it. Press another key, or use it anyway.')}</div>
          </div>
        </div>
        <div><${Button} kind="primary" label="Use it anyway" onClick=${() => onKey(clash.key, clash.chord)} /></div>
      </div>`
    : html`<div class="capture-box">${t('press a key...')}</div>
      ${binding && html`<div class="row capture-now"><span class="muted">${t('Now:')}</span><${Keys} binding=${binding} /></div>`}`}
    <p class="muted small">${t('Hold Shift, Ctrl or Alt for a combination, or press one alone to bind it. Escape cancels; Backspace or Delete clears the key.')}</p>
  <//>`;
}
