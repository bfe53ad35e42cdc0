// The Settings page in chromium through the page host: the table against the
// real defaults, the groups, conditions and roundings, selects and sliders
// saving through the real settings commands, search, favourites, the phone
// and browser forms, keys only, bad values, a refused save and screenshots.
import { test, before, after, afterEach } from '../suite.mjs';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { mkdirSync, rmSync } from 'node:fs';
import { setup, screenshots } from '../harness.mjs';
import { until, started, modules, watchBridge, calls, seen, answered } from '../app.mjs';

let env;
before(async () => { env = await setup({ game: true }); });
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
});
after(async () => { await env?.close(); });

const open = (path = '/index.html', { init, ...options } = {}) => env.open(path, { init: [modules, watchBridge, ...[].concat(init || [])], ...options });

// Each test starts with the page's own preferences unset.
async function settingsPage({ init, ...options } = {}) {
  const page = await open('/index.html', { init: [() => localStorage.clear(), ...[].concat(init || [])], ...options });
  await started(page);
  await page.evaluate(async () => (await m()).set({ page: 'settings' }));
  await until(page, () => document.querySelector('.settings-nav'));
  return page;
}

const choose = (page, category) => page.click(`.settings-category[data-category="${category}"]`);
const chooseGroup = (page, id) => page.click(`.settings-subtabs [data-group="${id}"]`);
const listed = (page) => page.evaluate(() => [...document.querySelectorAll('.setting-entry')].map((e) => e.dataset.settingKey));
const shownSelect = (page, key) => page.evaluate((k) => document.querySelector(`[data-setting-key="${k}"] .select-label`)?.textContent, key);
const stored = async (page, key) => page.evaluate(async (k) => (await (await m()).api.call('settings_get'))[k], key);
const put = (page, patch) => page.evaluate(async (p) => (await m()).saveSettings(p), patch);
// The settings patches the page has sent since the last look.
// The host records a command as it handles it, a moment after the page sent it:
// read until nothing new has come for half a second.
async function patches(log = []) {
  for (let quiet = 0; quiet < 2;) {
    const got = calls(await env.invocations(), 'settings_patch').map((a) => a.patch);
    log.push(...got);
    quiet = got.length ? 0 : quiet + 1;
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
  return log;
}

test('the table: its rows by kind, keys of the real defaults, the graphics profile keys and the window sizes', async () => {
  const page = await open('/test/blank.html');
  const got = await page.evaluate(async () => {
    const s = await import('/js/pages/settings/settings-schema.js');
    const { api } = await m();
    const defaults = await api.call('settings_defaults');
    const rows = s.SETTINGS_TABS.flatMap((tab) => tab.cols.flatMap((col) => col.rows));
    const kinds = {};
    for (const row of rows) kinds[row.type] = (kinds[row.type] || 0) + 1;
    const keys = rows.filter((r) => typeof r.key === 'string').map((r) => r.key);
    const sliders = rows.filter((r) => r.type === 'slider');
    return {
      tabs: s.SETTINGS_TABS.map((tab) => [tab.id, tab.label, tab.cols.length, tab.page || null]),
      rows: rows.length, kinds, keys: keys.length, distinct: new Set(keys).size,
      notDefault: [...new Set(keys)].filter((k) => !Object.prototype.hasOwnProperty.call(defaults, k)),
      functionKeys: sliders.filter((r) => typeof r.key === 'function').map((r) => r.label),
      vol: sliders.filter((r) => r.step === 0.05 && r.min === 0 && r.format === s.pct && r.store === s.r2 && (r.max === 1 || r.max === 2)).length,
      profile: [s.GRAPHICS_PROFILE_KEYS.length, s.GRAPHICS_PROFILE_KEYS[0], s.GRAPHICS_PROFILE_KEYS[50]],
      resolutions: s.RESOLUTIONS.map(([v]) => v).join(' '),
    };
  });
  assert.deepEqual(got.tabs, [['graphics', 'Graphics', 2, null], ['driving', 'Driving', 2, null], ['camera', 'Camera', 2, null],
    ['sound', 'Sound', 2, null], ['gameplay', 'Gameplay', 2, null], ['general', 'General', 2, null], ['ailists', 'AI Lists', 0, 'ailists']]);
  assert.equal(got.rows, 296);
  assert.deepEqual(got.kinds, { toggle: 131, slider: 70, select: 54, section: 19, custom: 12, button: 6, note: 4 });
  assert.deepEqual([got.keys, got.distinct], [254, 252]);
  // Four keys the settings file knows without a default value (the sliders show theirs).
  assert.deepEqual(got.notDefault, ['mouse_pedal_strength', 'radio_speaker', 'radio_hiss', 'radio_dropouts']);
  const kept = { mouse_pedal_strength: 1.5, radio_speaker: 0.25, radio_hiss: 0.5, radio_dropouts: 0.75 };
  assert.deepEqual(await page.evaluate(async (patch) => {
    const { api } = await m();
    await api.call('settings_patch', { patch });
    const now = await api.call('settings_get');
    return Object.fromEntries(Object.keys(patch).map((k) => [k, now[k]]));
  }, kept), kept);
  assert.deepEqual(got.functionKeys, ['Field of view']);
  assert.equal(got.vol, 10);
  assert.deepEqual(got.profile, [51, 'graphics', 'gpu_texture_compression']);
  assert.equal(got.resolutions, 'auto 1280x720 1280x800 1366x768 1600x900 1920x1080 1920x1200 2560x1440 3840x2160');
});

test('formats and roundings: snap, the lower limits of three sliders, the head-tracking maker, the field of view key', async () => {
  const page = await open('/test/blank.html');
  const got = await page.evaluate(async () => {
    const s = await import('/js/pages/settings/settings-schema.js');
    const { settingRow } = await import('/js/pages/settings/setting-row.js');
    const row = (key) => settingRow(key);
    const fov = s.SETTINGS_TABS[2].cols[0].rows.find((r) => r.label === 'Field of view');
    const slide = (r, v) => [r.store ? r.store(v) : v, r.format(v)];
    return {
      snap: [s.snap(0.05)(0.30000000000000004), s.snap(0.25)(1.1), s.snap(5)(97)],
      lock: [slide(row('wheel_lock'), 40), slide(row('wheel_lock'), 61)],
      cab: [slide(row('cab_wheel_rotation'), 89), slide(row('cab_wheel_rotation'), 90)],
      fov: [slide(fov, 19), slide(fov, 20.4), fov.key({}), fov.key({ triple_screen: true }), fov.key({ triple_screen: true, vr: true })],
      night: slide(row('night_brightness'), 0.8),
      reaction: slide(row('ai_reaction'), 103),
      track: [row('head_tracking_yaw_sens').min, row('head_tracking_yaw_sens').max, row('head_tracking_yaw_sens').step,
        slide(row('head_tracking_yaw_sens'), 0), slide(row('head_tracking_yaw_sens'), 140)],
      formats: [s.pct(0.85), s.signed(-0.3, ' cm'), s.signed(12.6, '°'), s.ruvoPct(1.004), s.pedal(0.75), s.pedal(1.5), s.pedal(1),
        s.vibration(0), s.vibration(1), s.vibration(2.5), s.offMs(0), s.offMs(120), row('zoom_hold_amount').format(0.3)],
      distance: row('triple_distance_mm').also,
    };
  });
  assert.deepEqual(got.snap, [0.3, 1, 95]);
  assert.deepEqual(got.lock, [[0, 'RUVO'], [61, '61°']]);
  assert.deepEqual(got.cab, [[0, 'Automatic'], [90, '90°']]);
  assert.deepEqual(got.fov, [[0, 'Default'], [20, '20°'], 'fov', 'triple_fov_deg', 'fov']);
  assert.deepEqual(got.night, [0.75, '+0.80']);
  assert.deepEqual(got.reaction, [105, '103%']);
  assert.deepEqual(got.track, [0, 100, 1, [0, 'Off'], [100, '140%']]);
  assert.deepEqual(got.formats, ['85%', '+0 cm', '+13°', 'RUVO', 'Softer x0.75', 'Stronger x1.50', 'Normal', 'Off', 'Normal', '250%',
    'Off', '120 ms', '3.33x']);
  assert.deepEqual(got.distance, { triple_fov_deg: 0 });
});

test('groups: rows by pattern and column, the buttons, tokens and ids, and the first row of a key', async () => {
  const page = await open('/test/blank.html');
  const got = await page.evaluate(async () => {
    const l = await import('/js/pages/settings/settings-layout.js');
    const { settingRow } = await import('/js/pages/settings/setting-row.js');
    const token = (r) => l.settingToken(r);
    const groups = Object.fromEntries(Object.entries(l.allGroups).map(([tab, list]) => [tab, Object.fromEntries(list.map((g) => [g.id, g.rows.map(token)]))]));
    const where = (label) => {
      for (const [tab, list] of Object.entries(l.allGroups)) for (const g of list) if (g.rows.some((r) => r.label === label)) return `${tab}:${g.id}`;
      return null;
    };
    const general = (await import('/js/pages/settings/settings-schema.js')).SETTINGS_TABS[5];
    return {
      order: Object.fromEntries(Object.entries(l.allGroups).map(([tab, list]) => [tab, list.map((g) => g.id).join(' ')])),
      resources: groups.graphics.resources.slice(0, 2),
      simulation: groups.gameplay.simulation.slice(0, 4),
      buttons: ['Change the keys', 'Set up a wheel or pedals', 'Reset wheel settings', 'Reset the seat position',
        'Reset head-tracking axes', 'Change the VR keys'].map(where),
      quality: groups.graphics.quality.slice(0, 4),
      ids: [l.settingId(general, general.cols[0].rows[0]), token({ type: 'section', title: 'World & memory' }), l.settingLabel({ type: 'custom', id: 'version' })],
      first: [settingRow('puddles').label, settingRow('graphics_api').options.length, settingRow('fov'), settingRow('nothing')],
      entries: [l.entries.length, l.entries[0].key, l.entries[0].id],
      favourites: [[...l.readFavourites('not json')], [...l.readFavourites('{"a":1}')], [...l.readFavourites('["graphics:vsync", 4, null]')]],
    };
  });
  assert.deepEqual(got.order, {
    graphics: 'display quality lighting weather mirrors resources profiles',
    driving: 'keyboard mouse wheel gamepad feedback touch',
    camera: 'view seat movement outside tracking triple vr',
    sound: 'volume radio voice', gameplay: 'passengers traffic simulation',
    general: 'appearance hud online navigator updates support', ailists: '',
  });
  // The custom row of the first column opens the group ahead of the second column's rows.
  assert.deepEqual(got.resources, ['@optimise', '#World_&_memory']);
  assert.deepEqual(got.simulation, ['get_up', 'full_tank', 'trip_summary', 'maintenance']);
  assert.deepEqual(got.buttons, ['driving:keyboard', 'driving:wheel', 'driving:wheel', 'camera:seat', 'camera:tracking', 'camera:vr']);
  assert.deepEqual(got.quality, ['graphics', 'rt_gi', '@preset', 'msaa']);
  assert.deepEqual(got.ids, ['general:@theme', '#World_&_memory', 'Updates']);
  assert.deepEqual(got.first, ['Puddles', 6, null, null]);
  assert.deepEqual(got.entries, [296, 'graphics:display:0', 'graphics:fullscreen']);
  assert.deepEqual(got.favourites, [[], [], ['graphics:vsync']]);
});

test('conditions: the graphics mode, both puddles rows, the graphics API per platform, upscalers and three screens', async () => {
  const page = await open('/test/blank.html');
  const got = await page.evaluate(async () => {
    const { isSettingVisible } = await import('/js/pages/settings/settings-layout.js');
    const { SETTINGS_TABS } = await import('/js/pages/settings/settings-schema.js');
    const rows = SETTINGS_TABS.flatMap((tab) => tab.cols.flatMap((col) => col.rows));
    const shown = (s, p = 'linux') => rows.filter((r) => isSettingVisible(r, s, p) && typeof r.key === 'string')
      .map((r) => (r.key === 'puddles' ? `puddles:${r.label}` : r.key === 'graphics_api' ? `graphics_api:${r.options.length}` : r.key));
    const pick = (list, keys) => keys.filter((k) => list.includes(k));
    const probe = ['ray_tracing', 'rt_gi', 'ssao', 'shadows', 'street_light', 'reflections', 'puddles:Puddles', 'puddles:Real-Time Reflections',
      'msaa', 'render_scale', 'upscale_quality', 'frame_generation', 'graphics_api:6', 'graphics_api:3', 'vr', 'touch_door_mode'];
    const upscaler = rows.find((r) => r.key === 'upscaler');
    const temporal = { temporal_upscalers: ['dlss', 'xess'], frame_generators: ['dlss'], upscaler: 'dlss' };
    return {
      unset: pick(shown({}), probe),
      classic: pick(shown({ graphics: 'vanilla' }), probe),
      enhanced: pick(shown({ graphics: 'enhanced', reflections: 0 }), probe),
      plus: pick(shown({ graphics: 'enhanced_plus', ray_tracing: false, reflections: 0 }), probe),
      windows: pick(shown({}, 'windows'), probe),
      macos: pick(shown({}, 'macos'), probe),
      android: pick(shown({}, 'android'), probe),
      temporal: pick(shown({ graphics: 'enhanced', ...temporal }), probe),
      triple: pick(shown({ graphics: 'enhanced', ...temporal, triple_screen: true }), probe),
      options: upscaler.options(temporal).map(([v]) => v),
      help: [upscaler.help({}), upscaler.help({ temporal_upscalers: ['metalfx'] })],
      aiTab: ['linux', 'android', 'ios'].map((p) => isSettingVisible(SETTINGS_TABS[6], {}, p)),
      custom: [[false, true], [true, true], [false, false]].map(([onPhone, desktop]) => ['launcher_layout', 'launcher_size']
        .map((id) => isSettingVisible({ type: 'custom', id }, {}, 'linux', { onPhone, desktop }))),
    };
  });
  assert.deepEqual(got.unset, ['ssao', 'shadows', 'reflections', 'puddles:Puddles', 'msaa', 'render_scale', 'graphics_api:3']);
  assert.deepEqual(got.classic, ['reflections', 'puddles:Puddles', 'msaa', 'render_scale', 'graphics_api:3']);
  assert.deepEqual(got.enhanced, ['ray_tracing', 'ssao', 'shadows', 'street_light', 'reflections', 'msaa', 'render_scale', 'graphics_api:3']);
  // The legacy "enhanced_plus" is the Enhanced mode with ray tracing, whatever ray_tracing says.
  assert.deepEqual(got.plus, ['ray_tracing', 'rt_gi', 'puddles:Real-Time Reflections', 'msaa', 'render_scale', 'graphics_api:3']);
  assert.deepEqual(got.windows, ['ssao', 'shadows', 'reflections', 'puddles:Puddles', 'msaa', 'render_scale', 'graphics_api:6', 'vr']);
  assert.deepEqual(got.macos, ['ssao', 'shadows', 'reflections', 'puddles:Puddles', 'msaa', 'render_scale']);
  assert.deepEqual(got.android, ['ssao', 'shadows', 'reflections', 'puddles:Puddles', 'msaa', 'render_scale', 'graphics_api:3', 'touch_door_mode']);
  assert.deepEqual(got.temporal, ['ray_tracing', 'ssao', 'shadows', 'street_light', 'reflections', 'puddles:Real-Time Reflections',
    'upscale_quality', 'frame_generation', 'graphics_api:3']);
  assert.deepEqual(got.triple, ['ray_tracing', 'ssao', 'shadows', 'street_light', 'reflections', 'puddles:Real-Time Reflections',
    'msaa', 'render_scale', 'graphics_api:3']);
  assert.deepEqual(got.options, ['default', 'fsr1', 'dlss']);
  assert.match(got.help[0], /changes show at once/);
  assert.match(got.help[1], /Apple MetalFX/);
  assert.deepEqual(got.aiTab, [true, false, false]);
  assert.deepEqual(got.custom, [[true, true], [false, true], [true, false]]);
});

test('selects: stored numbers, texts and booleans shown and picked, kept in their type; an unknown upscaler', async () => {
  const page = await settingsPage();
  // The program keeps an upscaler it knows even while no upscaler file offers it.
  await put(page, { msaa: 4, time_speed: '1', upscaler: 'dlss', temporal_upscalers: [] });
  await chooseGroup(page, 'quality');
  await until(page, () => document.querySelector('[data-setting-key="upscaler"]'));
  const draws = async (patch, key, label) => {
    await page.evaluate(async (p) => {
      const { set, S } = await m();
      set({ settings: { ...S.settings, ...p } });
    }, patch);
    return until(page, ([k, want]) => document.querySelector(`[data-setting-key="${k}"] .select-label`)?.textContent === want, [key, label]);
  };
  assert.equal(await shownSelect(page, 'msaa'), '4x MSAA');
  assert.equal(await shownSelect(page, 'upscaler'), 'Standard (Catmull-Rom)');
  await draws({ msaa: '4' }, 'msaa', '4x MSAA');
  await draws({ msaa: true }, 'msaa', 'Off');
  await draws({ msaa: false }, 'msaa', '0');
  await draws({ render_scale: '0.650' }, 'render_scale', '0.650');
  await draws({ render_scale: 0.67 }, 'render_scale', '67%');
  await draws({ render_scale: '0.67' }, 'render_scale', '67%');
  // The list closes when something scrolls behind it (the page settling after a
  // group change): opened again until it stays.
  const pick = async (key, label) => {
    const item = `.select-list .select-item:text-is("${label}")`;
    for (let i = 0; ; i += 1) {
      await page.click(`[data-setting-key="${key}"] .select-button`);
      try {
        await page.waitForSelector(item, { timeout: 2000 });
        await page.click(item, { timeout: 2000 });
        return;
      } catch (e) {
        if (i === 4) throw e;
      }
    }
  };
  const settled = async (key, value) => until(page, async ([k, v]) => JSON.stringify((await (await m()).api.call('settings_get'))[k]) === JSON.stringify(v), [key, value]);
  const sent = async () => calls(await env.invocations(), 'settings_patch').map((a) => a.patch);
  await sent();
  // A boolean stays a boolean: "1" is true.
  await pick('msaa', 'Off');
  assert.deepEqual(calls(await seen(env, 'settings_patch'), 'settings_patch').map((a) => a.patch), [{ msaa: true }]);
  await page.evaluate(async () => (await m()).reloadSettings());
  await until(page, () => document.querySelector('[data-setting-key="msaa"] .select-label')?.textContent === '4x MSAA');
  await pick('msaa', '8x MSAA');
  await settled('msaa', 8);
  // The fallback entry picked again still saves its value.
  await put(page, { upscaler: 'dlss' });
  await pick('upscaler', 'Standard (Catmull-Rom)');
  await settled('upscaler', 'default');
  await choose(page, 'gameplay');
  await chooseGroup(page, 'simulation');
  await pick('time_speed', 'x8');
  await settled('time_speed', '8');
  assert.deepEqual(env.errors, []);
});

test('a slider dragged over 20 steps sends one patch with the last rounded value; leaving the group still writes it', async () => {
  const page = await settingsPage();
  await choose(page, 'sound');
  await until(page, () => document.querySelector('[data-setting-key="volume"] input[type=range]'));
  await patches();
  const drag = (key, values) => page.evaluate(([k, list]) => {
    const input = document.querySelector(`[data-setting-key="${k}"] input[type=range]`);
    for (const v of list) {
      input.value = String(v);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    }
  }, [key, values]);
  await drag('volume', Array.from({ length: 20 }, (_, i) => 0.05 * (i + 1)));
  await until(page, () => document.querySelector('[data-setting-key="volume"] .slider-value')?.textContent === '100%');
  await until(page, () => window.bridge.sent.includes('settings_patch'));
  await answered(page, 'settings_patch');
  assert.deepEqual(await patches([]), [{ volume: 1 }]);
  assert.equal(await stored(page, 'volume'), 1);
  // Moved, then the group left at once.
  await drag('volume', [0.35000000000000003, 0.4]);
  await chooseGroup(page, 'voice');
  await until(page, () => window.bridge.sent.filter((c) => c === 'settings_patch').length === 2);
  assert.deepEqual(await patches([]), [{ volume: 0.4 }]);
  // The field of view: a pending value goes under the old key before three screens switch it.
  await choose(page, 'camera');
  await chooseGroup(page, 'view');
  await until(page, () => document.querySelector('.setting-entry input[aria-label="Field of view"]'));
  await page.evaluate(async () => {
    const input = document.querySelector('.setting-entry input[aria-label="Field of view"]');
    input.value = '75';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    (await m()).saveSettings({ triple_screen: true });
  });
  await until(page, () => window.bridge.sent.filter((c) => c === 'settings_patch').length === 4);
  await answered(page, 'settings_patch');
  assert.deepEqual(await patches([]), [{ triple_screen: true }, { fov: 75 }]);
  assert.deepEqual([await stored(page, 'fov'), await stored(page, 'triple_fov_deg')], [75, 0]);
});

test('search: accents and capitals folded, by key, in the interface language; Ctrl+F and Escape; both empty states', async () => {
  const page = await settingsPage();
  const find = async (text) => {
    await page.fill('.settings-search input', text);
    await until(page, () => document.querySelector('.settings-heading h2')?.textContent === 'Search all settings');
    return listed(page);
  };
  assert.deepEqual(await find('résolution'), ['resolution']);
  assert.deepEqual(await find('RESOLUTION'), ['resolution']);
  assert.deepEqual(await find('max_fps'), ['max_fps']);
  assert.deepEqual(await find('window   SIZE'), ['resolution']);
  assert.equal(await page.evaluate(() => document.querySelector('.setting-path')?.textContent), 'Graphics / Display');
  await page.fill('.settings-search input', 'zzqq');
  await until(page, () => document.querySelector('.empty b')?.textContent === 'No setting matches this search');
  assert.equal(await page.evaluate(() => document.querySelector('.empty-text').textContent), 'Try a setting name or its English key.');
  // A word of the interface language's table.
  await env.script('translations', [{ value: { 'Window size': 'Auflösung des Fensters', Graphics: 'Grafik' } }]);
  await page.evaluate(async () => {
    const { i18n, set } = await m();
    await i18n.setLanguage('de');
    set({});
  });
  assert.deepEqual(await find('AUFLOSUNG fenster'), ['resolution']);
  await page.evaluate(async () => {
    const { i18n, set } = await m();
    await i18n.setLanguage('en');
    set({});
  });
  // Ctrl+F focuses the box; Escape there clears it and shows the tab again.
  await page.click('.settings-heading h2');
  await page.keyboard.press('Control+f');
  assert.equal(await page.evaluate(() => document.activeElement === document.querySelector('.settings-search input')), true);
  await page.keyboard.press('Escape');
  await until(page, () => document.querySelector('.settings-search input').value === '' && document.querySelector('.settings-subtabs'));
  assert.equal(await page.evaluate(() => document.querySelector('.settings-heading h2').textContent), 'Graphics');
  assert.deepEqual(env.errors, []);
});

test('favourites: the defaults, starring and unpinning, the count, and stored favourites that are not JSON', async () => {
  let page = await settingsPage();
  await choose(page, 'favourites');
  await until(page, () => document.querySelector('.settings-heading h2')?.textContent === 'Favourite settings');
  assert.deepEqual(await listed(page), ['resolution', 'max_fps', 'wheel_range', 'volume']);
  assert.equal(await page.evaluate(() => document.querySelector('.settings-category.favourites .settings-count').textContent), '4');
  assert.equal(await page.evaluate(() => document.querySelector('.settings-list-head .muted').textContent), '4 options');
  // Starred from a tab, then every one unpinned from the list.
  await choose(page, 'graphics');
  await chooseGroup(page, 'display');
  await page.click('[data-setting-key="vsync"] .setting-star');
  await until(page, () => document.querySelector('[data-setting-key="vsync"] .setting-star').getAttribute('aria-pressed') === 'true');
  assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('settings-favourites'))),
    ['graphics:resolution', 'graphics:max_fps', 'sound:volume', 'driving:wheel_range', 'graphics:vsync']);
  await choose(page, 'favourites');
  await until(page, () => document.querySelectorAll('.setting-entry').length === 5);
  for (let n = 4; n >= 0; n -= 1) {
    await page.click('.setting-entry .setting-star');
    await until(page, (k) => document.querySelectorAll('.setting-entry').length === k, n);
  }
  assert.equal(await page.evaluate(() => document.querySelector('.empty b')?.textContent), 'No favourite settings yet');
  assert.equal(await page.evaluate(() => document.querySelector('.empty-text').textContent), 'Use the star beside a setting to keep it here.');
  await env.closePages();
  page = await settingsPage({ init: () => localStorage.setItem('settings-favourites', '{not json') });
  await until(page, () => document.querySelector('.settings-category.favourites .settings-count')?.textContent === '0');
  await choose(page, 'favourites');
  await until(page, () => document.querySelector('.empty b')?.textContent === 'No favourite settings yet');
});

