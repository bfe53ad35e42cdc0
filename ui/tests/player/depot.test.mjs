// The Depot page through the page host on the drive fixture, with the real
// depot commands over a depot file written as the engine leaves it: filters
// and depots, adding through the bus picker, the fields of a bus, services,
// a bus whose vehicle is gone, tiles and runs, bad records and the keyboard.
import { test, before, after, afterEach } from '../suite.mjs';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { mkdirSync, writeFileSync, readFileSync } from 'node:fs';
import { setup, screenshots } from '../harness.mjs';
import { until, started, modules, watchBridge, texts, newToast, painted, pickItem } from '../app.mjs';

let env;
before(async () => { env = await setup({ drive: true, engine: true }); });
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
});
after(async () => { await env?.close(); });

const now = Math.floor(Date.now() / 1000);
const run = (more) => ({ time: now - 7200, map: 'maps\\Haselmark\\global.cfg', line: '', tour: '', metres: 0, seconds: 0, stops: 0, tickets: 0, crashes: 0, fuel: 0, ...more });
const bus = (more) => ({
  id: 'x', name: 'x', bus: 'Vehicles\\Brakel_LF\\lf10.bus', paint: '', plate: 'AA-001-AA', number: '', added: now - 86400, last_used: 0,
  sessions: 0, metres: 0, seconds: 0, stops: 0, tickets: 0, takings: 0, crashes: 0, fuel_used: 0, wear: [], history: [], group: '', ...more,
});
const RED = bus({
  id: 'a1', name: 'Old <b>Red</b>\u0007', bus: 'Vehicles\\Brakel_DX4\\city12_2.bus', paint: 'Haselmark Red', plate: 'AB-001-CD', number: '101',
  last_used: now - 3600, sessions: 3, metres: 12345.6, seconds: 7196.4, stops: 20, tickets: 33, takings: 1e300, crashes: 1, fuel_used: 12.34,
  wear: [['kmcounter_km', 1234], ['kmcounter_m', 400], ['engine_tank_content', 150.4], ['Dirt_Norm', 0.25], ['blinker_l_bulb_lifetime', -1]],
  history: [run({ line: '12', tour: '3', metres: 5000, seconds: 3720, stops: 5, tickets: 6 }), run({ time: now - 90000, metres: 800, seconds: 600 })],
  group: 'North',
});
const CLEAN = bus({ id: 'b2', name: 'Clean one', plate: 'CL-002-EA', metres: -50, wear: [['Dirt_Norm', 0], ['engine_tank_content', 80]] });
const GONE = bus({ id: 'c3', name: 'Gone bus', bus: 'Vehicles\\Removed\\gone.bus', plate: 'GO-003-NE', number: '7', group: 'North' });
const DEPOT = { buses: [RED, CLEAN, GONE], groups: ['North', 'South'] };

const depotPath = () => join(env.host.home, '.kelvara', 'depot.json');
const writeDepot = (depot) => {
  mkdirSync(join(env.host.home, '.kelvara'), { recursive: true });
  writeFileSync(depotPath(), JSON.stringify(depot));
};
const stored = () => JSON.parse(readFileSync(depotPath(), 'utf8'));

async function open({ depot = DEPOT, group = '', viewport } = {}) {
  await env.closePages();
  writeDepot(depot);
  const page = await env.open('/index.html', { init: [modules, watchBridge, { content: `localStorage.setItem('depot-group', ${JSON.stringify(group)});` }], viewport });
  await started(page);
  await until(page, async () => (await m()).S.vehicles?.length > 0);
  await page.evaluate(async () => (await m()).set({ page: 'depot' }));
  await until(page, () => document.querySelector('.depot-page .depot-row, .depot-page .empty'));
  // The page reads the depot once more as it comes up: a change typed before
  // that answer is in would be drawn over by it.
  await painted(page);
  await until(page, () => window.bridge.sent.filter((c) => c === 'depot_get').length === (window.bridge.read.depot_get || 0));
  await painted(page);
  return page;
}
const names = (page) => texts(page, '.depot-row-name');
const options = async (page) => {
  await page.click('.depot-groups .select-button');
  const shown = await texts(page, '.select-list .select-item');
  await page.keyboard.press('Escape');
  return shown;
};
const pick = (page, scope, label) => pickItem(page, `${scope} >> .select-button >> nth=0`, label);
const selectBus = async (page, id) => {
  await page.click(`.depot-row[data-id="${id}"]`);
  await until(page, (i) => document.querySelector(`.depot-row.chosen[data-id="${i}"]`) && document.querySelector('.depot-detail'), id);
  // The name field takes the chosen bus's name after the redraw: typed before, it would be overwritten.
  await until(page, () => document.querySelector('.depot-name-input').value === document.querySelector('.depot-detail .depot-name').textContent);
};

