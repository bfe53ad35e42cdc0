// The cards of a chosen controller: its live axes and what each does, the
// wheel's settings and force feedback, and the gamepad's settings.
import { html } from '../../../vendor/preact-htm.js';
import { S } from '../../store.js';
import { t, en } from '../../i18n.js';
import { Button, Card, Notice, Select, Slider, Toggle } from '../../ui.js';
import { SettingRow, settingRow } from '../settings/setting-row.js';
import { actionText } from './actions.js';
import {
  AXES, FUNCS, CURVE, curves, gameValue, centred, axisOf, withAxis, usedAxes, tuneOf, setTune, scaleOf, hasFeedback,
  bindings,
} from './controller-model.js';
import { Meter, useMoving } from './controller-setup.js';

export const DEAD_ZONE = {
  type: 'slider', key: 'ctrl_deadzone', label: en('Dead zone'), min: 0, max: 0.3, step: 0.01, def: 0,
  format: (v) => `${Math.round(v * 100)}%`, store: (v) => Math.round(v * 100) / 100,
};

export function SettingRowOf({ name }) {
  return html`<${SettingRow} row=${name === 'ctrl_deadzone' ? DEAD_ZONE : settingRow(name)} />`;
}

const nameOf = (slot) => t(AXES[slot]);

export function LiveAxes({ live }) {
  const moving = useMoving(live.axes);
  if (live.axes.length === 0) return null;
  return html`<div class="pads-live">${live.axes.map(([slot, v]) => html`<div key=${slot}
      class=${`pads-live-axis row${moving === slot ? ' moving' : ''}`}>
    <span class="pads-axis-name">${nameOf(slot)}</span><${Meter} value=${v} />
  </div>`)}</div>`;
}

const PEDALS = [[0, en('Steering')], [1, en('Throttle')], [2, en('Brake')], [3, en('Clutch')]];

export function AxesCard({ ctx, kind }) {
  const { setup, live } = ctx.chosen;
  const pad = kind === 'pad';
  const values = new Map(live ? live.axes : []);
  const moving = useMoving(live ? live.axes : []);
  const slots = live ? AXES.map((_, i) => i).filter((i) => axisOf(setup, i)[0] !== -1 || values.has(i)) : AXES.map((_, i) => i);
  const doing = (f) => usedAxes(setup).find((i) => {
    const g = axisOf(setup, i)[0];
    return g === f || (g === 4 && (f === 1 || f === 2));
  });
  const steers = doing(0) !== undefined;
  const put = (slot, axis) => ctx.replace(withAxis(setup, slot, axis));
  return html`<${Card} title="Axes and pedals" class="pads-axes"
      hint=${pad ? 'With no axis given here, the left stick steers and the triggers are the pedals.' : 'Move a control: its line lights up.'}>
    <div class="row wrap pads-chips">${PEDALS.map(([f, label]) => {
      const slot = doing(f);
      return html`<span class="pads-chip"><b>${t(label)}</b> ${slot === undefined ? t('Not used') : nameOf(slot)}</span>`;
    })}</div>
    ${!pad && !steers && html`<${Notice} kind="warn"><div>${t('No axis steers yet.')}</div>
      <div class="notice-actions"><${Button} kind="primary" icon="play" label="Set up step by step" disabled=${!live} onClick=${ctx.openWizard} /></div><//>`}
    <table class="table pads-axis-table">
      <thead><tr><th></th><th></th><th></th><th>${t('Reversed')}</th><th>${t('Response curve')}</th></tr></thead>
      <tbody>${slots.map((slot) => {
        const [func, reversed, flags] = axisOf(setup, slot);
        const used = func !== -1;
        const v = values.get(slot);
        const meter = v === undefined ? html`<${Meter} />` : used
          ? html`<${Meter} value=${gameValue(v, func, reversed, flags)} centre=${centred(func)} fill />`
          : html`<${Meter} value=${v} />`;
        return html`<tr key=${slot} data-slot=${slot} class=${`${moving === slot ? 'moving' : ''}${used ? '' : ' dim'}`}>
          <td>${nameOf(slot)}</td><td class="pads-meter-cell">${meter}</td>
          <td><${Select} value=${String(func)} options=${FUNCS.map(([f, l]) => [String(f), l])}
            onChange=${(f) => put(slot, [Number(f), reversed, flags])} /></td>
          <td>${used && html`<${Toggle} checked=${reversed} onChange=${(on) => put(slot, [func, on, flags])} />`}</td>
          <td>${func >= 0 && func <= 4 && html`<${Select} value=${String(flags & CURVE)}
            options=${curves(func, flags).map(([b, l]) => [String(b), l])}
            onChange=${(b) => put(slot, [func, reversed, (flags & ~CURVE) | Number(b)])} />`}</td>
        </tr>`;
      })}</tbody>
    </table>
    ${!pad && html`<div class="pads-rows">${['ctrl_deadzone', 'pedal_throttle', 'pedal_brake'].map((n) => html`<${SettingRowOf} name=${n} />`)}</div>`}
  <//>`;
}

export function WheelCard({ ctx }) {
  const { setup, live } = ctx.chosen;
  return html`<${Card} title="Steering wheel" class="pads-wheel">
    <h3 class="setting-section">${t('For every wheel')}</h3>
    ${['wheel_range', 'wheel_lock', 'cab_wheel_rotation'].map((n) => html`<${SettingRowOf} name=${n} />`)}
    ${hasFeedback(setup, live) && html`<${SettingRowOf} name="ff_enabled" />`}
  <//>
  <${FeedbackCard} ctx=${ctx} />`;
}

