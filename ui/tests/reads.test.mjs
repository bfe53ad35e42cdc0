// Kept reads, the settings queue and the theme, in chromium through the page
// host: the real settings commands, and scripted answers where an order or a
// failure has to be forced (of commands the page does not ask by itself at
// start-up, so that no start-up read takes a scripted answer).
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

const open = async (options = {}) => {
  const page = await env.open('/index.html', { init: modules, ...options });
  await started(page);
  return page;
};

test('kept reads: the newest answer wins for every caller; a failure keeps good data; a first failure is kept as a record', async () => {
  const page = await open({ init: [modules, watchBridge] });
  await env.script('radio_stations', [{ value: { n: 1 } }, { value: { n: 2 } }]);
  // The second read reaches the program after the first, and its answer
  // reaches the page first.
  await env.invocations();
  await page.evaluate(async () => {
    const { reread } = await m();
    window.bridge.hold('radio_stations');
    window.first = reread('k', 'radio_stations');
  });
  await seen(env, 'radio_stations');
  await page.evaluate(async () => {
    const { reread } = await m();
    window.second = reread('k', 'radio_stations');
  });
  await until(page, () => window.bridge.read.radio_stations === 1);
  assert.deepEqual(await page.evaluate(async () => {
    const { S } = await m();
    window.bridge.release('radio_stations');
    const both = await Promise.all([window.first, window.second]);
    return { both, kept: S.cache.k, reading: S.reading.k, error: S.readError.k };
  }), { both: [{ n: 2 }, { n: 2 }], kept: { n: 2 }, reading: false, error: null });

  await env.script('radio_stations', [{ error: 'the content folder is gone' }]);
  assert.deepEqual(await page.evaluate(async () => {
    const { S, reread } = await m();
    const failure = await reread('k', 'radio_stations').then(() => 'resolved', (e) => e.message);
    return { failure, kept: S.cache.k, error: S.readError.k };
  }), { failure: 'the content folder is gone', kept: { n: 2 }, error: 'the content folder is gone' });

  // A key never read well: the error record, answered at once by `cached` while it reads again.
  await env.script('plugins_status', [{ error: 'no plugins folder' }, { value: { plugins: [] }, delay_ms: 300 }]);
  await page.evaluate(async () => {
    const { S, cached } = await m();
    const first = await cached('plugins', 'plugins_status');
    const record = S.cache.plugins;
    const second = await cached('plugins', 'plugins_status');
    const reading = S.reading.plugins;
    window.seenFirst = { first, record, second, reading };
  });
  await until(page, async () => (await m()).S.reading.plugins === false);
  assert.deepEqual(await page.evaluate(async () => {
    const { S } = await m();
    return { ...window.seenFirst, now: S.cache.plugins, error: S.readError.plugins };
  }), {
    first: null, record: { error: 'no plugins folder' }, second: { error: 'no plugins folder' }, reading: true,
    now: { plugins: [] }, error: null,
  });

  // An entry the page changed while the read was in flight stays.
  await env.script('notes_get', [{ value: ['from the program'], delay_ms: 300 }]);
  assert.deepEqual(await page.evaluate(async () => {
    const { S, set, reread } = await m();
    const read = reread('servers', 'notes_get');
    set({ cache: { ...S.cache, servers: ['edited here'] } });
    return [await read, S.cache.servers];
  }), [['edited here'], ['edited here']]);
});

test('the page\'s own writes of kept data: shown at once, sent one after another, and a read asks only after them', async () => {
  const page = await open({ init: [modules, watchBridge] });
  await env.script('plugins_status', [{ value: 1 }, { value: 2 }]);
  await env.script('radio_stations', [{ value: ['as the program holds it'] }]);
  await page.evaluate(async () => {
    const { written, reread, api } = await m();
    window.bridge.hold('plugins_status');
    window.writes = [written('w', ['one'], () => api.call('plugins_status')), written('w', ['two'], () => api.call('plugins_status'))];
    window.read = reread('w', 'radio_stations');
  });
  await until(page, () => window.bridge.sent.includes('plugins_status'));
  const asked = () => page.evaluate(() => window.bridge.sent.filter((c) => c === 'plugins_status' || c === 'radio_stations'));
  assert.deepEqual(await page.evaluate(async () => (await m()).S.cache.w), ['two']);
  assert.deepEqual(await asked(), ['plugins_status']);
  assert.deepEqual(await page.evaluate(async () => {
    window.bridge.release('plugins_status');
    return [await Promise.all(window.writes), await window.read, (await m()).S.cache.w];
  }), [[1, 2], ['as the program holds it'], ['as the program holds it']]);
  assert.deepEqual(await asked(), ['plugins_status', 'plugins_status', 'radio_stations']);
});

