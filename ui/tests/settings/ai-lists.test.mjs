// The AI Lists tab of the Settings page in chromium through the page host, on
// a generated map (plain groups, a rail group, a depot with two types and two
// lines it serves) with installed buses, cars and an aircraft, through the
// real AI-list commands: the three tabs, the picker, save, reset and discard,
// the library's reads, a command that fails, keys only, bad input, the phone
// host and screenshots.
import { test, before, after, afterEach } from '../suite.mjs';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { setup, screenshots } from '../harness.mjs';
import { until, started, modules, watchBridge, calls, seen } from '../app.mjs';

let env;
before(async () => { env = await setup({ aiLists: true }); });
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
});
after(async () => { await env?.close(); });

const MAP = 'maps/Lindenau/global.cfg';

// The Settings page on its AI Lists tab with the duty on the generated map.
async function aiTab({ init, wait = true, ...options } = {}) {
  const page = await env.open('/index.html', { init: [() => localStorage.clear(), modules, watchBridge, ...[].concat(init || [])], ...options });
  await started(page);
  await until(page, async () => Array.isArray((await m()).S.maps));
  await page.evaluate(async (map) => {
    const { set, S } = await m();
    const file = S.maps.find((x) => x.file.toLowerCase().replace(/\\/g, '/') === map.toLowerCase())?.file;
    set({ choice: { ...S.choice, map: file || S.choice.map, date: '2001-02-03' }, page: 'settings' });
  }, MAP);
  await until(page, () => document.querySelector('.settings-category[data-category="ailists"]'));
  await page.click('.settings-category[data-category="ailists"]');
  if (wait) await until(page, () => document.querySelector('.ai-side-item') || document.querySelector('.ai-lists .notice.danger'));
  return page;
}

const ai = (page) => page.evaluate(async () => JSON.parse(JSON.stringify((await m()).S.ai, (k, v) => (k === 'libIndex' || k === 'libHay' ? undefined : v))));
const sideTitles = (page) => page.evaluate(() => [...document.querySelectorAll('.ai-side-item .ai-side-title')].map((e) => e.textContent));
const chooseTab = (page, label) => page.click(`.ai-bar .segmented button:text-is("${label}")`);
const chooseSide = (page, title) => page.click(`.ai-side-item:has(.ai-side-title:text-is("${title}"))`);
const rowNames = (page) => page.evaluate(() => [...document.querySelectorAll('.ai-main .ai-row .ai-vehicle-name')].map((e) => e.textContent));
const groupOf = (s, name) => s.groups.find((g) => g.name === name);

// Picks in the open picker: ticks each name (several) or selects the one.
async function pick(page, names, { tick = false, kind } = {}) {
  await until(page, () => document.querySelector('.ai-picker .ai-pick-row'));
  if (kind) await page.click(`.ai-picker .segmented button:text-is("${kind}")`);
  for (const name of names) {
    const row = page.locator('.ai-picker .ai-pick-row', { has: page.locator(`.ai-pick-main > div:first-child:text-is("${name}")`) });
    if (tick) await row.locator('input[type=checkbox]').check();
    else await row.locator('.ai-pick-main').click();
  }
  await page.click(tick ? `.ai-picker .dialog-foot button:has-text("Add the ${names.length} ticked")` : '.ai-picker .dialog-foot button:has-text("Use this vehicle")');
  await until(page, () => !document.querySelector('.ai-picker'));
}

