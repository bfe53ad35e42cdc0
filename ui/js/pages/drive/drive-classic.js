// The Classic layout: three numbered steps on the left, the stage of the
// step on the right with the start bar under it.
import { html, useState } from '../../../vendor/preact-htm.js';
import { S, remembered, remember } from '../../store.js';
import { t } from '../../i18n.js';
import { Notice } from '../../ui.js';
import { DutyStep, DutyStage } from './drive-duty.js';
import { DayStep } from './drive-day.js';
import { BusList, BusOptions } from './bus-list.js';
import { BusStage } from './bus-stage.js';
import { StartBar } from './start-bar.js';
import { useJoinedAsk } from './drive-mode.js';

export const STEPS = [['bus', 'Bus'], ['day', 'Day & weather'], ['duty', 'Map & duty']];
export const storedStep = () => {
  const stored = remembered('drive-step', 'bus');
  return STEPS.some(([id]) => id === stored) ? stored : 'bus';
};

export function ClassicDrive() {
  const [step, setStep] = useState(storedStep);
  useJoinedAsk();
  const go = (id) => {
    remember('drive-step', id);
    setStep(id);
  };
  const body = step === 'duty' ? html`<${DutyStep} />` : step === 'day' ? html`<${DayStep} />`
    : html`<div class="stack"><${BusList} /><${BusOptions} /></div>`;
  const mapsError = S.errors && S.errors.maps;
  return html`<div class="drive-layout classic classic-drive">
    <h1 class="sr-only">${t('Drive')}</h1>
    ${mapsError && html`<${Notice} kind="danger">${String(mapsError)}<//>`}
    <div class="drive-panel">
      <div class="step-tabs" role="tablist">${STEPS.map(([id, label], i) => html`<button type="button" role="tab"
          class=${id === step ? 'on' : ''} aria-selected=${id === step} data-step=${id} onClick=${() => go(id)}>
        <span class="step-number">${i + 1}</span>${t(label)}</button>`)}</div>
      <div class="drive-panel-body">${body}</div>
    </div>
    <div class="drive-main">
      ${step === 'duty' ? html`<${DutyStage} />` : html`<${BusStage} />`}
      <${StartBar} step=${step} go=${go} steps=${STEPS} />
    </div>
  </div>`;
}
