// The Settings page's own rows in chromium through the page host, with real
// commands and the fake engine: presets, graphics profiles, the theme, size,
// corner and version rows, reset, the support package, the radio stations,
// the DLSS block and the optimisation of the next drive; keys and screenshots.
import { test, before, after, afterEach } from '../suite.mjs';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { mkdirSync, readFileSync, writeFileSync, existsSync } from 'node:fs';
import { setup, screenshots } from '../harness.mjs';
import { until, started, modules, watchBridge, calls, seen, sleep, painted, answered } from '../app.mjs';
import { isDeepStrictEqual } from 'node:util';

let env;
before(async () => { env = await setup({ game: true, engine: true }); });
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
});
after(async () => { await env?.close(); });

// A file of the program's data folder (made when missing, as the host makes it late).
function data(...parts) {
  mkdirSync(join(env.host.home, '.kelvara'), { recursive: true });
  return join(env.host.home, '.kelvara', ...parts);
}

async function settingsPage({ init, ...options } = {}) {
  const page = await env.open('/index.html', { init: [modules, watchBridge, () => localStorage.clear(), ...[].concat(init || [])], ...options });
  await started(page);
  await page.evaluate(async () => (await m()).set({ page: 'settings' }));
  await until(page, () => document.querySelector('.settings-nav'));
  return page;
}

async function group(page, category, id) {
  await page.click(`.settings-category[data-category="${category}"]`);
  await page.click(`.settings-subtabs [data-group="${id}"]`);
  await until(page, (g) => document.querySelector(`.settings-subtabs [data-group="${g}"]`).classList.contains('current'), id);
}

// One component alone on a blank page (for the tests on playwright's clock).
async function mount(page, path, name) {
  await page.evaluate(async ({ path, name }) => {
    const { html, render } = await import('/vendor/preact-htm.js');
    const mod = await import(path);
    render(html`<${mod[name]} />`, document.getElementById('app'));
  }, { path, name });
}

const entry = (id) => `[data-setting-key$="@${id}"]`;
const text = (page, selector) => page.evaluate((s) => document.querySelector(s)?.textContent ?? null, selector);
const texts = (page, selector) => page.evaluate((s) => [...document.querySelectorAll(s)].map((e) => e.textContent), selector);
const sentOf = (page, cmd) => page.evaluate((c) => window.bridge.sent.filter((s) => s === c).length, cmd);
const settingsNow = (page) => page.evaluate(async () => (await m()).api.call('settings_get'));
const lastToast = (page) => page.evaluate(async () => {
  const { S } = await m();
  const last = S.toasts[S.toasts.length - 1];
  return last ? [last.text, last.kind] : null;
});
const untilToast = (page, words) => until(page, async (w) => (await m()).S.toasts.some((x) => x.text === w), words);

// Playwright's clock moved on in small steps until the page shows what `fn` looks for.
async function tickUntil(page, fn, arg) {
  for (let i = 0; i < 1500; i += 1) {
    if (await page.evaluate(fn, arg)) return;
    await page.clock.runFor(20);
  }
  throw new Error(`the page never showed ${fn}`);
}

// The list closes when something scrolls behind it: opened again until it stays.
async function pick(page, where, label) {
  const item = `.select-list .select-item:text-is("${label}")`;
  for (let i = 0; ; i += 1) {
    await page.click(`${where} .select-button`);
    try {
      await page.waitForSelector(item, { timeout: 2000 });
      await page.click(item, { timeout: 2000 });
      return;
    } catch (e) {
      if (i === 4) throw e;
    }
  }
}

