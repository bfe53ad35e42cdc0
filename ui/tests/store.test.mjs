import { test, before, after, afterEach } from './suite.mjs';
import assert from 'node:assert/strict';
import { setup } from './harness.mjs';

let env;
before(async () => { env = await setup(); });
afterEach(async () => { await env?.closePages(); });
after(async () => { await env?.close(); });

// Draws one component that counts its draws and shows S.page.
async function counter(page) {
  await page.evaluate(async () => {
    const { html, render } = await import('/vendor/preact-htm.js');
    const { S, useStore } = await import('/js/store.js');
    window.draws = 0;
    function Counter() {
      useStore();
      window.draws += 1;
      return html`<b id="page">${S.page}</b>`;
    }
    render(html`<${Counter} />`, document.getElementById('app'));
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  });
}

test('any number of set calls in one task cost one redraw, and set merges at once', async () => {
  const page = await env.open();
  await counter(page);
  const seen = await page.evaluate(async () => {
    const { S, set } = await import('/js/store.js');
    const before = window.draws;
    for (let i = 0; i < 200; i += 1) set({ page: `p${i}` });
    set((s) => ({ lines: { ...s.lines, loading: true } }));
    const merged = [S.page, S.lines.loading, S.lines.key, window.draws - before];
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    await new Promise((r) => setTimeout(r, 150));
    return { merged, redraws: window.draws - before, shown: document.getElementById('page').textContent };
  });
  assert.deepEqual(seen, { merged: ['p199', true, '', 0], redraws: 1, shown: 'p199' });
});

test('a page without animation frames (hidden window) still redraws, from the timer', async () => {
  const page = await env.open();
  await counter(page);
  const seen = await page.evaluate(async () => {
    const { set } = await import('/js/store.js');
    window.requestAnimationFrame = () => 0;
    const before = window.draws;
    set({ page: 'hidden' });
    // A shorter timer set after the store's always fires first.
    await new Promise((r) => setTimeout(r, 10));
    const early = window.draws - before;
    await new Promise((r) => setTimeout(r, 200));
    return { early, late: window.draws - before, shown: document.getElementById('page').textContent };
  });
  assert.deepEqual(seen, { early: 0, late: 1, shown: 'hidden' });
});

test('remembered falls back on a missing key, an empty value and an unreadable storage', async () => {
  const page = await env.open();
  const seen = await page.evaluate(async () => {
    const { remembered, remember } = await import('/js/store.js');
    const out = {};
    out.missing = remembered('theme', 'dark');
    remember('theme', '');
    out.empty = remembered('theme', 'dark');
    remember('theme', 'light');
    out.stored = remembered('theme', 'dark');
    remember('launcher_size', 1.15);
    out.number = remembered('launcher_size', '1');
    Object.defineProperty(window, 'localStorage', { get() { throw new Error('denied'); } });
    out.unreadable = remembered('theme', 'dark');
    remember('theme', 'x'); // refused quietly
    return out;
  });
  assert.deepEqual(seen, { missing: 'dark', empty: 'dark', stored: 'light', number: '1.15', unreadable: 'dark' });
});

test('corner messages count up and go away; an error stays at least 8 s', async () => {
  const page = await env.open();
  const seen = await page.evaluate(async () => {
    const timers = [];
    const realTimeout = window.setTimeout;
    window.setTimeout = (f, ms) => { timers.push(ms); return realTimeout(f, ms === 100 ? ms : 0); };
    const { S, toast } = await import('/js/store.js');
    const a = toast('saved', 'ok', 1000);
    const b = toast('broken', 'error', 1000);
    const c = toast('note');
    const shown = S.toasts.map((m) => [m.id, m.text, m.kind]);
    await new Promise((r) => realTimeout(r, 50));
    return { ids: [a, b, c], shown, lives: timers.filter((ms) => ms !== 100), left: S.toasts.length };
  });
  assert.deepEqual(seen, {
    ids: [1, 2, 3],
    shown: [[1, 'saved', 'ok'], [2, 'broken', 'error'], [3, 'note', 'info']],
    lives: [1000, 8000, 5000],
    left: 0,
  });
});
