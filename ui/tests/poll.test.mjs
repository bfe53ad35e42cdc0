// Polling in chromium through the page host, on playwright's fake clock: how
// often the page polls, that a slow poll is never doubled, what finished
// installs are told, what content installed reads (once), and what a game's
// end or the window's focus reads again.
import { test, before, after, afterEach } from './suite.mjs';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setup } from './harness.mjs';
import { until, started, modules, calls, seen, watchBridge } from './app.mjs';

let env;
before(async () => { env = await setup({ game: true }); });
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
});
after(async () => { await env?.close(); });

// Counts the polls in flight (and the most at once) as the page sends them. A
// poll ends when the bridge has read its answer: what follows are promise
// steps only, done before the test's next look into the page.
function pollCounter() {
  window.polling = { now: 0, most: 0 };
  const fetchBefore = window.fetch;
  window.fetch = async (url, init) => {
    const poll = !!init && typeof init.body === 'string' && init.body.includes('"cmd":"poll"');
    if (!poll) return fetchBefore(url, init);
    window.polling.now += 1;
    window.polling.most = Math.max(window.polling.most, window.polling.now);
    let response;
    try {
      response = await fetchBefore(url, init);
    } catch (e) {
      window.polling.now -= 1;
      throw e;
    }
    const read = response.text.bind(response);
    response.text = async () => {
      try {
        return await read();
      } finally {
        window.polling.now -= 1;
      }
    };
    return response;
  };
}

const open = async () => {
  const page = await env.open('/index.html', { init: [modules, pollCounter, watchBridge], clock: true });
  await started(page);
  await settle(page);
  return page;
};
// No poll in flight: the clock may move on.
const settle = (page) => until(page, () => window.polling.now === 0 && true);
async function run(page, seconds, each) {
  for (let i = 0; i < seconds; i += 1) {
    await page.clock.runFor(1000);
    await settle(page);
    if (each) await each();
  }
}

const idle = { stamp: 's1', jobs: [], instances: [], ended: [] };

test('60 s: a poll every 4 s idle, every second while an install runs, every 20 s unfocused with a game running', async () => {
  const cases = [
    { name: 'idle', answer: idle, polls: [14, 16] },
    { name: 'install', answer: { ...idle, jobs: [{ id: 'j', name: 'Pack', state: 'copying' }] }, polls: [59, 61] },
    { name: 'game, unfocused', answer: { ...idle, instances: [{ pid: 4, running: true }] }, blur: true, polls: [3, 3] },
    { name: 'game, focused', answer: { ...idle, instances: [{ pid: 4, running: true }] }, polls: [14, 16] },
  ];
  for (const c of cases) {
    await env.script('poll', [{ value: c.answer }]);
    const page = await open();
    if (c.blur) await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    await settle(page);
    await env.invocations();
    await run(page, 60);
    const n = calls(await env.invocations(), 'poll').length;
    assert.ok(n >= c.polls[0] && n <= c.polls[1], `${c.name}: ${n} polls`);
    await env.closePages();
  }
});

test('a poll that takes 3 s is never sent twice at once', async () => {
  const page = await open();
  // A running install: from the next poll on, the page polls every second.
  await env.script('poll', [{ value: { ...idle, jobs: [{ id: 'j', name: 'Pack', state: 'copying' }] } }]);
  await run(page, 4);
  await env.script('poll', [{ value: idle }]);
  await env.invocations();
  // The next poll's answer reaches the page only after three ticks.
  const polls = () => page.evaluate(() => window.bridge.sent.filter((cmd) => cmd === 'poll').length);
  const before = await polls();
  await page.evaluate(() => window.bridge.hold('poll'));
  for (let i = 0; i < 3; i += 1) await page.clock.runFor(1000);
  assert.deepEqual([await page.evaluate(() => window.polling.now), (await polls()) - before], [1, 1]);
  await page.evaluate(() => window.bridge.release('poll'));
  await settle(page);
  await run(page, 1);
  const sent = calls(await env.invocations(), 'poll').length;
  assert.equal(await page.evaluate(() => window.polling.most), 1);
  assert.ok(sent >= 1 && sent <= 2, `${sent} polls in about 4 s`);
});

