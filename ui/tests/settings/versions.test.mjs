// The version dialog, drawn alone on the kit's test page, with the version
// commands scripted: which rows can be picked, the job followed on
// playwright's clock, the restart once installed, and the failed and stuck notices.
import { test, before, after, afterEach } from '../suite.mjs';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { setup, screenshots } from '../harness.mjs';
import { until, modules, watchBridge, texts } from '../app.mjs';

let env;
before(async () => { env = await setup(); });
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
});
after(async () => { await env?.close(); });

const PAGE = 'https://github.com/kelvara/launcher/releases/tag/';
const LIST = {
  current: '0.3.59',
  blocked: null,
  list: [
    { version: '0.3.61', date: '2024-06-02', size: 95_000_000, page: `${PAGE}v0.3.61`, notes: '', latest: true },
    { version: '0.3.61-beta', date: '2024-05-28', size: 94_500_000, page: `${PAGE}v0.3.61-beta`, notes: '', beta: true, broken: 'listed' },
    { version: '0.3.60', date: '2024-05-20', size: 94_000_000, page: `${PAGE}v0.3.60`, notes: '', broken: 'here' },
    { version: '0.3.59', date: '2024-05-01', size: 93_000_000, page: `${PAGE}v0.3.59`, notes: '', current: true },
    { version: '0.3.58', date: '2024-04-11', size: 92_000_000, page: `${PAGE}v0.3.58`, notes: '' },
  ],
};

async function open(clock = false) {
  const page = await env.open('/test/kit.html', { init: [modules, watchBridge], clock });
  await until(page, () => window.fixtureReady);
  await page.evaluate(async () => {
    const { VersionsDialog } = await import('/js/pages/settings/versions.js');
    const { html, useState } = window.hooks;
    window.log = [];
    function Caller() {
      const [open, setOpen] = useState(true);
      return open && html`<${VersionsDialog} onClose=${() => { window.log.push('close'); setOpen(false); }} />`;
    }
    window.mount(() => html`<${Caller} />`);
  });
  // The dialog's first read runs as an effect, after the next frame.
  if (clock) await page.clock.runFor(100);
  return page;
}

const rows = (page) => page.evaluate(() => [...document.querySelectorAll('.version-row')].map((b) => [
  b.querySelector('b').textContent, b.querySelector('.sub').textContent,
  [...b.querySelectorAll('.tag')].map((tag) => tag.textContent), b.disabled]));

test('rows: current, broken and blocked versions cannot be picked; a pick tells what happens', async () => {
  await env.script('version_status', [{ value: { state: 'idle' } }]);
  await env.script('versions', [{ value: LIST }]);
  let page = await open();
  await until(page, () => document.querySelector('.version-row'));
  assert.deepEqual(await rows(page), [
    ['Kelvara 0.3.61', 'Jun 2, 2024, 90.6 MB', ['Latest'], false],
    ['Kelvara 0.3.61-beta', 'May 28, 2024, 90.1 MB', ['Beta', 'Known to be broken'], true],
    ['Kelvara 0.3.60', 'May 20, 2024, 89.6 MB', ['Did not start on this computer'], true],
    ['Kelvara 0.3.59', 'May 1, 2024, 88.7 MB', ['Installed'], true],
    ['Kelvara 0.3.58', 'Apr 11, 2024, 87.7 MB', [], false],
  ]);
  assert.deepEqual(await texts(page, '.dialog-foot .btn'), ['Cancel', 'Install']);
  assert.equal(await page.evaluate(() => document.querySelector('.dialog-foot .btn.primary').disabled), true);
  await page.click('.version-row:nth-child(5)');
  assert.deepEqual(await texts(page, '.dialog-body .notice-body > div'), [
    'Kelvara 0.3.58 is downloaded from GitHub and takes the place of this version; the launcher then starts again. Your mods, settings and saves stay as they are.',
    'Update checks are turned off so that this version stays. To come back, choose the latest version in this list, or download it from GitHub if Kelvara 0.3.58 does not have this list yet.',
  ]);
  await page.click('.version-row:nth-child(1)');
  assert.equal((await texts(page, '.dialog-body .notice-body > div')).length, 1);
  assert.deepEqual(await texts(page, '.dialog-foot .btn'), ['Cancel', 'Install Kelvara 0.3.61']);
  await page.evaluate((wanted) => {
    document.documentElement.dataset.theme = wanted;
    return document.fonts.ready;
  }, 'dark');
  await page.screenshot({ path: join(screenshots(), 'versions-dark.png') });
  await page.evaluate(() => { document.documentElement.dataset.theme = 'light'; });
  await page.screenshot({ path: join(screenshots(), 'versions-light.png') });

  // Blocked: a warning with the reason, and no row nor the install can be used.
  await env.closePages();
  await env.script('versions', [{ value: { ...LIST, blocked: 'this copy is managed by the system' } }]);
  page = await open();
  await until(page, () => document.querySelector('.version-row'));
  assert.deepEqual((await rows(page)).map((r) => r[3]), [true, true, true, true, true]);
  assert.deepEqual(await texts(page, '.notice.warn .notice-body > div'), ['Versions cannot be installed here.', 'this copy is managed by the system']);
});

