// The phone's Bus sheet over 2,000 scripted buses: the time from the row's
// tap to the sheet's painted frame, and typing into its search (95th
// percentile from a keystroke to the next painted frame, the longest task),
// beside a plain list of the same names filtered the same way and drawn with
// bare DOM calls in the same run (goal: within 2 times; no task over 50 ms).
import { setup } from '../../ui/tests/harness.mjs';
import { until } from '../../ui/tests/app.mjs';
import { p95, watchTyping, typeAll, busVehicles } from './shared/typing.mjs';
import { goal } from './shared/goals.mjs';

const VEHICLES = Number(process.env.KELVARA_BENCH_VEHICLES || 2000);
const OPENINGS = 15;
const QUERIES = ['model 1', 'maker 3', 'v2', 'model 12 v'];

function watchOpenings() {
  // The moment a tap lands, then the painted frame after the element shows.
  window.timeOpen = (tap, selector) => new Promise((resolve) => {
    const start = performance.now();
    tap();
    const look = () => {
      if (document.querySelector(selector)) requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start), 0));
      else requestAnimationFrame(look);
    };
    look();
  });
}

const vehicles = busVehicles(VEHICLES);


const env = await setup({ game: true });
try {
  await env.script('vehicles', [{ value: vehicles }]);
  await env.script('lines', [{ value: [] }]);
  const page = await env.open('/index.html?phone', { bridge: 'desktop', init: [watchTyping, watchOpenings], viewport: { width: 915, height: 412 } });
  await until(page, async () => (await import('/js/store.js')).S.vehicles?.length > 1000);
  await page.evaluate(async (file) => (await import('/js/data.js')).choose({ bus: file }), vehicles[VEHICLES / 2].file);
  await page.waitForSelector('.phone-row[data-row="bus"]');
  const opens = [];
  for (let i = 0; i < OPENINGS; i += 1) {
    opens.push(await page.evaluate(() => window.timeOpen(() => document.querySelector('.phone-row[data-row="bus"]').click(), '.sheet .bus-entry.on')));
    await page.evaluate(() => document.querySelector('.sheet-back').click());
    await page.waitForSelector('.sheet', { state: 'detached' });
  }
  await page.evaluate(() => document.querySelector('.phone-row[data-row="bus"]').click());
  await page.waitForSelector('.sheet .sheet-search input');
  const sheet = await typeAll(page, '.sheet .sheet-search input', QUERIES);
  await page.evaluate(() => document.querySelector('.sheet-back').click());

  // The baseline: the same names, the same filter, one element per match.
  await page.evaluate(async () => {
    const { S } = await import('/js/store.js');
    const layer = document.createElement('div');
    layer.style.cssText = 'position:fixed;inset:0;z-index:90;background:#222;display:flex;flex-direction:column';
    const input = document.createElement('input');
    const rows = document.createElement('div');
    rows.style.cssText = 'flex:1;overflow:auto';
    layer.append(input, rows);
    const all = S.vehicles;
    const draw = () => {
      const q = input.value.trim().toLowerCase();
      rows.replaceChildren(...all.filter((v) => !q || `${v.name} ${v.manufacturer}`.toLowerCase().includes(q)).map((v) => {
        const row = document.createElement('button');
        row.textContent = v.name;
        row.style.cssText = 'display:block;width:100%;height:52px';
        return row;
      }));
    };
    input.addEventListener('input', draw);
    input.className = 'plain-search';
    window.openPlain = () => { draw(); document.body.append(layer); };
    window.closePlain = () => layer.remove();
  });
  const plainOpens = [];
  for (let i = 0; i < OPENINGS; i += 1) {
    plainOpens.push(await page.evaluate(() => window.timeOpen(() => window.openPlain(), '.plain-search')));
    await page.evaluate(() => window.closePlain());
  }
  await page.evaluate(() => window.openPlain());
  const plain = await typeAll(page, '.plain-search', QUERIES);
  const goalOpen = 2 * p95(plainOpens);
  const goalType = 2 * p95(plain.gaps);
  console.log(`phone bus sheet over ${VEHICLES} buses: open p95 ${p95(opens).toFixed(1)} ms, keystroke to paint p95 ${p95(sheet.gaps).toFixed(1)} ms,` +
    ` longest task ${sheet.longest.toFixed(1)} ms (${sheet.over50} over 50 ms); plain list: open p95 ${p95(plainOpens).toFixed(1)} ms,` +
    ` keystroke p95 ${p95(plain.gaps).toFixed(1)} ms, longest task ${plain.longest.toFixed(1)} ms` +
    ` (goal open <= ${goalOpen.toFixed(1)} ms: ${p95(opens) <= goalOpen ? 'met' : 'missed'}; keystroke <= ${goalType.toFixed(1)} ms:` +
    ` ${p95(sheet.gaps) <= goalType ? 'met' : 'missed'}; no task over 50 ms: ${sheet.over50 === 0 ? 'met' : 'missed'})`);
  goal(`phone bus sheet over ${VEHICLES} buses, open p95`, `${p95(opens).toFixed(1)} ms`,
    `plain list: ${p95(plainOpens).toFixed(1)} ms`, 'within 2x', p95(opens) <= goalOpen);
  goal('phone bus sheet, keystroke to paint p95', `${p95(sheet.gaps).toFixed(1)} ms`,
    `plain list: ${p95(plain.gaps).toFixed(1)} ms`, 'within 2x', p95(sheet.gaps) <= goalType);
  goal('phone bus sheet, longest task', `${sheet.longest.toFixed(1)} ms`, '-', 'no task over 50 ms', sheet.over50 === 0);
} finally {
  await env.close();
}
