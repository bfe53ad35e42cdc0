// The game-end dialogs in chromium through the page host: a crash's hint and
// buttons, a disconnection before a crash, the report on the clipboard and
// the prefilled issue address with its limits.
import { test, before, after, afterEach } from './suite.mjs';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { setup, screenshots } from './harness.mjs';
import { until, started, modules, calls, seen, withClipboard } from './app.mjs';

let env;
before(async () => { env = await setup({ game: true }); });
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
});
after(async () => { await env?.close(); });

const REPO = 'https://github.com/kelvara/launcher';
const GAP = '---- the end of the log ----';
const crash = (more = {}) => ({
  what: 'the game stopped on an error: scripted failure',
  tail: `CPU: test\nRAM: 8 GB\n${GAP}\nline one\nline two\n`,
  gap: GAP, lost: false, silent: false, vulkan: false, version: '0.3.59', os: 'linux', ...more,
});

async function open(init = []) {
  const page = await env.open('/index.html', { init: [modules, ...init] });
  await started(page);
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(env.host.url).origin });
  return page;
}

const dialog = (page) => page.evaluate(() => {
  const box = document.querySelector('.game-end');
  if (!box) return null;
  return {
    title: box.querySelector('h2').textContent,
    body: [...box.querySelectorAll('.dialog-body > *')].map((el) => el.textContent),
    buttons: [...box.querySelectorAll('.dialog-foot .btn')].map((b) => b.textContent.trim()),
  };
});

const HINTS = {
  lostWindows: 'The graphics driver stopped the game. Updating the graphics driver usually helps; you can also let the game draw with DirectX 12 instead of Vulkan (the button below, or Settings → Graphics API).',
  lost: 'The graphics driver stopped the game. Updating the graphics driver usually helps; Settings → Graphics API can switch to OpenGL.',
  vulkan: 'The Vulkan graphics driver stopped while compiling shaders. Starting the game again will switch to OpenGL (or change it in Settings → Graphics API).',
  silent: 'The system closed the game while it was running, typically because the device ran out of memory (RAM). Lowering texture resolution or reducing AI traffic in Settings helps prevent memory exhaustion.',
  plain: 'Copy the report (the end of the game\'s log), or open a GitHub issue with it: it tells what went wrong on this computer.',
};

test('a crash: title, hint and buttons by what ended the game, the platform and the setting', async () => {
  const cases = [
    { name: 'silent', crash: { silent: true }, title: 'The game was closed by the system', hint: HINTS.silent, buttons: ['Settings', 'Copy report', 'Close'] },
    { name: 'lost, windows', platform: 'windows', crash: { lost: true }, hint: HINTS.lostWindows, buttons: ['Report on GitHub', 'Use DirectX 12', 'Copy report', 'Close'] },
    { name: 'lost, windows, dx12 set', platform: 'windows', api: 'dx12', crash: { lost: true }, hint: HINTS.lostWindows, buttons: ['Report on GitHub', 'Copy report', 'Close'] },
    { name: 'lost, linux', crash: { lost: true }, hint: HINTS.lost, buttons: ['Report on GitHub', 'Copy report', 'Close'] },
    { name: 'vulkan', crash: { silent: true, vulkan: true }, title: 'The game was closed by the system', hint: HINTS.vulkan, buttons: ['Settings', 'Copy report', 'Close'] },
    { name: 'plain', crash: {}, hint: HINTS.plain, buttons: ['Report on GitHub', 'Copy report', 'Close'] },
    { name: 'plain, no repository known', repo: null, crash: {}, hint: HINTS.plain, buttons: ['Copy report', 'Close'] },
  ];
  const page = await open();
  for (const c of cases) {
    await page.evaluate(async ([record, platform, api, repo]) => {
      const { S, set } = await m();
      set({ boot: { ...S.boot, platform }, settings: { ...S.settings, graphics_api: api }, update: repo ? { state: 'idle', repo } : null, crash: record });
    }, [crash(c.crash), c.platform || 'linux', c.api || 'vulkan', c.repo === null ? null : REPO]);
    await until(page, () => document.querySelector('.game-end'));
    assert.deepEqual(await dialog(page), {
      title: c.title || 'The game closed on an error',
      body: ['the game stopped on an error: scripted failure', c.hint],
      buttons: c.buttons,
    }, c.name);
    await page.click('.game-end .dialog-foot .btn:last-child');
    await until(page, () => !document.querySelector('.game-end'));
  }
  // "Settings" closes the dialog and shows the Settings page.
  await page.evaluate(async (record) => (await m()).set({ crash: record }), crash({ silent: true }));
  await page.click('.game-end .dialog-foot .btn.ghost');
  await until(page, () => document.querySelector('.page-settings') && !document.querySelector('.game-end'));
});

test('a disconnection shows before a pending crash; events fill both', async () => {
  const page = await open();
  await env.emit('game-crashed', crash());
  await until(page, () => document.querySelector('.game-end'));
  await env.emit('game-disconnected', { why: 'kicked: <b>idle</b> too long' });
  await until(page, () => document.querySelector('.game-end h2').textContent === 'Disconnected from the server');
  assert.deepEqual(await dialog(page), {
    title: 'Disconnected from the server',
    body: ['The server ended your game. Its message:', 'kicked: <b>idle</b> too long'],
    buttons: ['Close'],
  });
  await page.click('.game-end .dialog-foot .btn');
  await until(page, () => document.querySelector('.game-end h2')?.textContent === 'The game closed on an error');
  await page.keyboard.press('Escape');
  await until(page, () => !document.querySelector('.game-end'));
});