test('the job is asked again 400 ms after each answer; once installed the settings are read and the restart asked once', async () => {
  await env.script('version_status', [{ value: { state: 'idle' } },
    { value: { state: 'downloading', version: '0.3.61', done: 47_500_000, total: 95_000_000 } },
    { value: { state: 'installing', version: '0.3.61' } },
    { value: { state: 'installed', version: '0.3.61' } }]);
  await env.script('versions', [{ value: LIST }]);
  await env.script('version_install', [{ value: { state: 'downloading', version: '0.3.61', done: 0, total: 0 } }]);
  await env.script('settings_get', [{ value: { update_check: false } }]);
  await env.script('version_restart', [{ error: 'the launcher could not be started' }]);
  const page = await open(true);
  const sent = (cmd) => page.evaluate((c) => window.bridge.sent.filter((s) => s === c).length, cmd);
  const answered = (cmd, n) => until(page, ([c, k]) => (window.bridge.read[c] || 0) >= k, [cmd, n]);
  await until(page, () => document.querySelector('.version-row'));
  await page.click('.version-row:nth-child(1)');
  await page.click('.dialog-foot .btn.primary');
  await answered('version_install', 1);
  await until(page, () => document.querySelector('.dialog-body .spinner'));
  assert.equal(await page.evaluate(() => document.querySelector('.dialog-head .btn')), null);
  const views = [];
  for (let n = 2; n <= 3; n += 1) {
    await page.clock.runFor(399);
    assert.equal(await sent('version_status'), n - 1);
    await page.clock.runFor(1);
    await answered('version_status', n);
    // Drawn in a promise step after the answer; a task later it stands.
    await page.evaluate(() => scheduler.postTask(() => {}, { delay: 20 }));
    views.push([...await texts(page, '.dialog-body b, .dialog-body .muted'),
      await page.evaluate(() => document.querySelector('.dialog-body .progress span').style.width)]);
  }
  assert.deepEqual(views, [
    ['Downloading Kelvara 0.3.61', '45.3 MB / 90.6 MB', '50%'],
    ['Installing Kelvara 0.3.61', 'The new version is put in place; the launcher starts again in a moment.', '100%'],
  ]);
  await page.clock.runFor(400);
  await until(page, () => document.querySelector('.notice.danger'));
  assert.deepEqual(await texts(page, '.notice.danger .notice-body > div'), ['Kelvara 0.3.61 is installed: start it again yourself.', 'the launcher could not be started']);
  await page.clock.runFor(5000);
  assert.deepEqual([await sent('version_status'), await sent('settings_get'), await sent('version_restart')], [4, 1, 1]);
  assert.deepEqual(await texts(page, '.dialog-foot .btn'), ['Close']);
  await page.click('.dialog-foot .btn');
  assert.deepEqual(await page.evaluate(() => window.log), ['close']);
});

test('failures: a failed job offers to try again, a failed status read fails the job, a failed list read says so', async () => {
  const install = async (page) => {
    await until(page, () => document.querySelector('.version-row'));
    await page.click('.version-row:nth-child(1)');
    await page.click('.dialog-foot .btn.primary');
  };
  const cases = [
    { install: [{ value: { state: 'failed', version: '0.3.61', error: 'checksum mismatch' } }], act: install,
      notice: ['Kelvara 0.3.61 was not installed', 'checksum mismatch'], buttons: ['Close', 'Try again'] },
    { status: [{ value: { state: 'downloading', version: '0.3.61', done: 1, total: 2 } }, { error: 'the job cannot be read' }],
      notice: ['Kelvara 0.3.61 was not installed', 'the job cannot be read'], buttons: ['Close', 'Try again'] },
    { list: [{ error: 'the release listing did not answer' }],
      notice: ['The list of versions could not be read.', 'the release listing did not answer'], buttons: ['Close', 'Try again'] },
    { install: [{ error: 'another version is being installed' }], act: install,
      notice: ['another version is being installed'], buttons: ['Cancel', 'Install Kelvara 0.3.61'] },
  ];
  for (const c of cases) {
    await env.script('version_status', c.status || [{ error: 'no job' }]);
    await env.script('versions', c.list || [{ value: LIST }]);
    await env.script('version_install', c.install || [{ error: 'not asked' }]);
    const page = await open(true);
    if (c.act) await c.act(page);
    // A job still downloading is shown at once; the failing read comes 400 ms later.
    await until(page, () => document.querySelector('.notice.danger, .progress'));
    await page.clock.runFor(400);
    await until(page, () => document.querySelector('.notice.danger'));
    assert.deepEqual(await texts(page, '.notice.danger .notice-body > div'), c.notice);
    assert.deepEqual(await texts(page, '.dialog-foot .btn'), c.buttons);
    if (c.buttons.includes('Try again')) {
      await env.script('versions', [{ value: LIST }]);
      await page.click('.dialog-foot .btn.primary');
      await until(page, () => document.querySelector('.version-row'));
    }
    await env.closePages();
  }
});