test('rereadUntil: one message for a command that fails three times, then waits of 1, 2 and 4 s', async () => {
  const page = await open({ clock: true, init: [modules, () => {
    window.asked = [];
    const fetchBefore = window.fetch;
    window.fetch = (url, init) => {
      if (init && typeof init.body === 'string' && init.body.includes('"metar_airports"')) window.asked.push(Date.now());
      return fetchBefore(url, init);
    };
  }] });
  await env.script('metar_airports', [{ error: 'no airport list' }, { error: 'no airport list' }, { error: 'no airport list' }, { value: [{ number: 1 }] }]);
  await page.evaluate(async () => {
    const { rereadUntil } = await m();
    window.asked = [];
    window.result = null;
    rereadUntil('airports', 'metar_airports').then((r) => { window.result = r; });
  });
  // Each read has ended before the clock moves on, so the waits are the page's own.
  for (let i = 0; i < 12; i += 1) {
    await until(page, async () => (await m()).S.reading.airports === false);
    if (await page.evaluate(() => window.result)) break;
    await page.clock.runFor(1000);
  }
  assert.deepEqual(await page.evaluate(async () => {
    const { S } = await m();
    return {
      result: window.result,
      gaps: window.asked.slice(1).map((t, i) => Math.round((t - window.asked[i]) / 1000)),
      messages: S.toasts.map((x) => [x.text, x.kind]),
    };
  }), { result: [{ number: 1 }], gaps: [1, 2, 4], messages: [['no airport list', 'error']] });
});

test('the settings queue: saves reach the program in order and only the newest answer is applied', async () => {
  const page = await open();
  await env.script('settings_patch', [
    { value: { n: 1 }, delay_ms: 400 }, { value: { n: 2 }, delay_ms: 200 }, { value: { n: 3 }, delay_ms: 50 },
  ]);
  await env.invocations();
  assert.deepEqual(await page.evaluate(async () => {
    const { S, saveSettings } = await m();
    const seenDuring = [];
    const saves = [1, 2, 3].map((n) => saveSettings({ n }).then((ok) => { seenDuring.push(S.settings.n); return ok; }));
    const at_once = S.settings.n;
    return { results: await Promise.all(saves), at_once, seenDuring, final: S.settings };
  }), { results: [true, true, true], at_once: 3, seenDuring: [3, 3, 3], final: { n: 3 } });
  assert.deepEqual(calls(await env.invocations(), 'settings_patch'), [{ patch: { n: 1 } }, { patch: { n: 2 } }, { patch: { n: 3 } }]);

  // A failed save keeps the player's change and says so.
  await env.script('settings_patch', [{ error: 'disk full' }]);
  assert.deepEqual(await page.evaluate(async () => {
    const { S, saveSettings } = await m();
    const ok = await saveSettings({ traffic_density: 0.5 });
    return { ok, kept: S.settings.traffic_density, message: S.toasts[S.toasts.length - 1].text };
  }), { ok: false, kept: 0.5, message: 'The settings could not be saved: disk full' });
});

test('a reload started before a save does not overwrite the store; a reload alone takes the program\'s settings', async () => {
  const page = await open();
  await env.script('settings_get', [{ value: { stale: true, ui_theme: 'dark' }, delay_ms: 300 }, { value: { fresh: true, ui_theme: 'dark' } }]);
  await env.script('settings_patch', [{ value: { saved: true, ui_theme: 'dark' } }]);
  assert.deepEqual(await page.evaluate(async () => {
    const { S, reloadSettings, saveSettings } = await m();
    const reload = reloadSettings();
    const save = saveSettings({ saved: true });
    await Promise.all([reload, save]);
    const afterBoth = S.settings;
    await reloadSettings();
    return [afterBoth, S.settings];
  }), [{ saved: true, ui_theme: 'dark' }, { fresh: true, ui_theme: 'dark' }]);
});