test('the phone host: no AI Lists tab, no layout or size row; a plain browser: no size row', async () => {
  // The phone host's start-up answer names its platform.
  const android = () => {
    let reply;
    Object.defineProperty(window, '__ruvoReply', {
      configurable: true,
      get: () => reply,
      set: (fn) => {
        reply = (id, ok, text) => fn(id, ok, typeof text === 'string' ? text.replace('"platform":"linux"', '"platform":"android"') : text);
      },
    });
  };
  const rows = async (page) => {
    await choose(page, 'general');
    await until(page, () => document.querySelector('[data-setting-key="language"]'));
    return page.evaluate(() => ({
      tabs: [...document.querySelectorAll('.settings-category[data-category]')].map((b) => b.dataset.category),
      custom: [...document.querySelectorAll('.setting-entry')].map((e) => e.dataset.settingKey).filter((k) => k.startsWith('general:@')),
    }));
  };
  const all = ['favourites', 'graphics', 'driving', 'camera', 'sound', 'gameplay', 'general'];
  let page = await settingsPage({ bridge: 'phone', init: android });
  assert.deepEqual(await rows(page), { tabs: all, custom: ['general:@theme'] });
  page = await settingsPage({ bridge: 'none' });
  assert.deepEqual(await rows(page), { tabs: [...all, 'ailists'], custom: ['general:@theme', 'general:@launcher_layout'] });
  page = await settingsPage();
  assert.deepEqual(await rows(page), { tabs: [...all, 'ailists'], custom: ['general:@theme', 'general:@launcher_layout', 'general:@launcher_size'] });
  // The AI Lists tab holds the editor in place of the list, without sub-tabs.
  await choose(page, 'ailists');
  await until(page, () => document.querySelector('.settings-body .empty') && !document.querySelector('.settings-subtabs') && !document.querySelector('.settings-list'));
});