test('traffic: no rail group; add several, replace and remove vehicles; weight shares; "Reset group" only on a changed group', async () => {
  const page = await aiTab();
  const titles = await sideTitles(page);
  assert.deepEqual(titles.sort(), ['Airport <b>planes</b>', 'Town cars']);
  assert.equal(await page.locator('.ai-side-item b').count(), 0, 'a name with markup is text');
  await chooseSide(page, 'Town cars');
  await until(page, () => document.querySelectorAll('.ai-main .ai-row').length === 2);
  assert.deepEqual(await page.$$eval('.ai-main .ai-share', (e) => e.map((x) => x.textContent)), ['75%', '25%']);
  assert.equal(await page.locator('.ai-main button:has-text("Reset group")').count(), 0);

  await page.click('.ai-main button:has-text("Add vehicle")');
  assert.equal(await page.textContent('.ai-picker .dialog-head h2'), 'Add a vehicle');
  await pick(page, ['Brakel Solo', 'Brakel City'], { tick: true, kind: 'Buses' });
  await until(page, () => document.querySelectorAll('.ai-main .ai-row').length === 4);
  let s = await ai(page);
  assert.deepEqual(groupOf(s, 'Town cars').vehicles.slice(2), [{ file: 'Vehicles\\Buses\\solo.bus', weight: 1 }, { file: 'Vehicles\\Buses\\city.bus', weight: 1 }]);
  await until(page, () => [...document.querySelectorAll('.ai-main .ai-share')].map((x) => x.textContent).join() === '50%,17%,17%,17%');
  assert.equal(await page.locator('.ai-main button:has-text("Reset group")').count(), 1);

  await page.locator('.ai-main .ai-row').nth(1).locator('button:has-text("Replace")').click();
  assert.equal(await page.textContent('.ai-picker .dialog-head h2'), 'Replace with');
  assert.equal(await page.locator('.ai-picker input[type=checkbox]').count(), 0, 'one at a time');
  await pick(page, ['Brakel Artic <i>18</i>']);
  await page.locator('.ai-main .ai-row').nth(2).locator('button[title="Remove"]').click();
  await page.locator('.ai-main .ai-row').nth(0).locator('.ai-weight').fill('');
  await page.locator('.ai-main .ai-row').nth(1).locator('.ai-weight').fill('-5');
  s = await ai(page);
  assert.deepEqual(groupOf(s, 'Town cars').vehicles, [
    { file: 'Vehicles\\Cars\\hatch.rvh', weight: 0 }, { file: 'Vehicles\\Buses\\artic.bus', weight: 0 }, { file: 'Vehicles\\Buses\\city.bus', weight: 1 }]);
  await until(page, () => [...document.querySelectorAll('.ai-main .ai-share')].map((x) => x.textContent).join() === '0%,0%,100%');
  assert.ok(await page.isVisible('.ai-savebar'));

  await page.click('.ai-main button:has-text("Reset group")');
  await until(page, () => document.querySelectorAll('.ai-main .ai-row').length === 2 && !document.querySelector('.ai-savebar'));
  assert.equal(await page.locator('.ai-main button:has-text("Reset group")').count(), 0);
});