const WHAT = `💥 ${'𝔸'.repeat(90)} ende`;

test('"Copy report" puts the exact report on the clipboard; "Report on GitHub" opens the issue with code points in its title', async () => {
  const page = await open();
  const record = crash({ what: WHAT });
  await page.evaluate(async ([r, repo]) => (await m()).set({ update: { state: 'idle', repo }, crash: r }), [record, REPO]);
  await until(page, () => document.querySelector('.game-end'));
  await withClipboard(async () => {
    await page.click('.game-end .dialog-foot .btn.primary');
    await until(page, () => document.querySelector('.toast.ok'));
    assert.equal(await page.textContent('.toast.ok'), 'The report is copied: paste it into a GitHub issue or a message.');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()),
      `Kelvara 0.3.59 (linux)\n${WHAT}\n\nCPU: test\nRAM: 8 GB\n${GAP}\nline one\nline two\n`);
  });

  // "Report on GitHub" puts the report on the clipboard as well.
  await withClipboard(async () => {
    await env.invocations();
    await page.click('.game-end .dialog-foot .btn.ghost');
    const [{ url }] = calls(await seen(env, 'open_url'), 'open_url');
    const address = new URL(url);
    assert.equal(`${address.origin}${address.pathname}`, `${REPO}/issues/new`);
    assert.equal(address.searchParams.get('title'), `Crash: ${Array.from(WHAT).slice(0, 80).join('')}`);
    assert.equal(address.searchParams.get('body'), [
      'Kelvara 0.3.59 on linux', '', '```', WHAT, '```', '',
      'The computer:', '```', 'CPU: test\nRAM: 8 GB', '```', '',
      'The end of the log:', '```', 'line one\nline two', '```'].join('\n'));

    // Opening fails: its text is shown.
    await env.script('open_url', [{ error: 'not a web address' }]);
    await page.click('.game-end .dialog-foot .btn.ghost');
    await until(page, () => document.querySelector('.toast.error'));
    assert.equal(await page.textContent('.toast.error'), 'not a web address');
  });
});

test('the issue body: no computer section without the gap line; a long tail keeps exactly the last lines that fit', async () => {
  const page = await open();
  const lines = Array.from({ length: 5000 }, (_, i) => `line ${i} ${'ä'.repeat(i % 7)} [x]`);
  const huge = 10 * 1024 * 1001;
  const results = await page.evaluate(async ([repo, cases]) => {
    const { issueAddress, crashReport } = await import('/js/crash.js');
    return cases.map((c) => {
      if (typeof c.tail === 'number') c.tail = `${'z'.repeat(1000)}\n`.repeat(c.tail / 1001);
      const address = issueAddress(repo, c);
      return { body: new URL(address).searchParams.get('body'), encoded: address.split('&body=')[1], report: crashReport(c).length };
    });
  }, [REPO, [
    crash({ tail: 'a\nb\n', gap: GAP }),
    crash({ tail: `${lines.join('\n')}\n`, gap: '' }),
    crash({ tail: huge }),
  ]]);
  assert.ok(!results[0].body.includes('The computer:'));
  assert.ok(results[0].body.endsWith('The end of the log:\n```\na\nb\n```'));

  const { body, encoded } = results[1];
  assert.ok(encoded.length <= 6500, String(encoded.length));
  const kept = body.slice(body.indexOf('The end of the log:\n```\n') + 24, -4).split('\n');
  assert.deepEqual(kept, lines.slice(lines.length - kept.length));
  const withOneMore = body.replace(kept.join('\n'), [lines[lines.length - kept.length - 1], ...kept].join('\n'));
  assert.ok(encodeURIComponent(withOneMore).length > 6500);

  assert.ok(results[2].encoded.length <= 6500);
  assert.equal(results[2].report, 'Kelvara 0.3.59 (linux)\n'.length + crash().what.length + 2 + huge);
});

test('a lost device on Windows: "Use DirectX 12" saves the setting and closes; screenshots of the crash dialog', async () => {
  let page = await open();
  const answer = await page.evaluate(async () => (await m()).api.call('bootstrap'));
  await env.script('bootstrap', [{ value: { ...answer, platform: 'windows', crash: crash({ lost: true }) } }]);
  await env.script('update_status', [{ value: { state: 'idle', allowed: true, repo: REPO } }]);
  await env.closePages();
  for (const theme of ['dark', 'light']) {
    page = await open();
    await until(page, () => document.querySelectorAll('.game-end .dialog-foot .btn').length === 4);
    await page.evaluate((wanted) => {
      document.documentElement.dataset.theme = wanted;
      return document.fonts.ready;
    }, theme);
    await page.screenshot({ path: join(screenshots(), `crash-dialog-${theme}.png`) });
    await env.closePages();
  }
  page = await open();
  await until(page, () => document.querySelectorAll('.game-end .dialog-foot .btn').length === 4);
  await page.click('.game-end .dialog-foot .btn:nth-child(2)');
  await until(page, () => !document.querySelector('.game-end') && document.querySelector('.toast.ok'));
  assert.equal(await page.textContent('.toast.ok'), 'The game draws with DirectX 12 from the next start (Settings → Graphics API to change it back).');
  assert.equal(await page.evaluate(async () => (await m()).S.settings.graphics_api), 'dx12');
});
