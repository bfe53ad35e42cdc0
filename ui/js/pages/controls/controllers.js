// The Controls page's "Game controllers" tab: every wheel, pedal set, joystick,
// button box and gamepad that is connected or set up, and for the chosen one
// its axes, buttons, wheel and gamepad settings, read live through the
// engine's controller service. Every change is saved shortly after it is made.
import { html, useState, useEffect, useLayoutEffect, useRef } from '../../../vendor/preact-htm.js';
import { S, useStore, toast } from '../../store.js';
import { call } from '../../api.js';
import { t, en } from '../../i18n.js';
import { saveSettings } from '../../data.js';
import { Button, Card, Notice, Spinner, Tag, Toggle, Icon, useConfirm } from '../../ui.js';
import {
  namesMatch, findConnected, findSetup, buttonName, newDevice, kindOf, liveOf, isObject, hasFeedback,
  message, offNames, isOff, switched, usedAxes, withAxis, axisOf, assign, bindings, HAT_BASE,
} from './controller-model.js';
import { SetupWizard, FeedbackTest } from './controller-setup.js';
import { AxesCard, WheelCard, GamepadCard, LiveAxes, SettingRowOf } from './controller-cards.js';
import { ButtonsCard } from './controller-buttons.js';

export {
  AXES, FUNCS, namesMatch, findConnected, buttonName, newDevice, tuneOf, setTune, gameValue, curves,
} from './controller-model.js';
export { Meter, useMoving, movedMost, wizardResult, SetupWizard, FeedbackTest } from './controller-setup.js';

const SAVE_DELAY = 400;
const LIT_FOR = 4000;

// Saves of every instance of the tab, one after the other: a tab rebuilt for a
// new input profile reads the file only after the old one's last save.
let saves = Promise.resolve();

export function useControllers() {
  const [config, setConfig] = useState(null);
  const [loadError, setLoadError] = useState(null);
  const [connected, setConnected] = useState([]);
  const [devices, setDevs] = useState([]);
  const [saving, setSaving] = useState({ busy: false, saved: false, error: null });
  const [path, setPath] = useState('');
  const paused = useRef(false);
  const listeners = useRef(new Set());
  const off = offNames(S.settings);
  const offRef = useRef(off);
  offRef.current = off;
  const latest = useRef([]);
  const pending = useRef(null);
  const timer = useRef(null);
  const live = useRef(true);

  const saveNow = () => {
    clearTimeout(timer.current);
    timer.current = null;
    const list = pending.current;
    pending.current = null;
    if (list) {
      saves = saves.then(async () => {
        if (live.current) setSaving((s) => ({ ...s, busy: true }));
        try {
          const answer = await call('controllers_save', { devices: list });
          if (!live.current) return;
          setSaving({ busy: false, saved: true, error: null });
          if (isObject(answer) && typeof answer.path === 'string') setPath(answer.path);
        } catch (e) {
          if (live.current) setSaving({ busy: false, saved: false, error: message(e) });
        }
      });
    }
    return saves;
  };
  const setDevices = (list) => {
    latest.current = list;
    setDevs(list);
    pending.current = list;
    clearTimeout(timer.current);
    timer.current = setTimeout(saveNow, SAVE_DELAY);
  };
  const load = async () => {
    setLoadError(null);
    setConfig(null);
    await saves;
    let answer;
    try {
      answer = await call('controllers_load');
    } catch (e) {
      if (live.current) setLoadError(message(e));
      return;
    }
    if (!live.current) return;
    const a = isObject(answer) ? answer : {};
    const list = (Array.isArray(a.devices) ? a.devices : []).filter((d) => isObject(d) && typeof d.name === 'string');
    latest.current = list;
    setDevs(list);
    setPath(typeof a.path === 'string' ? a.path : '');
    setConfig({ error: typeof a.error === 'string' && a.error !== '' ? a.error : null,
      pad_buttons: (Array.isArray(a.pad_buttons) ? a.pad_buttons : []).filter(isObject) });
  };

  useEffect(() => {
    live.current = true;
    let timerId = null;
    const tick = async () => {
      if (!live.current) return;
      if (paused.current) {
        timerId = setTimeout(tick, 200);
        return;
      }
      let answer;
      try {
        answer = await call('controllers_state', { off: offRef.current });
      } catch {
        if (live.current) timerId = setTimeout(tick, 2000);
        return;
      }
      if (!live.current) return;
      const a = isObject(answer) ? answer : {};
      setConnected((Array.isArray(a.connected) ? a.connected : []).filter(isObject).map(liveOf));
      for (const p of Array.isArray(a.pressed) ? a.pressed : []) {
        if (Array.isArray(p) && Number.isInteger(p[1]) && p[1] >= 0) for (const hear of [...listeners.current]) hear(String(p[0]), p[1]);
      }
      timerId = setTimeout(tick, 50);
    };
    load();
    tick();
    return () => {
      live.current = false;
      clearTimeout(timerId);
      saveNow().then(() => call('controllers_release').catch(() => {}));
    };
  }, []);

  return { config, loadError, connected, saving, path, load, setDevices, devices, latest, paused, listeners, off };
}

