// The Controls page's game-controllers tab in chromium through the page host,
// its devices read from the fake engine's controller service (scripted
// through a file): the rules of names, values and the assistant as tables,
// then the tab itself with live axes, presses, saves and failures.
import { test, before, after, afterEach } from '../suite.mjs';
import assert from 'node:assert/strict';
import { readFileSync, existsSync, writeFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { setup, screenshots } from '../harness.mjs';
import { serviceScript } from '../drive-views.mjs';
import { until, started, modules, watchBridge, sleep, pickItem } from '../app.mjs';

let env;
let script;
let log;
before(async () => {
  script = serviceScript();
  log = join(script.file, '..', 'service.log');
  env = await setup({ game: true, engine: true, env: { FAKE_SERVICE_SCRIPT: script.file, FAKE_SERVICE_LOG: log } });
});
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
});
after(async () => { await env?.close(); });

// Runs a function of the tab's modules over each case's arguments in the page.
async function table(page, name, cases, round = (v) => v) {
  const got = await page.evaluate(async ([n, list]) => {
    const mod = await import('/js/pages/controls/controllers.js');
    return list.map((args) => mod[n](...args));
  }, [name, cases.map((c) => c[0])]);
  cases.forEach(([args, want], i) => assert.deepEqual(round(got[i]), want, `${name}(${JSON.stringify(args)})`));
}

test('names, values the game sees, the moved axis and the assistant result as tables', async () => {
  const page = await env.open('/test/blank.html');
  await table(page, 'namesMatch', [
    [['Logitech G29', 'logitech g29'], true],
    [['Logitech G-29 (Racing)', 'LOGITECH G29 RACING'], true],
    [['G29', 'Logitech G29 Driving Force'], true],
    [['Logitech G29 Driving Force', 'g29'], true],
    [['', 'G29'], false],
    [['--', 'G29'], false],
    [['G29', ''], false],
    [['G29', 'G920'], false],
  ]);
  const r4 = (v) => Math.round(v * 10000) / 10000;
  // [raw, function, reversed, flags] → what the game sees, at -1, 0, 0.5 and 1.
  const at = (func, reversed, flags, wants) => [-1, 0, 0.5, 1].map((v, i) => [[v, func, reversed, flags], wants[i]]);
  await table(page, 'gameValue', [
    ...at(0, false, 0, [-1, 0, 0.5, 1]),
    ...at(0, false, 8, [-1, -0.5, 0.125, 1]),
    ...at(0, false, 4, [-1, 0.4142, 0.8478, 1]),
    ...at(0, false, 24, [-1, 0, 0.25, 1]),
    ...at(0, false, 20, [-1, 0, 0.7071, 1]),
    ...at(1, false, 0, [0, 0.5, 0.75, 1]),
    ...at(1, false, 2, [0, 0.5, 0.8125, 1]),
    ...at(2, true, 0, [1, 0.5, 0.25, 0]),
    ...at(3, false, 8, [0, 0.25, 0.5625, 1]),
    ...at(4, false, 2 | 24, [-1, 0, 0.3906, 1]),
    ...at(5, true, 8, [1, 0, -0.5, -1]),
    [[Number.NaN, 1, false, 0], 0.5],
    [[5, 0, false, 0], 1],
  ], r4);
  // Curves offered: steering and the combined pedal only the centred ones, plus a curve the file holds.
  const labels = (list) => list.map(([, label]) => label);
  await table(page, 'curves', [
    [[0, 0], ['Linear', 'Bi-progressive', 'Bi-degressive']],
    [[0, 8 | 2], ['Linear', 'Bi-progressive', 'Bi-degressive', 'Progressive']],
    [[4, 20], ['Linear', 'Bi-progressive', 'Bi-degressive']],
    [[1, 0], ['Linear', 'Progressive', 'Degressive', 'Bi-progressive', 'Bi-degressive']],
  ], labels);
  const rest = [0, -1, -1, 0, null, 0, 0, 0];
  const now = (changes) => rest.map((v, i) => (i in changes ? changes[i] : v));
  await table(page, 'movedMost', [
    [[rest, now({ 0: 0.34 }), []], { slot: 0, change: 0.34 }],
    [[rest, now({ 0: 0.33 }), []], null],
    [[rest, now({ 3: -0.5, 5: 0.5 }), []], { slot: 3, change: -0.5 }],
    [[rest, now({ 3: -0.5, 5: 0.5 }), [3]], { slot: 5, change: 0.5 }],
    [[rest, now({ 1: 0, 4: 0.9 }), []], { slot: 1, change: 1 }],
    [[rest, now({ 4: 0.9 }), []], { slot: 4, change: 0.9 }],
  ], (v) => (v ? { slot: v.slot, change: r4(v.change) } : v));
  const at0 = [0, -1, -1, 0, 0, 0, 0, 0];
  const with_ = (changes) => at0.map((v, i) => (i in changes ? changes[i] : v));
  await table(page, 'wizardResult', [
    // A combined pedal axis: the throttle lowers slot 3, the brake raises it; left lowers the wheel.
    [[at0, with_({ 0: -1 }), with_({ 3: -1 }), with_({ 3: 1 }), null],
      [[0, false], null, null, [4, true], null, null, null, null]],
    // Two pedals; turning left raised the wheel's value.
    [[at0, with_({ 0: 1 }), with_({ 1: 1 }), with_({ 2: 1 }), with_({ 1: 1, 4: 0.5 })],
      [[0, true], [1, false], [2, false], null, [3, false], null, null, null]],
    // The clutch step moved only the throttle's axis: nothing is taken.
    [[at0, with_({ 0: -1 }), with_({ 1: 1 }), null, with_({ 1: 1 })],
      [[0, false], [1, false], null, null, null, null, null, null]],
    // The brake step found the throttle's axis moving the same way: it stays the throttle.
    [[at0, null, with_({ 1: 1 }), with_({ 1: 0.8 }), null],
      [null, [1, false], null, null, null, null, null, null]],
  ]);
});