test('depot: add a type with three buses, add a bus, paints from the command ("Its own paint" alone when it fails), validity', async () => {
  const page = await aiTab();
  await chooseTab(page, 'Depot buses');
  await until(page, () => document.querySelectorAll('.ai-type').length === 2);
  assert.deepEqual(await sideTitles(page), ['Lindenau Depot']);
  // City has two repaints; the command fails for the next type asked.
  await until(page, () => document.querySelector('.ai-type[data-file$="city.bus"] .ai-paint')?.options.length === 3);
  assert.deepEqual(await page.$$eval('.ai-type[data-file$="city.bus"] .ai-bus:first-child .ai-paint option', (o) => o.map((x) => x.textContent)),
    ['Its own paint', 'Lindenau Red', 'Night Blue']);
  await env.script('ai_vehicle_paints', [{ error: 'no paints here' }]);
  await page.click('.ai-main button:has-text("Add type")');
  assert.equal(await page.textContent('.ai-picker .dialog-head h2'), 'Add a type to the depot');
  await pick(page, ['Brakel Artic <i>18</i>']);
  await until(page, () => document.querySelectorAll('.ai-type').length === 3);
  assert.deepEqual(await page.$$eval('.ai-type:nth-child(3) .ai-number', (e) => e.map((x) => x.value)), ['31', '32', '33']);
  await until(page, async () => ((await m()).S.ai.paintsAsked || []).length === 3 && Object.keys((await m()).S.ai.paints).length === 3);
  assert.deepEqual(await page.$$eval('.ai-type:nth-child(3) .ai-bus:first-child .ai-paint option', (o) => o.map((x) => x.textContent)), ['Its own paint']);

  await page.locator('.ai-type').nth(0).locator('button:has-text("Add bus")').click();
  await until(page, () => document.querySelectorAll('.ai-type:nth-child(1) .ai-bus').length === 4);
  assert.equal(await page.locator('.ai-type').nth(0).locator('.ai-number').nth(3).inputValue(), '34');
  await page.locator('.ai-type').nth(0).locator('.ai-paint').nth(0).selectOption('Night Blue');
  // Replacing the type clears its buses' paints and keeps numbers and plates.
  await page.locator('.ai-type').nth(0).locator('button:has-text("Replace type")').click();
  await pick(page, ['Brakel Solo']);
  const depot = (await ai(page)).groups.find((g) => g.depot);
  assert.deepEqual(depot.typgroups[0].entries.map((e) => [e.number, e.registration, e.paint]),
    [['12', 'LI 12', ''], ['A7', 'LI 7', ''], ['30', 'LI 30', ''], ['34', '', '']]);
  assert.equal(depot.typgroups[0].file, 'Vehicles\\Buses\\solo.bus');
  assert.equal(await page.locator('.ai-side-item .ai-count').textContent(), '10');
  assert.equal(await page.locator('.ai-side-item .ai-changed').count(), 1);

  // Validity as the answer gives it.
  await page.evaluate(async () => {
    const { set, S } = await m();
    const groups = JSON.parse(JSON.stringify(S.ai.groups));
    const d = groups.find((g) => g.depot);
    d.typgroups[1].entries[0].from = 20000101;
    d.typgroups[1].entries[1].to = 20121231;
    set({ ai: { ...S.ai, groups } });
  });
  await until(page, () => [...document.querySelectorAll('.ai-type:nth-child(2) .ai-valid')].map((e) => e.textContent).join('|')
    === '2000-01-01 to always|always to 2012-12-31|');
});

test('lines: search, the three-way switch, the share slider, a type the depot lacks added there with three buses', async () => {
  const page = await aiTab();
  await chooseTab(page, 'Lines');
  await until(page, () => document.querySelector('.ai-side-search') && document.querySelectorAll('.ai-side-item').length === 2);
  assert.deepEqual((await sideTitles(page)).sort(), ['17', '5'], 'the line of the plain group is left out');
  await page.fill('.ai-side-search input', '1');
  await until(page, () => document.querySelectorAll('.ai-side-item').length === 1);
  await page.fill('.ai-side-search input', 'nope');
  await until(page, () => document.querySelector('.ai-lists .empty b')?.textContent === 'No lines use a depot here');
  await page.fill('.ai-side-search input', '');
  await chooseSide(page, '5');
  await until(page, () => document.querySelector('.ai-main h2')?.textContent === 'Line 5');
  assert.match(await page.textContent('.ai-main'), /drawn from its depot as the map says/);

  await page.click('.ai-mode button:text-is("Mostly these types")');
  await until(page, () => document.querySelector('.ai-factor input[type=range]'));
  await page.locator('.ai-factor input[type=range]').fill('10');
  await until(page, () => document.querySelector('.ai-factor .slider-value').textContent === '10%');
  assert.deepEqual((await ai(page)).rules, [{ line: '5', mode: 'prefer', factor: 0.1, types: [] }]);
  await page.locator('.ai-factor input[type=range]').fill('100');
  assert.equal((await ai(page)).rules[0].factor, 1);
  await page.locator('.ai-factor input[type=range]').fill('55');
  assert.equal((await ai(page)).rules[0].factor, 0.55);

  await page.click('.ai-main button:has-text("Add type")');
  assert.equal(await page.textContent('.ai-picker .dialog-head h2'), 'Add a type to the line');
  assert.match(await page.textContent('.ai-picker'), /A type the depot does not have yet is added to it with a few buses\./);
  await pick(page, ['Brakel Artic <i>18</i>', 'Brakel City'], { tick: true });
  await until(page, async () => (await m()).S.toasts.some((x) => x.text === 'Brakel Artic <i>18</i> was added to Lindenau Depot, with a few buses.'));
  const s = await ai(page);
  assert.deepEqual(s.rules[0].types, ['Vehicles\\Buses\\artic.bus', 'Vehicles\\Buses\\city.bus']);
  const depot = s.groups.find((g) => g.depot);
  assert.deepEqual(depot.typgroups.map((x) => [x.file, x.entries.map((e) => e.number).join()]), [
    ['Vehicles\\Buses\\city.bus', '12,A7,30'], ['Vehicles\\Buses\\solo.bus', '12,A7,30'], ['Vehicles\\Buses\\artic.bus', '31,32,33']]);
  assert.equal((await page.evaluate(async () => (await m()).S.toasts.map((x) => x.text))).filter((x) => x.includes('was added')).length, 1);

  await page.click('.ai-mode button:text-is("As the map has it")');
  assert.deepEqual((await ai(page)).rules, []);
});

