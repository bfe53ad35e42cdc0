// The parts of the game-controllers tab that watch a device move: the
// step-by-step assistant that finds the steering axis and the pedals from
// their movement away from rest, the force-feedback direction test, the axis
// meter and the choice of the axis being moved.
import { html, useState, useEffect, useRef } from '../../../vendor/preact-htm.js';
import { S } from '../../store.js';
import { call } from '../../api.js';
import { t, en } from '../../i18n.js';
import { Button, Dialog, Notice, Spinner, Toggle, Slider, Icon } from '../../ui.js';
import { AXES, message } from './controller-model.js';

export const PULSE = 0.2;
export const MAX_PULSE = 0.5;
const THRESHOLD = 0.33;

export const STEPS = [
  [en('Let go of everything'), en('Take your hands off the wheel and your feet off the pedals (the wheel in the middle), then press Next.')],
  ['Steering', en('Turn the wheel (or move the stick) all the way to the LEFT and hold it there, then press Next.')],
  ['Throttle', en('Press the throttle pedal all the way down and hold it, then press Next. No pedals: Skip.')],
  ['Brake', en('Press the brake pedal all the way down and hold it, then press Next. No brake pedal: Skip.')],
  ['Clutch', en('Press the clutch pedal all the way down and hold it, then press Next. No clutch: Skip.')],
];

// Eight values, one per slot; a slot not reported is null.
export function snapshot(live) {
  const out = Array(8).fill(null);
  for (const [slot, value] of live && Array.isArray(live.axes) ? live.axes : []) {
    if (slot >= 0 && slot < 8 && Number.isFinite(value)) out[slot] = value;
  }
  return out;
}

export function movedMost(rest, now, exclude = []) {
  let best = null;
  for (let slot = 0; slot < 8; slot += 1) {
    const v = Array.isArray(now) ? now[slot] : null;
    if (exclude.includes(slot) || typeof v !== 'number' || !Number.isFinite(v)) continue;
    const r = Array.isArray(rest) && Number.isFinite(rest[slot]) ? rest[slot] : 0;
    const change = v - r;
    if (Math.abs(change) > THRESHOLD && (!best || Math.abs(change) > Math.abs(best.change))) best = { slot, change };
  }
  return best;
}

// The slots each step found; a skipped step finds none.
function found(rest, steer, throttle, brake) {
  const s = steer ? movedMost(rest, steer) : null;
  const ex = s ? [s.slot] : [];
  return { s, th: throttle ? movedMost(rest, throttle, ex) : null, br: brake ? movedMost(rest, brake, ex) : null };
}

export function wizardResult(rest, steer, throttle, brake, clutch) {
  const out = Array(8).fill(null);
  const { s, th, br } = found(rest, steer, throttle, brake);
  if (s) out[s.slot] = [0, s.change > 0];
  if (th && br && th.slot === br.slot && Math.sign(th.change) !== Math.sign(br.change)) {
    out[th.slot] = [4, th.change < 0];
  } else {
    if (th) out[th.slot] = [1, th.change < 0];
    if (br && !(th && br.slot === th.slot)) out[br.slot] = [2, br.change < 0];
  }
  const c = clutch ? movedMost(rest, clutch, [s, th, br].filter(Boolean).map((f) => f.slot)) : null;
  if (c) out[c.slot] = [3, c.change < 0];
  return out;
}

export function Meter({ value, centre = true, fill = false }) {
  const known = typeof value === 'number' && Number.isFinite(value);
  const v = known ? Math.min(1, Math.max(centre ? -1 : 0, value)) : null;
  const at = v === null ? null : centre ? (v + 1) * 50 : v * 100;
  const from = centre ? 50 : 0;
  return html`<div class=${`meter${centre ? ' centred' : ''}`}>
    ${at !== null && fill && html`<div class="meter-fill" style=${{ left: `${Math.min(from, at)}%`, width: `${Math.abs(at - from)}%` }}></div>`}
    ${at !== null && html`<div class="meter-mark" style=${{ left: `${at}%` }}></div>`}
  </div>`;
}

