// The Servers page while 100 saved servers answer at once: the longest task
// (and the longest gap between frames) from the moment the answers are let go
// until every card shows its status, beside drawing the same 100 cards as a
// static copy of the drawn list into the same page. Goal: no task over 50 ms.
// The answers come from a stand-in inside the page, each in a task of its own
// as the window's bridge delivers them: over the page host's HTTP bridge the
// browser would let only six questions out at a time.
//   node bench/page/servers.mjs
import { setup } from '../../ui/tests/harness.mjs';
import { fakeServers } from '../../ui/tests/servers/servers-fakes.mjs';
import { goal } from './shared/goals.mjs';

const ROUNDS = Number(process.env.KELVARA_BENCH_ROUNDS || 5);
const COUNT = 100;
const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

const saved = [{ name: 'Kelvara | Official Server', address: 'kelvara' },
  ...Array.from({ length: COUNT - 1 }, (_, i) => ({ name: `Server ${i}`, address: `10.1.${Math.floor(i / 250)}.${i % 250}:27015` }))];
const status = (i) => ({ name: `Server ${i} of the bench`, motd: `Welcome to server ${i}, drive carefully`, map: 'maps\\Haselmark\\global.cfg',
  players: i % 17, max_players: 16 + (i % 3), version: '1.4', icon: i % 2 ? PNG : null, date: '2024-05-30', time: '08:15', weather: 'Sunny',
  password: i % 5 === 0, vehicles: [], fleet_version: 0, fleet: [], reached_at: `http://10.9.0.${i % 250}:27025` });

function watch() {
  window.tasks = [];
  new PerformanceObserver((list) => { for (const e of list.getEntries()) window.tasks.push(e.duration); }).observe({ type: 'longtask' });
}

// In the page: runs `act`, then counts frames until `done` holds; the longest task and frame gap meanwhile.
function measure(kind) {
  return (async () => {
    window.tasks = [];
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    await frame();
    let last = performance.now();
    let gap = 0;
    const began = last;
    let done;
    if (kind === 'answers') {
      window.fake.release();
      done = () => document.querySelectorAll('.server-card .server-facts').length === document.querySelectorAll('.server-card').length;
    } else {
      const copy = document.querySelector('.server-list').cloneNode(true);
      copy.classList.add('static-copy');
      document.querySelector('.server-list').remove();
      document.querySelector('.multiplayer-page').append(copy);
      done = () => true;
    }
    for (;;) {
      await frame();
      const now = performance.now();
      gap = Math.max(gap, now - last);
      last = now;
      if (done()) break;
    }
    await frame();
    await new Promise((resolve) => setTimeout(resolve, 100));
    return { ms: performance.now() - began, gap, longest: Math.max(0, ...window.tasks) };
  })();
}

async function round(env) {
  const page = await env.open('/index.html', { init: [fakeServers, watch], viewport: { width: 1280, height: 800 } });
  const queries = Object.fromEntries(saved.map((s, i) => [s.address, [{ value: status(i) }]]));
  await page.evaluate(([list, q]) => {
    window.fake.load({ servers_get: [{ value: list }], server_query: q });
    for (const s of list) window.fake.holdNext(s.address);
  }, [saved, queries]);
  await page.waitForFunction(async () => (await import('/js/store.js')).S.ready, null, { timeout: 30000 });
  await page.evaluate(async () => (await import('/js/store.js')).set({ page: 'multiplayer' }));
  await page.waitForFunction((n) => document.querySelectorAll('.server-card').length === n
    && window.fake.calls.filter((c) => c.cmd === 'server_query').length === n, COUNT, { timeout: 30000 });
  const answers = await page.evaluate(measure, 'answers');
  const copy = await page.evaluate(measure, 'static');
  await env.closePages();
  return { answers, copy };
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const env = await setup({ game: true });
try {
  const runs = [];
  for (let i = 0; i < ROUNDS; i += 1) runs.push(await round(env));
  const figures = (key) => {
    const r = runs.map((x) => x[key]);
    return { ms: median(r.map((x) => x.ms)), gap: Math.max(...r.map((x) => x.gap)), longest: Math.max(...r.map((x) => x.longest)), typical: median(r.map((x) => x.longest)) };
  };
  const a = figures('answers');
  const b = figures('copy');
  const show = (f) => `until drawn median ${f.ms.toFixed(1)} ms, longest frame gap ${f.gap.toFixed(1)} ms, longest task over 50 ms: ${f.longest ? `${f.longest.toFixed(0)} ms (median of rounds ${f.typical ? `${f.typical.toFixed(0)} ms` : 'none'})` : 'none'}`;
  console.log(`servers page, ${COUNT} saved servers answering at once: ${show(a)}, ${ROUNDS} rounds`);
  console.log(`baseline, the same ${COUNT} cards drawn as a static copy: ${show(b)}`);
  console.log(`goal: no task over 50 ms ${a.longest <= 50 ? 'met' : 'NOT met'}`);
  goal(`servers page, ${COUNT} servers answering, longest task`, a.longest ? `${a.longest.toFixed(0)} ms` : 'none over 50 ms',
    `static copy: ${b.longest ? `${b.longest.toFixed(0)} ms` : 'none over 50 ms'}`, 'no task over 50 ms', a.longest <= 50);
} finally {
  await env.close();
}
