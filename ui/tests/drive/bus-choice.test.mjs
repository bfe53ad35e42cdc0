// The bus choice in chromium on the drive fixture (the real catalog's
// vehicles): families and names, the bus list and its options, the picker,
// favourites, and records that are not what they should be.
import { test, before, after, afterEach } from '../suite.mjs';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { setup, screenshots } from '../harness.mjs';
import { until, calls, seen, pickItem } from '../app.mjs';

let env;
before(async () => { env = await setup({ drive: true }); });
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
});
after(async () => { await env?.close(); });

const CITY2 = 'Vehicles/Brakel_DX4/city12_2.bus';
const LINE2 = 'Vehicles/Brakel_DX6/line2.bus';
const IBEX = 'Vehicles/Vetra_Ibex/ibex.bus';

const open = async () => {
  const page = await env.open('/test/drive-steps.html');
  await until(page, async () => window.booted && (await import('/js/store.js')).S.vehicles?.length > 0);
  return page;
};
const duty = (page, patch) => page.evaluate(async (p) => {
  const { choose } = await import('/js/data.js');
  choose(p);
}, patch);
const choice = (page) => page.evaluate(async () => (await import('/js/store.js')).S.choice);
const rows = (page, selector) => page.$$eval(selector, (list) => list.map((r) => r.querySelector('.tree-title').textContent));
// Picks `label` in the kit's drop-down inside `scope`.
const pick = (page, scope, label) => pickItem(page, `${scope} >> .select-button >> nth=0`, label);

test('makers and families of the name rules and of the real vehicle list', async () => {
  const page = await open();
  const got = await page.evaluate(() => {
    const { withoutMaker, families } = window.busList;
    const fam = (folder, types) => families(types.map((type, i) => ({ name: `K ${type}`, manufacturer: 'K', type_name: type, file: `Vehicles/${folder}/b${i}.bus` })))
      .map((f) => [f.name, f.versions.map((v) => v.label)]);
    return {
      without: [['Brakel', 'Brakel'], ['Brakel - City', 'Brakel'], ['brakel\u2013City', 'Brakel'], ['City', 'Brakel'], ['Brakel: /City', 'Brakel'], ['City', '']]
        .map(([n, m]) => withoutMaker(n, m)),
      doors: fam('City_12', ['City 12 two doors', 'City 12 three doors']),
      line: fam('Line', ['Line 2', 'Line 2 Facelift']),
      hyphen: fam('Metro', ['Metro - A', 'Metro - B']),
      none: fam('Odd_Folder', ['Alpha', 'Beta']),
      order: fam('Many', ['X 10', 'X 9', 'X 1']),
    };
  });
  assert.deepEqual(got.without, ['Brakel', 'City', 'City', 'City', 'City', 'City']);
  assert.deepEqual(got.doors, [['City 12', ['three doors', 'two doors']]]);
  assert.deepEqual(got.line, [['Line', ['2', '2 Facelift']]]);
  assert.deepEqual(got.hyphen, [['Metro', ['A', 'B']]]);
  assert.deepEqual(got.none, [['Odd Folder', ['Alpha', 'Beta']]]);
  assert.deepEqual(got.order, [['X', ['1', '9', '10']]]);
  const real = await page.evaluate(async () => window.busList.families((await import('/js/store.js')).S.vehicles)
    .map((f) => [f.maker, f.name, f.versions.map((v) => v.label)]));
  assert.deepEqual(real, [
    ['Brakel', 'Brakel LF 10', ['LF 10']],
    ['Brakel', 'City 12', ['three doors', 'two doors']],
    ['Brakel', 'Line', ['2', '2 Facelift']],
    ['Kovar', 'Kovar T3', ['T3', 'T3 Facelift']],
    ['Kovar', 'Kovar TR 12', ['TR 12']],
    ['M\u00FChlbauer', 'MB 300', ['A', 'B', 'C']],
    ['Vetra', 'Vetra Ibex', ['Ibex']],
  ]);
});