test('presets: the agreeing one shown, "Custom" after one change, a choice saved as one patch, "Custom" sends nothing', async () => {
  const page = await settingsPage();
  const presets = await page.evaluate(async () => (await m()).api.call('graphics_presets'));
  const high = presets.find((p) => p.name === 'High');
  const ultra = presets.find((p) => p.name === 'Ultra');
  await page.evaluate(async (patch) => (await m()).saveSettings(patch), high.settings);
  await group(page, 'graphics', 'quality');
  const shown = () => text(page, `${entry('preset')} .select-label`);
  await until(page, (s) => document.querySelector(`${s} .select-label`)?.textContent === 'High', entry('preset'));
  await page.evaluate(async () => (await m()).saveSettings({ msaa: 8 }));
  await until(page, (s) => document.querySelector(`${s} .select-label`)?.textContent === 'Custom', entry('preset'));

  const before = await sentOf(page, 'settings_patch');
  await pick(page, entry('preset'), 'Ultra');
  await until(page, (s) => document.querySelector(`${s} .select-label`)?.textContent === 'Ultra', entry('preset'));
  assert.equal(await sentOf(page, 'settings_patch'), before + 1);
  // The label follows the choice at once; the patch is saved once its answer is read.
  await until(page, (n) => window.bridge.read.settings_patch >= n, before + 1);
  const now = await settingsNow(page);
  assert.deepEqual(Object.fromEntries(Object.keys(ultra.settings).map((k) => [k, now[k]])), ultra.settings);
  const log = await seen(env, 'settings_patch', 1, [], 60000, (a) => isDeepStrictEqual(a.patch, ultra.settings));
  assert.deepEqual(calls(log, 'settings_patch').at(-1).patch, ultra.settings);

  await pick(page, entry('preset'), 'Custom');
  await painted(page);
  assert.equal(await sentOf(page, 'settings_patch'), before + 1);
  assert.equal(await shown(), 'Ultra');
  assert.deepEqual(env.errors, []);
});

test('profiles: save keeps the program\'s name, load applies graphics keys only, a profile gone, a blank name, import and export', async () => {
  const page = await settingsPage();
  await group(page, 'graphics', 'profiles');
  const block = entry('profiles');
  const note = () => text(page, `${block} .profiles-message`);
  const untilNote = (words) => until(page, ([s, w]) => document.querySelector(`${s} .profiles-message`)?.textContent === w, [block, words]);
  await until(page, (s) => document.querySelector(`${s} .select-label`)?.textContent === 'No saved profiles', block);

  // The program trims the name and drops control characters; markup stays text.
  await page.fill(`${block} .input`, '  Night\u0007<b>x</b>  ');
  await page.click(`${block} .btn:has(> span:text-is("Save current graphics as profile"))`);
  await untilNote('Saved "Night<b>x</b>".');
  assert.equal(await page.inputValue(`${block} .input`), 'Night<b>x</b>');
  // The list is read again after the save's message: the choice shows the new profile then.
  await until(page, (s) => document.querySelector(`${s} .select-label`)?.textContent === 'Night<b>x</b>', block);
  assert.equal(await page.evaluate((s) => document.querySelector(`${s} .profiles-block b`), block), null);

  await page.fill(`${block} .input`, '   ');
  await page.click(`${block} .btn:has(> span:text-is("Save current graphics as profile"))`);
  await untilNote('Give the profile a name.');
  assert.deepEqual(Object.keys(await page.evaluate(async () => (await m()).api.call('graphics_profiles'))), ['Night<b>x</b>']);

  // A profile file put in by hand, holding window keys beside a graphics one.
  await page.evaluate(async () => (await m()).saveSettings({ fullscreen: false, resolution: '1920x1080', msaa: 2 }));
  mkdirSync(data('graphics_profiles'), { recursive: true });
  writeFileSync(data('graphics_profiles', 'by-hand.json'), JSON.stringify({ name: 'Day', graphics: { msaa: 8, fullscreen: true, resolution: '1280x720' } }));
  await page.evaluate(() => (window.bridge.sent.length = 0));
  await group(page, 'graphics', 'quality');
  await group(page, 'graphics', 'profiles');
  await pick(page, block, 'Day');
  await until(page, (s) => document.querySelector(`${s} .input`).value === 'Day', block);
  await page.click(`${block} .btn:has(> span:text-is("Load"))`);
  await untilNote('Loaded "Day".');
  const loaded = await settingsNow(page);
  assert.deepEqual([loaded.msaa, loaded.fullscreen, loaded.resolution], [8, false, '1920x1080']);

  // Deleted behind the page's back.
  await page.evaluate(async () => (await m()).api.call('graphics_profile_delete', { name: 'Day' }));
  await page.click(`${block} .btn:has(> span:text-is("Load"))`);
  await untilNote('"Day" is gone.');

  await env.script('graphics_profile_import', [{ value: 'Evening' }, { value: null }, { error: 'That file is no graphics profile.' }]);
  await env.script('graphics_profile_export', [{ value: null }, { value: true }]);
  await page.evaluate(async () => (await m()).api.call('graphics_profile_save', { name: 'Evening', settings: { msaa: 4 } }));
  await page.click(`${block} .btn:has(> span:text-is("Import graphics profile"))`);
  await untilNote('Imported "Evening". Load it to apply these settings.');
  await until(page, (s) => document.querySelector(`${s} .select-label`)?.textContent === 'Evening', block);
  const cancelled = async (label, cmd) => {
    const n = await page.evaluate((c) => window.bridge.read[c] || 0, cmd);
    await page.click(`${block} .btn:has(> span:text-is("${label}"))`);
    await until(page, ([c, k]) => (window.bridge.read[c] || 0) > k, [cmd, n]);
    await until(page, () => ![...document.querySelectorAll('.profiles-block .btn')].some((b) => b.disabled));
    assert.equal(await note(), null, label);
  };
  await cancelled('Import graphics profile', 'graphics_profile_import');
  await cancelled('Export graphics profile', 'graphics_profile_export');
  await page.click(`${block} .btn:has(> span:text-is("Export graphics profile"))`);
  await untilNote('Exported "Evening".');
  await page.click(`${block} .btn:has(> span:text-is("Import graphics profile"))`);
  await untilNote('That file is no graphics profile.');
  assert.deepEqual(calls(await env.invocations(), 'graphics_profile_export').map((a) => a.name), ['Evening', 'Evening']);
  assert.deepEqual(env.errors, []);
});