test('the theme: the stored choice, the system look and the engine\'s ui_theme agree at every reload', async () => {
  const cases = [
    // stored, system look, ui_theme -> shown theme, stored after (ui_theme then agrees with the shown theme)
    ['dark', 'dark', 'dark', 'dark', 'dark'],
    ['dark', 'dark', 'light', 'light', 'light'],
    ['light', 'light', 'dark', 'dark', 'dark'],
    ['system', 'light', 'dark', 'dark', 'dark'],
    ['system', 'light', 'light', 'light', 'system'],
    ['system', 'dark', 'dark', 'dark', 'system'],
    ['system', 'dark', 'light', 'light', 'light'],
    ['purple', 'light', 'light', 'light', 'light'],
    ['light', 'dark', undefined, 'dark', 'dark'],
  ];
  const page = await open();
  for (const [stored, look, engine, shown, after] of cases) {
    // The frame applies the theme again when the system's look changes. A
    // listener added now hears the change after the frame's own, which was
    // added at start-up; the case starts only once both have run.
    const changes = await page.evaluate((light) => {
      const query = window.matchMedia('(prefers-color-scheme: light)');
      if (query.matches === light) return false;
      window.lookChanged = new Promise((resolve) => query.addEventListener('change', resolve, { once: true }));
      return true;
    }, look === 'light');
    await page.emulateMedia({ colorScheme: look });
    if (changes) await page.evaluate(() => window.lookChanged);
    await env.script('settings_get', [{ value: engine === undefined ? {} : { ui_theme: engine } }]);
    const got = await page.evaluate(async (s) => {
      const { S, reloadSettings } = await m();
      window.localStorage.setItem('theme', s);
      await reloadSettings();
      return [document.documentElement.dataset.theme, window.localStorage.getItem('theme')];
    }, stored);
    assert.deepEqual(got, [shown, after], `${stored} ${look} ${engine}`);
    await until(page, async (theme) => (await m()).S.settings.ui_theme === theme, shown);
  }
});

test('start-up with "system" while the system looks light and the engine is dark stores dark', async () => {
  const page = await env.open('/index.html', {
    init: [modules, () => window.localStorage.setItem('theme', 'system')],
  });
  await page.emulateMedia({ colorScheme: 'light' });
  await page.reload();
  await started(page);
  assert.deepEqual(await page.evaluate(() => [document.documentElement.dataset.theme, window.localStorage.getItem('theme')]), ['dark', 'dark']);
});

test('a theme picked on the page is written as the engine\'s ui_theme; a refused write puts the old value back', async () => {
  const page = await open({ init: [modules, () => window.localStorage.setItem('launcher_layout', 'sideways')] });
  await env.invocations();
  assert.deepEqual(await page.evaluate(async () => {
    const { S, applyTheme } = await m();
    window.localStorage.setItem('theme', 'light');
    const ok = await applyTheme();
    return [ok, document.documentElement.dataset.theme, document.documentElement.dataset.layout, S.settings.ui_theme];
  }), [true, 'light', 'bigmap', 'light']);
  assert.deepEqual(calls(await env.invocations(), 'settings_patch'), [{ patch: { ui_theme: 'light' } }]);

  await env.script('settings_patch', [{ error: 'read-only settings' }]);
  assert.deepEqual(await page.evaluate(async () => {
    const { S, applyTheme } = await m();
    window.localStorage.setItem('theme', 'dark');
    const ok = await applyTheme();
    return [ok, document.documentElement.dataset.theme, S.settings.ui_theme];
  }), [false, 'dark', 'light']);

  // A theme written when the program reads the settings again (a change of the system's look).
  await env.unscript();
  await page.evaluate(() => window.localStorage.setItem('theme', 'system'));
  await page.emulateMedia({ colorScheme: 'dark' });
  await seen(env, 'settings_patch');
  await until(page, async () => (await m()).S.settings.ui_theme === 'dark');
});
