// The Tutorials and Setup pages through the page host: lessons read from the
// installation's Tutorials folder and started as a drive with the fake
// engine; the game folder saved, refused for what it lacks, picked with
// "Browse…", and the phone's form.
import { test, before, after, afterEach } from '../suite.mjs';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { mkdirSync, writeFileSync, rmSync } from 'node:fs';
import { setup, screenshots, makeInstallation } from '../harness.mjs';
import { until, started, modules, seen, calls, watchBridge, texts, newToast } from '../app.mjs';

let env;
before(async () => {
  env = await setup({ game: true, engine: true, env: { FAKE_KELVARA_SLEEP_MS: '300000' } });
});
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
});
after(async () => { await env?.close(); });

const LESSONS = {
  1: '<html><style>p{}</style><h2>Driving the bus</h2><p>Start the engine.</p><p>Release the brake.</p></html>',
  2: '<html><h2>The ticket printer</h2><p>Sell a &lt;ticket&gt;.</p></html>',
};

async function open(id, options = {}) {
  await env.closePages();
  const page = await env.open('/index.html', { init: [modules, watchBridge], ...options });
  await started(page);
  await page.evaluate(async (p) => (await m()).set({ page: p }), id);
  await until(page, (p) => document.querySelector(`.${p}-page`), id);
  return page;
}
const shots = async (page, name) => {
  for (const theme of ['dark', 'light']) {
    await page.evaluate((th) => {
      document.documentElement.dataset.theme = th;
      return document.fonts.ready;
    }, theme);
    await page.screenshot({ path: join(screenshots(), `${name}-${theme}.png`) });
  }
};

test('tutorials: none found, then the lessons of the folder; one starts a drive naming it', async () => {
  let page = await open('tutorials');
  await until(page, () => document.querySelector('.tutorials-page .empty'));
  assert.deepEqual(await texts(page, '.tutorials-page .empty b'), ['No tutorial found']);
  assert.deepEqual(await texts(page, '.tutorials-page .notice'), []);
  // A command that fails says why.
  await env.script('tutorials', [{ error: 'unknown command: tutorials' }]);
  page = await open('tutorials');
  await until(page, () => document.querySelector('.tutorials-page .notice.danger'));
  assert.deepEqual(await texts(page, '.tutorials-page .notice.danger'), ['unknown command: tutorials']);
  await env.unscript();

  const folder = join(env.host.home, 'RUVO 2', 'Tutorials');
  mkdirSync(folder, { recursive: true });
  for (const [n, text] of Object.entries(LESSONS)) writeFileSync(join(folder, `menu_${n}_ENG.html`), text);
  page = await open('tutorials');
  await until(page, () => document.querySelectorAll('.tutorial').length === 2);
  assert.deepEqual(await texts(page, '.tutorial-title'), ['1. Driving the bus', '2. The ticket printer']);
  assert.deepEqual(await texts(page, '.tutorial-text'), ['Start the engine.\nRelease the brake.', 'Sell a <ticket>.']);
  await shots(page, 'tutorials');
  await page.focus('.tutorial[data-number="2"] .btn.primary');
  await page.keyboard.press('Enter');
  const [launch] = calls(await seen(env, 'launch'), 'launch');
  assert.equal(launch.duty.tutorial, 2);
  await until(page, async () => (await m()).S.toasts.some((x) => x.kind === 'ok'));
  const games = await page.evaluate(async () => (await m()).api.call('poll'));
  for (const g of games.instances) await page.evaluate(async (pid) => (await m()).api.call('stop_game', { pid }), g.pid);

  page = await open('tutorials', { bridge: 'phone', viewport: { width: 400, height: 860 } });
  await until(page, () => document.querySelectorAll('.tutorial').length === 2);
  await shots(page, 'tutorials-phone');
  rmSync(folder, { recursive: true, force: true });
});

test('setup: a folder lacking 8 essentials is refused naming 6; a complete one is found and its content read', async () => {
  const page = await open('setup');
  assert.deepEqual(await texts(page, '.setup-folders .field-label'), ['RUVO 2 folder', 'Game program']);
  const partial = join(env.host.home, 'Partial');
  makeInstallation(partial);
  for (const gone of ['Sceneryobjects', 'Splines', 'Texture', 'Fonts', 'Humans', 'Weather', 'Inputs', 'envir.cfg']) {
    rmSync(join(partial, gone), { recursive: true, force: true });
  }
  await page.fill('.setup-folders .input >> nth=0', partial);
  const [refusal, kind] = await newToast(page, () => page.click('.setup-folders .btn.primary'));
  assert.equal(kind, 'error');
  const head = `Not saved: ${partial} is not a complete RUVO 2 installation, it lacks `;
  assert.ok(refusal.startsWith(head), refusal);
  assert.ok(refusal.endsWith(' (+2)'), refusal);
  assert.equal(refusal.slice(head.length, -' (+2)'.length).split(', ').length, 6);

  // "Browse…" fills the field; the complete copy is found and the content read again.
  const other = makeInstallation(join(env.host.home, 'Other copy'));
  await env.script('pick_folder', [{ value: other }]);
  await page.click('.setup-folders .btn:has-text("Browse…") >> nth=0');
  await until(page, (o) => document.querySelector('.setup-folders .input').value === o, other);
  const sentBefore = await page.evaluate(() => window.bridge.sent.filter((c) => c === 'maps').length);
  assert.deepEqual(await newToast(page, () => page.click('.setup-folders .btn.primary')), ['RUVO 2 was found.', 'ok']);
  await until(page, (n) => window.bridge.sent.filter((c) => c === 'maps').length > n, sentBefore);
  // The folder in use is shown where things are (a RUVO_ROOT of the environment comes first).
  const used = await page.evaluate(async () => (await m()).S.boot.root);
  assert.ok(used);
  assert.equal((await texts(page, '.where-table td'))[1], used);
  // A cancelled dialog changes nothing.
  await env.script('pick_folder', [{ value: null }]);
  await page.click('.setup-folders .btn:has-text("Browse…") >> nth=0');
  await until(page, () => window.bridge.read.pick_folder === 2);
  assert.equal(await page.evaluate(() => document.querySelector('.setup-folders .input').value), other);
  await shots(page, 'setup');
});

test('setup on the phone: the folder field only', async () => {
  const page = await open('setup', { bridge: 'phone', viewport: { width: 400, height: 860 } });
  assert.deepEqual(await texts(page, '.setup-folders .field-label'), ['RUVO 2 folder']);
  assert.equal(await page.$('.setup-folders .btn:has-text("Browse…")'), null);
  await shots(page, 'setup-phone');
});