test('save, reload, reset and discard through the real commands; the library read plainly first, then refreshed', async () => {
  await env.invocations();
  let page = await aiTab();
  await chooseSide(page, 'Town cars');
  await page.locator('.ai-main .ai-row').nth(0).locator('.ai-weight').fill('9');
  await until(page, () => document.querySelector('.ai-savebar'));
  assert.equal(await page.isDisabled('.ai-map button'), true, 'no other map while edits are unsaved');
  await page.click('.ai-savebar button:has-text("Save")');
  await until(page, async () => (await m()).S.toasts.some((x) => x.text === 'Saved. The next game you start uses these lists.'));
  await until(page, () => !document.querySelector('.ai-savebar') && document.querySelector('.ai-bar .tag')?.textContent === 'This map has your changes');
  let log = await seen(env, 'ai_lists_save');
  const saved = calls(log, 'ai_lists_save')[0];
  assert.equal(saved.date, '2001-02-03');
  assert.deepEqual(saved.groups.find((g) => g.name === 'Town cars').vehicles[0], { file: 'Vehicles\\Cars\\hatch.rvh', weight: 9 });
  assert.deepEqual(calls(log, 'ai_vehicles'), [{ refresh: false }]);

  // Another visit of the tab reads the library afresh.
  await page.evaluate(async () => (await m()).set({ page: 'drive' }));
  await until(page, () => !document.querySelector('.ai-lists'));
  await page.evaluate(async () => (await m()).set({ page: 'settings' }));
  await until(page, () => document.querySelector('.ai-lists'));
  log = await seen(env, 'ai_vehicles', 1, []);
  assert.deepEqual(calls(log, 'ai_vehicles'), [{ refresh: true }]);

  // A reload reads the saved lists.
  await env.closePages();
  page = await aiTab();
  await until(page, () => document.querySelector('.ai-bar .tag')?.textContent === 'This map has your changes');
  assert.equal(groupOf(await ai(page), 'Town cars').vehicles[0].weight, 9);

  // Discard brings back the read copies.
  await chooseSide(page, 'Town cars');
  await page.locator('.ai-main .ai-row').nth(1).locator('button[title="Remove"]').click();
  await until(page, () => document.querySelector('.ai-savebar'));
  await page.click('.ai-savebar button:has-text("Discard")');
  await until(page, () => !document.querySelector('.ai-savebar') && document.querySelectorAll('.ai-main .ai-row').length === 2);

  // Reset asks first, then restores the map's own lists.
  await page.click('.ai-bar button:has-text("Reset the map")');
  await until(page, () => document.querySelector('.dialog h2')?.textContent === 'Reset the AI lists?');
  await page.click('.dialog-foot button:has-text("Reset")');
  await until(page, async () => (await m()).S.toasts.some((x) => x.text === 'The map has its own lists again.'));
  await until(page, () => !document.querySelector('.ai-bar .tag') && document.querySelector('.ai-side-item'));
  const s = await ai(page);
  assert.equal(s.data.edited, false);
  assert.equal(groupOf(s, 'Town cars').vehicles[0].weight, 3);
  assert.equal(await page.isDisabled('.ai-bar button:has-text("Reset the map")'), true);
});