test('theme, size, corner and version: the root\'s theme and ui_theme, fit_zoom, navigator_corner, the version and its links', async () => {
  const page = await settingsPage();
  await group(page, 'general', 'appearance');
  await pick(page, entry('theme'), 'Light theme');
  await until(page, () => document.documentElement.dataset.theme === 'light');
  await until(page, async () => (await (await m()).api.call('settings_get')).ui_theme === 'light');
  assert.match(readFileSync(data('settings.cfg'), 'utf8'), /^ui_theme\s*=\s*"?light"?\s*$/m);
  assert.equal(await page.evaluate(() => localStorage.getItem('theme')), 'light');

  const zooms = await sentOf(page, 'fit_zoom');
  await pick(page, entry('launcher_size'), 'Larger');
  await until(page, (n) => window.bridge.sent.filter((c) => c === 'fit_zoom').length > n, zooms);
  await answered(page, 'fit_zoom');
  assert.deepEqual(calls(await env.invocations(), 'fit_zoom').at(-1), { size: 1.15 });

  await group(page, 'general', 'navigator');
  assert.equal(await page.getAttribute('[data-corner="bottom-left"]', 'aria-pressed'), 'true');
  await page.click('[data-corner="top-right"]');
  await until(page, () => document.querySelector('[data-corner="top-right"]').getAttribute('aria-pressed') === 'true');
  await until(page, async () => (await (await m()).api.call('settings_get')).navigator_corner === 'top-right');
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.corner-spot')].map((b) => [b.title, b.classList.contains('on')])),
    [['Top left', false], ['Top right', true], ['Bottom left', false], ['Bottom right', false]]);

  await group(page, 'general', 'updates');
  await until(page, () => document.querySelector('.version-line'));
  assert.equal(await text(page, '.version-line .grow'), 'This is Kelvara 0.3.59');
  await env.script('open_url', [{ value: null }, { error: 'No browser here.' }]);
  const source = await page.evaluate(async () => (await import('/js/pages/settings/settings-rows.js')).SOURCE_URL);
  await page.click(`.version-line .btn:text-is("${source.replace(/^https:\/\//, '')}")`);
  await until(page, () => window.bridge.sent.includes('open_url'));
  await answered(page, 'open_url');
  assert.deepEqual(calls(await env.invocations(), 'open_url'), [{ url: source }]);
  await page.click('.version-line .btn:has(> span:text-is("Privacy"))');
  await untilToast(page, 'No browser here.');
  assert.deepEqual(env.errors, []);
});

