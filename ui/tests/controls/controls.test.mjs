// The Controls page in chromium through the page host: capturing keys from
// the keyboard and the mouse, saving them through the real key-binding
// commands (the keyboard file read back after each save), the section list,
// the action names, the action picker over the fake engine's catalogue, and
// the card of controls profiles with the real profile commands.
import { test, before, after, afterEach } from '../suite.mjs';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setup, screenshots } from '../harness.mjs';
import { serviceScript } from '../drive-views.mjs';
import { until, started, modules, calls, seen, watchBridge } from '../app.mjs';

// A small keyboard file of our own in the generated installation.
const GAME = [['sim_pause', 25, 0], ['screenshot', 25, 6], ['view_set_driver', 59, 0], ['exit', 16, 4]];
const VEHICLES = [['throttle', 72, 1], ['brake', 80, 1], ['clutch', 15, 1], ['horn', 35, 1], ['kw_m_enginestart', 50, 0],
  ['cp_licht_oberdeck_toggle', 9, 0], ['automatic_D', 32, 0], ['IBIS_1', 79, 4], ['IBIS_2', 80, 4], ['IBIS_loeschen', 83, 4],
  ['bus_linie_plus', 66, 0], ['bus_rollband_setT', 66, 0], ['kw_s_3_fest', 4, 0], ['bus_special', 0, 0]];
const entries = (list) => list.map(([action, scan_code, modifier]) => ({ action, scan_code, modifier }));
const FIXTURE = { game: entries(GAME), vehicles: entries(VEHICLES) };
const cfg = (lists) => lists.map(([group, list]) => `[${group}]\r\n${list.map(([a, s, m]) => `\r\n[entry]\r\n${a}\r\n${s}\r\n${m}\r\n`).join('')}\r\n`).join('');

let env;
let script;
before(async () => {
  script = serviceScript();
  env = await setup({ game: true, engine: true, env: { FAKE_SERVICE_SCRIPT: script.file } });
  writeKeys();
});
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
});
after(async () => { await env?.close(); });

const writeKeys = () => writeFileSync(join(env.host.home, 'RUVO 2', 'Inputs', 'keyboard.cfg'), cfg([['game', GAME], ['vehicles', VEHICLES]]));

// The Controls page on a fresh keyboard file (the stock of this file) and settings.
async function open({ driveKeys = 'ruvo', viewport, before: prepare } = {}) {
  const page = await env.open('/index.html', { init: [modules, watchBridge], viewport });
  await started(page);
  await page.evaluate(async ([d, bindings]) => {
    const { api, saveSettings, reread } = await m();
    await api.call('keybindings_save', { bindings });
    // The keys read ahead at start-up are those of the test before.
    await reread('keys', 'keybindings_get');
    await saveSettings({ drive_keys: d });
  }, [driveKeys, FIXTURE]);
  if (prepare) await prepare(page);
  await page.evaluate(async () => (await m()).set({ page: 'controls', controlsTab: 0 }));
  await until(page, () => document.querySelector('.keys-table tr[data-action]'));
  return page;
}

const file = (page) => page.evaluate(async () => (await m()).api.call('keybindings_get'));
const bindingOf = async (page, action, section = 'vehicles') => (await file(page))[section].filter((b) => b.action === action);
const saves = (page) => page.evaluate(() => window.bridge.read.keybindings_save || 0);
const lastToast = (page) => page.evaluate(async () => {
  const { S } = await m();
  const last = S.toasts[S.toasts.length - 1];
  return last ? [last.text, last.kind] : null;
});
const row = (action) => `.keys-table tr[data-action="${action}"]`;
const dialogOpen = (page) => page.evaluate(() => !!document.querySelector('.dialog.capture'));

async function editKey(page, action) {
  await page.click(`${row(action)} .key-tools .btn:has-text("Edit")`);
  await until(page, () => document.querySelector('.dialog.capture'));
}

// Runs `presses` while the capture dialog is open; waits for the save it causes.
async function captured(page, action, presses) {
  const before = await saves(page);
  await editKey(page, action);
  await presses(page);
  await until(page, (n) => (window.bridge.read.keybindings_save || 0) > n && !document.querySelector('.dialog.capture'), before);
  return bindingOf(page, action);
}