test('filters: a remembered depot that is gone shows all; counts; "No depot" only with depots and a bus in none', async () => {
  let page = await open({ group: 'Gone depot' });
  assert.deepEqual(await names(page), ['Old <b>Red</b>\u0007', 'Clean one', 'Gone bus']);
  assert.deepEqual(await options(page), ['All buses (3)', 'North (2)', 'South (0)', 'No depot']);
  // Only while a real depot is chosen can it be renamed or deleted.
  assert.deepEqual(await texts(page, '.depot-groups .btn'), ['New depot']);
  await pick(page, '.depot-groups', 'No depot');
  await until(page, () => document.querySelectorAll('.depot-row').length === 1);
  assert.deepEqual(await names(page), ['Clean one']);
  assert.equal(await page.evaluate(() => localStorage.getItem('depot-group')), '\u0001');
  await pick(page, '.depot-groups', 'South');
  await until(page, () => document.querySelectorAll('.depot-row').length === 0);
  assert.deepEqual(await texts(page, '.depot-list-card .empty-text'), ['Your buses show up here once added.']);
  assert.deepEqual(await texts(page, '.depot-groups .btn'), ['New depot', 'Rename the depot', 'Delete the depot']);

  // Every bus in a depot: no "No depot".
  page = await open({ depot: { buses: [RED, GONE], groups: ['North'] } });
  assert.deepEqual(await options(page), ['All buses (2)', 'North (2)']);
  // No depots at all: no "Depot" field either.
  page = await open({ depot: { buses: [CLEAN], groups: [] } });
  assert.deepEqual(await options(page), ['All buses (1)']);
  assert.deepEqual(await texts(page, '.depot-fields .field-label'), ['Name', 'Number plate', 'Livery', 'Fleet number']);
  // Nothing at all: the empty state alone.
  page = await open({ depot: { buses: [], groups: [] } });
  assert.deepEqual(await texts(page, '.depot-page .empty-text'), ['Your buses show up here once added.']);
  assert.equal(await page.$('.depot-groups'), null);
});

test('depots: a name taken in other letters keeps the dialog; deleting keeps the buses in none and shows all', async () => {
  const page = await open({ group: 'North' });
  assert.deepEqual(await names(page), ['Old <b>Red</b>\u0007', 'Gone bus']);
  await page.click('.depot-groups .btn:has-text("Rename the depot")');
  await page.fill('.dialog .input', 'south');
  assert.deepEqual(await newToast(page, () => page.click('.dialog .btn.primary')), ['There is already a depot called south', 'error']);
  assert.equal(await page.evaluate(() => document.querySelector('.dialog .input').value), 'south');
  await page.fill('.dialog .input', 'Nord');
  await page.keyboard.press('Enter');
  await until(page, () => !document.querySelector('.dialog') && document.querySelector('.depot-groups .select-label').textContent === 'Nord (2)');
  assert.deepEqual(stored().groups, ['Nord', 'South']);

  await page.click('.depot-groups .btn:has-text("Delete the depot")');
  assert.deepEqual(await texts(page, '.dialog .confirm-text'), ['The buses of Nord stay in the list, in no depot.']);
  await page.click('.dialog .btn.danger');
  await until(page, () => document.querySelectorAll('.depot-row').length === 3);
  assert.equal(await page.evaluate(() => document.querySelector('.depot-groups .select-label').textContent), 'All buses (3)');
  assert.deepEqual(stored().buses.map((b) => b.group), ['', '', '']);
  assert.deepEqual(stored().groups, ['South']);

  // A new depot is chosen at once.
  await page.click('.depot-groups .btn:has-text("New depot")');
  await page.fill('.dialog .input', 'West');
  await page.click('.dialog .btn.primary');
  await until(page, () => document.querySelector('.depot-groups .select-label').textContent === 'West (0)');
});