test('reset: Escape changes nothing; confirmed, the defaults saved whole with the language kept, the message after the save', async () => {
  const page = await settingsPage();
  await page.evaluate(async () => (await m()).saveSettings({ msaa: 8, language: 'de', volume: 0.3 }));
  const { language } = await settingsNow(page);
  await group(page, 'general', 'support');
  const press = async () => {
    await page.click(`${entry('reset')} .btn`);
    await until(page, () => document.querySelector('.dialog'));
  };
  await press();
  // The page is in the stored language now: the dialog speaks it.
  const wanted = await page.evaluate(async (english) => {
    const { i18n } = await m();
    return english.map((x) => i18n.t(x));
  }, ['Reset every setting?',
    'Graphics, sound, controllers and game settings go back to how they came. The language, the drivers, the key bindings and the game folder stay.',
    'Cancel', 'Reset']);
  assert.deepEqual(await texts(page, '.dialog h2, .dialog .confirm-text, .dialog-foot .btn'), wanted);
  await page.keyboard.press('Escape');
  await until(page, () => !document.querySelector('.dialog'));
  await painted(page);
  assert.equal(await sentOf(page, 'settings_save'), 0);
  assert.equal(await sentOf(page, 'settings_defaults'), 0);

  // The save held back: no message until it has succeeded.
  await page.evaluate(() => window.bridge.hold('settings_save'));
  await press();
  await page.click('.dialog-foot .btn.danger');
  await until(page, () => window.bridge.sent.includes('settings_save'));
  assert.equal(await page.evaluate(async () => (await m()).S.toasts.length), 0);
  await page.evaluate(() => window.bridge.release('settings_save'));
  const [done] = await page.evaluate(async (english) => {
    const { i18n } = await m();
    return english.map((x) => i18n.t(x));
  }, ['Every setting is back to how it came.']);
  await untilToast(page, done);
  assert.deepEqual(await lastToast(page), [done, 'ok']);
  const defaults = await page.evaluate(async () => (await m()).api.call('settings_defaults'));
  const saves = calls(await env.invocations(), 'settings_save');
  assert.equal(saves.length, 1);
  assert.notEqual(language, defaults.language);
  assert.deepEqual(saves[0].settings, { ...defaults, language });
  const now = await settingsNow(page);
  assert.deepEqual([now.language, now.msaa, now.volume], [language, defaults.msaa, defaults.volume]);
  assert.deepEqual(env.errors, []);
  // The next tests of this file read the page in English.
  assert.equal(await page.evaluate(async (l) => (await m()).saveSettings({ language: l }), defaults.language), true);
});

test('support package: written by the fake engine and named for ten seconds; a failure shows its text', async () => {
  const page = await env.open('/test/blank.html', { clock: true, init: [modules, watchBridge] });
  await mount(page, '/js/pages/settings/settings-rows.js', 'SupportRow');
  await page.clock.runFor(50);
  // The answer held back, so that the button is seen busy however fast the engine writes.
  await page.evaluate(() => window.bridge.hold('support_package'));
  await page.click('.btn');
  await tickUntil(page, () => window.bridge.sent.includes('support_package'));
  assert.equal(await page.evaluate(() => document.querySelector('.btn').disabled), true);
  await page.evaluate(() => window.bridge.release('support_package'));
  await tickUntil(page, async () => (await m()).S.toasts.length > 0);
  const [shown, kind] = await lastToast(page);
  const path = shown.replace(/^Support package saved: /, '');
  assert.notEqual(path, shown);
  assert.equal(kind, 'ok');
  assert.ok(existsSync(path), path);
  await page.clock.runFor(9500);
  assert.equal(await page.evaluate(async () => (await m()).S.toasts.length), 1);
  await page.clock.runFor(600);
  await tickUntil(page, async () => (await m()).S.toasts.length === 0 && !document.querySelector('.btn').disabled);

  await env.script('support_package', [{ error: 'The disk is full.' }]);
  await page.click('.btn');
  await tickUntil(page, async () => (await m()).S.toasts.length > 0 && !document.querySelector('.btn').disabled);
  assert.deepEqual(await lastToast(page), ['The disk is full.', 'error']);
  assert.deepEqual(env.errors, []);
});

