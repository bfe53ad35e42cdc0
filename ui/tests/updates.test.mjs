// Launcher updates in chromium through the page host, with the updater's
// commands scripted: the dialog by state, the update line, automatic installs,
// the times of the checks on playwright's clock, and the restart.
import { test, before, after, afterEach } from './suite.mjs';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { setup, screenshots } from './harness.mjs';
import { until, started, modules, watchBridge, painted } from './app.mjs';

let env;
before(async () => { env = await setup({ game: true }); });
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
});
after(async () => { await env?.close(); });

const REPO = 'https://github.com/kelvara/launcher';
const release = { version: '0.3.60', page: `${REPO}/releases/tag/v0.3.60`, size: 12345678, notes: '**Kelvara 0.3.60**\n\n- Faster start\n- `--safe` mode' };
const status = (state, more = {}) => ({ state, release, current: '0.3.59', allowed: true, dismissed: false, dismissed_version: null, repo: REPO, ...more });

// Pushes "games-ended" and waits until the page has heard it (it reads the settings again).
async function endGames(page) {
  const before = await page.evaluate(() => window.bridge.sent.filter((s) => s === 'settings_get').length);
  await env.emit('games-ended', null);
  await until(page, (n) => window.bridge.sent.filter((s) => s === 'settings_get').length > n, before);
}

const dialog = (page) => page.evaluate(() => {
  const box = document.querySelector('.dialog.update');
  if (!box) return null;
  return {
    title: box.querySelector('h2').textContent,
    body: [...box.querySelectorAll('.dialog-body > p, .dialog-body .toggle-text')].map((el) => el.textContent),
    buttons: [...box.querySelectorAll('.dialog-foot .btn')].map((b) => b.textContent.trim()),
    closable: !!box.querySelector('.dialog-head .btn'),
  };
});

test('the update dialog by state: titles, bodies and buttons; sizes in MB; hidden while a game runs or "What\'s new" is open', async () => {
  // The page's own checks (1 s after start, again while busy) fail, so that
  // only the states this test sets reach the dialog.
  for (const cmd of ['update_status', 'update_check']) await env.script(cmd, [{ error: 'not asked in this test' }]);
  const page = await env.open('/index.html', { init: modules });
  await started(page);
  const put = (update, more = {}) => page.evaluate(async ([u, m2]) => (await m()).set({ update: u, updateAsked: false, ...m2 }), [update, more]);
  const installing = { title: 'Installing Kelvara 0.3.60', body: ['The new version is put in place; the launcher starts again in a moment.'], buttons: [], closable: false };
  const cases = [
    [status('available'), {
      title: 'Kelvara 0.3.60 is available',
      body: ['You have 0.3.59. The launcher downloads the new version (12.3 MB) from GitHub, puts it in place of this one and starts again. Your mods and settings stay as they are.',
        'Install updates without asking from now on'],
      buttons: ['Open on GitHub', 'Not now', 'Update now'], closable: true }],
    [status('available', { dismissed: true }), null],
    [status('available', { dismissed_version: '0.3.60' }), null],
    [status('available', { dismissed_version: '0.3.58' }), 'shown'],
    [status('downloading', { done: 4.5e6, total: 12345678 }), { title: 'Downloading Kelvara 0.3.60', body: ['4.5 MB of 12.3 MB from GitHub'], buttons: [], closable: false }],
    [status('installing'), installing],
    [status('restarting'), installing],
    [status('installer'), { title: 'Installing Kelvara 0.3.60', body: ['Android asks whether to update Kelvara: press Update there. The app then starts again by itself.'], buttons: [], closable: false }],
    [status('failed', { message: 'the download broke off' }), null],
    [status('failed', { message: 'the download broke off' }), { title: 'Not updated', body: ['the download broke off'], buttons: ['Open on GitHub', 'Try again', 'Close'], closable: true }, { updateAsked: true }],
    [status('failed', { message: 'x', dismissed: true }), null, { updateAsked: true }],
    [status('checking'), null], [status('downloaded'), null], [status('idle'), null], [status('up_to_date'), null], [status('sideways'), null],
  ];
  for (const [update, want, more] of cases) {
    await put(update, more);
    // Drawn on the next frame: the dialog as this case wants it, or none. Two
    // states in a row can share a title, so the first text of the body counts too.
    await until(page, ([title, first]) => {
      const box = document.querySelector('.dialog.update');
      if (title === null) return !box;
      if (!box || title === '') return !!box;
      return box.querySelector('h2')?.textContent === title
        && box.querySelector('.dialog-body > p, .dialog-body .toggle-text')?.textContent === first;
    }, want === null ? [null] : want === 'shown' ? [''] : [want.title, want.body[0]]);
    const got = await dialog(page);
    if (want === 'shown') assert.ok(got, update.state);
    else assert.deepEqual(got, want, JSON.stringify([update.state, more]));
  }
  assert.equal(await page.evaluate(() => document.querySelector('.dialog.update .progress span')?.style.width), undefined);
  await put(status('downloading', { done: 4.5e6, total: 12345678 }));
  await until(page, () => document.querySelector('.dialog.update .progress span'));
  assert.equal(await page.evaluate(() => document.querySelector('.dialog.update .progress span').style.width), '36.5%');
  // Hidden while "What's new" is open, and while a game runs.
  await env.script('versions', [{ value: { current: '0.3.59', list: [] } }]);
  await page.evaluate(async () => (await m()).set({ changelog: true }));
  await until(page, () => document.querySelector('.changelog') && !document.querySelector('.dialog.update'));
  await page.evaluate(async () => (await m()).set({ changelog: false }));
  await until(page, () => document.querySelector('.dialog.update'));
  await env.script('poll', [{ value: { stamp: 's', jobs: [], ended: [], instances: [{ pid: 7, running: true }] } }]);
  await page.evaluate(async () => (await m()).pollNow());
  await until(page, () => !document.querySelector('.dialog.update'));
});