test('the bus list: a one-bus maker, searching, the starred filter, taking a bus and the hand-picked depot file', async () => {
  const page = await open();
  await duty(page, { bus: CITY2, paint: '' });
  await page.evaluate(() => window.show('list'));
  // The duty's maker and family are open, its row chosen.
  await until(page, () => document.querySelector('.bus-row.chosen')?.dataset.file === 'Vehicles/Brakel_DX4/city12_2.bus');
  assert.deepEqual(await rows(page, '.maker-row'), ['Brakel', 'Kovar', 'M\u00FChlbauer']);
  assert.deepEqual(await rows(page, '.bus-row'), ['LF 10', 'three doors', 'two doors', 'Vetra']);
  assert.equal(await page.textContent('.bus-count'), '12 buses');

  await page.fill('.bus-list .search input', 'mb 300');
  await until(page, () => document.querySelectorAll('.bus-row').length === 3);
  assert.deepEqual(await rows(page, '.bus-row'), ['A', 'B', 'C']);
  await page.fill('.bus-list .search input', '');

  // Starred: every maker open, families not.
  await page.evaluate(() => ['Vehicles/Muehlbauer_MB/mb_a.bus', 'Vehicles/Muehlbauer_MB/mb_b.bus'].forEach(window.busList.toggleFavourite));
  await page.click('.bus-list .segmented button:has-text("Starred")');
  await until(page, () => document.querySelector('.family-row') && !document.querySelector('.bus-row'));
  assert.deepEqual(await rows(page, '.maker-row'), ['M\u00FChlbauer']);
  assert.equal(await page.getAttribute('.family-row', 'aria-expanded'), 'false');
  await page.click('.family-row');
  assert.deepEqual(await rows(page, '.bus-row'), ['A', 'B']);
  await page.click('.bus-list .segmented button:has-text("Mods")');
  assert.deepEqual(await rows(page, '.bus-row'), ['Vetra']);
  await page.click('.bus-list .segmented button:has-text("All")');

  // A hand-picked depot file that lies with the new bus stays hand-picked.
  await duty(page, { hof: 'haselmark depot', hof_manual: true });
  await page.click('.maker-row:has-text("Brakel")');
  await page.click('.maker-row:has-text("Brakel")');
  await page.click('.family-row:has-text("Line")');
  await page.click('.bus-row[data-file$="line2.bus"]');
  let c = await choice(page);
  assert.deepEqual([c.bus, c.paint, c.hof_manual], [LINE2, '', true]);
  assert.ok(['101', '102', '205'].includes(c.number), c.number);
  await duty(page, { hof: 'Elsewhere', hof_manual: true });
  // A maker of one bus is one row without a chevron that takes the bus.
  await page.click('.bus-row:has-text("Vetra")');
  c = await choice(page);
  assert.deepEqual([c.bus, c.hof_manual], [IBEX, false]);
  assert.equal(await page.locator('.maker-row:has-text("Vetra")').count(), 0);

  // The star saves the whole list.
  await env.invocations();
  await page.locator('.bus-row:has-text("Vetra") .bus-star').click({ force: true });
  const saved = calls(await seen(env, 'favourites_save'), 'favourites_save').at(-1);
  assert.deepEqual(saved, { list: ['vehicles/muehlbauer_mb/mb_a.bus', 'vehicles/muehlbauer_mb/mb_b.bus', 'vehicles/vetra_ibex/ibex.bus'] });
});

test('the bus options: livery stepping, onboard computers, a typed fleet number, the depot file', async () => {
  const page = await open();
  await duty(page, { bus: CITY2, paint: '', number: '', setvars: {}, hof: '', hof_manual: false });
  await page.evaluate(() => window.show('options'));
  await until(page, () => document.querySelector('.livery-at')?.textContent === '1 / 4');
  await page.click('button[title="Preview next livery"]');
  assert.equal((await choice(page)).paint, 'Haselmark Red');
  await page.click('button[title="Preview previous livery"]');
  await page.click('button[title="Preview previous livery"]');
  assert.equal((await choice(page)).paint, 'Night Grey');
  await until(page, () => document.querySelector('.livery-at')?.textContent === '4 / 4');

  assert.deepEqual(await page.$$eval('.onboard-computer .field-label', (l) => l.map((x) => x.textContent)),
    ['Onboard computer', 'Onboard computer (Ticket_Printer)']);
  await pick(page, '.onboard-computer >> nth=0', '1 - Kossfeld Blue');
  assert.deepEqual((await choice(page)).setvars, { Ibis_Type: '1' });
  await pick(page, '.onboard-computer >> nth=1', '3 - Night Grey');
  assert.deepEqual((await choice(page)).setvars, { Ibis_Type: '1', Ticket_Printer: '3' });
  await pick(page, '.onboard-computer >> nth=0', 'Automatic');
  assert.deepEqual((await choice(page)).setvars, { Ticket_Printer: '3' });

  await page.click('.bus-more summary');
  await page.fill('.fleet-number', ' 102 ');
  await page.press('.fleet-number', 'Enter');
  await page.locator('.fleet-number').blur();
  await until(page, () => document.querySelector('.fleet-number').value === '');
  assert.equal((await choice(page)).number, '102');
  assert.match(await page.textContent('.bus-details .select-label'), /^102 - HM-KV 102$/);
  await page.fill('.fleet-number', '77');
  await page.locator('.fleet-number').blur();
  assert.equal((await choice(page)).number, '77');
  await pick(page, '.bus-details .field:has-text("Depot file")', 'Kossfeld Yard');
  assert.deepEqual([(await choice(page)).hof, (await choice(page)).hof_manual], ['Kossfeld Yard', true]);
  await pick(page, '.bus-details .field:has-text("Depot file")', 'Automatic');
  assert.equal((await choice(page)).hof_manual, false);
  // The details stay open for the next time.
  assert.equal(await page.evaluate(() => localStorage.getItem('bus-details')), '1');

  // A missing pack is named.
  await duty(page, { bus: 'Vehicles/Muehlbauer_MB/mb_a.bus' });
  await until(page, () => document.body.textContent.includes('Parts of this bus come from packs that are not installed: Absent_Pack'));
});