test('radio: numbers skip stations without an address; a quick leave saves; removing saves at once; quick edits never overlap', async () => {
  // Addresses as a list may hold them: only what comes before the first "|" counts.
  await env.script('radio_stations', [{ value: [{ name: 'a', address: 'http://a|b' }, { name: 'b', address: '|x' },
    { name: 'c', address: ' \n |y' }, { name: 'd', address: 'http://d\ne' }, 'no station', { name: '<i>e</i>', address: 7 }] }]);
  let page = await settingsPage();
  await group(page, 'sound', 'radio');
  await until(page, () => document.querySelectorAll('.radio-station').length === 6);
  assert.deepEqual(await texts(page, '.radio-number'), ['1', '', '', '2', '', '3']);
  assert.equal(await page.inputValue('.radio-station:nth-child(6) .radio-name'), '<i>e</i>');
  await env.closePages();
  await env.unscript();

  writeFileSync(data('radio.cfg'), 'A = http://a.example/stream\n');
  // Each save held a little in the host, and the page's saves in flight counted.
  await env.script('radio_stations_save', [{ real: true, delay_ms: 30 }]);
  const countSaves = () => {
    const before = window.fetch;
    window.saving = { now: 0, most: 0 };
    window.fetch = async (url, init) => {
      const mine = typeof init?.body === 'string' && init.body.includes('"radio_stations_save"');
      if (mine) window.saving.most = Math.max(window.saving.most, ++window.saving.now);
      try {
        return await before(url, init);
      } finally {
        if (mine) window.saving.now -= 1;
      }
    };
  };
  page = await settingsPage({ init: countSaves });
  await group(page, 'sound', 'radio');
  await until(page, () => document.querySelectorAll('.radio-station').length === 1);
  for (const [name, address] of [['B', ''], ['C', 'http://c.example/stream']]) {
    await page.click('.radio-stations .btn:has(> span:text-is("Add a station"))');
    await page.fill('.radio-station:last-of-type .radio-name', name);
    if (address) await page.fill('.radio-station:last-of-type .radio-address', address);
  }
  assert.deepEqual(await texts(page, '.radio-number'), ['1', '', '2']);
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.radio-station input')].map((i) => i.placeholder)),
    ['Name', 'Address', 'Name', 'Address', 'Name', 'Address']);
  assert.equal(await page.getAttribute('.radio-station .btn', 'title'), 'Remove this station');
  const file = () => (existsSync(data('radio.cfg')) ? readFileSync(data('radio.cfg'), 'utf8') : '');
  const fileUntil = async (ok) => {
    for (let i = 0; i < 400 && !ok(file()); i += 1) await sleep(25);
    return file();
  };

  // Typing, then leaving the Settings page at once.
  await page.fill('.radio-station:nth-child(1) .radio-name', 'Alpha');
  await page.evaluate(async () => (await m()).set({ page: 'drive' }));
  const left = await fileUntil((f) => f.includes('Alpha'));
  // The station without an address keeps its name until it is removed.
  assert.deepEqual(left.split('\n').filter((l) => l && !l.startsWith('#')),
    ['Alpha = http://a.example/stream', 'B =', 'C = http://c.example/stream']);

  // Typing, then closing the page at once: the page-hide saves it.
  await page.evaluate(async () => (await m()).set({ page: 'settings' }));
  await until(page, () => document.querySelectorAll('.radio-station').length === 3);
  assert.deepEqual(await texts(page, '.radio-number'), ['1', '', '2']);
  await page.fill('.radio-station:nth-child(1) .radio-name', 'Beta');
  await page.goto(`${env.host.url.replace(/\/$/, '')}/test/blank.html`);
  assert.match(await fileUntil((f) => f.includes('Beta')), /^Beta = http:\/\/a\.example\/stream$/m);

  // Removing saves at once.
  page = await settingsPage({ init: countSaves });
  await group(page, 'sound', 'radio');
  await until(page, () => document.querySelectorAll('.radio-station').length === 3);
  await page.click('.radio-station:nth-child(1) .btn');
  assert.doesNotMatch(await fileUntil((f) => !f.includes('Beta')), /Beta/);
  await page.click('.radio-station:nth-child(1) .btn');
  assert.doesNotMatch(await fileUntil((f) => !/^B =/m.test(f)), /^B =/m);

  // Thirty quick edits, blurred now and then: one save after another, the file ends with the last list.
  await page.evaluate(async () => {
    const field = document.querySelector('.radio-station:nth-child(1) .radio-name');
    for (let i = 1; i <= 30; i += 1) {
      field.value = `C${i}`;
      field.dispatchEvent(new Event('input', { bubbles: true }));
      if (i % 3 === 0) field.dispatchEvent(new FocusEvent('blur'));
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
  });
  assert.match(await fileUntil((f) => f.includes('C30 =')), /^C30 = http:\/\/c\.example\/stream$/m);
  await sleep(600);
  assert.match(file(), /^C30 = /m);
  assert.equal(await page.evaluate(() => window.saving.most), 1);
  assert.deepEqual(env.errors, []);
});

