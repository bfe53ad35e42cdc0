// The page's frame in chromium through the page host: start-up, the menu,
// resting while a game runs, dropped files, the window's zoom and the phone form.
import { test, before, after, afterEach } from './suite.mjs';
import assert from 'node:assert/strict';
import { setup } from './harness.mjs';
import { until, started, modules, calls, seen, watchBridge } from './app.mjs';

let env;
before(async () => { env = await setup({ game: true }); });
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
});
after(async () => { await env?.close(); });

const open = (path = '/index.html', options = {}) => env.open(path, { init: modules, ...options });
const shownPage = (page) => page.evaluate(() => {
  const el = document.querySelector('.page');
  return el ? [el.className, el.querySelector('h1')?.textContent] : null;
});

test('start-up: no game folder shows Setup, an installation Drive, a failing start-up its text on the splash', async () => {
  let page = await open();
  await started(page);
  await until(page, () => document.querySelector('.page h1'));
  assert.deepEqual(await shownPage(page), ['page page-drive', 'Drive']);
  // The installation's two maps are listed; its Weather folder, its vehicle folder (no bus file)
  // and the depot are empty, with no error.
  assert.deepEqual(await until(page, async () => {
    const { S } = await m();
    const { maps, weather, vehicles, depot } = S.errors;
    return S.maps !== null && S.weather !== null && S.vehicles !== null && S.depot !== null &&
      { errors: { maps, weather, vehicles, depot }, lists: [S.maps.map((map) => map.file), S.weather, S.vehicles, S.depot] };
  }), {
    errors: { maps: null, weather: null, vehicles: null, depot: null },
    lists: [['maps/Haselmark/global.cfg', 'maps/Kossfeld-Nord/global.cfg'], [], [], []],
  });
  // The page's document carries the window's content-security policy.
  const policy = (await fetch(`${env.host.url}index.html`)).headers.get('content-security-policy');
  assert.match(policy, /script-src 'self'; style-src 'self' 'unsafe-inline'/);

  await env.script('bootstrap', [{ error: 'the data folder cannot be read: <b>denied</b>' }]);
  page = await open();
  await started(page);
  await until(page, () => document.querySelector('.splash .notice'));
  assert.deepEqual(await page.evaluate(() => [document.querySelector('.splash').textContent.trim(),
    !!document.querySelector('.sidebar'), !!document.querySelector('.splash b')]),
  ['the data folder cannot be read: <b>denied</b>', false, false]);

  await env.restart({});
  page = await open();
  await started(page);
  await until(page, () => document.querySelector('.page h1'));
  assert.deepEqual(await shownPage(page), ['page page-setup', 'Setup']);
  await env.restart({ game: true });
});

test('a page that throws while drawing shows its card and tells launcher.log; the menu, other pages and redraws go on', async () => {
  // The page's own read of the tutorials stays away while the test breaks them.
  await env.script('tutorials', [{ value: [], delay_ms: 20000 }]);
  const page = await open();
  await started(page);
  const breakTutorials = () => page.evaluate(async () => {
    const { S, set } = await m();
    const broken = new Proxy([], { get(list, key) {
      if (key === 'filter') throw new Error('the tutorials broke');
      return Reflect.get(list, key);
    } });
    set({ cache: { ...S.cache, tutorials: broken }, page: 'tutorials' });
  });
  const card = () => page.evaluate(() => [...document.querySelectorAll('.page-tutorials .page-failed h2, .page-tutorials .page-failed p')]
    .map((el) => el.textContent));
  await breakTutorials();
  await until(page, () => document.querySelector('.page-tutorials .page-failed'));
  assert.deepEqual(await card(), ['This page could not be drawn', 'the tutorials broke']);
  // Other parts of the page log their own lines (the route map's failure, say).
  const tutorials = (c) => /^tutorials could not be drawn/.test(c.text);
  const told = (log) => calls(log, 'page_log').filter(tutorials);
  const log = await seen(env, 'page_log', 1, [], 60000, tutorials);
  assert.match(told(log)[0].text, /^tutorials could not be drawn: .*the tutorials broke/);
  // Tried again while still broken: the card again, told again.
  await page.click('.page-failed .btn:has-text("Try again")');
  await seen(env, 'page_log', 2, log, 60000, tutorials);
  assert.deepEqual(await card(), ['This page could not be drawn', 'the tutorials broke']);
  // The menu, another page and the corner messages are drawn as ever.
  await page.click('.nav-item[data-page="drive"]');
  await until(page, () => document.querySelector('.page-drive h1')?.textContent === 'Drive');
  await page.evaluate(async () => (await m()).toast('still drawn'));
  await until(page, () => [...document.querySelectorAll('.toast-text')].some((el) => el.textContent === 'still drawn'));
  // Mended, the page draws again when it is shown.
  await page.evaluate(async () => (await m()).set((s) => ({ cache: { ...s.cache, tutorials: [{ number: 1, title: 'Driving', text: 'x' }] }, page: 'tutorials' })));
  await until(page, () => document.querySelector('.page-tutorials .tutorial-title')?.textContent === '1. Driving');
  assert.equal(await page.evaluate(() => document.querySelector('.page-failed')), null);
});