// A connected device as the service reports it.
const live = (name, more = {}) => ({ name, axes: [], buttons: 0, gamepad: false, buttons_only: false, ff: false, pad: '', auto: null, ...more });
const REST = [[0, 0], [1, -1], [2, -1], [3, -1]];
const pose = (changes) => REST.map(([slot, v]) => [slot, slot in changes ? changes[slot] : v]);
const WHEEL = 'Fanatec CSL Wheel';
const wheel = (axes = REST, more = {}) => live(WHEEL, { axes, buttons: 12, ff: true, ...more });
const BOX = 'Button <b>Box</b>';
const box = () => live(BOX, { buttons: 16, buttons_only: true });
const axes8 = (list = {}) => Array.from({ length: 8 }, (_, i) => list[i] || [-1, false, 0]);
const setupOf = (name, more = {}) => ({ name, second: '0', axes: axes8(), buttons: [], ff_scale: null, ff_invert: null, ff_tune: null, latching: [], more: [], ...more });

// The script's controller answers: `state` steps of {connected, pressed}.
let pads = {};
const writePads = (over) => {
  pads = { ...pads, ...over };
  script.write({ pads });
};

// The requests the fake service received, by op ({op, ...fields}).
const requests = (op) => (existsSync(log) ? readFileSync(log, 'utf8') : '').split('\n').filter((l) => l.startsWith('{'))
  .map((l) => JSON.parse(l)).filter((r) => r.cmd === 'pads' && (!op || r.op === op));
const devicesFile = () => join(env.host.home, '.kelvara', 'controllers.json');
const savedDevices = () => (existsSync(devicesFile()) ? JSON.parse(readFileSync(devicesFile(), 'utf8')) : null);
async function savedWhen(test) {
  for (let i = 0; i < 1500; i += 1) {
    const d = savedDevices();
    if (d && test(d)) return d;
    await sleep(20);
  }
  throw new Error(`no save of the wanted shape: ${JSON.stringify(savedDevices())}`);
}