test('the picker over a large library: 300 rows and "Type to narrow the list down."; "Nothing found"; keys only with focus kept inside', async () => {
  const lib = Array.from({ length: 450 }, (_, i) => ({ file: `Vehicles\\Big\\v${i}.bus`, name: `City bus ${i}`, folder: 'Big', kind: i % 3 ? 'bus' : 'ai' }));
  await env.script('ai_vehicles', [{ value: lib }]);
  const page = await aiTab();
  await chooseSide(page, 'Town cars');
  // Keys only: the side list, then the picker.
  await page.focus('.ai-side-item:has(.ai-side-title:text-is("Airport <b>planes</b>"))');
  await page.keyboard.press('Enter');
  await until(page, () => document.querySelector('.ai-main h2')?.textContent === 'Airport <b>planes</b>');
  await page.focus('.ai-main button:has-text("Add vehicle")');
  await page.keyboard.press('Enter');
  await until(page, () => document.querySelectorAll('.ai-picker .ai-pick-row').length === 300);
  assert.equal(await page.textContent('.ai-picker .ai-more'), 'Type to narrow the list down.');
  assert.equal(await page.evaluate(() => document.activeElement.closest('.ai-picker .search') !== null), true, 'the search has the focus');
  await page.keyboard.type('zzz');
  await until(page, () => document.querySelector('.ai-picker .ai-none')?.textContent === 'Nothing found');
  await page.keyboard.press('Control+a');
  await page.keyboard.type('bus 441');
  await until(page, () => document.querySelectorAll('.ai-picker .ai-pick-row').length === 1 && !document.querySelector('.ai-picker .ai-more'));
  // Tab goes round inside the dialog only.
  for (let i = 0; i < 40; i += 1) {
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => !!document.activeElement.closest('.ai-picker')), true);
  }
  await page.focus('.ai-pick-row[data-file$="v441.bus"] .ai-pick-main');
  await page.keyboard.press('Enter');
  await until(page, () => document.querySelector('.ai-pick-row.chosen')?.dataset.file.endsWith('v441.bus'));
  await page.focus('.ai-picker .dialog-foot button:has-text("Use this vehicle")');
  await page.keyboard.press('Enter');
  await until(page, () => !document.querySelector('.ai-picker'));
  assert.deepEqual(groupOf(await ai(page), 'Airport <b>planes</b>').vehicles.map((v) => v.file), ['Vehicles\\Planes\\jet.bus', 'Vehicles\\Big\\v441.bus']);
  // A number field from the keys.
  await page.focus('.ai-main .ai-row:nth-child(2) .ai-weight');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  assert.equal(groupOf(await ai(page), 'Airport <b>planes</b>').vehicles[1].weight, 3);
});

test('until the commands answer: their error in the danger notice, the map selector usable', async () => {
  await env.script('ai_lists', [{ error: 'Command ai_lists not found' }]);
  await env.script('ai_vehicles', [{ error: 'Command ai_vehicles not found' }]);
  const page = await aiTab();
  await until(page, () => document.querySelector('.ai-lists .notice.danger')?.textContent.includes('not found'));
  assert.equal(await page.isDisabled('.ai-map button'), false);
  await env.unscript();
  // Choosing another map reads again, now through the real command.
  const first = await page.evaluate(async () => (await m()).S.ai.map);
  const asked = await page.evaluate(() => window.bridge.sent.filter((c) => c === 'ai_lists').length);
  await page.click('.ai-map .select-button');
  await page.click('.select-list .select-item:not(.current)');
  await until(page, async (was) => {
    const a = (await m()).S.ai;
    return a.map !== was && a.loaded === `${a.map}|2001-02-03`;
  }, first);
  assert.equal(await page.evaluate(() => window.bridge.sent.filter((c) => c === 'ai_lists').length), asked + 1);
});