test('the menu: its form by window width unless one is stored, and the collapse button stores it', async () => {
  const cases = [
    { width: 1300, stored: null, form: 'icons' },
    { width: 1400, stored: null, form: 'full' },
    { width: 1400, stored: 'icons', form: 'icons' },
    { width: 1300, stored: 'full', form: 'full' },
    { width: 1400, stored: 'sideways', form: 'full' },
  ];
  for (const c of cases) {
    const page = await open('/index.html', {
      viewport: { width: c.width, height: 800 },
      init: { content: c.stored === null ? "window.localStorage.removeItem('sidebar');"
        : `window.localStorage.setItem('sidebar', ${JSON.stringify(c.stored)});` },
    });
    await until(page, () => document.querySelector('.sidebar'));
    const form = await page.evaluate(() => (document.querySelector('.sidebar').classList.contains('icons') ? 'icons' : 'full'));
    assert.equal(form, c.form, JSON.stringify(c));
    await env.closePages();
  }
  const page = await open('/index.html', { viewport: { width: 1400, height: 800 }, init: () => window.localStorage.removeItem('sidebar') });
  await until(page, () => document.querySelector('.sidebar-collapse'));
  assert.equal(await page.getAttribute('.sidebar-collapse', 'title'), 'Collapse the menu');
  await page.click('.sidebar-collapse');
  await until(page, () => document.querySelector('.sidebar.icons'));
  assert.deepEqual(await page.evaluate(() => [window.localStorage.getItem('sidebar'),
    document.querySelector('.sidebar-collapse').title]), ['icons', 'Expand the menu']);
});

test('the page shown follows S.page; an id that is no page shows Drive; the driver chip opens Profile', async () => {
  const page = await open();
  await started(page);
  await page.evaluate(async () => (await m()).set({ page: 'nowhere' }));
  await until(page, () => document.querySelector('.nav-item.active')?.dataset.page === 'drive');
  assert.deepEqual(await shownPage(page), ['page page-drive', 'Drive']);
  await page.click('.nav-item[data-page="tutorials"]');
  await until(page, () => document.querySelector('.page-tutorials'));
  await page.click('.driver-chip');
  await until(page, () => document.querySelector('.page-profile'));
  assert.equal(await page.evaluate(() => document.querySelector('.driver-chip').classList.contains('active')), true);
});