test('a read of the depot that answers late never draws over a rename made since', async () => {
  const page = await open({ group: 'North' });
  // A read asked before the rename answers after it (held until then), with the depot as it was.
  await env.script('depot_get', [{ value: DEPOT }, { real: true }]);
  await page.evaluate(() => window.bridge.hold('depot_get'));
  await env.emit('games-ended', {});
  await until(page, () => window.bridge.sent.filter((c) => c === 'depot_get').length > (window.bridge.read.depot_get || 0));
  await page.click('.depot-groups .btn:has-text("Rename the depot")');
  await page.fill('.dialog .input', 'Nord');
  await page.click('.dialog .btn.primary');
  await until(page, () => !document.querySelector('.dialog') && document.querySelector('.depot-groups .select-label').textContent === 'Nord (2)');
  await page.evaluate(() => window.bridge.release('depot_get'));
  await until(page, () => window.bridge.sent.filter((c) => c === 'depot_get').length === (window.bridge.read.depot_get || 0), undefined, 10000);
  await painted(page);
  assert.equal(await page.textContent('.depot-groups .select-label'), 'Nord (2)');
  assert.deepEqual(await page.evaluate(async () => (await m()).S.depotGroups), ['Nord', 'South']);
});

test('adding through the bus picker: in the chosen depot and selected, with a fleet number of the bus; under all buses in none', async () => {
  const page = await open({ group: 'South' });
  const add = async () => {
    await page.click('.page-head .btn.primary');
    await page.fill('.bus-picker .search input', 'LF 10');
    await page.click('.bus-picker .picker-row');
    return newToast(page, () => page.click('.bus-picker .dialog-foot .btn.primary'));
  };
  assert.deepEqual(await add(), ['Bus added to your depot.', 'ok']);
  await until(page, () => document.querySelectorAll('.depot-row').length === 1);
  let added = stored().buses[3];
  assert.equal(added.group, 'South');
  assert.ok(['101', '102', '205'].includes(added.number), added.number);
  assert.equal(added.bus, 'Vehicles/Brakel_LF/lf10.bus');
  assert.equal(await page.evaluate(() => document.querySelector('.depot-row.chosen').dataset.id), added.id);
  assert.equal(await page.evaluate(() => document.querySelector('.depot-name').textContent), added.name);

  await pick(page, '.depot-groups', 'All buses');
  await until(page, () => document.querySelectorAll('.depot-row').length === 4);
  await add();
  await until(page, () => document.querySelectorAll('.depot-row').length === 5);
  added = stored().buses[4];
  assert.equal(added.group, '');
  assert.equal(await page.evaluate(() => document.querySelector('.depot-row.chosen').dataset.id), added.id);
});