test('keys only: every tab, group, star, help button and control is reached by Tab and works from keys', async () => {
  const page = await settingsPage();
  await page.evaluate(() => {
    window.describe = (el) => {
      if (!el || el === document.body) return '';
      if (!el.closest('.settings-nav')) return `outside:${el.dataset.page || el.className}`;
      if (el.dataset.category) return `cat:${el.dataset.category}`;
      if (el.dataset.group) return `group:${el.dataset.group}`;
      if (el.closest('.settings-search')) return 'search';
      const entry = el.closest('.setting-entry');
      if (!entry) return el.tagName;
      if (el.classList.contains('setting-star')) return `${entry.dataset.settingKey}:star`;
      if (el.classList.contains('setting-help-button')) return `${entry.dataset.settingKey}:help`;
      return `${entry.dataset.settingKey}:control`;
    };
  });
  const walk = async () => {
    await page.evaluate(() => document.activeElement && document.activeElement.blur());
    const seenNow = [];
    for (let i = 0; i < 120; i += 1) {
      await page.keyboard.press('Tab');
      const d = await page.evaluate(() => window.describe(document.activeElement));
      if (seenNow.includes(d)) break;
      seenNow.push(d);
    }
    return seenNow;
  };
  const reached = await walk();
  const expected = await page.evaluate(() => [
    ...[...document.querySelectorAll('[data-category]')].map((b) => `cat:${b.dataset.category}`),
    'search',
    ...[...document.querySelectorAll('[data-group]')].map((b) => `group:${b.dataset.group}`),
    ...[...document.querySelectorAll('.setting-entry.control')].flatMap((e) => ['control', 'help', 'star'].map((w) => `${e.dataset.settingKey}:${w}`)),
  ]);
  assert.deepEqual(expected.filter((d) => !reached.includes(d)), []);
  assert.ok(expected.length > 30, String(expected.length));
  // Used from keys: a tab, a group, a star, a help button, a toggle, a slider and a select.
  const press = async (selector, key) => {
    await page.focus(selector);
    await page.keyboard.press(key);
  };
  await press('[data-category="camera"]', 'Enter');
  await until(page, () => document.querySelector('.settings-heading h2').textContent === 'Camera');
  await press('[data-group="seat"]', 'Space');
  await until(page, () => document.querySelector('[data-group="seat"]').classList.contains('current'));
  await press('[data-setting-key="seat_y"] .setting-star', 'Enter');
  await until(page, () => document.querySelector('[data-setting-key="seat_y"] .setting-star').getAttribute('aria-pressed') === 'true');
  await press('[data-setting-key="seat_y"] .setting-help-button', 'Enter');
  await until(page, () => document.querySelector('.settings-help h3').textContent === 'Seat forward / back');
  await press('[data-setting-key="seat_y"] input[type=range]', 'ArrowRight');
  await until(page, async () => (await (await m()).api.call('settings_get')).seat_y === 0.01);
  await press('[data-category="graphics"]', 'Enter');
  await press('[data-group="display"]', 'Enter');
  const vsync = await stored(page, 'vsync');
  await press('[data-setting-key="vsync"] input', 'Space');
  await until(page, async (v) => (await (await m()).api.call('settings_get')).vsync === !v, vsync);
  await press('[data-setting-key="max_fps"] .select-button', 'Enter');
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  await until(page, async () => String((await (await m()).api.call('settings_get')).max_fps) === '1000');
  assert.deepEqual(env.errors, []);
});