const mouse = (page, button, type = 'mousedown') => page.evaluate(([b, kind]) => {
  window.dispatchEvent(new MouseEvent(kind, { button: b, bubbles: true, cancelable: true }));
}, [button, type]);

test('capturing keys: modifiers, modifiers alone, the hold bit, the mouse side button', async () => {
  const page = await open();
  const cases = [
    ['Ctrl then D binds D with chord 4', 'cp_licht_oberdeck_toggle', async (p) => {
      await p.keyboard.down('Control');
      await p.keyboard.press('KeyD');
    }, { scan_code: 32, modifier: 4 }],
    ['Ctrl alone binds 91', 'automatic_D', async (p) => {
      await p.keyboard.down('Control');
      await p.keyboard.up('Control');
    }, { scan_code: 91, modifier: 0 }],
    ['Shift held, Ctrl alone binds 91 with chord 2', 'IBIS_1', async (p) => {
      await p.keyboard.down('Shift');
      await p.keyboard.down('Control');
      await p.keyboard.up('Control');
    }, { scan_code: 91, modifier: 2 }],
    ['Shift+W on a held binding keeps the hold bit', 'throttle', async (p) => {
      await p.keyboard.down('Shift');
      await p.keyboard.press('KeyW');
    }, { scan_code: 17, modifier: 3 }],
    ['mouse button 3 binds Mouse 4', 'brake', (p) => mouse(p, 3), { scan_code: 1004, modifier: 1 }],
  ];
  for (const [name, action, presses, want] of cases) {
    const got = await captured(page, action, presses);
    await page.keyboard.up('Shift');
    await page.keyboard.up('Control');
    assert.deepEqual(got, [{ action, ...want }], name);
  }
  assert.deepEqual(await page.evaluate(() => document.querySelector(`.keys-table tr[data-action="brake"] .keys`).textContent), 'Mouse 4');
});

test('capture refusals: a key without a code, Backspace for a new binding, Escape; a clash asks first', async () => {
  const page = await open();
  const before = await saves(page);
  await editKey(page, 'horn');
  await page.evaluate(() => window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Lang3', key: 'Katakana', bubbles: true, cancelable: true })));
  assert.deepEqual(await lastToast(page), ['Lang3 has no DirectInput scan code the game understands.', 'error']);
  assert.equal(await dialogOpen(page), true);
  await page.keyboard.press('Escape');
  await until(page, () => !document.querySelector('.dialog.capture'));

  // "Add another key", then Backspace: nothing added.
  await page.click(`${row('horn')} .btn[title="Add another key for this action"]`);
  await until(page, () => document.querySelector('.dialog.capture'));
  await page.keyboard.press('Backspace');
  await until(page, () => !document.querySelector('.dialog.capture'));
  assert.equal(await saves(page), before);
  assert.deepEqual(await bindingOf(page, 'horn'), [{ action: 'horn', scan_code: 35, modifier: 1 }]);

  // M is the starter's key in this section: asked first, then used anyway.
  await editKey(page, 'horn');
  await page.keyboard.press('KeyM');
  await until(page, () => document.querySelector('.capture-clash'));
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.capture-clash .notice-body > *')].map((e) => e.textContent)),
    ['This key is already used by: Starter', 'Both will react to it. Press another key, or use it anyway.']);
  await page.screenshot({ path: join(screenshots(), 'controls-capture-clash.png') });
  await page.click('.capture-clash .btn:has-text("Use it anyway")');
  await until(page, (n) => window.bridge.read.keybindings_save > n, before);
  assert.deepEqual(await bindingOf(page, 'horn'), [{ action: 'horn', scan_code: 50, modifier: 1 }]);

  // The same key with another chord, or a key of the other section: taken at once.
  for (const [presses, want] of [[['Control', 'KeyM'], { scan_code: 50, modifier: 5 }], [['KeyP'], { scan_code: 25, modifier: 1 }]]) {
    const got = await captured(page, 'horn', async (p) => {
      for (const key of presses.slice(0, -1)) await p.keyboard.down(key);
      await p.keyboard.press(presses[presses.length - 1]);
      for (const key of presses.slice(0, -1)) await p.keyboard.up(key);
    });
    assert.deepEqual(got, [{ action: 'horn', ...want }], presses.join('+'));
  }
  assert.equal(await page.evaluate(() => window.bridge.read.keybindings_save), before + 3);
  assert.deepEqual(env.errors, []);
});

