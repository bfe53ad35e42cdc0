// "What's new" over 150 generated releases, every one of them open (the
// player last saw the oldest): the time from opening to all notes drawn, and
// the longest task meanwhile. Beside it the same dialog with each release's
// notes as one plain paragraph of about the same length. Goal: within 1.5x,
// and no task over 50 ms.
import { setup } from '../../ui/tests/harness.mjs';
import { goal } from './shared/goals.mjs';

const ROUNDS = Number(process.env.KELVARA_BENCH_ROUNDS || 7);
const RELEASES = 150;
const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgoLOzYwAAAGQAAdXwXzIAAAAASUVORK5CYII=', 'base64');

function notes(n) {
  const items = Array.from({ length: 8 }, (_, i) => `- **Change ${i}** of release ${n}: \`flag_${i}\` now works with *every* bus ([#${n * 10 + i}](https://github.com/kelvara/launcher/pull/${n * 10 + i}))`);
  return [`**Kelvara 0.${n}.0**`, '', `## What changed in ${n}`, ...items, '', '| Area | Before | After |', '|:---|:---:|---:|',
    '| Start | 4.1 s | 1.3 s |', '| Scan | 9 s | 2 s |', '| Memory | 900 MB | 610 MB |', '',
    `<img src="https://github.com/user-attachments/assets/shot-${n}" alt="Screen ${n}" width="640" height="360">`, '',
    '> Thanks to everyone who tested the beta.'].join('\n');
}
const plain = (text) => text.replace(/[*`#|>\-[\]()<]/g, ' ').replace(/\s+/g, ' ');

function answer(plainNotes) {
  const list = Array.from({ length: RELEASES }, (_, i) => {
    const n = RELEASES - i;
    const text = notes(n);
    return { version: `0.${n}.0`, date: '2024-05-20', size: 90e6, page: '', notes: plainNotes ? plain(text) : text, latest: i === 0, current: i === 0 };
  });
  return { current: `0.${RELEASES}.0`, blocked: null, list };
}

async function once(env, plainNotes) {
  await env.script('versions', [{ value: answer(plainNotes) }]);
  const page = await env.open('/index.html', { init: () => localStorage.setItem('changelog-seen', '0.0.1') });
  await page.route('https://github.com/user-attachments/assets/**', (route) => route.fulfill({ body: png, contentType: 'image/png' }));
  await page.waitForFunction(async () => (await import('/js/store.js')).S.ready, null, { timeout: 30000 });
  const figures = await page.evaluate(async (count) => {
    const { set } = await import('/js/store.js');
    const tasks = [];
    const observer = new PerformanceObserver((list) => { for (const e of list.getEntries()) tasks.push(e.duration); });
    observer.observe({ type: 'longtask' });
    const began = performance.now();
    set({ changelog: true });
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    while (document.querySelectorAll('.release .notes').length < count) await frame();
    const drawn = performance.now();
    await frame();
    await new Promise((resolve) => setTimeout(resolve, 200));
    observer.disconnect();
    return { ms: drawn - began, longest: Math.max(0, ...tasks) };
  }, RELEASES);
  await env.closePages();
  await env.unscript();
  return figures;
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

const env = await setup({ game: true });
try {
  const marked = [];
  const flat = [];
  for (let i = 0; i < ROUNDS; i += 1) {
    marked.push(await once(env, false));
    flat.push(await once(env, true));
  }
  const ms = (runs) => median(runs.map((r) => r.ms));
  const longest = (runs) => Math.max(...runs.map((r) => r.longest));
  const ratio = ms(marked) / ms(flat);
  const tasks = (runs) => (longest(runs) > 0 ? `longest task ${longest(runs).toFixed(0)} ms` : 'no task over 50 ms');
  console.log(`"What's new", ${RELEASES} releases with Markdown notes: median ${ms(marked).toFixed(1)} ms to drawn, ${tasks(marked)}, ${ROUNDS} rounds`);
  console.log(`baseline, the same dialog with plain paragraphs: median ${ms(flat).toFixed(1)} ms to drawn, ${tasks(flat)}`);
  console.log(`ratio ${ratio.toFixed(2)}x (goal: within 1.5x) ${ratio <= 1.5 ? 'met' : 'NOT met'}; `
    + `longest task ${longest(marked) <= 50 ? 'within' : 'NOT within'} 50 ms`);
  goal(`"What's new", ${RELEASES} releases, to drawn`, `${ms(marked).toFixed(1)} ms (${ratio.toFixed(2)}x)`,
    `plain paragraphs: ${ms(flat).toFixed(1)} ms`, 'within 1.5x', ratio <= 1.5);
  goal(`"What's new", longest task`, `${longest(marked).toFixed(0)} ms`, '-', 'no task over 50 ms', longest(marked) <= 50);
} finally {
  await env.close();
}