async function openTab({ devices = [], state = [{ connected: [] }], more = {}, settings = {}, viewport } = {}) {
  pads = {};
  writeFileSync(log, '');
  rmSync(devicesFile(), { force: true });
  writePads({ load: { devices, pad_buttons: [] }, state, ...more });
  const page = await env.open('/index.html', { init: [modules, watchBridge], viewport });
  await started(page);
  await page.evaluate(async (s) => {
    const { saveSettings, set } = await m();
    await saveSettings({ ctrl_off: '', momentary_gears: true, pad_buttons: true, pad_type: 'auto', ff_invert: false, ...s });
    set({ page: 'controls', controlsTab: 'pads' });
  }, settings);
  await until(page, () => document.querySelector('.pads') || document.querySelector('.pads-failed'));
  return page;
}
const clickText = (page, selector, text) => page.click(`${selector}:has-text("${text}")`);
const text = (page, selector) => page.evaluate((s) => [...document.querySelectorAll(s)].map((e) => e.textContent).join('\n'), selector);
const waitText = (page, selector, want) => until(page, ([s, w]) => [...document.querySelectorAll(s)].some((e) => e.textContent.includes(w)), [selector, want]);
const choose = (page, selector, label) => pickItem(page, `${selector} .select-button`, label);
const toasts = (page) => page.evaluate(async () => (await m()).S.toasts.map((x) => x.text));

const wizardStep = (page) => page.evaluate(() => document.querySelector('.wizard h3')?.textContent);
const wizardButton = (page, label) => page.click(`.wizard .dialog-foot .btn:has-text("${label}")`);
// Holds the wheel in `axes` until the wizard shows it there.
async function hold(page, axes) {
  writePads({ state: [{ connected: [wheel(axes)] }] });
  await until(page, (want) => {
    const marks = [...document.querySelectorAll('.wizard-axis .meter-mark')].map((e) => parseFloat(e.style.left));
    return marks.length === want.length && marks.every((x, i) => Math.abs(x - (want[i][1] + 1) * 50) < 0.01);
  }, axes);
}

test('the assistant finds a wheel and its pedals, tests the direction and saves the result once', async () => {
  const kept = setupOf(WHEEL, { axes: axes8({ 5: [6, false, 3] }), own: 'kept' });
  const page = await openTab({ devices: [kept], state: [{ connected: [wheel([])] }], more: { ffb_test: { delay_ms: 300, invert: true } } });
  await clickText(page, '.pads-head .btn', 'Set up step by step');
  await until(page, () => document.querySelector('.wizard'));
  assert.equal(await wizardStep(page), 'Let go of everything');
  assert.equal(await page.$$eval('.wizard-dot', (d) => d.length), 6);
  await wizardButton(page, 'Next');
  await waitText(page, '.wizard-error', 'The device shows no axis yet: move the wheel and the pedals a little, let go, and press Next again.');
  await hold(page, REST);
  await wizardButton(page, 'Next');
  assert.equal(await wizardStep(page), 'Steering');
  await wizardButton(page, 'Next');
  await waitText(page, '.wizard-error', 'Nothing moved far enough. Hold it all the way, then press Next (or Skip).');
  await hold(page, pose({ 0: -1 }));
  await waitText(page, '.wizard-found', 'Found: X axis');
  await wizardButton(page, 'Next');
  await hold(page, pose({ 1: 1 }));
  await waitText(page, '.wizard-found', 'Found: Y axis');
  await wizardButton(page, 'Next');
  assert.equal(await wizardStep(page), 'Brake');
  await hold(page, pose({ 2: 1 }));
  await wizardButton(page, 'Next');
  assert.equal(await wizardStep(page), 'Clutch');
  // The throttle's and the brake's axes are dimmed; a force-feedback step follows.
  assert.deepEqual(await page.$$eval('.wizard-axis.taken .wizard-axis-name', (e) => e.map((x) => x.textContent)), ['X axis', 'Y axis', 'Z axis']);
  assert.equal(await page.textContent('.wizard .dialog-foot .btn.primary'), 'Next');
  await wizardButton(page, 'Skip');
  await until(page, () => document.querySelector('.wizard .ffb-test'));
  assert.equal(requests('save').length, 0);

  // No live state is asked while the test runs.
  await page.evaluate(() => window.bridge.hold('controllers_ffb_test'));
  await clickText(page, '.wizard .btn', 'Start test');
  await waitText(page, '.wizard', 'Testing: keep your hands off the wheel...');
  const sent = await page.evaluate(() => window.bridge.sent.length);
  await sleep(500);
  assert.deepEqual(await page.evaluate((n) => window.bridge.sent.slice(n).filter((c) => c === 'controllers_state'), sent), []);
  await page.evaluate(() => window.bridge.release('controllers_ffb_test'));
  await waitText(page, '.ffb-detected', 'Direction detected: inverted');
  assert.equal(await page.$eval('.wizard .toggle-row input', (i) => i.checked), true);
  await wizardButton(page, 'Finish');
  const saved = await savedWhen((d) => d.length === 1 && d[0].ff_invert === true);
  assert.deepEqual(saved[0].axes, axes8({ 0: [0, false, 0], 1: [1, false, 0], 2: [2, false, 0], 5: [-1, false, 2] }));
  assert.equal(saved[0].own, 'kept');
  await until(page, () => document.querySelector('.pads-saved'));
  assert.equal(requests('save').length, 1);
  const test = requests('ffb_test')[0];
  assert.deepEqual([test.name, test.axis, Math.round(test.strength * 100) / 100], [WHEEL, 0, 0.2]);
});