test('badges count running games and running installs; a driver name with markup stays text', async () => {
  await env.script('poll', [{ value: {
    stamp: 's', ended: [],
    instances: [{ pid: 1, running: true }, { pid: 2, running: true }],
    jobs: [{ id: 'a', name: 'A', state: 'copying' }, { id: 'b', name: 'B', state: 'queued' },
      { id: 'c', name: 'C', state: 'done' }, { id: 'd', name: 'D', state: 'failed' }, { id: 'e', name: 'E', state: 'cancelled' }],
  } }]);
  await env.script('profile', [{ value: { name: '<img src=x onerror=alert(1)>', level: 7 } }]);
  const page = await open();
  await until(page, () => document.querySelector('.nav-item[data-page="games"] .nav-badge'));
  await until(page, () => document.querySelector('.driver-level')?.textContent === 'Level 7');
  const seen = await page.evaluate(() => {
    const badges = {};
    for (const el of document.querySelectorAll('.nav-item')) {
      const badge = el.querySelector('.nav-badge');
      if (badge) badges[el.dataset.page] = badge.textContent;
    }
    const chip = document.querySelector('.driver-chip');
    return { badges, avatar: chip.querySelector('.avatar').textContent, name: chip.querySelector('.driver-name').textContent, images: chip.querySelectorAll('img').length };
  });
  assert.deepEqual(seen, { badges: { games: '2', mods: '2', troubleshoot: '1' }, avatar: '<', name: '<img src=x onerror=alert(1)>', images: 0 });
});

test('resting: a running game and an unfocused window hide the page, which comes back as it was', async () => {
  const running = { stamp: 's', jobs: [], ended: [], instances: [{ pid: 1, running: true }] };
  await env.script('poll', [{ value: running }]);
  const page = await open();
  await started(page);
  await until(page, async () => (await m()).S.poll.instances.length === 1);
  // The store is ready before the frame has drawn its page.
  await until(page, () => document.querySelector('.page'));
  // Something the player typed on the page.
  await page.evaluate(() => {
    const input = document.createElement('input');
    input.id = 'typed';
    document.querySelector('.page').append(input);
    input.value = 'half a name';
    window.pageElement = document.querySelector('.page');
  });
  const state = () => page.evaluate(() => ({
    resting: !!document.querySelector('.resting'),
    hidden: document.querySelector('.page').hidden,
    text: document.querySelector('.resting')?.textContent.trim() || null,
  }));
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await until(page, () => document.querySelector('.resting'));
  assert.deepEqual(await state(), {
    resting: true,
    hidden: true,
    text: 'The launcher rests while you drive, so that the game has the graphics card to itself. It is back as soon as the game ends.',
  });

  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await until(page, () => !document.querySelector('.resting'));
  assert.deepEqual(await page.evaluate(() => [document.querySelector('.page') === window.pageElement,
    document.getElementById('typed')?.value, document.querySelector('.page').hidden]), [true, 'half a name', false]);

  // Not while the setting is off, nor in a self-test.
  const cases = [
    [async () => (await m()).saveSettings({ launcher_rest: false }), async () => (await m()).saveSettings({ launcher_rest: true })],
    [async () => {
      const { S, set } = await m();
      set({ boot: { ...S.boot, selftest: 'quick' } });
    }, async () => {
      const { S, set } = await m();
      set({ boot: { ...S.boot, selftest: null } });
    }],
  ];
  for (const [on, off] of cases) {
    await page.evaluate(on);
    // Whatever the blur changes is drawn by the end of the next frame.
    await page.evaluate(() => {
      window.dispatchEvent(new Event('blur'));
      return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    });
    assert.equal((await state()).resting, false, String(on));
    await page.evaluate(off);
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  }
});