test('driving keys: a changed key switches "simple" to "ruvo" and says so; a VR key and the reset do not; the reset sends the stock', async () => {
  const page = await open({ driveKeys: 'simple' });
  assert.match(await page.evaluate(() => document.querySelector('.keyboard > .notice').textContent), /^Driving keys: W A S D \+ arrows \(Settings\)/);
  await captured(page, 'horn', (p) => p.keyboard.press('KeyH'));
  await until(page, async () => (await m()).S.toasts.some((x) => x.kind === 'ok' && x.text.startsWith('Key bindings saved')));
  assert.deepEqual(await lastToast(page), ['Key bindings saved; Driving keys switched to Custom controls so the game uses them.', 'ok']);
  assert.equal((await page.evaluate(async () => (await m()).api.call('settings_get'))).drive_keys, 'ruvo');

  await page.evaluate(async () => (await m()).saveSettings({ drive_keys: 'simple' }));
  await page.click('.tabs button:has-text("The game")');
  await until(page, () => document.querySelector('.keys-table tr[data-action="vr_recenter"]'));
  const before = await saves(page);
  await editKey(page, 'vr_recenter');
  await page.keyboard.press('F9');
  await until(page, (n) => window.bridge.read.keybindings_save > n, before);
  await until(page, async () => (await m()).S.toasts.some((x) => x.text === 'Key bindings saved.'));
  assert.deepEqual((await bindingOf(page, 'vr_recenter', 'game')).map((b) => b.scan_code), [67]);

  await page.click('.btn:has-text("Reset to defaults")');
  await page.click('.dialog .btn.danger:has-text("Reset")');
  await until(page, (n) => window.bridge.read.keybindings_save > n + 1, before);
  const sent = calls(await env.invocations(), 'keybindings_save').pop().bindings;
  assert.deepEqual([sent.game.length, sent.vehicles.length], [38, 90]);
  assert.deepEqual([sent.game[0], sent.vehicles[sent.vehicles.length - 1]],
    [{ action: 'debug_start_bench2', scan_code: 48, modifier: 6 }, { action: 'change_take', scan_code: 20, modifier: 2 }]);
  assert.equal((await page.evaluate(async () => (await m()).api.call('settings_get'))).drive_keys, 'simple');
  assert.deepEqual(await bindingOf(page, 'throttle'), [{ action: 'throttle', scan_code: 72, modifier: 1 }]);
});

const shownActions = (page) => page.evaluate(() => [...document.querySelectorAll('.keys-table tr[data-action]')].map((r) => r.dataset.action));