test('closing the direction test mid-test stops it by its token; a gamepad ends at the clutch step', async () => {
  const setup = setupOf(WHEEL, { axes: axes8({ 0: [0, false, 0] }) });
  const page = await openTab({ devices: [setup], state: [{ connected: [wheel()] }], more: { ffb_test: { delay_ms: 5000, invert: true } } });
  await clickText(page, '.pads-ffb .btn', 'Test the direction');
  await until(page, () => document.querySelector('.ffb-dialog'));
  await clickText(page, '.ffb-dialog .btn', 'Start test');
  await waitText(page, '.ffb-dialog', 'Testing: keep your hands off the wheel...');
  await page.keyboard.press('Escape');
  await until(page, () => !document.querySelector('.ffb-dialog'));
  // The fake service logs the stop once it has it: up to a minute on a busy machine.
  for (let i = 0; i < 3000 && requests('ffb_stop').length === 0; i += 1) await sleep(20);
  assert.equal(requests('ffb_stop')[0].token, requests('ffb_test')[0].token);
  assert.ok(requests('ffb_test')[0].token > 0);
  await page.evaluate(() => window.bridge.sent.splice(0));
  await until(page, () => window.bridge.sent.includes('controllers_state'));

  const pad = live('Xbox Controller', { axes: REST, buttons: 10, gamepad: true, ff: true, pad: 'xbox' });
  const second = await openTab({ devices: [setupOf('Xbox Controller')], state: [{ connected: [pad] }] });
  await clickText(second, '.pads-head .btn', 'Set up step by step');
  await until(second, () => document.querySelectorAll('.wizard-axis').length === 4);
  assert.equal(await second.$$eval('.wizard-dot', (d) => d.length), 5);
  await wizardButton(second, 'Next');
  for (const step of ['Steering', 'Throttle', 'Brake']) {
    assert.equal(await wizardStep(second), step);
    await wizardButton(second, 'Skip');
  }
  assert.equal(await wizardStep(second), 'Clutch');
  assert.equal(await second.textContent('.wizard .dialog-foot .btn.primary'), 'Finish');
});

const chosenName = (page) => page.evaluate(() => document.querySelector('.pads-device.chosen')?.dataset.name);
const buttonsOf = (devices, name) => devices.find((d) => d.name === name);
const pressed = (list) => [{ connected: [wheel(), box()] }, { connected: [wheel(), box()], pressed: list }, { connected: [wheel(), box()] }];