test('fields: plate upper case, empty texts send nothing, a failed change puts the value back, services', async () => {
  const page = await open();
  await selectBus(page, 'b2');
  const sent = () => page.evaluate(() => window.bridge.sent.filter((c) => c === 'depot_update').length);
  await page.fill('.depot-plate-input', '  xy-123-zz ');
  await page.press('.depot-plate-input', 'Enter');
  await until(page, () => document.querySelector('.depot-row.chosen .depot-row-sub').textContent.startsWith('XY-123-ZZ'));
  await until(page, () => window.bridge.read.depot_update === 1);
  assert.equal(stored().buses[1].plate, 'XY-123-ZZ');
  await page.fill('.depot-name-input', '   ');
  await page.press('.depot-name-input', 'Enter');
  await page.fill('.depot-plate-input', '');
  await page.press('.depot-plate-input', 'Enter');
  assert.equal(await sent(), 1);

  // A refused change: the shown name comes back and the page says why.
  await env.script('depot_update', [{ error: 'No depot bus b2' }]);
  await page.fill('.depot-name-input', 'Renamed');
  assert.deepEqual(await newToast(page, () => page.press('.depot-name-input', 'Enter')), ['No depot bus b2', 'error']);
  await until(page, () => document.querySelector('.depot-row.chosen .depot-row-name').textContent.trim() === 'Clean one'
    && document.querySelector('.depot-name-input').value === 'Clean one');
  await env.unscript();

  // Dirt 0: no wash; a fuel level: refuel.
  const disabled = () => page.evaluate(() => Object.fromEntries([...document.querySelectorAll('.depot-services .btn')].map((b) => [b.textContent.trim(), b.disabled])));
  assert.deepEqual(await disabled(), { Refuel: false, Wash: true, 'Repair all': true });
  assert.deepEqual(await texts(page, '.depot-state span'), ['80 L', 'Dirt 0 %']);

  await selectBus(page, 'a1');
  assert.deepEqual(await disabled(), { Refuel: false, Wash: false, 'Repair all': false });
  assert.deepEqual(await texts(page, '.depot-fault'), ['Left indicator bulb blownRepair']);
  await page.click('.depot-fault .btn');
  await until(page, () => document.querySelector('.depot-no-fault'));
  await page.click('.depot-services .btn:has-text("Wash")');
  await until(page, () => document.querySelector('.depot-services .btn:nth-child(2)').disabled);
  assert.deepEqual(await texts(page, '.depot-state span'), ['150 L', 'Dirt 0 %']);
  // The livery and the depot of the bus.
  await pick(page, '.depot-livery', 'Night Grey');
  await pick(page, '.depot-group-field', 'South');
  await until(page, () => window.bridge.read.depot_update === 4);
  assert.deepEqual([stored().buses[0].paint, stored().buses[0].group], ['Night Grey', 'South']);
});

