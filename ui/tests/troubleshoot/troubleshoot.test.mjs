// The Troubleshooting page's problems, scan and cache card through the page
// host: the problem list from its sources, the menu badge, a scan after the
// missing pack came, a failed install until it is cleared, the cache budgets
// while the fake engine runs, the phone form and the keyboard.
import { test, before, after, afterEach } from '../suite.mjs';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { setup, screenshots } from '../harness.mjs';
import { until, started, modules, texts, newToast } from '../app.mjs';

let env;
before(async () => { env = await setup({ game: true, engine: true, env: { FAKE_KELVARA_SLEEP_MS: '300000' } }); });
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
});
after(async () => { await env?.close(); });

const BUS = { file: 'Vehicles/Alpha/alpha.bus', name: 'Alpha Solo', manufacturer: 'Kelvara', missing_packs: ['Pack_One', 'Pack_Two'] };
const FAILED = { id: 'j7', name: 'Zeta tram', state: 'failed', message: 'the archive is broken', warnings: ['one.o3d skipped'] };
const MODS = { waiting: ['Waiting_Pack'], hof_warnings: ['Haselmark: a.hof unreadable', 'Haselmark: b.hof unreadable'], installed: [] };

async function open(path = '/index.html', options = {}) {
  const page = await env.open(path, { init: modules, ...options });
  await started(page);
  await page.evaluate(async () => {
    localStorage.removeItem('troubleshoot-tab');
    (await m()).set({ page: 'troubleshoot' });
  });
  await until(page, () => document.querySelector('.problems-card'));
  return page;
}
// The first corner message after `act` (earlier ones may be gone meanwhile).

test('problems: the groups of each source, errors first then by name, one list object while the sources stay', async () => {
  const page = await env.open('/test/blank.html', { init: modules });
  const got = await page.evaluate(async ([bus, failed, mods]) => {
    const { problems } = await import('/js/pages/troubleshoot/troubleshoot.js');
    const s = { cache: { mods }, vehicles: [bus, { file: 'Vehicles/Fine/fine.bus', missing_packs: [] }, { file: 'Vehicles/Bare/bare.bus', missing_packs: ['X'] }],
      poll: { jobs: [failed, { id: 'j8', name: 'Done mod', state: 'done' }, { id: 'j9', name: 'Quiet', state: 'failed' }] } };
    const first = problems(s);
    return {
      groups: first.map((g) => [g.kind, g.id, g.name, g.issues.map((i) => [i.key, i.level, i.text, i.items || null])]),
      same: problems({ ...s }) === first,
      otherJobs: problems({ ...s, poll: { jobs: [...s.poll.jobs] } }) === first,
    };
  }, [BUS, FAILED, MODS]);
  assert.deepEqual(got.groups, [
    ['mod', 'j9', 'Quiet', [['mod:j9:install', 'error', 'failed', []]]],
    ['mod', 'j7', 'Zeta tram', [['mod:j7:install', 'error', 'the archive is broken', ['one.o3d skipped']]]],
    ['bus', BUS.file, 'Alpha Solo', [[`bus:${BUS.file}:packs`, 'warn', 'Parts of this bus come from packs that are not installed: Pack_One, Pack_Two', null]]],
    ['general', 'hof', 'Map HOF issue', [['general:hof:hof', 'warn', 'Some map HOF files could not be added. Check launcher.log for details.', MODS.hof_warnings]]],
    ['bus', 'Vehicles/Bare/bare.bus', 'Vehicles/Bare/bare.bus', [['bus:Vehicles/Bare/bare.bus:packs', 'warn', 'Parts of this bus come from packs that are not installed: X', null]]],
    ['pack', 'Waiting_Pack', 'Waiting_Pack', [['pack:Waiting_Pack:waiting', 'warn', 'Packs installed before the bus they belong to: they go in once it is there.', null]]],
  ]);
  assert.equal(got.same, true);
  assert.equal(got.otherJobs, false);
});