test('the update line by state, with "What\'s new" when versions are offered', async () => {
  const page = await env.open('/test/kit.html', { init: modules });
  await page.waitForFunction(() => window.fixtureReady);
  await page.evaluate(async () => {
    const { UpdateRow } = await import('/js/updates.js');
    window.mount(() => window.html`<${UpdateRow} />`);
  });
  const cases = [
    [status('checking'), 'Looking for updates…', ['Check now', true]],
    [status('up_to_date'), 'Kelvara 0.3.59 is the latest version.', ['Check now', false]],
    [status('available'), 'Kelvara 0.3.60 is available', ['Update now', false]],
    [status('downloading', { done: 4.5e6, total: 12345678 }), 'Downloading Kelvara 0.3.60 (4.5 MB of 12.3 MB from GitHub)', ['Check now', true]],
    [status('installing'), 'Installing Kelvara 0.3.60', ['Check now', true]],
    [status('installer'), 'Installing Kelvara 0.3.60', ['Check now', true]],
    [status('restarting'), 'Installing Kelvara 0.3.60', ['Check now', true]],
    [status('failed', { message: 'disk full' }), 'disk full', ['Check now', false]],
    [status('idle'), '', ['Check now', false]],
    [status('up_to_date', { allowed: false }), null, null],
  ];
  for (const [update, text, button] of cases) {
    for (const versions of [false, true]) {
      await page.evaluate(async ([u, v]) => (await m()).set({ update: u, boot: { versions: v } }), [update, versions]);
      await painted(page);
      const got = await page.evaluate(() => {
        const row = document.querySelector('.update-row');
        if (!row) return null;
        const buttons = [...row.querySelectorAll('.btn')];
        return { text: row.querySelector('span').textContent, muted: row.querySelector('span').classList.contains('muted'),
          button: [buttons[0].textContent.trim(), buttons[0].disabled], more: buttons.slice(1).map((b) => b.textContent.trim()) };
      });
      if (text === null) {
        assert.equal(got, null);
        continue;
      }
      assert.deepEqual(got, { text, muted: update.state !== 'failed', button, more: versions ? ["What's new"] : [] }, update.state);
    }
  }
});

test('update_auto installs once per version, never while a game runs, and again after "games-ended"', async () => {
  await env.script('update_status', [{ value: status('available') }]);
  await env.script('update_check', [{ value: status('available') }]);
  await env.script('update_install', [{ value: status('available') }]);
  const page = await env.open('/index.html', { init: [modules, watchBridge], clock: true });
  await started(page);
  const sent = (cmd) => page.evaluate((c) => window.bridge.sent.filter((s) => s === c).length, cmd);
  const refresh = async (n = 1) => {
    for (let i = 0; i < n; i += 1) await page.evaluate(async () => (await import('/js/updates.js')).refresh());
  };
  assert.equal(await page.evaluate(async () => (await m()).saveSettings({ update_auto: true })), true);
  await refresh(3);
  await until(page, () => window.bridge.read.update_install === 1);
  await refresh(2);
  assert.equal(await sent('update_install'), 1);
  // A game runs: no install, also not after the versions were forgotten.
  await env.script('poll', [{ value: { stamp: 's', jobs: [], ended: [], instances: [{ pid: 7, running: true }] } }]);
  await page.evaluate(async () => (await m()).pollNow());
  await until(page, async () => (await m()).S.poll.instances.length === 1);
  await endGames(page);
  await refresh(2);
  assert.equal(await sent('update_install'), 1);
  // The game ended: the same version installs once more.
  await env.script('poll', [{ value: { stamp: 's', jobs: [], ended: [], instances: [] } }]);
  await page.evaluate(async () => (await m()).pollNow());
  await until(page, async () => (await m()).S.poll.instances.length === 0);
  await refresh(3);
  await until(page, () => window.bridge.read.update_install === 2);
  await refresh(1);
  assert.equal(await sent('update_install'), 2);
  assert.equal(await page.evaluate(async () => (await m()).saveSettings({ update_auto: false })), true);
});