test('the list: filter, adding a trigger by name, VR names first, "Same key" on clashes', async () => {
  const page = await open();
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.keys-table tr:has(.tag.danger)')].map((r) => r.dataset.action)),
    ['bus_linie_plus', 'bus_rollband_setT']);
  assert.equal(await page.evaluate(() => document.querySelector('.tag.danger').parentElement.title), 'Another entry of this list has the same key.');
  const filter = async (text) => {
    await page.fill('.keys-tools input[type="search"]', text);
    await until(page, (want) => document.querySelector('.keys-tools input').value === want, text);
  };
  await filter('ibis');
  // IBIS_vor is added by the program when it reads the file.
  assert.deepEqual(await shownActions(page), ['IBIS_1', 'IBIS_2', 'IBIS_loeschen', 'IBIS_vor']);
  await filter('x');
  await until(page, () => document.querySelector('.keys-none'));
  assert.equal(await page.evaluate(() => document.querySelector('.keys-none').textContent.trim()), 'No matching actions.');
  await filter('my_trigger');
  await until(page, () => document.querySelector('.keys-none .btn'));
  assert.equal(await page.evaluate(() => document.querySelector('.keys-none .btn').textContent.trim()), 'Add "my_trigger" and give it a key');
  const before = await saves(page);
  await page.click('.keys-none .btn');
  await until(page, () => document.querySelector('.dialog.capture'));
  await page.keyboard.press('KeyJ');
  await until(page, (n) => window.bridge.read.keybindings_save > n, before);
  const vehicles = (await file(page)).vehicles;
  assert.deepEqual(vehicles[vehicles.length - 1], { action: 'my_trigger', scan_code: 36, modifier: 0 });

  await page.click('.tabs button:has-text("The game")');
  await until(page, () => document.querySelector('.keys-table tr[data-action="sim_pause"]'));
  const names = await page.evaluate(() => [...document.querySelectorAll('.keys-table .key-action')].map((e) => e.textContent));
  const vr = names.filter((n) => n.startsWith('VR:')).length;
  assert.ok(vr > 0);
  assert.ok(names.slice(0, vr).every((n) => n.startsWith('VR:')), names.join(' | '));
  assert.deepEqual(names.slice(vr, vr + 2), ['Pause', 'Screenshot']);

  // A failed save keeps the change on screen with the error above the list.
  await env.script('keybindings_save', [{ error: 'the keyboard file is locked' }]);
  await editKey(page, 'sim_pause');
  await page.keyboard.press('KeyG');
  await until(page, () => document.querySelector('.save-error'));
  assert.deepEqual([await page.evaluate(() => document.querySelector('.save-error').textContent),
    await page.evaluate(() => document.querySelector('tr[data-action="sim_pause"] .keys').textContent), await lastToast(page)],
  ['the keyboard file is locked', 'G', ['the keyboard file is locked', 'error']]);
  assert.deepEqual((await bindingOf(page, 'sim_pause', 'game')).map((b) => b.scan_code), [25]);
});

test('action names: H-pattern gears, made readable, the engine\'s names in the language, asked again after a failure', async () => {
  await env.invocations();
  script.write({ key_actions: [{ labels: { de: { bus_special: 'Sonderfunktion <b>', my_other: 'Noch eine' } } }] });
  await env.script('keyboard_actions', [{ error: 'the engine is busy' }, { real: true }]);
  const page = await open({
    before: (p) => p.evaluate(async () => {
      const { i18n, set } = await m();
      await i18n.setLanguage('de');
      set({});
    }),
  });
  // The built-in German catalog translates the gear's sentence; the rest are the actions' own words.
  assert.deepEqual(await page.evaluate(async () => {
    const { actionText } = await import('/js/pages/controls/actions.js');
    return ['kw_s_3_fest', 'cp_licht_oberdeck_toggle', 'IBIS_setmode_linie_kurs', 'bus_rollband_setL2', 'kw_s', 'cp_toggle'].map(actionText);
  }), ['Gang 3 (H-Schaltung)', 'Licht oberdeck', 'IBIS setmode linie kurs', 'Rollband set L2', 'S', 'Cp_toggle']);
  // The controller actions: the groups first, then the bus's list and the buttons, each once.
  assert.deepEqual(await page.evaluate(async () => {
    const { padActions, PAD_ACTION_GROUPS } = await import('/js/pages/controls/actions.js');
    const all = padActions({ vehicles: [{ action: 'HORN' }, { action: 'bus_x' }] }, [{ buttons: [['Bus_X', 1], ['pad_y', 2]] }, {}]);
    return [all.length - PAD_ACTION_GROUPS.flatMap(([, list]) => list).length, all.slice(-2), all[0]];
  }), [2, ['bus_x', 'pad_y'], 'horn']);
  const special = () => page.evaluate(() => document.querySelector('tr[data-action="bus_special"] .key-action').textContent);
  await until(page, () => window.bridge.read.keyboard_actions >= 1);
  assert.equal(await special(), 'Special');
  // The next change of the actions asks again, and the name shows as text.
  await page.evaluate(async () => {
    const { api, set, S } = await m();
    const lists = await api.call('keybindings_save', { bindings: { ...S.cache.keys, vehicles: [...S.cache.keys.vehicles, { action: 'my_other', scan_code: 0, modifier: 0 }] } });
    set({ cache: { ...S.cache, keys: lists } });
  });
  await until(page, () => document.querySelector('tr[data-action="bus_special"] .key-action').textContent === 'Sonderfunktion <b>');
  const asked = calls(await env.invocations(), 'keyboard_actions');
  assert.equal(asked.length, 2);
  assert.ok(asked.every((a) => a.lang === 'de' && a.actions.includes('bus_special') && !a.actions.includes('throttle')), JSON.stringify(asked));
  assert.ok(asked[1].actions.includes('my_other'));
  await page.evaluate(async () => (await m()).i18n.setLanguage('en'));
});

