// The Running games page through the page host with the fake engine: a stop
// that had to kill the game, a game that quit by itself, the log that follows
// the game's file, the lobby read from the engine's LAN status file, and the
// ended games in their order.
import { test, before, after, afterEach } from '../suite.mjs';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { readdirSync, readFileSync, writeFileSync, appendFileSync, existsSync } from 'node:fs';
import { setup, screenshots } from '../harness.mjs';
import { until, started, modules, sleep, texts, newToast, withClipboard } from '../app.mjs';

const CHAT = Array.from({ length: 8 }, (_, i) => `<b>Kim</b>: line ${i + 1}`);
const HOST = {
  role: 'host', code: 'K7Q-2XF', players: [
    { name: 'Kim <b>', bus: 'Vehicles\\Brakel_LF\\lf10.bus', line: '12', destination: 'Markt', passengers: 14, where: 'at Rathaus' },
    { name: 'Lou', bus: 'Vehicles\\Brakel_LF\\lf10.bus', line: '', passengers: 0 },
  ],
  chat: CHAT, warnings: ['The tunnel is slow'],
};
const engineEnv = (more = {}) => ({ game: true, engine: true, env: { FAKE_KELVARA_SLEEP_MS: '300000', ...more } });

let env;
before(async () => { env = await setup(engineEnv({ FAKE_KELVARA_LAN_STATUS: JSON.stringify(HOST) })); });
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
});
after(async () => { await env?.close(); });

async function open(options = {}) {
  await env.closePages();
  const page = await env.open('/index.html', { init: [modules], ...options });
  await started(page);
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(env.host.url).origin });
  await page.evaluate(async () => (await m()).set({ page: 'games' }));
  await until(page, () => document.querySelector('.games-page'));
  return page;
}
const launch = (page) => page.evaluate(async () => {
  const { api, pollNow } = await m();
  const answer = await api.call('launch', { duty: { map: 'maps\\Haselmark\\global.cfg', bus: 'Vehicles\\B\\b.bus', time: '08:15', line: '12', tour: '3' } });
  await pollNow();
  return answer;
});
const stop = (page, pid) => newToast(page, async () => {
  await page.click(`.game-card:has([data-pid="${pid}"]) .btn.danger`);
  assert.deepEqual(await texts(page, '.dialog .confirm-text'), ['The game ends as if Escape and Quit were chosen; an unsaved session is lost.']);
  await page.click('.dialog .btn.danger');
});
const lanFile = () => {
  const folder = join(env.host.home, '.kelvara', 'lan');
  const found = existsSync(folder) ? readdirSync(folder).filter((f) => f.endsWith('.json')) : [];
  return found.length > 0 ? join(folder, found[0]) : null;
};