function Saving({ saving }) {
  if (saving.busy) return html`<span class="pads-saving row"><${Spinner} /></span>`;
  if (saving.error) return html`<span class="pads-save-error">${t('Not saved: {e}', { e: t(saving.error) })}</span>`;
  if (saving.saved) return html`<span class="pads-saved row muted small"><${Icon} name="check" size=${16} />${t('Saved')}</span>`;
  return null;
}

const ICON_OF = { pad: 'gamepad', buttons: 'keyboard', wheel: 'sliders' };

function DeviceRow({ entry, chosen, off, onChoose }) {
  const { setup, live, name } = entry;
  const kind = kindOf(setup, live);
  const [state, tone] = isOff(name, off) ? ['Switched off', ''] : setup ? (live ? ['Connected', 'ok'] : ['Not connected', ''])
    : kind === 'pad' ? [en('Ready to play'), 'ok'] : [en('Not set up yet'), 'accent'];
  return html`<button type="button" class=${`pads-device${chosen ? ' chosen' : ''}${live ? '' : ' dim'}`} title=${name}
      data-name=${name} onClick=${onChoose}>
    <${Icon} name=${ICON_OF[kind]} size=${20} />
    <span class="pads-device-text"><span class="pads-device-name">${name}</span>
      <span class=${`pads-state ${tone}`}><span class="dot"></span>${t(state)}</span></span>
  </button>`;
}

const H_GEAR = /^kw_s_.+_fest$/i;