test('bad input: markup as text, control characters and 10,000 characters sent as typed, 500 groups and 2,000 depot buses draw', async () => {
  const groups = [];
  for (let i = 0; i < 500; i += 1) groups.push({ name: `<img src=x onerror="window.hit=1">Group ${i}`, depot: false, hof: null, vehicles: [{ file: `Vehicles\\Cars\\c${i}.rvh`, weight: 1 }], typgroups: [], random: i === 0, modified: false });
  const entries = Array.from({ length: 1000 }, (_, i) => ({ number: String(i + 1), registration: `LI ${i}`, paint: '', from: null, to: null }));
  groups.push({ name: 'Big <b>depot</b>', depot: true, hof: 'Big.hof', vehicles: [], random: false, modified: false,
    typgroups: [{ file: 'Vehicles\\Buses\\city.bus', entries }, { file: 'Vehicles\\Buses\\<b>x_y.bus', entries }] });
  const data = { map: MAP, date: '2001-02-03', groups, defaults: groups.map(({ random, modified, ...g }) => g), default_group: 'Group 0',
    lines: [{ name: '<u>L</u>', tours: 1, groups: ['big <b>depot</b>'], rule: null, map_rule: true }], edited: false };
  await env.script('ai_lists', [{ value: data }, { real: true }]);
  // The command decides; here it takes the lists without writing them, so the map stays as it is.
  await env.script('ai_lists_save', [{ value: { groups: 1, rules: 0 } }]);
  const page = await aiTab();
  await until(page, () => document.querySelectorAll('.ai-side-item').length === 500);
  assert.equal(await page.evaluate(() => window.hit), undefined);
  await chooseTab(page, 'Depot buses');
  await until(page, () => document.querySelectorAll('.ai-type').length === 2 && document.querySelector('.ai-bus'));
  assert.equal(await page.textContent('.ai-side-item .ai-count'), '2000');
  await page.evaluate(() => document.querySelectorAll('.ai-type')[1].scrollIntoView());
  const typed = `A\u0001\u0007B\t${'9'.repeat(10000)}`;
  await page.locator('.ai-type').nth(1).locator('.ai-number').nth(0).fill(typed);
  await page.locator('.ai-type').nth(1).locator('.ai-plate').nth(0).fill(typed);
  const width = await page.evaluate(() => [document.querySelector('.ai-main').getBoundingClientRect().right, window.innerWidth]);
  assert.ok(width[0] <= width[1], `the card stays inside the window: ${width}`);
  assert.equal(await page.textContent('.ai-type:nth-child(2) .ai-vehicle-name'), '<b>x y');
  await chooseTab(page, 'Lines');
  await until(page, () => document.querySelector('.ai-main h2')?.textContent === 'Line <u>L</u>');
  assert.match(await page.textContent('.ai-main'), /The map has rules of its own for this line/);
  await page.click('.ai-savebar button:has-text("Save")');
  const log = await seen(env, 'ai_lists_save');
  const sent = calls(log, 'ai_lists_save')[0].groups.find((g) => g.depot).typgroups[1].entries[0];
  assert.equal(sent.number, typed);
  assert.equal(sent.registration, typed);
  await until(page, () => !document.querySelector('.ai-savebar'));
});