test('scan: the pack put in resolves the bus; nothing resolved is an information; a failed install stays until cleared', async () => {
  await env.script('mods_status', [{ value: { waiting: [], hof_warnings: [], installed: [] } }]);
  await env.script('vehicles', [{ value: [BUS] }]);
  const page = await open();
  await until(page, () => document.querySelector('.problem'));
  assert.deepEqual(await texts(page, '.nav-item[data-page="troubleshoot"] .nav-badge'), ['1']);
  assert.deepEqual(await texts(page, '.problem .problem-name'), ['Alpha Solo']);
  assert.deepEqual(await texts(page, '.problem .tag'), ['warnings: 1']);
  await page.click('.problem-head');
  assert.deepEqual(await texts(page, '.problem-details .btn'), ['Check in model test']);
  await page.evaluate(() => {
    document.documentElement.dataset.theme = 'dark';
    return document.fonts.ready;
  });
  await page.screenshot({ path: join(screenshots(), 'troubleshoot-overview-dark.png') });
  await page.evaluate(() => { document.documentElement.dataset.theme = 'light'; });
  await page.screenshot({ path: join(screenshots(), 'troubleshoot-overview-light.png') });

  // The pack has come: the catalog no longer misses it. (Only the answer says
  // so: a folder written into the content folder would change its stamp, and
  // the page's poll could read the vehicles again before the scan does.)
  await env.script('vehicles', [{ value: [{ ...BUS, missing_packs: [] }] }]);
  assert.deepEqual(await newToast(page, () => page.click('.problems-card .btn.primary')), ['1 problem resolved, 0 left', 'ok']);
  await until(page, () => !document.querySelector('.problem') && document.querySelector('.problems-card .empty'));
  assert.deepEqual(await texts(page, '.problems-card .empty b'), ['No problems found.']);
  assert.deepEqual(await texts(page, '.problems-card .notice'), ['1 problem resolved since the last scan']);
  // The menu's badge is drawn by the frame, which can follow a moment later.
  await until(page, () => !document.querySelector('.nav-item[data-page="troubleshoot"] .nav-badge'));
  assert.deepEqual(await texts(page, '.nav-item[data-page="troubleshoot"] .nav-badge'), []);
  assert.match((await texts(page, '.last-scan'))[0], /^Last scan: just now$/);
  assert.deepEqual(await newToast(page, () => page.click('.problems-card .btn.primary')), ['0 problems resolved, 0 left', 'info']);

  // A failed install from the poll: it stays through a scan and goes with "Clear finished".
  await env.script('poll', [{ value: { stamp: 's', jobs: [FAILED], instances: [], ended: [] } }]);
  await page.evaluate(async () => (await m()).pollNow());
  await until(page, () => document.querySelector('.problem[data-key="mod:j7"]'));
  assert.deepEqual(await newToast(page, () => page.click('.problems-card .btn.primary')), ['0 problems resolved, 1 left', 'info']);
  assert.deepEqual(await texts(page, '.problem .tag'), ['errors: 1']);
  await page.click('.problem[data-key="mod:j7"] .problem-head');
  assert.deepEqual(await texts(page, '.problem-details .tag, .problem-details li'), ['error', 'one.o3d skipped']);
  await env.script('poll', [{ real: true }]);
  await page.click('.problem-details .btn');
  await until(page, () => !document.querySelector('.problem'));

  // A read that fails shows its text as it came and leaves the list alone.
  await env.script('mods_status', [{ error: 'unknown command: mods_status' }]);
  assert.deepEqual(await newToast(page, () => page.click('.problems-card .btn.primary')), ['unknown command: mods_status', 'error']);
});