test('bad key answers show "no key bindings" or the error with "Try again"; odd codes and markup show as text', async () => {
  const cases = [
    [{ value: { game: [] } }, 'no key bindings'],
    [{ value: 'keys' }, 'no key bindings'],
    [{ error: 'the keyboard file is gone' }, 'the keyboard file is gone'],
  ];
  for (const [answer, text] of cases) {
    await env.script('keybindings_get', [answer]);
    const page = await env.open('/index.html', { init: [modules, watchBridge] });
    await started(page);
    await page.evaluate(async () => (await m()).set({ page: 'controls' }));
    // Read at start-up and again by the page: both answers are in.
    await until(page, () => window.bridge.read.keybindings_get >= 2 && document.querySelector('.keys-failed'));
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.keys-failed .notice-body > div')].map((e) => e.textContent.trim())),
      [text, 'Try again'], JSON.stringify(answer));
    if (answer.error) {
      const odd = { vehicles: [{ action: '<b>x</b>', scan_code: 99999, modifier: 0 }, { action: 'horn', scan_code: -5, modifier: 2 }, 7], game: 'none' };
      await env.script('keybindings_get', [{ value: odd }]);
      await page.click('.keys-failed .btn');
      await until(page, () => document.querySelectorAll('.keys-table tr[data-action]').length === 2);
      assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.keys-table tr[data-action]')].map((r) => [r.dataset.action, r.querySelector('.keys').textContent])),
        [['<b>x</b>', 'scan 99999'], ['horn', 'Shiftscan -5']]);
      assert.equal(await page.evaluate(() => document.querySelector('.keys-table td b')), null);
    }
    await env.closePages();
  }
  assert.deepEqual(env.errors, []);
});

const FILES = ['Vehicles/Brakel_DX4/DX4.bus', 'Vehicles/Brakel_LF/LF.bus', 'Vehicles/Citybus O305/O305.bus'];
const catalogue = () => {
  const options = Array.from({ length: 2000 }, (_, i) => ({ action: `trigger_${i}`, label: `Trigger ${i}`, buses: i % 3 === 0 ? [0, 1] : [i % 3] }));
  options[5] = { action: 'door_front_open', label: '<img src=x onerror=alert(1)> Front door', buses: [2] };
  return { options, bus_files: FILES, stamp: 's1', total: 3 };
};
const pickerText = (page, selector) => page.evaluate((sel) => document.querySelector(sel)?.textContent.trim() ?? null, selector);

async function openPicker(page) {
  await page.click('.keys-tools .btn:has-text("Add binding")');
  await until(page, () => document.querySelector('.dialog.picker'));
}