test('each finished install is told once, and not again by a page loaded later; its mods list is read until it answers; unchanged answers change nothing', async () => {
  await env.script('poll', [
    { value: idle },
    { value: { ...idle, started: ['Tram Pack.zip'], jobs: [{ id: 'j1', name: 'Tram Pack', state: 'copying' }, { id: 'j2', name: 'Bad Pack', state: 'unpacking' }] } },
    { value: { ...idle, stamp: 's2', jobs: [{ id: 'j1', name: 'Tram Pack', state: 'done', message: '' }, { id: 'j2', name: 'Bad Pack', state: 'failed', message: 'disk full' }, { id: 'j3', name: 'Gone', state: 'cancelled' }] } },
  ]);
  const page = await open();
  await until(page, async () => (await m()).S.cache.mods !== undefined);
  await env.script('mods_status', [{ error: 'the inbox is busy' }, { value: { installed: [] } }]);
  const told = new Map();
  const settling = new Set();
  await run(page, 20, async () => {
    const { toasts, settlingNow } = await page.evaluate(async () => {
      const { S } = await m();
      // The first record of the finished jobs, to see that repeats of it change nothing.
      if (S.poll.stamp === 's2' && !window.firstRecord) window.firstRecord = S.poll;
      return { toasts: S.toasts.map((x) => [x.id, x.text, x.kind]), settlingNow: S.settling };
    });
    for (const [id, text, kind] of toasts) told.set(id, [text, kind]);
    for (const id of settlingNow) settling.add(id);
  });
  assert.deepEqual([...told.values()], [
    ['Installing Tram Pack.zip…', 'info'],
    ['Tram Pack installed', 'ok'],
    ['Bad Pack: disk full', 'error'],
    ['the inbox is busy', 'error'],
  ]);
  assert.deepEqual([...settling], ['j1']);
  assert.deepEqual(await page.evaluate(async () => {
    const { S } = await m();
    return { settling: S.settling, mods: S.cache.mods, same: window.firstRecord === S.poll, stamp: S.poll.stamp };
  }), { settling: [], mods: { installed: [] }, same: true, stamp: 's2' });
  // The page loaded again is not told what ended before it: the program still lists those jobs.
  await env.closePages();
  const again = await open();
  await run(again, 6);
  assert.deepEqual(await again.evaluate(async () => (await m()).S.toasts.map((x) => x.text)), []);
});

test('a map installed is read once: what the reads cache meanwhile is no change of the content', async () => {
  const page = await open();
  await run(page, 5);
  const sent = () => page.evaluate(() => window.bridge.sent.length);
  const since = (mark) => page.evaluate((n) => window.bridge.sent.slice(n), mark);
  // A map with a tile: its listing depends on the tile's file.
  const folder = join(env.host.home, 'content', 'maps', 'Fresh');
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'tile_0_0.map'), '[synthetic tile]\r\n');
  writeFileSync(join(folder, 'global.cfg'), '[map]\r\n0\r\n0\r\ntile_0_0.map\r\n');
  const installed = await sent();
  await run(page, 4);
  await until(page, async () => (await m()).S.maps.some((map) => map.file === 'maps/Fresh/global.cfg'));
  // Every read it started has its answer.
  await until(page, () => window.bridge.sent.every((cmd, i, all) => (window.bridge.read[cmd] || 0) >= all.filter((c) => c === cmd).length));
  assert.equal((await since(installed)).filter((cmd) => cmd === 'maps').length, 1);
  // Two polls more: nothing is read again.
  const read = await sent();
  await run(page, 9);
  const after = await since(read);
  assert.ok(after.filter((cmd) => cmd === 'poll').length >= 2, after.join());
  assert.deepEqual(after.filter((cmd) => cmd !== 'poll'), []);
});

test('after games ended the page polls and reads again; so it does when the window gets the focus', async () => {
  const page = await env.open('/index.html', { init: [modules, watchBridge] });
  await started(page);
  await page.evaluate(async () => (await m()).set({ gameStarted: true }));
  // What the page sends after a mark in its list of sent commands.
  const after = (mark, cmds) => until(page, ([m, wanted]) => {
    const since = window.bridge.sent.slice(window.bridge.sent.lastIndexOf(m) + 1);
    return wanted.every((cmd) => since.includes(cmd));
  }, [mark, cmds]);
  // Each step's commands, sent by the page and seen by the program.
  const step = async (mark, act, cmds) => {
    await page.evaluate((m) => window.bridge.sent.push(m), mark);
    await env.invocations();
    await act();
    await after(mark, cmds);
    const log = [];
    for (const cmd of cmds) await seen(env, cmd, 1, log);
  };
  const ended = ['settings_get', 'poll', 'profiles', 'saved_situations', 'depot_get'];
  await step('(games ended)', () => env.emit('games-ended', {}), ended);
  assert.equal(await page.evaluate(async () => (await m()).S.gameStarted), false);
  await step('(focus)', () => page.evaluate(() => window.dispatchEvent(new Event('focus'))), ['settings_get', 'poll']);
});
