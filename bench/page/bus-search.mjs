// Typing into the bus list's search over 2,000 vehicles: the 95th-percentile
// time from a keystroke to the next painted frame and the longest task,
// beside a plain list of the same names filtered the same way and drawn with
// bare DOM calls in the same run (goal: within 2 times; no task over 50 ms).
import { setup } from '../../ui/tests/harness.mjs';
import { until } from '../../ui/tests/app.mjs';

const VEHICLES = Number(process.env.KELVARA_BENCH_VEHICLES || 2000);
const QUERIES = ['model 1', 'maker 3', 'v2', 'model 12 v'];
const p95 = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))];
};

function watch() {
  window.bench = { gaps: [], longest: 0, over50: 0, start: 0 };
  // The keystroke's moment, before any handler of the page runs.
  window.addEventListener('keydown', () => { window.bench.start = performance.now(); }, true);
  window.addEventListener('input', () => {
    const start = window.bench.start;
    // The frame after the one the change is drawn in has been painted.
    requestAnimationFrame(() => setTimeout(() => window.bench.gaps.push(performance.now() - start), 0));
  }, true);
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      window.bench.longest = Math.max(window.bench.longest, entry.duration);
      if (entry.duration > 50) window.bench.over50 += 1;
    }
  }).observe({ type: 'longtask' });
}

const vehicles = Array.from({ length: VEHICLES }, (_, i) => {
  const folder = Math.floor(i / 5);
  const maker = `Maker ${folder % 8}`;
  return {
    file: `Vehicles/Model_${folder}/v${i % 5}.bus`, name: `${maker} Model ${folder} v${i % 5}`, manufacturer: maker,
    type_name: `Model ${folder} v${i % 5}`, folder: `Model_${folder}`, paints: ['Red', 'Blue'], transport: ['bus'],
  };
});

async function typeAll(page, selector) {
  await page.evaluate(() => { window.bench.gaps = []; window.bench.longest = 0; window.bench.over50 = 0; });
  for (const query of QUERIES) {
    await page.click(selector);
    for (const key of query) await page.keyboard.press(key === ' ' ? 'Space' : key);
    for (let i = 0; i < query.length; i += 1) await page.keyboard.press('Backspace');
  }
  await page.waitForTimeout(200);
  return page.evaluate(() => window.bench);
}

const env = await setup({ game: true });
try {
  await env.script('vehicles', [{ value: vehicles }]);
  const page = await env.open('/test/drive-steps.html', { init: watch });
  await until(page, async () => window.booted && (await import('/js/store.js')).S.vehicles?.length > 1000);
  await page.evaluate(() => window.show('list'));
  await page.waitForSelector('.bus-list .search input');
  const list = await typeAll(page, '.bus-list .search input');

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
  const plain = await typeAll(page, '.plain-search');
  const goal = 2 * p95(plain.gaps);
  console.log(`bus search over ${VEHICLES} vehicles: keystroke to paint p95 ${p95(list.gaps).toFixed(1)} ms, longest task ${list.longest.toFixed(1)} ms` +
    ` (${list.over50} over 50 ms); plain list p95 ${p95(plain.gaps).toFixed(1)} ms, longest task ${plain.longest.toFixed(1)} ms` +
    ` (goal p95 <= ${goal.toFixed(1)} ms: ${p95(list.gaps) <= goal ? 'met' : 'missed'}; no task over 50 ms: ${list.over50 === 0 ? 'met' : 'missed'})`);
} finally {
  await env.close();
}