test('the action picker over 2,000 actions: 150 rows, "Show more", the bus filter, "Used by", the scan, picking', async () => {
  script.write({ key_actions: [catalogue()] });
  await env.invocations();
  const page = await open();
  await openPicker(page);
  assert.equal(await page.evaluate(() => document.activeElement === document.querySelector('.picker .search input')), true);
  await until(page, () => document.querySelector('.picker-scan')?.textContent === "Reading the buses' scripts: 1 / 3");
  assert.deepEqual([await pickerText(page, '.picker-current'), !!(await page.$('.picker-progress'))], [FILES[0], true]);
  await until(page, () => document.querySelector('.picker-scan')?.textContent === '3 buses read');
  assert.equal(await page.$('.picker-progress'), null);
  // Asked again while scanning, with the stamp of the catalogue in hand.
  assert.deepEqual(calls(await env.invocations(), 'keyboard_actions').filter((a) => a.catalog).map((a) => [a.scan, a.have]),
    [[true, ''], [true, 's1'], [true, 's1']]);
  await page.screenshot({ path: join(screenshots(), 'controls-picker.png') });
  const rows = () => page.evaluate(() => document.querySelectorAll('.picker-option').length);
  assert.equal(await rows(), 150);
  const all = Number((await pickerText(page, '.picker-status b')).split(' ')[0]);
  assert.ok(all > 2000, String(all));
  assert.equal(await pickerText(page, '.picker-more span'), `Showing the first 150 of ${all}: search to narrow the list.`);
  await page.click('.picker-more .btn');
  await until(page, () => document.querySelectorAll('.picker-option').length === 300);

  await page.fill('.picker-filters input.input:not([type="search"])', 'brakel-LF');
  await until(page, () => document.querySelector('.picker-status b').textContent === '1334 results');
  assert.equal(await rows(), 150);
  await page.fill('.picker .search input', 'trigger 1999');
  await until(page, () => document.querySelector('.picker-status b').textContent === '1 result');
  await page.click('.picker-option .btn:has-text("Used by 1 / 3 buses")');
  assert.equal(await pickerText(page, '.picker-buses'), FILES[1]);

  await page.fill('.picker-filters input.input:not([type="search"])', '');
  await page.fill('.picker .search input', 'onerror');
  await until(page, () => document.querySelector('.picker-status b').textContent === '1 result');
  assert.equal(await pickerText(page, '.picker-label'), '<img src=x onerror=alert(1)> Front door');
  assert.equal(await page.$('.picker img'), null);
  await page.click('.picker-pick');
  await until(page, () => !document.querySelector('.dialog.picker') && document.querySelector('.dialog.capture'));
  const before = await saves(page);
  await page.keyboard.press('KeyK');
  await until(page, (n) => window.bridge.read.keybindings_save > n, before);
  const vehicles = (await file(page)).vehicles;
  assert.deepEqual(vehicles[vehicles.length - 1], { action: 'door_front_open', scan_code: 37, modifier: 0 });
  assert.equal(await page.evaluate(() => document.querySelector('.keys-tools input').value), 'door_front_open');
});

test('the picker while a game runs, and after failures', async () => {
  script.write({ key_actions: [catalogue()] });
  await env.invocations();
  await env.script('poll', [{ value: { stamp: 'r', jobs: [], ended: [], instances: [{ pid: 7, running: true }] } }]);
  let page = await open();
  await page.evaluate(async () => (await m()).pollNow());
  await until(page, async () => (await m()).S.poll.instances.length === 1);
  await openPicker(page);
  await until(page, () => document.querySelector('.picker-scan')?.textContent === "The buses' scripts are read once the game is closed.");
  // The host records a call a moment after the page makes it.
  const log = await seen(env, 'keyboard_actions', 1, [], 60000, (a) => a.catalog);
  const asked = calls(log, 'keyboard_actions').filter((a) => a.catalog);
  assert.deepEqual(asked.map((a) => [a.scan, a.have]), [[false, '']]);
  await env.closePages();
  await env.unscript();

  await env.script('keyboard_actions', [{ error: 'the preview service is not running' }]);
  page = await open();
  await openPicker(page);
  await until(page, () => document.querySelector('.picker-status span')?.textContent.startsWith("The installed buses' own script triggers are not listed here"));
  assert.equal(await pickerText(page, '.picker-status span'), "The installed buses' own script triggers are not listed here: type the trigger's name in the list's filter to add it.");
});

test('keyboard only: Enter on Edit opens the capture, Tab stays in the dialog; the picker\'s search has the focus', async () => {
  const page = await open();
  const before = await saves(page);
  await page.focus(`${row('horn')} .key-tools .btn:has-text("Edit")`);
  await page.keyboard.press('Enter');
  await until(page, () => document.querySelector('.dialog.capture')?.contains(document.activeElement));
  // Tab is the clutch's key: asked first, the focus stays in the dialog.
  await page.keyboard.press('Tab');
  await until(page, () => document.querySelector('.capture-clash'));
  assert.equal(await page.evaluate(() => document.querySelector('.dialog.capture').contains(document.activeElement)), true);
  await page.keyboard.press('Escape');
  await until(page, () => !document.querySelector('.dialog.capture'));
  assert.equal(await saves(page), before);
  await page.focus('.keys-tools .btn:has-text("Add binding")');
  await page.keyboard.press('Enter');
  await until(page, () => document.activeElement === document.querySelector('.dialog.picker .search input'));
  await page.keyboard.press('Escape');
  await until(page, () => !document.querySelector('.dialog.picker'));
});