test('presses choose and light a device; captures bind the waiting device only; button actions reach the file', async () => {
  const devices = [setupOf(WHEEL, { axes: axes8({ 0: [0, false, 0] }) }),
    setupOf(BOX, { buttons: [['', '0'], ['', '0'], ['horn', '0']], more: [[2, 'sim_pause']] })];
  const page = await openTab({ devices, state: [{ connected: [wheel(), box()] }] });
  // The lit button's bar comes and goes with presses: the presses while idle come last.
  await page.click(`.pads-device[data-name="${BOX}"]`);

  // Removing the first action moves the further one up.
  await page.click('.pads-action[data-action="horn"] .pads-chip-x');
  let saved = await savedWhen((d) => buttonsOf(d, BOX).buttons[2][0] === 'sim_pause');
  assert.deepEqual(buttonsOf(saved, BOX).more, []);

  // A capture waits for the box: the wheel's press is not taken, Escape ends another capture.
  await page.click('.pads-action[data-action="gear_up"]');
  await until(page, () => document.querySelector('.pads-capture'));
  await page.keyboard.press('Escape');
  await until(page, () => !document.querySelector('.pads-capture'));
  await page.click('.pads-action[data-action="horn"]');
  await waitText(page, '.pads-action.waiting', 'Press a button on the device...');
  writePads({ state: [{ connected: [wheel(), box()], pressed: [[WHEEL, 1]] }, ...pressed([[BOX, 5]])] });
  saved = await savedWhen((d) => buttonsOf(d, BOX).buttons[5]?.[0] === 'horn');
  assert.equal(buttonsOf(saved, WHEEL).buttons.length, 0);
  assert.equal(buttonsOf(saved, BOX).buttons.some((b) => b[0] === 'gear_up'), false);

  // By button: replacing an action says so; latching and continuous reach the file.
  await clickText(page, '.pads-buttons .segmented button', 'By button');
  const row = '.pads-button-row[data-button="5"]';
  await choose(page, row, 'Gear up (manual gearbox)');
  await until(page, async () => (await m()).S.toasts.some((x) => x.text === 'Button 6 now does Gear up (manual gearbox) instead of Horn'));
  await page.click(`${row} .toggle-row:has-text("Latching")`);
  await page.click(`${row} .toggle-row:has-text("Continuous")`);
  saved = await savedWhen((d) => buttonsOf(d, BOX).latching.includes(5) && buttonsOf(d, BOX).buttons[5][1] === '1');
  assert.deepEqual(buttonsOf(saved, BOX).buttons[5], ['gear_up', '1']);

  // A press while idle chooses its device and lights the button.
  await page.click(`.pads-device[data-name="${WHEEL}"]`);
  writePads({ state: pressed([[BOX, 3]]) });
  await until(page, () => document.querySelector('.pads-lit'));
  assert.equal(await chosenName(page), BOX);
  assert.match(await text(page, '.pads-lit'), /^Button 4\s*Nothing$/);

  // A hat seen pressed keeps its rows; it can look around.
  writePads({ state: pressed([[BOX, 128 + 4 + 2]]) });
  await until(page, () => document.querySelector('.pads-hat[data-hat="1"]'));
  assert.equal(await text(page, '.pads-lit b'), 'Hat 2 down');
  await page.click('.pads-hat[data-hat="1"] .btn:has-text("Look around with it")');
  saved = await savedWhen((d) => buttonsOf(d, BOX).buttons.length === 136);
  assert.deepEqual(buttonsOf(saved, BOX).buttons.slice(132).map((b) => b[0]), ['view_look_up', 'view_look_right', 'view_look_down', 'view_look_left']);
});

const settings = (page) => page.evaluate(async () => (await m()).S.settings);
const slide = (page, selector, value) => page.$eval(selector, (input, v) => {
  input.value = String(v);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}, value);

test('a device with a ready set-up sets itself up; switching off and removing keep ctrl_off clean', async () => {
  const auto = { device: setupOf('T300', { axes: axes8({ 0: [0, false, 0], 1: [1, true, 0] }) }), what: 'Thrustmaster T300 RS' };
  const t300 = live('Thrustmaster T300', { axes: REST, buttons: 10, ff: true, auto });
  const page = await openTab({ devices: [setupOf('Old Pedals', { axes: axes8({ 1: [1, false, 0] }) })], state: [{ connected: [t300, box()] }] });
  await waitText(page, '.pads-auto', 'Thrustmaster T300 was set up by itself (Thrustmaster T300 RS). Check it below and change what is wrong.');
  assert.equal(await chosenName(page), 'Thrustmaster T300');
  const saved = await savedWhen((d) => d.length === 2);
  assert.deepEqual(saved[1].axes[1], [1, true, 0]);
  assert.equal(saved[1].name, 'Thrustmaster T300');

  for (const name of ['Thrustmaster T300', 'Old Pedals']) {
    await page.click(`.pads-device[data-name="${name}"]`);
    await page.click('.pads-detail .toggle-row:has-text("Use this device")');
    await until(page, async (n) => (await m()).S.settings.ctrl_off.includes(n), name);
  }
  assert.equal((await settings(page)).ctrl_off, 'Thrustmaster T300|Old Pedals');
  // The polling sends the names switched off.
  for (let i = 0; i < 3000 && requests('state').at(-1).off.length < 2; i += 1) await sleep(20);
  assert.deepEqual(requests('state').at(-1).off, ['Thrustmaster T300', 'Old Pedals']);
  await page.click('.pads-device[data-name="Old Pedals"]');
  await clickText(page, '.pads-head .btn', 'Remove this device');
  await clickText(page, '.dialog .btn.danger', 'Remove');
  await until(page, async () => (await m()).S.settings.ctrl_off === 'Thrustmaster T300');
  await savedWhen((d) => d.length === 1);
});