test('DLSS block on a test page: no RTX draws nothing, the consent gates the install, an answer without installed', async () => {
  const cases = [
    [{ supported: true, rtx: false, installed: false }, 'nothing'],
    [{ supported: true, rtx: true, installed: true }, 'NVIDIA DLSS runtime is installed.'],
    [{ supported: true, rtx: true, installed: false }, 'DLSS files are not installed. The game works without them.'],
  ];
  for (const [status, shown] of cases) {
    await env.script('nvidia_dlss_status', [{ value: status }]);
    const page = await env.open('/test/blank.html', { init: [modules, watchBridge] });
    await mount(page, '/js/pages/settings/settings-rows.js', 'NvidiaDlssInstall');
    await until(page, () => window.bridge.read.nvidia_dlss_status >= 1);
    await painted(page);
    assert.equal(await text(page, '.dlss-status') ?? 'nothing', shown, JSON.stringify(status));
    if (!status.installed && status.rtx) {
      const install = '.btn:has(> span:text-is("Install NVIDIA DLSS"))';
      assert.equal(await page.isDisabled(install), true);
      await page.check('.dlss-consent input');
      assert.equal(await page.isDisabled(install), false);
      // The answer held until the busy label has been seen.
      await env.script('nvidia_dlss_install', [{ value: { ok: true } }]);
      await page.evaluate(() => window.bridge.hold('nvidia_dlss_install'));
      await page.click(install);
      await until(page, () => document.querySelector('.btn.primary').textContent === 'Downloading and verifying NVIDIA DLSS…');
      await page.evaluate(() => window.bridge.release('nvidia_dlss_install'));
      await until(page, () => document.querySelector('.dlss-problem'));
      assert.equal(await text(page, '.dlss-problem'), 'The NVIDIA runtime was not found after installation');
      assert.deepEqual(calls(await env.invocations(), 'nvidia_dlss_install').at(-1), { acceptedTerms: true });
    }
    await env.closePages();
  }
  assert.deepEqual(env.errors, []);
});

const RESULT = { before_fps: 41, after_fps: 63, restart: true,
  changes: [{ key: 'msaa', from: 8, to: 4 }, { key: 'vsync', from: true, to: false }, { key: 'engine_only', from: 3, to: 'x' }] };

test('optimisation: armed 75 as a last option, a result by labels, restore locked while a game runs, then done; no backup', async () => {
  // A game that keeps running until it is stopped.
  await env.restart({ game: true, engine: true, env: { FAKE_KELVARA_SLEEP_MS: '300000' } });
  try {
    await optimisation();
  } finally {
    await env.restart({ game: true, engine: true });
  }
});