export function Controllers() {
  const store = useStore();
  const c = useControllers();
  const [chosenName, setChosen] = useState(null);
  const [capture, setCapture] = useState(null);
  const [lit, setLit] = useState(null);
  const [wizard, setWizard] = useState(null);
  const [ffbTest, setFfbTest] = useState(false);
  const [autos, setAutos] = useState([]);
  const [, redraw] = useState(0);
  const [ask, confirmDialog] = useConfirm();
  const hats = useRef(new Map());
  const { devices, connected, off } = c;

  const entries = [
    ...devices.map((setup) => ({ name: setup.name, setup, live: findConnected(setup.name, connected) })),
    ...connected.filter((l) => !devices.some((d) => namesMatch(d.name, l.name) || d.name === l.name))
      .map((l) => ({ name: l.name, setup: null, live: l })),
  ];
  const chosen = entries.find((e) => e.name === chosenName) || entries[0] || null;
  const replace = (setup) => {
    const list = c.latest.current;
    const at = list.findIndex((d) => d.name === setup.name);
    c.setDevices(at < 0 ? [...list, setup] : list.map((d, i) => (i === at ? setup : d)));
  };

  // The state the press listener reads, fresh at every draw.
  const now = useRef({});
  now.current = { capture, wizard, entries, chosen };
  useEffect(() => {
    const hear = (name, button) => {
      const s = now.current;
      if (s.capture) {
        if (name !== s.capture.live && !namesMatch(name, s.capture.name)) return;
        const setup = findSetup(s.capture.name, c.latest.current) || newDevice(s.capture.name);
        const { device, also } = assign(setup, button, s.capture.action);
        if (also) toast(t('{button} now does {action} as well', { button: buttonName(button), action: s.capture.text }), 'info', 6000);
        replace(device);
        setCapture(null);
        return;
      }
      if (s.wizard || ffbOpen.current) return;
      const entry = s.entries.find((e) => e.setup && (e.name === name || (e.live && e.live.name === name)))
        || s.entries.find((e) => e.name === name) || s.entries.find((e) => namesMatch(name, e.name));
      if (!entry) return;
      setChosen(entry.name);
      if (button >= HAT_BASE) {
        const seen = hats.current.get(entry.name) || new Set();
        seen.add(Math.floor((button - HAT_BASE) / 4));
        hats.current.set(entry.name, seen);
      }
      setLit({ name: entry.name, button, at: Date.now() });
      setTimeout(() => redraw((n) => n + 1), LIT_FOR + 100);
    };
    c.listeners.current.add(hear);
    return () => c.listeners.current.delete(hear);
  }, []);
  const ffbOpen = useRef(false);
  ffbOpen.current = ffbTest;

  // Escape ends a capture before any other handler hears it, from the moment the capture shows.
  useLayoutEffect(() => {
    if (!capture) return undefined;
    const onKey = (e) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopImmediatePropagation();
      setCapture(null);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [capture]);

  // Devices the engine offers a ready set-up for are set up by themselves.
  useEffect(() => {
    if (!c.config || c.config.error || wizard) return;
    const fresh = connected.filter((l) => l.auto && !findSetup(l.name, c.latest.current) && !isOff(l.name, off));
    if (fresh.length === 0) return;
    const added = fresh.map((l) => ({ ...l.auto.device, name: l.name }));
    c.setDevices([...c.latest.current, ...added]);
    setAutos((a) => [...a, ...fresh.map((l) => t('{name} was set up by itself ({what}). Check it below and change what is wrong.',
      { name: l.name, what: typeof l.auto.what === 'string' ? l.auto.what : '' }))]);
    setChosen(fresh[0].name);
  }, [c.config, connected, wizard]);

  if (c.loadError !== null) {
    return html`<div class="pads-failed"><${Notice} kind="danger"><div class="pads-load-error">${t(c.loadError)}</div>
      <div class="notice-actions"><${Button} label="Try again" icon="refresh" onClick=${c.load} /></div><//></div>`;
  }
  if (!c.config) return html`<div class="row pads-loading"><${Spinner} /></div>`;

  const addDevice = (live) => {
    const d = newDevice(live.name);
    const slots = live.axes.map(([slot]) => slot);
    const setup = !live.gamepad && slots.length > 1 && slots.includes(0) ? withAxis(d, 0, [0, false, 0]) : d;
    c.setDevices([...c.latest.current, setup]);
    setChosen(live.name);
  };
  const useDevice = (name, on) => saveSettings({ ctrl_off: switched(off, name, on).join('|') });
  const remove = async (entry) => {
    const yes = await ask({ title: 'Remove this device', text: en('Its axes and buttons are forgotten. While it is connected it can be set up again.'), yes: 'Remove', danger: true });
    if (!yes) return;
    c.setDevices(c.latest.current.filter((d) => d.name !== entry.name));
    if (!entry.live && isOff(entry.name, off)) useDevice(entry.name, true);
  };
  const wizardDone = (res, dir) => {
    const entry = wizard;
    setWizard(null);
    let setup = findSetup(entry.name, c.latest.current) || entry.setup || newDevice(entry.name);
    for (let slot = 0; slot < 8; slot += 1) {
      const flags = axisOf(setup, slot)[2] & ~1;
      setup = withAxis(setup, slot, res[slot] ? [res[slot][0], res[slot][1], flags] : [-1, false, flags]);
    }
    if (dir !== null) setup = { ...setup, ff_invert: dir };
    replace(setup);
    setChosen(entry.name);
  };
  const running = isObject(store.poll) && Array.isArray(store.poll.instances) && store.poll.instances.length > 0;
  const hGears = c.latest.current.some((d) => bindings(d).some(([, a]) => H_GEAR.test(a)));
  const ctx = { c, chosen, replace, capture, setCapture, lit: lit && Date.now() - lit.at < LIT_FOR ? lit : null, hats, running,
    openWizard: () => setWizard(chosen), openTest: () => setFfbTest(true), hGears, padButtons: c.config.pad_buttons };

  return html`<div class="pads">
    <aside class="pads-list">
      <${Card} title="Devices" actions=${html`<${Saving} saving=${c.saving} />`}>
        ${entries.length === 0 ? html`<p class="muted pads-empty">${t('No game controller is connected, and none is set up. Connect a wheel, pedals or a joystick; a gamepad works without setting up (left stick steers, the triggers are the pedals).')}</p>`
          : entries.map((e) => html`<${DeviceRow} key=${e.name} entry=${e} chosen=${e === chosen} off=${off} onChoose=${() => setChosen(e.name)} />`)}
        ${c.config.error && html`<${Notice} kind="warn"><div class="pads-file-error">${t(c.config.error)}</div><//>`}
        ${c.path && html`<div class="pads-path muted small" title=${c.path}>${c.path}</div>`}
      <//>
    </aside>
    <div class="pads-detail stack">
      ${autos.map((text) => html`<${Notice} icon="info"><div class="pads-auto">${text}</div><//>`)}
      ${chosen && (chosen.setup ? html`<${DeviceDetail} ctx=${ctx} onRemove=${() => remove(chosen)} onUse=${useDevice} />`
        : chosen.live.gamepad ? html`<${PadDetail} ctx=${ctx} onAdd=${() => addDevice(chosen.live)} />`
          : html`<${NewDevice} ctx=${ctx} onAdd=${() => addDevice(chosen.live)} onUse=${useDevice} />`)}
    </div>
    ${wizard && html`<${SetupWizard} device=${wizard.setup || newDevice(wizard.name)} live=${findConnected(wizard.name, connected)}
      paused=${c.paused} onClose=${() => setWizard(null)} onDone=${wizardDone} />`}
    ${ffbTest && chosen && chosen.setup && html`<${FeedbackTest} device=${chosen.setup} live=${chosen.live} paused=${c.paused}
      axis=${usedAxes(chosen.setup).find((i) => axisOf(chosen.setup, i)[0] === 0) ?? 0}
      invert=${typeof chosen.setup.ff_invert === 'boolean' ? chosen.setup.ff_invert : !!(S.settings && S.settings.ff_invert)}
      onClose=${() => setFfbTest(false)} onDone=${(dir) => { setFfbTest(false); replace({ ...chosen.setup, ff_invert: dir }); }} />`}
    ${confirmDialog}
  </div>`;
}

function UseSwitch({ name, off, onUse }) {
  return html`<${Toggle} label="Use this device" checked=${!isOff(name, off)} onChange=${(on) => onUse(name, on)} />`;
}

function NewDevice({ ctx, onAdd, onUse }) {
  const { live, name } = ctx.chosen;
  const buttonsOnly = live.buttons_only || live.axes.length === 0;
  const many = live.axes.length > 1;
  return html`<${Card} class="pads-new">
    <h2 class="pads-name">${name}</h2>
    <p>${t(buttonsOnly ? 'Not set up yet: give its buttons what they do.'
      : 'Not set up yet: the assistant finds the wheel and the pedals in a few steps. Until then its X axis steers.')}</p>
    <${UseSwitch} name=${name} off=${ctx.c.off} onUse=${onUse} />
    <${LiveAxes} live=${live} />
    <div class="row wrap">
      ${!buttonsOnly && html`<${Button} kind=${many ? 'primary' : ''} icon="play" label="Set up step by step" onClick=${ctx.openWizard} />`}
      <${Button} kind=${many && !buttonsOnly ? '' : 'primary'} icon="plus" label="Set up its buttons only" onClick=${onAdd} />
    </div>
  <//>`;
}

function PadDetail({ ctx, onAdd }) {
  const { live, name } = ctx.chosen;
  return html`<div class="stack">
    <${Card} class="pads-new">
      <h2 class="pads-name">${name}</h2>
      <p>${t('Ready to play: the left stick steers, the right trigger accelerates and the left one brakes.')}</p>
      <div class="row"><${Button} icon="sliders" label="Change its buttons" onClick=${onAdd} /></div>
      <${LiveAxes} live=${live} />
    <//>
    <${GamepadCard} ctx=${ctx} />
  </div>`;
}

function DeviceDetail({ ctx, onRemove, onUse }) {
  const { setup, live, name } = ctx.chosen;
  const kind = kindOf(setup, live);
  const off = isOff(name, ctx.c.off);
  const steers = usedAxes(setup).some((i) => axisOf(setup, i)[0] === 0);
  const momentary = !!(S.settings && S.settings.momentary_gears);
  return html`<div class="stack">
    <${Card} class="pads-head">
      <div class="row wrap">
        <h2 class="pads-name grow">${name}</h2>
        ${off ? html`<${Tag}>${t('Switched off')}<//>` : live ? html`<${Tag} kind="ok">${t('Connected')}<//>` : html`<${Tag}>${t('Not connected')}<//>`}
      </div>
      <div class="row wrap">
        <${UseSwitch} name=${name} off=${ctx.c.off} onUse=${onUse} />
        <div class="grow"></div>
        ${kind !== 'buttons' && html`<span title=${live ? '' : t('Not connected')}><${Button} icon="play" label="Set up step by step"
          disabled=${!live} onClick=${ctx.openWizard} /></span>`}
        <${Button} kind="danger" icon="trash" label="Remove this device" onClick=${onRemove} />
      </div>
      ${!live && html`<${Notice}><div>${t('Not connected: plug it in to see it answer. What it does is kept.')}</div><//>`}
    <//>
    ${ctx.hGears && !momentary && html`<${Notice} kind="warn"><div>${t('H-pattern gears are assigned. If your shifter has no neutral button, turn on return to neutral:')}</div>
      <${SettingRowOf} name="momentary_gears" /><//>`}
    ${kind === 'pad' && html`<${GamepadCard} ctx=${ctx} />`}
    ${kind !== 'buttons' && html`<${AxesCard} ctx=${ctx} kind=${kind} />`}
    ${kind === 'wheel' && (steers || hasFeedback(setup, live)) && html`<${WheelCard} ctx=${ctx} />`}
    <${ButtonsCard} ctx=${ctx} />
  </div>`;
}