test('tuning back to the defaults saves no tuning; the default-button legend shows only for a pad without buttons', async () => {
  const page = await openTab({ state: [{ connected: [wheel()] }],
    more: { load: { devices: [setupOf(WHEEL, { axes: axes8({ 0: [0, false, 0] }) })], pad_buttons: [{ action: 'horn', xbox: 'Y', ps5: 'Triangle' }] } } });
  const keys = ['centring', 'damping', 'parking', 'min_force', 'smoothing'];
  for (const key of keys) await slide(page, `.pads-tune[data-key="${key}"] input`, key === 'smoothing' ? 0.02 : 0.15);
  let saved = await savedWhen((d) => d[0].ff_tune && d[0].ff_tune.smoothing === 0.02);
  assert.deepEqual(saved[0].ff_tune, { centring: 0.15, damping: 0.15, parking: 0.15, min_force: 0.15, smoothing: 0.02 });
  for (const key of keys) await slide(page, `.pads-tune[data-key="${key}"] input`, ['centring', 'damping', 'parking'].includes(key) ? 1 : 0);
  saved = await savedWhen((d) => d[0].ff_tune === null);
  assert.equal(saved[0].ff_scale, null);

  const pad = live('DualSense', { axes: REST, buttons: 14, gamepad: true, pad: 'ps5' });
  const both = { load: { devices: [setupOf('DualSense', { buttons: [['horn', '0']] })], pad_buttons: [{ action: 'horn', xbox: 'Y', ps5: 'Triangle' }] } };
  const bound = await openTab({ state: [{ connected: [pad] }], more: both });
  await until(bound, () => document.querySelector('.pads-gamepad'));
  assert.equal(await bound.$('.pads-legend'), null);
  const plain = await openTab({ state: [{ connected: [pad] }], more: { load: { ...both.load, devices: [] } } });
  await waitText(plain, '.pads-legend', 'Triangle');
  assert.equal(await text(plain, '.pads-legend-row'), 'TriangleHorn');
});

test('a failed load offers to try again, a failed save says so and the next change saves, failed state requests show nothing', async () => {
  const page = await openTab({ more: { load: [{ fail: 'the controller file is locked' }, { devices: [setupOf(WHEEL)] }] },
    state: [{ fail: 'no service' }, { connected: [wheel()] }] });
  await waitText(page, '.pads-load-error', 'the controller file is locked');
  await clickText(page, '.pads-failed .btn', 'Try again');
  await until(page, () => document.querySelector('.pads-device'));
  await until(page, () => document.querySelector('.pads-head .tag.ok'));
  assert.equal(await page.$('.pads .notice.danger'), null);

  writePads({ save: [{ fail: 'disk full' }, {}] });
  await choose(page, '.pads-axis-table tr[data-slot="0"]', 'Steering');
  await waitText(page, '.pads-save-error', 'Not saved: disk full');
  await choose(page, '.pads-axis-table tr[data-slot="1"]', 'Throttle');
  const saved = await savedWhen((d) => d[0].axes[1][0] === 1);
  assert.deepEqual(saved[0].axes[0], [0, false, 0]);
  await until(page, () => document.querySelector('.pads-saved') && !document.querySelector('.pads-save-error'));
});