test('a bus whose vehicle is gone; tiles and runs as drawn; bad records draw; keyboard; screenshots', async () => {
  const page = await open();
  await selectBus(page, 'c3');
  assert.ok(await page.$('.depot-stage-empty'));
  assert.deepEqual(await texts(page, '.depot-detail .notice'), ['gone: not installed']);
  assert.equal(await page.evaluate(() => document.querySelector('.depot-livery .select-button').disabled), true);
  assert.equal(await page.evaluate(() => document.querySelector('.depot-title .btn.primary').disabled), true);
  assert.deepEqual(await texts(page, '.depot-number-none'), ['None']);
  const disabled = () => page.evaluate(() => [...document.querySelectorAll('.depot-services .btn')].map((b) => b.disabled));
  assert.deepEqual(await disabled(), [true, true, true]);
  assert.deepEqual(await texts(page, '.depot-state span'), ['Dirt 0 %']);
  assert.deepEqual(await texts(page, '.tile[data-label="Odometer"] .tile-value'), ['never']);

  // The keyboard: Tab from one row reaches the next, Enter takes it.
  await page.focus('.depot-row[data-id="a1"]');
  await page.keyboard.press('Enter');
  await until(page, () => document.querySelector('.depot-row.chosen')?.dataset.id === 'a1' && document.querySelector('.depot-detail .tiles'));
  assert.deepEqual(await texts(page, '.depot-row[data-id="a1"] .depot-row-sub'), ['AB-001-CD - #101 - 1,234 km']);
  assert.deepEqual(await page.evaluate(() => document.querySelector('.depot-row[data-id="a1"] .depot-fault-mark').title), 'Left indicator bulb blown');
  assert.equal(await page.evaluate(() => document.querySelector('.depot-name').textContent), 'Old <b>Red</b>\u0007');
  assert.equal(await page.evaluate(() => document.querySelector('.depot-name b')), null);
  assert.match((await texts(page, '.depot-vehicle'))[0], /^Brakel City 12 two doors - 1 h ago$/);
  const tiles = await page.evaluate(() => [...document.querySelectorAll('.depot-detail .tile')].map((el) => [el.dataset.label, el.querySelector('.tile-value').textContent]));
  assert.deepEqual(tiles, [['Odometer', '1,234 km'], ['distance', '12.3 km'], ['hours driven', '1 h 59 min'], ['runs', '3'],
    ['stops served', '20'], ['tickets sold', '33'], ['takings', '1e+300'], ['fuel used', '12.3 L'], ['crashes', '1']]);
  const rows = await page.evaluate(() => [...document.querySelectorAll('.runs-table tbody tr')].map((r) => [...r.cells].map((c) => c.textContent.trim().replace(/\s+/g, ' '))));
  assert.deepEqual(rows, [['2 h ago', '12 / 3 Haselmark', '1:02', '5.0 km', '5', '6', '0'], [rows[1][0], 'Free drive Haselmark', '0:10', '0.8 km', '0', '0', '0']]);
  await page.focus('.depot-row[data-id="a1"]');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  await until(page, () => document.querySelector('.depot-row.chosen')?.dataset.id === 'b2');
  assert.deepEqual(await texts(page, '.tile[data-label="distance"] .tile-value'), ['-0.1 km']);
  assert.deepEqual(await texts(page, '.depot-detail .recent-runs .empty-text'), ['No runs yet. Drive a duty and it shows up here.']);

  // "Drive this bus" hands the bus to the duty.
  await selectBus(page, 'a1');
  await page.click('.depot-title .btn.primary');
  await until(page, async () => (await m()).S.page === 'drive');
  const choice = await page.evaluate(async () => (await m()).S.choice);
  assert.deepEqual([choice.bus, choice.plate, choice.number], [RED.bus, 'AB-001-CD', '101']);

  await page.evaluate(async () => (await m()).set({ page: 'depot' }));
  await until(page, () => document.querySelector('.depot-detail .tiles'));
  for (const theme of ['dark', 'light']) {
    await page.evaluate((th) => {
      document.documentElement.dataset.theme = th;
      return document.fonts.ready;
    }, theme);
    await page.screenshot({ path: join(screenshots(), `depot-${theme}.png`) });
  }
  assert.deepEqual(env.errors, []);
});

test('a failed depot read shows its text; a failed change keeps a later change of the same field', async () => {
  await env.script('depot_get', [{ error: 'reading depot.json: the text is not readable JSON' }]);
  let page = await open();
  await until(page, () => document.querySelector('.depot-page .notice.danger'));
  assert.deepEqual(await texts(page, '.depot-page .notice.danger'), ['reading depot.json: the text is not readable JSON']);
  await env.unscript();

  page = await open();
  await selectBus(page, 'b2');
  // The first change fails only after a second one is shown: the second stays.
  await env.script('depot_update', [{ error: 'disk full' }, { real: true }]);
  await page.evaluate(() => window.bridge.hold('depot_update'));
  const row = () => document.querySelector('.depot-row.chosen .depot-row-name').textContent.trim();
  await page.fill('.depot-name-input', 'First');
  await page.press('.depot-name-input', 'Enter');
  await until(page, () => document.querySelector('.depot-row.chosen .depot-row-name').textContent.trim() === 'First'
    && document.querySelector('.depot-name-input').value === 'First');
  // The field takes the saved name once more after the redraw; typed before, the second name would be lost.
  await painted(page);
  await page.fill('.depot-name-input', 'Second');
  await page.press('.depot-name-input', 'Enter');
  await until(page, () => window.bridge.read.depot_update === 1);
  await page.evaluate(() => window.bridge.release('depot_update'));
  await until(page, async () => (await m()).S.toasts.some((x) => x.text === 'disk full'));
  assert.equal(await page.evaluate(row), 'Second');
  assert.equal(stored().buses[1].name, 'Second');
});