// The slot of the axis being moved now: heats decay over 400 ms and grow with each change.
export function useMoving(axes) {
  const memory = useRef({ at: 0, last: new Map(), heat: new Map() });
  const m = memory.current;
  const now = performance.now();
  const decay = m.at === 0 ? 0 : Math.exp(-(now - m.at) / 400);
  m.at = now;
  let best = null;
  for (const [slot, value] of Array.isArray(axes) ? axes : []) {
    const before = m.last.has(slot) ? m.last.get(slot) : value;
    const heat = (m.heat.get(slot) || 0) * decay + Math.abs(value - before);
    m.heat.set(slot, heat);
    m.last.set(slot, value);
    if (heat > 0.04 && (best === null || heat > m.heat.get(best))) best = slot;
  }
  return best;
}

const settingInvert = () => !!(S.settings && S.settings.ff_invert);

export function FeedbackBody({ device, axis, live, paused, invert, onCancel, onFinish }) {
  const [strength, setStrength] = useState(PULSE);
  const [running, setRunning] = useState(false);
  const [outcome, setOutcome] = useState(null);
  const [chosen, setChosen] = useState(!!invert);
  const token = useRef(0);
  const stop = () => {
    if (token.current === 0) return;
    call('controllers_ffb_stop', { token: token.current }).catch(() => {});
    token.current = 0;
    if (paused) paused.current = false;
  };
  useEffect(() => stop, []);
  const start = async () => {
    const mine = Date.now();
    token.current = mine;
    if (paused) paused.current = true;
    setRunning(true);
    setOutcome(null);
    let result;
    try {
      const answer = await call('controllers_ffb_test', { name: (live && live.name) || device.name, axis, strength, token: mine });
      result = { invert: !!(answer && answer.invert) };
    } catch (e) {
      result = { error: message(e) };
    }
    if (token.current !== mine) return;
    token.current = 0;
    if (paused) paused.current = false;
    setRunning(false);
    setOutcome(result);
    if (!result.error) setChosen(result.invert);
  };
  const body = html`<div class="stack ffb-test">
    <div class="ffb-warning row"><${Icon} name="alert" size=${20} /><b>${t('INJURY RISK: TAKE YOUR HANDS OFF THE WHEEL. Keep hands and fingers clear before starting and throughout the test.')}</b></div>
    <p>${t('The test applies two short forces in opposite directions.')}</p>
    ${running && html`<div class="row"><${Spinner} /><span>${t('Testing: keep your hands off the wheel...')}</span></div>`}
    ${!running && outcome && !outcome.error && html`<div class="row ffb-detected"><${Icon} name="check" size=${18} />
      <span>${t(outcome.invert ? 'Direction detected: inverted' : 'Direction detected: normal')}</span></div>`}
    ${!running && outcome && outcome.error && html`<${Notice} kind="danger"><div class="ffb-error">${t(outcome.error)}</div><//>`}
    <${Slider} label="Test strength" value=${strength} min=${PULSE} max=${MAX_PULSE} step=${0.01}
      format=${(v) => `${Math.round(v * 100)}%`} onChange=${setStrength}
      help="If the wheel barely moves, increase Test strength and retry. Keep your hands clear." />
    <${Toggle} label="Invert force feedback" checked=${chosen} onChange=${setChosen} />
    <p class="muted small">${t('If detection is inconclusive, retry or choose the direction manually. You can change it later on this device\'s page.')}</p>
  </div>`;
  const foot = html`<${Button} label="Cancel" onClick=${onCancel} />
    <${Button} label="Start test" disabled=${running || !live} onClick=${start} />
    <${Button} kind="primary" label="Finish" disabled=${running} onClick=${() => onFinish(chosen)} />`;
  return { body, foot };
}

function FeedbackParts({ children, ...props }) {
  return children(FeedbackBody(props));
}

export function FeedbackTest({ device, axis, live, paused, invert, onClose, onDone }) {
  return html`<${FeedbackParts} device=${device} axis=${axis} live=${live} paused=${paused} invert=${invert}
      onCancel=${onClose} onFinish=${onDone}>
    ${({ body, foot }) => html`<${Dialog} title="Force feedback direction" class="ffb-dialog" modal onClose=${onClose} footer=${foot}>${body}<//>`}
  <//>`;
}