test('screenshots: the keyboard tab in both themes and the phone layout', async () => {
  let page = await open();
  await until(page, () => document.querySelector('.input-profiles'));
  for (const theme of ['dark', 'light']) {
    await page.evaluate((wanted) => {
      document.documentElement.dataset.theme = wanted;
      return document.fonts.ready;
    }, theme);
    await page.screenshot({ path: join(screenshots(), `controls-keyboard-${theme}.png`) });
  }
  await env.closePages();
  page = await env.open('/index.html?phone', { init: [modules, watchBridge], viewport: { width: 390, height: 844 } });
  await started(page);
  await page.evaluate(async () => (await m()).set({ page: 'controls' }));
  await until(page, () => document.querySelector('.mobile-main .keys-table tr[data-action]') && document.querySelector('.input-profiles'));
  await page.screenshot({ path: join(screenshots(), 'controls-phone.png') });
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 390));
});

test('the profile card: duplicate, a refused name, rename, the bus switch, deleting the default in use', async () => {
  const page = await open({ before: (p) => p.evaluate(async () => (await m()).api.call('input_profile_create', { name: 'Default' })) });
  const listing = () => page.evaluate(async () => (await m()).api.call('input_profiles'));
  const toastSeen = (text, kind) => until(page, async ([x, k]) => (await m()).S.toasts.some((o) => o.text === x && o.kind === k), [text, kind]);
  await until(page, () => document.querySelector('.input-profiles .btn'));
  await page.click('.input-profiles .btn:has-text("Duplicate")');
  assert.equal(await page.inputValue('.dialog input'), 'Default 2');
  await page.click('.dialog .btn.primary');
  await toastSeen('Profile Default 2 in use', 'ok');
  await until(page, () => !document.querySelector('.dialog'));
  assert.deepEqual(await listing().then((l) => [l.profiles, l.active]), [['Default', 'Default 2'], 'Default 2']);

  await page.click('.input-profiles .btn[title="Rename the profile"]');
  await page.fill('.dialog input', 'Default');
  await page.click('.dialog .btn.primary');
  await toastSeen('there is a profile Default already', 'error');
  assert.equal(await page.inputValue('.dialog input'), 'Default');
  await page.fill('.dialog input', 'Evening');
  await page.click('.dialog .btn.primary');
  await until(page, () => !document.querySelector('.dialog'));
  assert.equal((await listing()).active, 'Evening');

  await page.evaluate(async () => {
    const { S, set } = await m();
    set({ vehicles: [{ file: 'Vehicles/Brakel_DX4/DX4.bus', name: 'Brakel DX4' }], choice: { ...(S.choice || {}), bus: 'Vehicles/Brakel_DX4/DX4.bus' } });
  });
  await page.click('.input-profiles .toggle-row:has-text("Use for Brakel DX4")');
  await until(page, () => document.querySelector('.profile-buses .tag')?.textContent === 'Brakel DX4: Evening');
  await page.click('.input-profiles .toggle-row:has-text("Default for every bus")');
  await until(page, async () => (await (await m()).api.call('input_profiles')).default === 'Evening');
  assert.deepEqual((await listing()).buses, { 'vehicles/brakel_dx4/dx4.bus': 'Evening' });

  await page.click('.input-profiles .btn[title="Delete"]');
  await page.click('.dialog .btn.danger');
  await toastSeen('Profile Default in use', 'ok');
  await until(page, async () => (await (await m()).api.call('input_profiles')).profiles.length === 1);
  assert.deepEqual((await listing()).profiles, ['Default']);
  assert.equal((await listing()).active, 'Default');
});