async function optimisation() {
  writeFileSync(data('optimise-next-drive.json'), '{"target":75}');
  writeFileSync(data('optimise.json'), JSON.stringify(RESULT));
  writeFileSync(data('settings-before-optimise.json'), JSON.stringify({ msaa: 8, vsync: true }));
  const page = await settingsPage();
  await page.evaluate(async () => (await m()).saveSettings({ msaa: 4, vsync: false }));
  await group(page, 'graphics', 'resources');
  const block = '.optimise-block';
  await until(page, () => document.querySelector('.optimise-waiting'));
  assert.equal(await text(page, `${block} .select-label`), '75 fps');
  assert.equal(await page.isDisabled(`${block} .select-button`), true);
  assert.deepEqual(await texts(page, `${block} .optimise-last > div`), ['Last optimisation: 41 → 63 fps',
    'Anti-aliasing: 8x MSAA → 4x MSAA', 'V-sync: On → Off', 'engine_only: 3 → x', 'Takes effect when the game starts the next time']);

  await page.click(`${block} .btn:has(> span:text-is("Cancel"))`);
  await until(page, () => document.querySelector('.optimise-block .btn.primary'));
  assert.equal(existsSync(data('optimise-next-drive.json')), false);
  // The target stays chosen, under its label, and can be changed again.
  assert.equal(await text(page, `${block} .select-label`), '75 fps');
  assert.equal(await page.isDisabled(`${block} .select-button`), false);

  const game = await page.evaluate(async () => (await m()).api.call('launch', { duty: { map: 'maps\\A', bus: 'Vehicles\\B\\b.bus', time: '08:15' } }));
  const restore = `${block} .btn:has(> span:text-is("Restore my previous settings"))`;
  try {
    await until(page, async () => (await m()).S.poll?.instances?.length > 0);
    // The block draws the running game a moment after the store has it.
    await until(page, () => [...document.querySelectorAll('.optimise-block .btn')].some((b) => b.textContent === 'Restore my previous settings' && b.disabled));
  } finally {
    await page.evaluate(async (pid) => (await m()).api.call('stop_game', { pid }), game.pid);
  }
  await until(page, () => [...document.querySelectorAll('.optimise-block .btn')].some((b) => b.textContent === 'Restore my previous settings' && !b.disabled));
  await page.click(restore);
  await untilToast(page, 'Your previous settings are back');
  const back = await settingsNow(page);
  assert.deepEqual([back.msaa, back.vsync], [8, true]);
  assert.match(readFileSync(data('settings.cfg'), 'utf8'), /^msaa\s*=\s*8\s*$/m);
  await until(page, () => !document.querySelector('.optimise-block .btn:nth-last-child(1)')?.textContent.includes('Restore'));

  // No backup behind the page's back: the program's own error.
  writeFileSync(data('settings-before-optimise.json'), JSON.stringify({ msaa: 2 }));
  await until(page, () => [...document.querySelectorAll('.optimise-block .btn')].some((b) => b.textContent === 'Restore my previous settings'), undefined, 15000);
  writeFileSync(data('settings-before-optimise.json'), '');
  await page.click(restore);
  await untilToast(page, 'No settings were saved before an optimisation.');
  assert.deepEqual(env.errors, []);
}

test('optimisation on the clock: an armed status survives one failed read; a failed first read leaves arming open; odd results draw', async () => {
  const armed = { armed: 90, backup: false, last: null };
  await env.script('optimise_status', [{ value: armed }, { error: 'Busy for a moment.' }]);
  const page = await env.open('/test/blank.html', { clock: true, init: [modules, watchBridge] });
  await mount(page, '/js/pages/settings/optimise.js', 'OptimiseBlock');
  await page.clock.runFor(50);
  await until(page, () => document.querySelector('.optimise-waiting'));
  await page.clock.runFor(5000);
  await until(page, () => window.bridge.read.optimise_status >= 2);
  await page.clock.runFor(50);
  assert.equal(await text(page, '.optimise-waiting .grow'), 'Waiting for your next drive');
  assert.equal(await text(page, '.select-label'), '90 fps');

  const odd = [
    { armed: null, backup: 'yes', last: { before_fps: 'x', changes: 'msaa', restart: 1 } },
    { armed: null, backup: false, last: { before_fps: 30, after_fps: 40, changes: [{ key: 'msaa', from: { a: 1 }, to: [2] }, 7, null] } },
  ];
  for (const status of odd) {
    await env.script('optimise_status', [{ value: status }]);
    const before = await page.evaluate(() => window.bridge.read.optimise_status);
    await page.clock.runFor(5000);
    await until(page, (n) => window.bridge.read.optimise_status > n, before);
    await page.clock.runFor(50);
    await until(page, () => document.querySelector('.optimise-last'));
  }
  assert.deepEqual(await texts(page, '.optimise-change'), ['Anti-aliasing: {"a":1} → [2]']);

  await env.closePages();
  await env.script('optimise_status', [{ error: 'Unreadable.' }]);
  const first = await env.open('/test/blank.html', { clock: true, init: [modules, watchBridge] });
  await mount(first, '/js/pages/settings/optimise.js', 'OptimiseBlock');
  await first.clock.runFor(50);
  await until(first, () => window.bridge.read.optimise_status >= 1);
  await first.clock.runFor(50);
  await until(first, () => !document.querySelector('.optimise-block .btn.primary').disabled);
  assert.equal(await first.evaluate(() => document.querySelector('.optimise-waiting')), null);
  assert.deepEqual(env.errors, []);
});

