// Typing into the bus list's search over 2,000 vehicles: the 95th-percentile
// time from a keystroke to the next painted frame and the longest task,
// beside a plain list of the same names filtered the same way and drawn with
// bare DOM calls in the same run (goal: within 2 times; no task over 50 ms).
import { setup } from '../../ui/tests/harness.mjs';
import { until } from '../../ui/tests/app.mjs';
import { p95, watchTyping, typeAll, busVehicles } from './shared/typing.mjs';
import { goal } from './shared/goals.mjs';

const VEHICLES = Number(process.env.KELVARA_BENCH_VEHICLES || 2000);
const QUERIES = ['model 1', 'maker 3', 'v2', 'model 12 v'];


const vehicles = busVehicles(VEHICLES);


const env = await setup({ game: true });
try {
  await env.script('vehicles', [{ value: vehicles }]);
  const page = await env.open('/test/drive-steps.html', { init: watchTyping });
  await until(page, async () => window.booted && (await import('/js/store.js')).S.vehicles?.length > 1000);
  await page.evaluate(() => window.show('list'));
  await page.waitForSelector('.bus-list .search input');
  const list = await typeAll(page, '.bus-list .search input', QUERIES);

  // The baseline: the same names, the same filter, one element per match.
  await page.evaluate(async () => {
    const { S } = await import('/js/store.js');
    window.show(null);
    const app = document.getElementById('app');
    const input = document.createElement('input');
    const rows = document.createElement('div');
    rows.style.cssText = 'height:480px;overflow:auto';
    app.append(input, rows);
    const all = S.vehicles;
    input.addEventListener('input', () => {
      const q = input.value.trim().toLowerCase();
      rows.replaceChildren(...all.filter((v) => !q || [v.name, v.manufacturer, v.type_name, v.folder].join(' ').toLowerCase().includes(q))
        .map((v) => {
          const row = document.createElement('div');
          row.textContent = v.name;
          return row;
        }));
    });
    input.className = 'plain-search';
  });
  const plain = await typeAll(page, '.plain-search', QUERIES);
  const limit = 2 * p95(plain.gaps);
  console.log(`bus search over ${VEHICLES} vehicles: keystroke to paint p95 ${p95(list.gaps).toFixed(1)} ms, longest task ${list.longest.toFixed(1)} ms` +
    ` (${list.over50} over 50 ms); plain list p95 ${p95(plain.gaps).toFixed(1)} ms, longest task ${plain.longest.toFixed(1)} ms` +
    ` (goal p95 <= ${limit.toFixed(1)} ms: ${p95(list.gaps) <= limit ? 'met' : 'missed'}; no task over 50 ms: ${list.over50 === 0 ? 'met' : 'missed'})`);
  goal(`bus search over ${VEHICLES} buses, keystroke to paint p95`, `${p95(list.gaps).toFixed(1)} ms`,
    `plain list: ${p95(plain.gaps).toFixed(1)} ms`, 'within 2x', p95(list.gaps) <= limit);
  goal('bus search, longest task', `${list.longest.toFixed(1)} ms`, '-', 'no task over 50 ms', list.over50 === 0);
} finally {
  await env.close();
}