const pct = (v) => `${Math.round(v * 100)}%`;
const TUNING = [
  ['Steering', [
    [en('Steering force'), 'scale0', 0, 2, 0.05, pct, en('Overall strength of the steering forces on this wheel; lower it on a strong direct-drive base, raise it on a weak wheel.')],
    [en('Self-centring'), 'centring', 0, 2, 0.05, pct, en('How strongly the moving bus turns the wheel back to straight after a turn; it never pulls while the bus is stopped.')],
    [en('Damping'), 'damping', 0, 3, 0.05, pct, en('How much the wheel resists fast movement, so a released wheel settles at the centre instead of swinging past it; raise it if the wheel oscillates.')],
    [en('Parking resistance'), 'parking', 0, 2, 0.05, pct, en('How heavy the wheel is to turn while the bus stands or crawls; it eases as the bus rolls.')],
  ]],
  [en('Fine tuning'), [
    [en('Minimum force'), 'min_force', 0, 0.2, 0.01, pct, en('Lifts the smallest forces above the point where your wheel starts to feel them; useful on belt and gear wheels with a dead centre, leave at 0 on direct drive.')],
    [en('Smoothing'), 'smoothing', 0, 0.05, 0.005, (v) => (v < 0.0005 ? t('Off') : t('{n} ms', { n: Math.round(v * 1000) })), en('Softens sudden steps in the steering force that can feel grainy on strong wheels at low frame rates; higher values add a little delay.')],
  ]],
  ['Vibration', [
    ['Vibration', 'scale1', 0, 2, 0.05, pct, en('Overall strength of shakes, kerb jolts and the road and engine tremble on this wheel.')],
  ]],
];

function FeedbackCard({ ctx }) {
  const { setup, live } = ctx.chosen;
  const tune = tuneOf(setup);
  const scale = scaleOf(setup);
  const valueOf = (key) => (key === 'scale0' ? scale[0] : key === 'scale1' ? scale[1] : tune[key]);
  const change = (key, v) => {
    if (key === 'scale0') ctx.replace({ ...setup, ff_scale: [v, scale[1]] });
    else if (key === 'scale1') ctx.replace({ ...setup, ff_scale: [scale[0], v] });
    else ctx.replace(setTune(setup, key, v));
  };
  const steering = usedAxes(setup).find((i) => axisOf(setup, i)[0] === 0);
  const invert = typeof setup.ff_invert === 'boolean' ? setup.ff_invert : !!(S.settings && S.settings.ff_invert);
  return html`<${Card} title="Force feedback" class="pads-ffb"
      actions=${html`<${Button} small label="Reset tuning" disabled=${setup.ff_tune == null} onClick=${() => ctx.replace({ ...setup, ff_tune: null })} />`}>
    ${ctx.running && html`<${Notice} kind="warn"><div>${t('Changes take effect the next time you drive, or after Reload saved controllers in the game\'s controller menu.')}</div><//>`}
    ${TUNING.map(([section, sliders]) => html`<h3 class="setting-section">${t(section)}</h3>
      ${sliders.map(([label, key, min, max, step, format, help]) => html`<div class="pads-tune" data-key=${key}><${Slider} label=${label}
        value=${valueOf(key)} min=${min} max=${max} step=${step} format=${format} help=${help} onChange=${(v) => change(key, v)} /></div>`)}
      ${section === 'Vibration' && ['ff_road_vib', 'ff_engine_vib', 'ff_fade'].map((n) => html`<${SettingRowOf} name=${n} />`)}`)}
    <h3 class="setting-section">${t('Invert force feedback')}</h3>
    <div class="row wrap">
      <${Button} label="Test the direction" disabled=${!live || steering === undefined} onClick=${ctx.openTest} />
      <${Toggle} label="Invert force feedback" checked=${invert} onChange=${(on) => ctx.replace({ ...setup, ff_invert: on })} />
    </div>
  <//>`;
}

const PAD_WORDS = new Set([en('Cross'), en('Circle'), en('Square'), en('Triangle'), en('D-pad up'), en('D-pad down'), en('D-pad left'), en('D-pad right'),
  en('Right stick click'), en('View'), en('Share')]);

export function GamepadCard({ ctx }) {
  const { setup, live } = ctx.chosen;
  const s = S.settings || {};
  const kind = typeof s.pad_type === 'string' && s.pad_type !== '' && s.pad_type !== 'auto' ? s.pad_type
    : (live && live.pad) || 'xbox';
  const scale = scaleOf(setup);
  const legend = s.pad_buttons !== false && !(setup && bindings(setup).length > 0);
  return html`<${Card} title="Gamepad" class="pads-gamepad">
    <${SettingRowOf} name="pad_type" />
    ${setup && hasFeedback(setup, live) && html`<${Slider} label="Vibration" value=${scale[1]} min=${0} max=${2} step=${0.05}
      format=${pct} onChange=${(v) => ctx.replace({ ...setup, ff_scale: [scale[0], v] })} />`}
    <${SettingRowOf} name="pad_buttons" />
    ${legend && html`<div class="pads-legend">${ctx.padButtons.map((b) => {
      const word = typeof b[kind] === 'string' ? b[kind] : '';
      return html`<div class="row pads-legend-row"><b>${PAD_WORDS.has(word) ? t(word) : word}</b>
        <span>${actionText(typeof b.action === 'string' ? b.action : '')}</span></div>`;
    })}</div>`}
    <h3 class="setting-section">${t('Sticks')}</h3>
    ${['pad_steer_speed', 'pad_steer_smooth', 'pad_deadzone', 'pad_steer_linear'].map((n) => html`<${SettingRowOf} name=${n} />`)}
  <//>`;
}