test('keys only: the corner buttons by their names, the radio fields and the profile buttons', async () => {
  const page = await settingsPage();
  await group(page, 'general', 'navigator');
  await page.getByRole('button', { name: 'Bottom right' }).focus();
  await page.keyboard.press('Enter');
  await until(page, async () => (await (await m()).api.call('settings_get')).navigator_corner === 'bottom-right');
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Space');
  await until(page, async () => (await (await m()).api.call('settings_get')).navigator_corner === 'bottom-left');

  await group(page, 'sound', 'radio');
  await until(page, () => document.querySelector('.radio-stations'));
  await page.focus('.radio-stations .btn:has(> span:text-is("Add a station"))');
  await page.keyboard.press('Enter');
  await until(page, () => document.querySelector('.radio-station'));
  await page.focus('.radio-station:last-of-type .radio-name');
  await page.keyboard.type('Keys FM');
  await page.keyboard.press('Tab');
  await page.keyboard.type('http://keys.example/s');
  await page.keyboard.press('Tab');
  // The save comes 400 ms after the last edit, or at once when the field is left: a busy
  // machine can take seconds for either.
  const written = () => existsSync(data('radio.cfg')) && /^Keys FM = /m.test(readFileSync(data('radio.cfg'), 'utf8'));
  for (const end = Date.now() + 60000; !written() && Date.now() < end;) await sleep(25);
  assert.match(readFileSync(data('radio.cfg'), 'utf8'), /^Keys FM = http:\/\/keys\.example\/s$/m);

  await group(page, 'graphics', 'profiles');
  await page.focus(`${entry('profiles')} .input`);
  await page.keyboard.type('Keys');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  await until(page, () => document.querySelector('.profiles-message')?.textContent === 'Saved "Keys".');
  // The list is read again after the message shows; the buttons wait for it.
  const load = `${entry('profiles')} .btn:has(> span:text-is("Load"))`;
  await page.waitForSelector(`${load}:not([disabled])`);
  await page.focus(load);
  await page.keyboard.press('Enter');
  await until(page, () => document.querySelector('.profiles-message')?.textContent === 'Loaded "Keys".');
  assert.deepEqual(env.errors, []);
});

test('screenshots: Profiles, World & memory, radio and Updates in both themes', async () => {
  writeFileSync(data('optimise.json'), JSON.stringify(RESULT));
  writeFileSync(data('settings-before-optimise.json'), JSON.stringify({ msaa: 8 }));
  writeFileSync(data('radio.cfg'), 'Classic = http://a.example/s\nNews = http://n.example/s.m3u\n');
  const page = await settingsPage();
  await page.evaluate(async () => (await m()).api.call('graphics_profile_save', { name: 'Evening', settings: { msaa: 4 } }));
  const shots = [['graphics', 'profiles', '.profiles-block'], ['graphics', 'resources', '.optimise-block'],
    ['sound', 'radio', '.radio-station'], ['general', 'updates', '.version-line']];
  for (const [category, id, ready] of shots) {
    await group(page, category, id);
    await until(page, (s) => document.querySelector(s), ready);
    for (const which of ['dark', 'light']) {
      await page.evaluate((w) => { document.documentElement.dataset.theme = w; }, which);
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50))));
      await page.screenshot({ path: join(screenshots(), `settings-rows-${id}-${which}.png`) });
    }
  }
  assert.deepEqual(env.errors, []);
});