test('bad values draw without a script error; a refused save shows its error and keeps the change shown', async () => {
  const page = await settingsPage();
  const odd = [null, 'text', { a: 1 }, [1, 2], true, -1e308];
  await page.evaluate(async (values) => {
    const { SETTINGS_TABS } = await import('/js/pages/settings/settings-schema.js');
    const { set } = await m();
    const settings = {};
    let i = 0;
    for (const tab of SETTINGS_TABS) for (const col of tab.cols) for (const row of col.rows) {
      if (typeof row.key === 'string') settings[row.key] = values[i++ % values.length];
    }
    const huge = 'x'.repeat(1 << 20);
    Object.assign(settings, { fov: 'wide', triple_fov_deg: {}, temporal_upscalers: 'dlss', frame_generators: { dlss: 1 },
      graphics: huge, resolution: huge, volume: huge, vsync: huge, language: huge });
    set({ settings });
  }, odd);
  // Every tab and group drawn, walked in the page (one evaluation).
  const walked = await page.evaluate(async () => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const seenGroups = [];
    let offered = 0;
    for (const category of [...document.querySelectorAll('[data-category]')].map((b) => b.dataset.category)) {
      document.querySelector(`[data-category="${category}"]`).click();
      await frame();
      for (const group of [...document.querySelectorAll('[data-group]')].map((b) => b.dataset.group)) {
        offered += 1;
        document.querySelector(`[data-group="${group}"]`).click();
        await frame();
        if (document.querySelector(`[data-group="${group}"]`).classList.contains('current')) seenGroups.push(group);
      }
    }
    return [seenGroups.length, offered];
  });
  assert.equal(walked[0], walked[1]);
  assert.ok(walked[1] > 20, String(walked));
  await page.fill('.settings-search input', 'a');
  await until(page, () => document.querySelectorAll('.setting-entry').length > 100);
  assert.deepEqual(env.errors, []);

  // settings.cfg replaced by a folder: the program refuses the save.
  await page.evaluate(async () => (await m()).reloadSettings());
  await page.fill('.settings-search input', '');
  const file = join(env.host.home, '.kelvara', 'settings.cfg');
  rmSync(file, { force: true });
  mkdirSync(file, { recursive: true });
  try {
    await choose(page, 'graphics');
    await chooseGroup(page, 'display');
    const before = await page.evaluate(() => document.querySelector('[data-setting-key="vsync"] input').checked);
    await page.click('[data-setting-key="vsync"] .toggle');
    const text = await until(page, () => document.querySelector('.toast.error')?.textContent);
    assert.match(text, /^The settings could not be saved: ./);
    assert.equal(await page.evaluate(() => document.querySelector('[data-setting-key="vsync"] input').checked), !before);
  } finally {
    rmSync(file, { recursive: true, force: true });
  }
});

