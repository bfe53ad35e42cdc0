// Draws the Drive page's steps for the browser tests, until the Drive page
// places them: the data layer starts as the page starts it, then
// window.show(name, props) draws one piece (`null` draws nothing) and
// window.log lists what callbacks received.
import { html, render, useState } from '/vendor/preact-htm.js';
import { boot } from '/js/data.js';
import { plainText } from '/js/i18n.js';
import * as helpers from '/js/pages/drive/duty-helpers.js';
import * as busList from '/js/pages/drive/bus-list.js';
import { BusPicker } from '/js/pages/drive/bus-picker.js';
import { DayStep, CabinTemperatureOption } from '/js/pages/drive/drive-day.js';
import * as weather from '/js/pages/drive/weather-editor.js';

window.log = [];
window.helpers = helpers;
window.busList = busList;
window.weatherEditor = weather;
const note = (name) => (value) => window.log.push([name, value]);

// An input whose value lives here, as the steps keep theirs in the duty.
function Live({ kind, value }) {
  const [v, setV] = useState(value);
  const onChange = (next) => {
    window.log.push([kind, next]);
    setV(next);
  };
  return kind === 'time'
    ? html`<${helpers.TimeInput} minutes=${v} onChange=${onChange} />`
    : html`<${helpers.DateInput} value=${v} onChange=${onChange} />`;
}

const VIEWS = {
  day: () => html`<div style="width:720px;padding:16px"><${DayStep} /></div>`,
  cabin: () => html`<${CabinTemperatureOption} />`,
  list: () => html`<div style="width:420px;padding:16px" class="stack"><${busList.BusList} /><${busList.BusOptions} /></div>`,
  options: () => html`<div style="width:420px;padding:16px"><${busList.BusOptions} /></div>`,
  picker: (p) => html`<${BusPicker} onClose=${() => { window.log.push(['close']); window.show(null); }}
    onTake=${p.depot ? note('take') : undefined} title=${p.title} yes=${p.yes} />`,
  editor: (p) => html`<${weather.WeatherEditor} from=${p.from} onClose=${() => { window.log.push(['close']); window.show(null); }} />`,
  time: (p) => html`<div style="padding:16px"><${Live} kind="time" value=${p.value} /></div>`,
  date: (p) => html`<div style="padding:16px"><${Live} kind="date" value=${p.value} /></div>`,
  month: (p) => html`<${helpers.DatePicker} value=${p.value} onPick=${note('pick')} onClose=${note('close')} />`,
  notes: (p) => html`<div style="width:420px;padding:16px">${(p.files || []).map((file) => html`<${helpers.Notes} kind=${p.kind || 'map'} file=${file} />`)}</div>`,
  ends: (p) => html`<${helpers.TripEnds} trip=${p.trip} stack=${p.stack} />`,
};

const app = document.getElementById('app');
plainText(document.body);
window.show = (name, props = {}) => render(name ? VIEWS[name](props) : null, app);
boot().then(() => { window.booted = true; }, (e) => { window.booted = String(e); });