test('a long depot draws only the rows near the view, in order; scrolled to its end, the last bus is edited and saved', async () => {
  const entries = Array.from({ length: 300 }, (_, i) => ({ number: String(i + 1), registration: `LI ${i + 1}`, paint: '', from: null, to: null }));
  const depot = { name: 'Long depot', depot: true, hof: 'Long.hof', vehicles: [], random: false, modified: false,
    typgroups: [{ file: 'Vehicles\\Buses\\city.bus', entries }] };
  const cars = { name: 'Cars', depot: false, hof: null, vehicles: [{ file: 'Vehicles\\Cars\\c.rvh', weight: 1 }], typgroups: [], random: true, modified: false };
  const strip = ({ random, modified, ...g }) => g;
  const data = { map: MAP, date: '2001-02-03', groups: [cars, depot], defaults: [strip(cars), strip(depot)], default_group: 'Cars', lines: [], edited: false };
  await env.script('ai_lists', [{ value: data }, { real: true }]);
  await env.script('ai_lists_save', [{ value: { groups: 1, rules: 0 } }]);
  const page = await aiTab({ viewport: { width: 1280, height: 800 } });
  await chooseTab(page, 'Depot buses');
  await until(page, () => document.querySelector('.ai-bus .ai-number')?.value === '1');
  const drawn = () => page.$$eval('.ai-bus .ai-number', (e) => e.map((x) => Number(x.value)));
  const first = await drawn();
  assert.ok(first.length > 0 && first.length < 150, `only the rows near the view: ${first.length}`);
  assert.deepEqual(first, first.map((_, i) => i + 1));
  await page.evaluate(() => { const s = document.querySelector('.settings-body'); s.scrollTop = s.scrollHeight; });
  await until(page, () => [...document.querySelectorAll('.ai-bus .ai-number')].some((x) => x.value === '300'));
  const last = await drawn();
  assert.ok(last.length < 150 && last[last.length - 1] === 300, `the end of the list: ${last.length}`);
  assert.deepEqual(last, last.map((_, i) => last[0] + i));
  assert.ok(await page.locator('.ai-buses > .ai-spacer').first().evaluate((e) => e.offsetHeight > 1000));
  await page.locator('.ai-buses .ai-bus').last().locator('.ai-plate').fill('LONG 300');
  await env.invocations();
  await page.click('.ai-savebar button:has-text("Save")');
  const log = await seen(env, 'ai_lists_save');
  const sent = calls(log, 'ai_lists_save')[0].groups.find((g) => g.depot).typgroups[0].entries;
  assert.equal(sent.length, 300);
  const plain = (e) => [e.number, e.registration, e.paint];
  assert.deepEqual(plain(sent[299]), ['300', 'LONG 300', '']);
  assert.deepEqual(sent.slice(0, 299).map(plain), entries.slice(0, 299).map(plain));
});

test('the phone host has no AI Lists tab', async () => {
  const page = await env.open('/index.html', { bridge: 'phone', init: [modules] });
  await started(page);
  await page.evaluate(async () => (await m()).set({ page: 'settings' }));
  await until(page, () => document.querySelector('.settings-category[data-category="general"]'));
  assert.equal(await page.locator('.settings-category[data-category="ailists"]').count(), 0);
});

test('screenshots: the three tabs, the picker and the unsaved bar in both themes', async () => {
  const page = await aiTab();
  const shots = async (name) => {
    for (const theme of ['dark', 'light']) {
      await page.evaluate((wanted) => {
        document.documentElement.dataset.theme = wanted;
        return document.fonts.ready;
      }, theme);
      await page.screenshot({ path: join(screenshots(), `ai-lists-${name}-${theme}.png`) });
    }
  };
  await chooseSide(page, 'Town cars');
  await page.locator('.ai-main .ai-row').nth(0).locator('.ai-weight').fill('5');
  await until(page, () => document.querySelector('.ai-savebar'));
  await shots('traffic');
  await chooseTab(page, 'Depot buses');
  await until(page, () => document.querySelector('.ai-bus'));
  await shots('depot');
  await chooseTab(page, 'Lines');
  await until(page, () => document.querySelector('.ai-mode'));
  await page.click('.ai-mode button:text-is("Mostly these types")');
  await shots('lines');
  await page.click('.ai-main button:has-text("Add type")');
  await until(page, () => document.querySelector('.ai-picker .ai-pick-row'));
  await page.click('.ai-picker .ai-pick-row:first-child .ai-pick-main');
  await shots('picker');
});