test('by-action rows start a capture with Enter or Space, and Tab reaches every control', async () => {
  const page = await openTab({ devices: [setupOf(BOX, { buttons: [['horn', '0']] })], state: [{ connected: [box()] }],
    viewport: { width: 1280, height: 800 } });
  for (const key of ['Enter', ' ']) {
    await page.focus('.pads-action[data-action="gear_up"]');
    await page.keyboard.press(key);
    await until(page, () => document.querySelector('.pads-action.waiting[data-action="gear_up"]'));
    await page.keyboard.press('Escape');
    await until(page, () => !document.querySelector('.pads-capture'));
  }
  const count = await page.evaluate(() => {
    const all = [...document.querySelectorAll('.pads button:not([disabled]), .pads input:not([disabled]), .pads [tabindex="0"]')]
      .filter((el) => el.getClientRects().length > 0);
    all.forEach((el, i) => { el.dataset.mark = String(i); });
    return all.length;
  });
  await page.focus('.pads-device');
  const seen = new Set();
  for (let i = 0; i < count * 2 && seen.size < count; i += 1) {
    const mark = await page.evaluate(() => document.activeElement?.dataset.mark);
    if (mark !== undefined) seen.add(mark);
    await page.keyboard.press('Tab');
  }
  assert.equal(seen.size, count);
});

test('markup in names, 128 buttons and four hats, wild axis values and a devices file of the wrong shape draw and keep what is unused', async () => {
  const odd = { name: '<img src=x onerror="window.hacked=1">Pad', second: '7', axes: [[0, false, 0], [1, 'yes'], 'x'],
    buttons: [['horn', '0'], 'not a list', 5, null], more: 'none', latching: [3, 'a'], unknown: { keep: true } };
  const wild = live(odd.name, { axes: [[0, Number.NaN], [1, 5], [2, -7], [9, 1]], buttons: 500 });
  const hats = Array.from({ length: 4 }, (_, h) => [odd.name, 128 + h * 4]);
  const page = await openTab({ devices: [odd], state: [{ connected: [wild] }] });
  await until(page, () => document.querySelector('.pads-axis-table tr[data-slot="1"] .meter-mark'));
  assert.equal(await page.evaluate(() => window.hacked), undefined);
  const marks = await page.$$eval('.pads-axis-table .meter-mark', (l) => l.map((e) => parseFloat(e.style.left)));
  assert.ok(marks.every((x) => x >= 0 && x <= 100), String(marks));
  // A change elsewhere writes back the fields the page does not use as they were.
  await choose(page, '.pads-axis-table tr[data-slot="2"]', 'Clutch');
  const saved = await savedWhen((d) => d[0].axes[2][0] === 3);
  assert.deepEqual([saved[0].second, saved[0].buttons, saved[0].more, saved[0].unknown, saved[0].axes[1]],
    ['7', odd.buttons, 'none', { keep: true }, [1, 'yes']]);
  writePads({ state: [{ connected: [wild], pressed: [[odd.name, 127], ...hats] }, { connected: [wild] }] });
  await clickText(page, '.pads-buttons .segmented button', 'By button');
  await until(page, () => document.querySelectorAll('.pads-hat').length === 4);
  assert.equal(await page.$$eval('.pads-button-row', (l) => l.length), 128 + 16);
  assert.deepEqual(env.errors, []);
});

test('screenshots of a wheel, the assistant and the direction test in both themes', async () => {
  const dir = screenshots();
  const setup = setupOf(WHEEL, { axes: axes8({ 0: [0, false, 0], 1: [1, false, 24], 2: [2, true, 0] }), buttons: [['horn', '0'], ['gear_up', '1']], latching: [0] });
  for (const theme of ['dark', 'light']) {
    const page = await openTab({ devices: [setup], state: [{ connected: [wheel(pose({ 0: -0.4, 1: 0.2 }))] }] });
    await page.evaluate((th) => { document.documentElement.dataset.theme = th; }, theme);
    await until(page, () => document.querySelector('.pads-axis-table .meter-mark'));
    await page.screenshot({ path: join(dir, `controllers-wheel-${theme}.png`), fullPage: true });
    await clickText(page, '.pads-head .btn', 'Set up step by step');
    await until(page, () => document.querySelectorAll('.wizard-axis').length === 4);
    await page.screenshot({ path: join(dir, `controllers-assistant-${theme}.png`) });
    await wizardButton(page, 'Cancel');
    await clickText(page, '.pads-ffb .btn', 'Test the direction');
    await until(page, () => document.querySelector('.ffb-dialog'));
    await page.screenshot({ path: join(dir, `controllers-direction-${theme}.png`) });
  }
});
