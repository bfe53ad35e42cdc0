// Asking the game to tune the graphics once, during the next drive, towards a
// frame rate; its state, the last result and the way back to the settings
// saved before it.
import { html, useState, useEffect, useRef } from '../../../vendor/preact-htm.js';
import { S, toast, useStore } from '../../store.js';
import { call } from '../../api.js';
import { t, en } from '../../i18n.js';
import { settingsFrom } from '../../data.js';
import { Button, Select } from '../../ui.js';
import { Name, settingRow } from './setting-row.js';

export const TARGETS = [['0', 'Automatic'], ['60', en('60 fps')], ['90', en('90 fps')], ['120', en('120 fps')], ['144', en('144 fps')]];
const READ_EVERY_MS = 5000;

const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const asText = (v) => {
  if (v === null || v === undefined) return String(v);
  if (typeof v === 'object') {
    try {
      return JSON.stringify(v);
    } catch {
      return '';
    }
  }
  return String(v);
};
const asNumber = (v) => (typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN);

const running = () => {
  const instances = S.poll && Array.isArray(S.poll.instances) ? S.poll.instances : [];
  return instances.some((i) => !(isObject(i) && i.running === false));
};

// A value of a change as the setting's row would name it.
export function shownValue(key, value) {
  if (typeof value === 'boolean') return t(value ? 'On' : 'Off');
  const row = typeof key === 'string' ? settingRow(key) : null;
  if (row && Array.isArray(row.options)) {
    const n = asNumber(value);
    const match = row.options.filter(Array.isArray)
      .find(([v]) => asText(v) === asText(value) || (Number.isFinite(n) && asNumber(v) === n));
    if (match) return t(String(match[1]));
  }
  return asText(value);
}

function changeLine(change) {
  const { key } = change;
  const row = typeof key === 'string' ? settingRow(key) : null;
  const name = row && row.label ? t(row.label) : asText(key);
  return `${name}: ${shownValue(key, change.from)} → ${shownValue(key, change.to)}`;
}

function LastResult({ last }) {
  if (!isObject(last)) return null;
  const changes = Array.isArray(last.changes) ? last.changes.filter(isObject) : [];
  return html`<div class="optimise-last">
    <div>${t('Last optimisation: {before} → {after} fps', { before: asText(last.before_fps), after: asText(last.after_fps) })}</div>
    ${changes.length === 0 ? html`<div class="muted">${t('Nothing needed changing')}</div>`
      : changes.map((c) => html`<div class="optimise-change">${changeLine(c)}</div>`)}
    ${last.restart === true && html`<div class="muted">${t('Takes effect when the game starts the next time')}</div>`}
  </div>`;
}

export function OptimiseBlock() {
  useStore();
  const [status, setStatus] = useState(null);
  const [target, setTarget] = useState('0');
  const [busy, setBusy] = useState(false);
  const live = useRef(true);
  const known = useRef(false);

  const take = (answer) => {
    if (!live.current) return;
    const next = isObject(answer) ? answer : {};
    known.current = true;
    setStatus(next);
    if (next.armed != null) setTarget(String(next.armed));
  };
  const read = async () => {
    try {
      take(await call('optimise_status'));
    } catch {
      // A passing failure keeps what was read before; only a first one leaves nothing armed.
      if (live.current && !known.current) {
        known.current = true;
        setStatus({});
      }
    }
  };
  useEffect(() => {
    read();
    const timer = setInterval(read, READ_EVERY_MS);
    return () => {
      live.current = false;
      clearInterval(timer);
    };
  }, []);

  const act = async (work) => {
    setBusy(true);
    try {
      await work();
    } catch (e) {
      toast(t(message(e)), 'error');
    } finally {
      if (live.current) setBusy(false);
    }
  };
  const arm = () => act(async () => take(await call('optimise_arm', { target: Number(target) })));
  const cancel = () => act(async () => take(await call('optimise_cancel')));
  const restore = () => act(async () => {
    await settingsFrom(() => call('optimise_restore'));
    await read();
    toast(t('Your previous settings are back'), 'ok');
  });

  const armed = isObject(status) && status.armed != null;
  // A target armed elsewhere gets its own last option, and keeps it as the
  // choice after a cancel, so that the selector always shows a label.
  const targets = TARGETS.some(([v]) => v === target) ? TARGETS : [...TARGETS, [target, t('{n} fps', { n: target })]];
  return html`<div class="optimise-block">
    <h3 class="setting-section">${t('Optimise for my PC')}</h3>
    <p class="setting-note">${t('During your next drive the game measures for about a minute and adjusts the graphics to reach the frame rate you aim at. Your settings are saved first.')}</p>
    <div class="setting-row">
      <${Name} label=${en('Frame rate aimed at')} help=${en('Automatic: the screen\'s refresh rate, at most 100 fps')} />
      <div class="setting-control"><${Select} value=${target} options=${targets} disabled=${busy || armed} onChange=${setTarget} /></div>
    </div>
    ${armed
      ? html`<div class="row optimise-waiting"><span class="grow">${t('Waiting for your next drive')}</span>
          <${Button} label="Cancel" disabled=${busy} onClick=${cancel} /></div>`
      : html`<${Button} kind="primary" label="Optimise on my next drive" disabled=${busy || status === null} onClick=${arm} />`}
    ${isObject(status) && html`<${LastResult} last=${status.last} />`}
    ${isObject(status) && status.backup === true
      && html`<${Button} label="Restore my previous settings" disabled=${busy || running()} onClick=${restore} />`}
  </div>`;
}