test('the picker: the selection starts at the duty, takes bus and paint; the depot\'s picker never changes the duty', async () => {
  const page = await open();
  await duty(page, { bus: CITY2, paint: 'Kossfeld Blue' });
  await page.evaluate(() => window.show('picker'));
  await until(page, () => document.querySelector('.picker-row.chosen')?.dataset.file === 'Vehicles/Brakel_DX4/city12_2.bus');
  assert.equal(await page.textContent('.picker-right .picker-name'), 'Brakel City 12 two doors');
  assert.equal(await page.textContent('.picker-right .select-label'), 'Kossfeld Blue');
  // Trams are offered, so the mode choice is there; the tram is refused on Haselmark.
  assert.equal(await page.locator('.picker-left .select-button').count(), 2);
  await page.fill('.picker-left .search input', 't3');
  await until(page, () => document.querySelectorAll('.picker-row').length === 2);
  await page.click('.picker-row:has-text("T3 Facelift")');
  await until(page, () => document.body.textContent.includes('Choose another map or vehicle.'));
  await page.fill('.picker-left .search input', '');
  await page.click('.picker-row:has-text("Ibex")');
  await pick(page, '.picker-right .field', 'Sand');
  await page.click('.dialog-foot button:has-text("Take this bus")');
  const c = await choice(page);
  assert.deepEqual([c.bus, c.paint, c.hof_manual], [IBEX, 'Sand', false]);
  assert.ok(await page.evaluate(() => window.log.some((e) => e[0] === 'close')));

  const before = JSON.stringify(await choice(page));
  await page.evaluate(() => window.show('picker', { depot: true, title: 'Pick a depot bus', yes: 'Add' }));
  await until(page, () => document.querySelector('.dialog-head h2')?.textContent === 'Pick a depot bus');
  await page.dblclick('.picker-row:has-text("LF 10")');
  assert.deepEqual(await page.evaluate(() => window.log.filter((e) => e[0] === 'take')), [['take', { bus: 'Vehicles/Brakel_LF/lf10.bus', paint: '' }]]);
  assert.equal(JSON.stringify(await choice(page)), before);
});

test('records that are not what they should be are drawn as text', async () => {
  const page = await open();
  const paints = Array.from({ length: 10000 }, (_, i) => `Paint ${i}`);
  await page.evaluate(async (many) => {
    const { set } = await import('/js/store.js');
    const { choose } = await import('/js/data.js');
    set({ vehicles: [
      { file: 'Vehicles/Odd/a.bus', name: '<b>Bold</b> \u2013 Bus', manufacturer: '<i>M</i>', paints: many, numbers: 5, variables: [null, { onboard_computer: true, values: 'x' }], hofs: {}, transport: 'bus' },
      { file: 'Vehicles/Odd/b.bus', name: 7, type_name: null, manufacturer: '<i>M</i>', paints: 'x', missing_packs: [3] },
      { name: 'no file' },
      null,
    ] });
    choose({ bus: 'Vehicles/Odd/a.bus', paint: 'Paint 9999' });
    window.show('list');
  }, paints);
  await until(page, () => document.querySelector('.bus-row.chosen'));
  assert.ok((await page.textContent('.bus-list')).includes('<b>Bold</b> - Bus'));
  assert.equal(await page.textContent('.livery-at'), '10001 / 10001');
  await page.evaluate(() => window.show('picker'));
  await until(page, () => document.querySelector('.picker-name'));
  assert.equal(await page.textContent('.picker-name'), '<b>Bold</b> - Bus');
  assert.deepEqual(env.errors, []);
});

test('screenshots of the bus list with its options and of the picker, dark and light', async () => {
  const page = await open();
  await duty(page, { bus: CITY2, paint: 'Kossfeld Blue' });
  const dir = screenshots();
  for (const theme of ['dark', 'light']) {
    await page.evaluate((th) => {
      document.documentElement.dataset.theme = th;
      window.show('list');
    }, theme);
    await until(page, () => document.querySelector('.bus-row.chosen'));
    await page.screenshot({ path: join(dir, `bus-list-${theme}.png`) });
    await page.evaluate(() => window.show('picker'));
    await until(page, () => document.querySelector('.picker-name'));
    await page.screenshot({ path: join(dir, `bus-picker-${theme}.png`) });
    await page.evaluate(() => window.show(null));
  }
});