test('screenshots: graphics and camera in both themes, with inline help at 1200, at 880 and 740, and in the phone layout', async () => {
  const shoot = async (page, name) => {
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50))));
    await page.screenshot({ path: join(screenshots(), `settings-${name}.png`) });
  };
  const theme = (page, which) => page.evaluate((w) => { document.documentElement.dataset.theme = w; }, which);
  const page = await settingsPage();
  for (const [width, height] of [[1280, 800], [1200, 800], [880, 700], [740, 700]]) {
    await page.setViewportSize({ width, height });
    for (const tab of ['graphics', 'camera']) {
      await choose(page, tab);
      await until(page, () => document.querySelector('.setting-entry.control'));
      if (width === 1200) await page.click('.setting-entry.control .setting-help-button');
      for (const which of ['dark', 'light']) {
        if (width !== 1280 && width !== 1200 && which === 'light') continue;
        await theme(page, which);
        await shoot(page, `${tab}-${width}x${height}-${which}`);
      }
    }
    if (width === 1200) {
      assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.setting-entry.focused .setting-inline-help')).display), 'block');
      assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.settings-help')).display), 'none');
    }
  }
  await env.closePages();
  const phone = await settingsPage({ bridge: 'phone', viewport: { width: 412, height: 860 } });
  await choose(phone, 'graphics');
  await until(phone, () => document.querySelector('.setting-entry.control'));
  for (const which of ['dark', 'light']) {
    await theme(phone, which);
    await shoot(phone, `phone-${which}`);
  }
  assert.equal(await phone.evaluate(() => getComputedStyle(document.querySelector('.settings-title')).display), 'none');
  assert.deepEqual(env.errors, []);
});
