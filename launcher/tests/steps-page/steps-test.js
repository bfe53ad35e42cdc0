// The day step and the bus picker in the real window, on the content the
// test wrote (the drive fixture). Once the weather tiles and the picker's
// rows are drawn, the page reports what it shows (to standard output in
// self-test mode; ignored otherwise).
import { html, render } from './vendor/preact-htm.js';
import { call } from './js/api.js';
import { S } from './js/store.js';
import { boot } from './js/data.js';
import { DayStep } from './js/pages/drive/drive-day.js';
import { BusPicker } from './js/pages/drive/bus-picker.js';

// The picker's overlay stays in its half: a transformed box holds fixed children.
// Drawn once the duty and the buses are read, as the player opens the picker.
const draw = () => render(html`<div style="display:flex;height:100vh">
  <div style="flex:1;overflow:auto;padding:16px"><${DayStep} /></div>
  <div style="flex:1.3;position:relative;transform:translateZ(0)"><${BusPicker} onClose=${() => {}} /></div>
</div>`, document.getElementById('app'));

const report = (failed, extra = {}) => call('selftest_done', { report: { failed, ...extra } }).catch(() => {});
const began = Date.now();
function lookAgain() {
  const tiles = document.querySelectorAll('.weather-tile').length;
  const rows = document.querySelectorAll('.picker-row, .family-row').length;
  if (S.vehicles && S.weather && tiles >= 6 && rows > 0) {
    report([], { tiles, rows, buses: S.vehicles.length, weather: S.weather.length });
    return;
  }
  if (Date.now() - began > 80000) {
    report([tiles >= 6 ? null : 'weather tiles', rows > 0 ? null : 'bus rows'].filter(Boolean),
      { buses: S.vehicles ? S.vehicles.length : null, errors: S.errors });
    return;
  }
  setTimeout(lookAgain, 100);
}
function whenRead() {
  if (S.vehicles || Date.now() - began > 80000) {
    draw();
    lookAgain();
  } else {
    setTimeout(whenRead, 100);
  }
}
boot().then(whenRead, (e) => report([`start-up: ${e && e.message}`]));