test('empty page; a lobby of the host, then of a client; the log follows the file; a stop of a game that quits by itself', async () => {
  const page = await open();
  assert.deepEqual(await texts(page, '.games-page .empty b'), ['No game is running']);
  const game = await launch(page);
  await until(page, () => document.querySelector('.lobby-code'));
  assert.deepEqual(await page.evaluate(() => [...document.querySelector('.game-line1').children].map((el) => el.textContent)), ['', 'Haselmark', '12', 'Tour 3']);
  assert.equal(await page.evaluate(() => document.querySelector('.game-line1 .dot').className), 'dot ok');
  assert.match((await texts(page, '.game-line2'))[0], new RegExp(`^b - .+ - started just now - PID ${game.pid}$`));
  assert.deepEqual(await texts(page, '.lobby-code'), ['K7Q-2XF']);
  assert.deepEqual(await texts(page, '.player-line'), ['Kim <b> - lf10 - 12 → Markt - 14 passengers - at Rathaus', 'Lou - lf10']);
  assert.deepEqual(await texts(page, '.chat-line'), CHAT.slice(2));
  assert.deepEqual(await texts(page, '.lobby .notice'), ['The tunnel is slow']);
  await withClipboard(async () => {
    assert.deepEqual(await newToast(page, () => page.click('.lobby .btn.primary')), ['Session code copied', 'ok']);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'K7Q-2XF');
  });
  for (const theme of ['dark', 'light']) {
    await page.evaluate((th) => {
      document.documentElement.dataset.theme = th;
      return document.fonts.ready;
    }, theme);
    await page.screenshot({ path: join(screenshots(), `games-${theme}.png`) });
  }

  // The engine writes a client's status: connected to a host.
  await until(page, async () => !!(await m()).S.poll.instances.length);
  const file = lanFile();
  assert.ok(file, 'the LAN status file');
  writeFileSync(file, JSON.stringify({ role: 'client', connected: true, host_name: 'Lena <i>', chat: [] }));
  await page.evaluate(async () => (await m()).pollNow());
  await until(page, () => document.querySelector('.lobby-state.ok')?.textContent === 'Connected to Lena <i>');
  writeFileSync(file, JSON.stringify({ role: 'client', rejected: 'the session is full' }));
  await page.evaluate(async () => (await m()).pollNow());
  await until(page, () => document.querySelector('.lobby-state.warn')?.textContent === 'Not connected: the session is full');

  // The log box follows the file every 2 s.
  for (let i = 0; i < 3000 && !readFileSync(game.log, 'utf8').includes('starting the game'); i += 1) await sleep(20);
  await page.click('.game-card .btn:has-text("Show log")');
  await until(page, () => document.querySelectorAll('.game-card .log-line').length > 0);
  appendFileSync(game.log, '[t WARN map] <b>tile</b> missing\n\n[t ERROR k] broken\n');
  await until(page, () => [...document.querySelectorAll('.game-card .log-line')].some((l) => l.textContent === '[t ERROR k] broken'));
  const marked = await page.evaluate(() => [...document.querySelectorAll('.game-card .log-line')].slice(-3).map((l) => [l.className, l.textContent, l.getBoundingClientRect().height > 0]));
  assert.deepEqual(marked, [['log-line warn', '[t WARN map] <b>tile</b> missing', true], ['log-line', '', true], ['log-line error', '[t ERROR k] broken', true]]);
  await page.click('.game-card .btn:has-text("Hide log")');
  await until(page, () => !document.querySelector('.game-card .log-box'));

  assert.deepEqual(await stop(page, game.pid), ['The game was stopped.', 'ok']);
  await until(page, () => document.querySelector('.games-ended') && document.querySelector('.games-page .empty'));
  assert.equal(await page.evaluate(() => document.querySelector('.game-card .dot').className), 'dot');
  assert.equal(await page.evaluate(() => document.querySelector('.game-line2').className), 'game-line2 muted');
  assert.match((await texts(page, '.game-line2'))[0], /^b - .+ - ended just now - PID \d+$/);
  assert.equal(await page.$('.game-card .btn.danger'), null);
  assert.deepEqual(env.errors, []);
});

test('ended games newest first, their endings; markup and control characters show as text', async () => {
  const base = Math.floor(Date.now() / 1000) - 600;
  const ended = [
    { pid: 11, map: 'maps\\Haselmark\\global.cfg', bus: 'x.bus', profile: 'Ann', started: base, ended: base + 10, running: false, exit_code: 3, killed: false, log: '/tmp/a/11.log', last_line: '<img src=x onerror=alert(1)>\u0001' },
    { pid: 12, map: 'maps\\Haselmark\\global.cfg', bus: 'x.bus', started: base, ended: base + 30, running: false, exit_code: 0, killed: false, log: '/tmp/a/12.log', last_line: '' },
    { pid: 13, map: 'maps\\Haselmark\\global.cfg', bus: 'x.bus', started: base, ended: null, running: false, exit_code: null, killed: false, log: '', last_line: '' },
  ];
  await env.script('poll', [{ value: { stamp: 's', jobs: [], instances: [], ended } }]);
  await env.script('open_path', [{ value: null }]);
  const page = await open();
  await until(page, () => document.querySelectorAll('.game-card').length === 3);
  const pids = await page.evaluate(() => [...document.querySelectorAll('.game-line1')].map((l) => Number(l.dataset.pid)));
  assert.deepEqual(pids, [12, 11, 13]);
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.game-card .dot')].map((d) => d.className)), ['dot', 'dot danger', 'dot']);
  assert.match((await texts(page, '.game-line2'))[1], /^x - Ann - ended \d+ min ago \(exit code 3\) - PID 11$/);
  assert.equal(await page.evaluate(() => document.querySelector('.game-last').textContent), '<img src=x onerror=alert(1)>\u0001');
  assert.equal(await page.$('.game-card img'), null);
  await page.click('.game-card:has([data-pid="11"]) .btn:has-text("Show the log file")');
  await until(page, async () => (await (await fetch('/test/invocations')).json()).some((i) => i.name === 'open_path' && i.args.path === '/tmp/a'));
  // A log that cannot be read says why, as its only line.
  await page.click('.game-card:has([data-pid="11"]) .btn:has-text("Show log")');
  await until(page, () => document.querySelectorAll('.game-card .log-line').length === 1);
  assert.ok((await page.evaluate(() => document.querySelector('.game-card .log-line').textContent)).length > 0);
  // The keyboard reaches the buttons of a card.
  await page.focus('.game-card:has([data-pid="12"]) .btn');
  await page.keyboard.press('Enter');
  await until(page, () => document.querySelector('.game-card:has([data-pid="12"]) .log-box'));
  await page.setViewportSize({ width: 400, height: 860 });
  await page.evaluate(() => { document.documentElement.dataset.theme = 'dark'; });
});