export function SetupWizard({ device, live, paused, onClose, onDone }) {
  const [step, setStep] = useState(0);
  const [rest, setRest] = useState(null);
  const [snaps, setSnaps] = useState([null, null, null, null]);
  const [error, setError] = useState(null);
  const now = snapshot(live);
  const ffb = !!(live && live.ff && !live.gamepad);
  const { s, th, br } = found(rest, ...snaps.slice(0, 3));
  const steering = s ? s.slot : null;
  const taken = [[s, 1], [th, 2], [br, 3]].filter(([f, k]) => f && k < step).map(([f]) => f.slot);
  const exclude = step === 3 ? (s ? [s.slot] : []) : taken;
  const hit = step >= 1 && step <= 4 ? movedMost(rest, now, exclude) : null;
  const feedbackNext = ffb && s !== null;
  const result = () => wizardResult(rest, ...snaps);
  const store = (entry) => {
    const next = [...snaps];
    next[step - 1] = entry;
    setSnaps(next);
    setError(null);
    if (step < 4) return setStep(step + 1);
    const res = wizardResult(rest, ...next);
    if (ffb && res.some((r) => r && r[0] === 0)) return setStep(5);
    return onDone(res, null);
  };
  const next = () => {
    if (step === 0) {
      if (!now.some((v) => v !== null)) {
        setError(en('The device shows no axis yet: move the wheel and the pedals a little, let go, and press Next again.'));
        return;
      }
      setRest(now);
      setError(null);
      setStep(1);
      return;
    }
    if (!hit) {
      setError(en('Nothing moved far enough. Hold it all the way, then press Next (or Skip).'));
      return;
    }
    store(now);
  };
  const back = () => {
    setError(null);
    if (step === 1) setRest(null);
    else {
      const kept = [...snaps];
      kept[step - 2] = null;
      setSnaps(kept);
    }
    setStep(step - 1);
  };
  const close = () => (step === 5 ? onDone(result(), null) : onClose());
  const count = ffb ? 6 : 5;
  const [title, text] = step === 5 ? ['Force feedback direction', ''] : STEPS[step];
  const head = html`<div class="wizard-dots row">${Array.from({ length: count }, (_, i) => html`<span
      class=${`wizard-dot ${i < step ? 'done' : i === step ? 'current' : ''}`}></span>`)}</div>
    <div class="wizard-device muted">${device.name}</div>
    <h3>${t(title)}</h3>
    ${text && html`<p>${t(text)}</p>`}
    ${!live && html`<${Notice} kind="danger"><div>${t('The device is not connected: plug it in (the list on the left marks it green).')}</div><//>`}`;
  if (step === 5) {
    const invert = typeof device.ff_invert === 'boolean' ? device.ff_invert : settingInvert();
    return html`<${FeedbackParts} device=${device} axis=${steering ?? 0} live=${live} paused=${paused} invert=${invert}
        onCancel=${onClose} onFinish=${(dir) => onDone(result(), dir)}>
      ${({ body, foot }) => html`<${Dialog} title="Set up step by step" class="wizard" modal onClose=${close} footer=${foot}>${head}${body}<//>`}
    <//>`;
  }
  const takenNow = step === 0 ? [] : taken;
  const foot = html`<${Button} label="Cancel" onClick=${onClose} />
    ${step > 0 && html`<${Button} label="Back" onClick=${back} />`}
    ${step > 0 && html`<${Button} label="Skip" onClick=${() => store(null)} />`}
    <${Button} kind="primary" label=${step === 4 && !feedbackNext ? 'Finish' : 'Next'} disabled=${!live} onClick=${next} />`;
  return html`<${Dialog} title="Set up step by step" class="wizard" modal onClose=${close} footer=${foot}>
    ${head}
    <div class="wizard-axes">${now.map((v, slot) => v !== null && html`<div key=${slot}
        class=${`wizard-axis row${takenNow.includes(slot) ? ' taken' : ''}${hit && hit.slot === slot ? ' found' : ''}`}>
      <span class="wizard-axis-name">${t(AXES[slot])}</span><${Meter} value=${v} fill />
      ${hit && hit.slot === slot && html`<${Icon} name="check" size=${16} />`}
    </div>`)}</div>
    ${hit && html`<div class="wizard-found">${t('Found: {axis}', { axis: t(AXES[hit.slot]) })}</div>`}
    ${error && html`<${Notice} kind="danger"><div class="wizard-error">${t(error)}</div><//>`}
  <//>`;
}