test('filters, search and the keyboard: groups open with Enter, filters and tabs are reached by Tab', async () => {
  await env.script('mods_status', [{ value: MODS }]);
  await env.script('vehicles', [{ value: [BUS] }]);
  const page = await open();
  await until(page, () => document.querySelectorAll('.problem').length === 3);
  assert.deepEqual(await texts(page, '.nav-item[data-page="troubleshoot"] .nav-badge'), ['3']);
  assert.deepEqual(await texts(page, '.problem-filters [role="tab"]'), ['All 3', 'Buses 1', 'Packs 1', 'Other 1']);
  await page.focus('.problem-filters [data-filter="all"]');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.filter), 'bus');
  await page.keyboard.press('Enter');
  assert.deepEqual(await texts(page, '.problem-name'), ['Alpha Solo']);
  await page.click('.problem-filters [data-filter="all"]');
  await page.fill('.problem-search input', 'WAITING');
  assert.deepEqual(await texts(page, '.problem-name'), ['Waiting_Pack']);
  await page.fill('.problem-search input', 'nothing like it');
  assert.deepEqual(await texts(page, '.problems-card .empty b'), ['Nothing matches.']);
  await page.fill('.problem-search input', 'alpha');
  await page.focus('.problem-head');
  await page.keyboard.press('Enter');
  assert.deepEqual(await texts(page, '.problem.open .problem-issue .grow > div:first-child'), ['Parts of this bus come from packs that are not installed: Pack_One, Pack_Two']);
  // The tabs: Tab to "Model test", Enter opens it, and it is remembered.
  await page.focus('.troubleshoot .tabs [role="tab"]');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  await until(page, () => document.querySelector('.content-test'));
  assert.equal(await page.evaluate(() => localStorage.getItem('troubleshoot-tab')), 'content');
});

test('storage: sizes against limits, clearing asks first, and while a game runs nothing can be cleaned', async () => {
  const page = await open();
  await until(page, () => document.querySelector('.storage-size'));
  const status = await page.evaluate(async () => (await m()).api.call('storage_status'));
  const gb = (n) => `${(n / 1e9).toFixed(2)} GB`;
  assert.deepEqual(await texts(page, '.storage-size'), [`0.00 GB / ${gb(status.local_limit)}`, `0.00 GB / ${gb(status.lan_limit)}`]);
  await page.click('.storage-buttons .btn:nth-child(3)');
  await until(page, () => document.querySelector('.dialog'));
  assert.deepEqual(await texts(page, '.dialog h2, .dialog .confirm-text, .dialog-foot .btn'), ['Clear downloaded cache?',
    'Cached files can be downloaded or rebuilt again. Installed mods, saves and settings will not be removed. Close the game first.',
    'Cancel', 'Clear cache']);
  assert.deepEqual(await newToast(page, () => page.click('.dialog-foot .btn.danger')), ['Cache cleanup completed.', 'ok']);

  const game = await page.evaluate(async () => (await m()).api.call('launch', { duty: { map: 'maps\\A', bus: 'Vehicles\\B\\b.bus', time: '08:15' } }));
  try {
    await page.click('.storage-buttons .btn:nth-child(1)');
    await until(page, () => document.querySelector('.storage-card .notice'));
    assert.deepEqual(await texts(page, '.storage-card .notice'), ['Close all running games to clean cached files.']);
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.storage-buttons .btn')].map((b) => b.disabled)),
      [false, true, true, true]);
  } finally {
    await page.evaluate(async (pid) => (await m()).api.call('stop_game', { pid }), game.pid);
  }
});

test('phone: only the problems, without the cache card and the tabs', async () => {
  const desk = await env.open('/index.html', { init: modules });
  await started(desk);
  const boot = await desk.evaluate(async () => (await m()).S.boot);
  await env.closePages();
  await env.script('bootstrap', [{ value: { ...boot, platform: 'android' } }]);
  await env.script('vehicles', [{ value: [BUS] }]);
  const page = await open('/index.html', { bridge: 'phone' });
  await until(page, () => document.querySelector('.problem'));
  assert.deepEqual(await page.evaluate(() => [!!document.querySelector('.storage-card'), !!document.querySelector('.troubleshoot .tabs'),
    !!document.querySelector('.content-test')]), [false, false, false]);
  await page.click('.problem-head');
  assert.deepEqual(await texts(page, '.problem-details .btn'), []);
});