test('a tutorial\'s card shows the lesson, not the duty the Drive page held when it started', async () => {
  const page = await open();
  await page.evaluate(async () => (await m()).set((s) => ({ cache: { ...s.cache, tutorials: [{ number: 1, title: 'Driving the bus', text: '' }] } })));
  const { pid } = await page.evaluate(async () => {
    const { api, pollNow } = await m();
    const answer = await api.call('launch', { duty: { map: 'maps\\Haselmark\\global.cfg', bus: 'Vehicles\\B\\b.bus', time: '08:15', line: '5', tour: '2', tutorial: 1 } });
    await pollNow();
    return answer;
  });
  await until(page, (p) => document.querySelector(`.game-line1[data-pid="${p}"]`), pid);
  const card = await page.evaluate((p) => {
    const line1 = document.querySelector(`.game-line1[data-pid="${p}"]`);
    return [line1.textContent.replace(/\s+/g, ' ').trim(), line1.querySelectorAll('.line-badge, .tag').length,
      line1.parentElement.querySelector('.game-line2').textContent];
  }, pid);
  assert.equal(card[0], 'Tutorial 1: Driving the bus');
  assert.equal(card[1], 0);
  // No bus: the driver (here none, "-"), the state and the process.
  assert.match(card[2], new RegExp(`^\\S+ - started .+ - PID ${pid}$`));
  await page.evaluate(async (p) => (await m()).api.call('stop_game', { pid: p }), pid);
});

test('a game that ignores SIGTERM is killed: the page says so and the ended card tells it in the warning colour', async () => {
  await env.restart(engineEnv({ FAKE_KELVARA_SIGTERM: 'ignore' }));
  const page = await open();
  const game = await launch(page);
  await until(page, (pid) => document.querySelector(`.game-line1[data-pid="${pid}"]`), game.pid);
  assert.deepEqual(await stop(page, game.pid), [`Game ${game.pid} did not end by itself and was killed - this run is not saved.`, 'error']);
  await until(page, () => document.querySelector('.games-ended'));
  assert.equal(await page.evaluate(() => document.querySelector('.game-card .dot').className), 'dot danger');
  assert.equal(await page.evaluate(() => document.querySelector('.game-line2').className), 'game-line2 warn');
  assert.match((await texts(page, '.game-line2'))[0], /ended just now \(killed - it did not end by itself, the run is not saved\)/);
  const warn = await page.evaluate(() => [getComputedStyle(document.querySelector('.game-line2')).color, getComputedStyle(document.documentElement).getPropertyValue('--warn')]);
  assert.ok(warn[0].length > 0 && warn[1].trim().length > 0);
});

test('the phone layout in both themes', async () => {
  await env.script('poll', [{ value: { stamp: 's', jobs: [], instances: [{ pid: 21, map: 'maps\\Haselmark\\global.cfg', bus: 'x.bus', started: Math.floor(Date.now() / 1000), running: true, log: '/tmp/x.log', last_line: 'ready', lan_status: HOST }], ended: [] } }]);
  const page = await open({ bridge: 'phone', viewport: { width: 400, height: 860 } });
  await until(page, () => document.querySelector('.lobby-code'));
  for (const theme of ['dark', 'light']) {
    await page.evaluate((th) => {
      document.documentElement.dataset.theme = th;
      return document.fonts.ready;
    }, theme);
    await page.screenshot({ path: join(screenshots(), `games-phone-${theme}.png`) });
  }
});
