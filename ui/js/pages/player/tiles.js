// What the Depot and Profile pages share: the counter tiles, the table of
// recent runs and the formats of their figures. Figures that are missing or
// not finite read as 0, so no record can stop the drawing.
import { html } from '../../../vendor/preact-htm.js';
import { t, ago, language, en } from '../../i18n.js';
import { Icon, Card, Empty } from '../../ui.js';
import { mapName, busName } from '../../data.js';

export const num = (value) => {
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : 0;
};
const two = (n) => String(n).padStart(2, '0');
const text = (value) => (typeof value === 'string' ? value : '');

export function grouped(n) {
  try {
    return Math.round(num(n)).toLocaleString(language);
  } catch {
    return Math.round(num(n)).toLocaleString();
  }
}

export const fixed = (n, digits) => num(n).toFixed(digits);
export const km = (metres) => t('{n} km', { n: fixed(num(metres) / 1000, 1) });

// "{h} h {m} min" from whole minutes: 1.999 hours are 1 h 59 min, never 60 minutes.
export function hoursMinutes(minutes) {
  const whole = Math.max(0, Math.floor(num(minutes)));
  return t('{h} h {m} min', { h: Math.floor(whole / 60), m: two(whole % 60) });
}

// "H:MM" of seconds.
export function clock(seconds) {
  const whole = Math.max(0, Math.floor(num(seconds) / 60));
  return `${Math.floor(whole / 60)}:${two(whole % 60)}`;
}

// One tile: an icon, a translated label and a value.
export function Tiles({ tiles }) {
  return html`<div class="tiles">
    ${tiles.map(([icon, label, value]) => html`<div class="tile" data-label=${label}>
      <span class="tile-icon"><${Icon} name=${icon} size=${20} /></span>
      <span class="tile-text">
        <b class="tile-value num">${value}</b>
        <span class="tile-label">${t(label)}</span>
      </span>
    </div>`)}
  </div>`;
}

export function Duty({ run }) {
  const line = text(run && run.line);
  const tour = text(run && run.tour);
  const map = html`<span class="muted">${mapName(text(run && run.map))}</span>`;
  if (!line) return html`<span class="duty-cell">${t('Free drive')} ${map}</span>`;
  return html`<span class="duty-cell"><span class="line-badge">${line}</span>${tour ? ` / ${tour}` : ''} ${map}</span>`;
}

// The recent runs of a depot bus or a driver; `bus` adds the column of the bus.
export function RecentRuns({ runs, bus = false }) {
  const rows = Array.isArray(runs) ? runs.filter((r) => r && typeof r === 'object') : [];
  return html`<${Card} title="Recent runs" class="recent-runs">
    ${rows.length === 0
      ? html`<${Empty} icon="history" text="No runs yet. Drive a duty and it shows up here." />`
      : html`<div class="scroll"><table class="table runs-table">
        <thead><tr>
          ${[en('When'), en('Duty'), ...(bus ? ['Bus'] : []), en('Time'), en('Distance'), en('Stops'), en('Tickets'), en('Crashes')].map((h) => html`<th>${t(h)}</th>`)}
        </tr></thead>
        <tbody>${rows.map((r) => html`<tr>
          <td>${ago(num(r.time))}</td>
          <td><${Duty} run=${r} /></td>
          ${bus && html`<td><span class="ellipsis run-bus">${busName(text(r.bus))}</span></td>`}
          <td class="num">${clock(r.seconds)}</td>
          <td class="num">${km(r.metres)}</td>
          <td class="num">${num(r.stops)}</td>
          <td class="num">${num(r.tickets)}</td>
          <td class="num">${num(r.crashes)}</td>
        </tr>`)}</tbody>
      </table></div>`}
  <//>`;
}