test('checks: 1 s after start, every 30 minutes, 5 s after "games-ended"; re-reads every 700 ms while busy', async () => {
  await env.script('update_status', [{ value: status('up_to_date', { release: null }) }]);
  await env.script('update_check', [{ value: status('up_to_date', { release: null }) }]);
  const page = await env.open('/index.html', { init: [modules, watchBridge], clock: true });
  await started(page);
  const checks = () => page.evaluate(() => window.bridge.sent.filter((s) => s === 'update_check').length);
  const quiet = () => until(page, () => window.bridge.sent.filter((s) => s.startsWith('update_')).length
    === Object.entries(window.bridge.read).filter(([c]) => c.startsWith('update_')).reduce((n, [, k]) => n + k, 0));
  await quiet();
  assert.equal(await checks(), 0);
  await page.clock.runFor(999);
  assert.equal(await checks(), 0);
  await page.clock.runFor(1);
  await quiet();
  assert.equal(await checks(), 1);
  await page.clock.runFor(30 * 60 * 1000 - 1000);
  await quiet();
  assert.equal(await checks(), 2);
  await endGames(page);
  await page.clock.runFor(4900);
  await quiet();
  assert.equal(await checks(), 2);
  await page.clock.runFor(100);
  await quiet();
  assert.equal(await checks(), 3);
  // Busy: the status is read again 700 ms after each answer until it rests.
  await env.script('update_status', [{ value: status('downloading', { done: 1, total: 10 }) }, { value: status('downloading', { done: 5, total: 10 }) },
    { value: status('up_to_date') }]);
  const reads = () => page.evaluate(() => window.bridge.sent.filter((s) => s === 'update_status').length);
  const before = await reads();
  await page.evaluate(async () => (await import('/js/updates.js')).refresh());
  await quiet();
  for (const step of [1, 2]) {
    await page.clock.runFor(699);
    assert.equal(await reads(), before + step);
    await page.clock.runFor(1);
    await quiet();
    assert.equal(await reads(), before + step + 1);
  }
  await page.clock.runFor(5000);
  assert.equal(await reads(), before + 3);
});

test('"restarting" asks for the relaunch once; its failure shows the installed version\'s text', async () => {
  await env.script('update_status', [{ value: status('restarting') }]);
  await env.script('update_relaunch', [{ error: 'the new launcher did not start' }]);
  const page = await env.open('/index.html', { init: [modules, watchBridge] });
  await started(page);
  await until(page, () => document.querySelector('.dialog.update h2')?.textContent === 'Not updated');
  for (let i = 0; i < 3; i += 1) await page.evaluate(async () => (await import('/js/updates.js')).refresh());
  assert.equal(await page.evaluate(() => window.bridge.sent.filter((s) => s === 'update_relaunch').length), 1);
  assert.equal(await page.textContent('.dialog.update .dialog-body p'),
    'Kelvara 0.3.60 is installed: start it again yourself (the new launcher did not start).');
});

test('screenshots of the update dialog: available and downloading, dark and light', async () => {
  for (const theme of ['dark', 'light']) {
    for (const update of [status('available'), status('downloading', { done: 4.5e6, total: 12345678 })]) {
      await env.script('update_status', [{ value: update }]);
      const page = await env.open('/index.html', { init: modules });
      await started(page);
      await until(page, () => document.querySelector('.dialog.update'));
      await page.evaluate((wanted) => {
        document.documentElement.dataset.theme = wanted;
        return document.fonts.ready;
      }, theme);
      await page.screenshot({ path: join(screenshots(), `update-${update.state}-${theme}.png`) });
      await env.closePages();
    }
  }
});