test('drops: ignored before the start and on Setup; else Mods and one install per path, in order', async () => {
  await env.script('mod_inspect', [{ value: { fits: true, in_place_ok: true } }]);
  await env.script('mod_install', [{ value: null }]);
  // The start-up answer waits until the page has had the early drop.
  const page = await open('/index.html', { init: [modules, watchBridge, () => window.bridge.hold('bootstrap')] });
  await page.evaluate(() => {
    window.drops = 0;
    // Heard after the frame's own listener, which was there first.
    window.__KELVARA__.listen('drag-drop', () => { window.drops += 1; });
  });
  await env.emit('drag-drop', { type: 'drop', paths: ['/early/mod.zip'] });
  await until(page, () => window.drops === 1);
  await page.evaluate(() => window.bridge.release('bootstrap'));
  await started(page);
  await env.emit('drag-drop', { type: 'enter' });
  await until(page, () => document.querySelector('.frame.drop-over'));
  await page.evaluate(async () => (await m()).set({ page: 'setup' }));
  await env.emit('drag-drop', { type: 'drop', paths: ['/setup/mod.zip'] });
  await until(page, () => !document.querySelector('.frame.drop-over'));
  await env.invocations();
  await page.evaluate(async () => (await m()).set({ page: 'drive' }));
  await env.emit('drag-drop', { type: 'drop', paths: ['/home/p/First Mod.zip', '/home/p/second'] });
  await until(page, () => document.querySelectorAll('.toast').length >= 2);
  const log = await env.invocations();
  assert.equal(await page.evaluate(async () => (await m()).S.page), 'mods');
  assert.deepEqual(calls(log, 'mod_install'), [
    { path: '/home/p/First Mod.zip', mode: 'auto' },
    { path: '/home/p/second', mode: 'auto' },
  ]);
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.toast')].map((el) => el.textContent.trim())),
    ['Installing First Mod.zip…', 'Installing second…']);
});

test('an archive too big to unpack, dropped in mode "extract", is installed in place', async () => {
  await env.script('mod_inspect', [{ value: { fits: false, in_place_ok: true, needed_bytes: 9e9 }, delay_ms: 400 }]);
  await env.script('mod_install', [{ value: null }]);
  const page = await open();
  await started(page);
  await page.evaluate(async () => (await m()).set({ modMode: 'extract' }));
  await env.invocations();
  await env.emit('drag-drop', { type: 'drop', paths: ['/big/Huge Map.rar'] });
  await until(page, () => document.querySelector('.toast'));
  const log = await env.invocations();
  assert.deepEqual(log.filter((i) => i.args.cmd === 'mod_inspect' || i.args.cmd === 'mod_install').map((i) => [i.args.cmd, i.args.args]), [
    ['mod_inspect', { path: '/big/Huge Map.rar' }],
    ['mod_install', { path: '/big/Huge Map.rar', mode: 'inplace' }],
  ]);
  assert.deepEqual(await page.evaluate(async () => {
    const { S } = await m();
    return [S.modMode, S.modInfo.fits];
  }), ['inplace', false]);
});

test('the window\'s zoom is fitted once at start and once after a burst of resizing', async () => {
  const init = () => {
    window.localStorage.setItem('launcher_size', 'huge');
    window.resizes = 0;
    window.addEventListener('resize', () => { window.resizes += 1; });
  };
  const page = await open('/index.html', { clock: true, init: [init, watchBridge] });
  await started(page);
  // The start's fit may reach the program a moment after the start-up answer reached the page.
  assert.deepEqual(calls(await seen(env, 'fit_zoom'), 'fit_zoom'), [{ size: 1 }]);
  // Sent by the page: the paused clock runs no timer unless the test moves it.
  const fitted = () => page.evaluate(() => window.bridge.sent.filter((cmd) => cmd === 'fit_zoom').length);
  assert.equal(await fitted(), 1);
  for (let i = 1; i <= 20; i += 1) {
    await page.setViewportSize({ width: 1000 + i * 10, height: 700 + i * 5 });
    await until(page, (n) => window.resizes >= n, i);
    await page.clock.runFor(50);
  }
  assert.equal(await fitted(), 1);
  assert.deepEqual(calls(await env.invocations(), 'fit_zoom'), []);
  await page.clock.runFor(100);
  assert.equal(await fitted(), 2);
  assert.deepEqual(calls(await seen(env, 'fit_zoom'), 'fit_zoom'), [{ size: 1 }]);
});

test('?phone shows the phone layout on the root element', async () => {
  const page = await open('/index.html?phone');
  await started(page);
  await until(page, () => document.querySelector('.mobile-main .page h1'));
  assert.deepEqual(await page.evaluate(() => [document.documentElement.classList.contains('phone'),
    !!document.querySelector('.sidebar'), document.querySelector('.page h1').textContent]), [true, false, 'Drive']);
});
