// Typing into the Drive page's tour filter on a scripted map of 300 lines and
// 3,000 tours: the 95th-percentile time from a keystroke to the next painted
// frame and the longest task, beside `findTours` alone for the same queries
// in the same run (goal: within 3 times; no task over 50 ms).
import { setup } from '../../ui/tests/harness.mjs';
import { until, modules } from '../../ui/tests/app.mjs';
import { p95, watchTyping, typeAll } from './shared/typing.mjs';
import { goal } from './shared/goals.mjs';

const LINES = 300;
const TOURS = 3000;
const QUERIES = ['rath', 'stop 7', '1005', 'markt 3'];


// Tours spread over the lines; each tour has six trips of four stops (the
// scripted answer stays under the page host's 8 MB request limit).
const H = 3600;
const lines = Array.from({ length: LINES }, (_, l) => ({
  name: String(l + 1), user_allowed: true, termini: [`Markt ${l}`, `Bahnhof ${l}`],
  tours: Array.from({ length: TOURS / LINES }, (_, k) => ({
    id: `${l}#${k}`, number: String(1000 + k + 10 * l), days: 'Mo-Fr', runs: true, next_run: null, ai_group: '',
    trips: Array.from({ length: 6 }, (_, n) => {
      const dep = 5 * H + n * 2400 + k * 60;
      return { index: n, name: `${l}-${k}-${n}`, line: String(l + 1), from: `Markt ${l}`, terminus: `Bahnhof ${l}`, departure: dep, arrival: dep + 1400, km: 8,
        stops: Array.from({ length: 4 }, (_, s) => ({ name: s === 2 ? `Rathaus ${n}` : `Stop ${s + n}`, arr: dep + s * 240, dep: dep + s * 240 })) };
    }),
  })),
}));

const env = await setup({ drive: true });
try {
  await env.script('lines', [{ value: lines }]);
  await env.script('default_hof', [{ value: '' }]);
  await env.script('saved_situations', [{ value: [] }]);
  await env.script('tour_buses', [{ value: [] }]);
  const page = await env.open('/index.html', { init: [modules, watchTyping, { content: "localStorage.setItem('launcher_layout', 'control');" }] });
  await until(page, async () => (await m()).S.ready && (await m()).S.maps?.length > 0);
  await page.evaluate(async () => (await m()).choose({ map: 'maps/Haselmark/global.cfg', date: '2024-05-30', time: 480, free: false, line: '1', tour: '0#0' }));
  await until(page, async () => (await m()).S.lines.list?.length > 0 && document.querySelector('.tours .search input'));
  const typed = await typeAll(page, '.tours .search input', QUERIES);

  // The baseline: the same prefixes through the shared helper alone.
  const alone = await page.evaluate(async (queries) => {
    const { findTours } = await import('/js/pages/drive/duty-helpers.js');
    const { curLine } = await import('/js/data.js');
    const line = curLine();
    const times = [];
    for (const query of queries) {
      const prefixes = [...query].map((_, i) => query.slice(0, i + 1));
      for (const q of [...prefixes, ...prefixes.reverse().slice(1), '']) {
        const t0 = performance.now();
        findTours(line, 8 * 3600, q.trim().toLowerCase(), false, '0#0');
        times.push(performance.now() - t0);
      }
    }
    return times;
  }, QUERIES);
  const limit = 3 * Math.max(p95(alone), 1000 / 60);
  console.log(`tour filter over ${LINES} lines and ${TOURS} tours: keystroke to paint p95 ${p95(typed.gaps).toFixed(1)} ms,` +
    ` longest task ${typed.longest.toFixed(1)} ms (${typed.over50} over 50 ms); findTours alone p95 ${p95(alone).toFixed(2)} ms` +
    ` (goal p95 <= 3 x max(findTours, one frame) = ${limit.toFixed(1)} ms: ${p95(typed.gaps) <= limit ? 'met' : 'missed'};` +
    ` no task over 50 ms: ${typed.over50 === 0 ? 'met' : 'missed'})`);
  goal(`tour filter over ${TOURS} tours, keystroke to paint p95`, `${p95(typed.gaps).toFixed(1)} ms`,
    `findTours alone: ${p95(alone).toFixed(2)} ms`, 'within 3x of findTours or one frame', p95(typed.gaps) <= limit);
  goal('tour filter, longest task', `${typed.longest.toFixed(1)} ms`, '-', 'no task over 50 ms', typed.over50 === 0);
} finally {
  await env.close();
}
