// The shared duty helpers in chromium: the trip, tour, season and weather
// rules as tables run in the page, the duty changes they make, the time and
// date inputs, the month picker and the player's notes.
import { test, before, after, afterEach } from '../suite.mjs';
import assert from 'node:assert/strict';
import { setup } from '../harness.mjs';
import { until, calls, seen, watchBridge } from '../app.mjs';

let env;
before(async () => { env = await setup(); });
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
});
after(async () => { await env?.close(); });

const open = async (options = {}) => {
  const page = await env.open('/test/drive-steps.html', options);
  await until(page, () => window.booted);
  return page;
};
// Runs helper `name` over each case's arguments in the page.
const run = (page, name, cases) => page.evaluate(([n, list]) => list.map((args) => window.helpers[n](...args)), [name, cases.map((c) => c[0])]);
const table = async (page, name, cases) => {
  const got = await run(page, name, cases);
  cases.forEach(([args, want], i) => assert.deepEqual(got[i], want, `${name}(${JSON.stringify(args)})`));
};

const trip = (departure, more = {}) => ({ name: `T${departure}`, index: 0, line: '12', from: 'Depot', terminus: 'Market', departure, arrival: departure + 600, stops: [], ...more });
const NIGHT = { id: 'n', number: 'N1', runs: true, trips: [trip(18000), trip(60000), trip(99000)] };

test('the trip and tour rules as tables', async () => {
  const page = await open();
  await table(page, 'tripAt', [
    [[{ trips: [] }, 500], -1],
    [[{ trips: [trip(1000), trip(5000)] }, 1119], 0],
    [[{ trips: [trip(1000), trip(5000)] }, 1121], 1],
    [[{ trips: [trip(1000), trip(5000)] }, 80000], 1],
    [[NIGHT, 3 * 3600 + 25 * 60], 2],
    [[NIGHT, 4 * 3600], 0],
    [[{ trips: 'none' }, 10], -1],
    [[{ trips: [null, { departure: 'x' }, trip(900)] }, 800], 2],
  ]);
  const late = { id: 'x', number: '3', runs: false, trips: [trip(1000)] };
  const gone = { id: 'g', number: '4', runs: true, trips: [trip(1000)] };
  const stops = { id: 's', number: '5', runs: true, trips: [trip(2000), trip(7000, { stops: [{ name: 'Mill Lane' }] })] };
  await table(page, 'tourTrip', [
    [[late, 80000, ''], { ended: false, at: 0, via: null }],
    [[gone, 1121, ''], { ended: true, at: 0, via: null }],
    [[gone, 1119, ''], { ended: false, at: 0, via: null }],
    [[stops, 0, 'mill'], { ended: false, at: 1, via: 'Mill Lane' }],
    [[stops, 0, 'market'], { ended: false, at: 0, via: null }],
    [[stops, 0, '5'], { ended: false, at: 0, via: null }],
    [[stops, 0, 'nowhere'], { ended: false, at: -1, via: null }],
  ]);
  const line = {
    name: '12',
    tours: [
      { id: 'a', number: '10', runs: true, trips: [trip(40000)] },
      { id: 'b', number: '9', runs: true, trips: [trip(50000)] },
      { id: 'c', number: '2', runs: true, trips: [trip(1000)] },
      { id: 'd', number: '7', runs: false, trips: [trip(1000)] },
      { id: 'e', number: '8', runs: true, trips: [trip(30000, { stops: [{ name: 'Mill Lane' }] }), trip(45000, { stops: [{ name: 'Mill Lane' }] })] },
      { id: 'f', number: '11', runs: true, trips: [] },
      'no tour',
    ],
  };
  const find = (args) => page.evaluate((a) => {
    const r = window.helpers.findTours(...a);
    return { shown: r.shown.map((x) => x.tour.number), endedCount: r.endedCount };
  }, args);
  assert.deepEqual(await find([line, 36000, '', false, null]), { shown: ['8', '9', '10', '11', '7'], endedCount: 1 });
  assert.deepEqual(await find([line, 36000, '', false, 'c']), { shown: ['8', '9', '10', '11', '2', '7'], endedCount: 1 });
  assert.deepEqual(await find([line, 36000, '', true, null]), { shown: ['8', '9', '10', '11', '2', '7'], endedCount: 1 });
  // A query orders by the matched trip's departure; the kept tour shows only without one.
  assert.deepEqual(await find([line, 36000, 'mill', false, 'c']), { shown: ['8'], endedCount: 0 });
  assert.deepEqual(await find([line, 36000, 't', false, null]), { shown: ['10', '8', '9', '7'], endedCount: 1 });

  const mins = (...m) => m.map((x) => trip(0, { arrival: x * 60 }));
  await table(page, 'tripLength', [
    [[{ trips: mins(10, 40, 20, 30) }], '30\u00A0min'],
    [[{ trips: mins(10, 20, 30) }], '20\u00A0min'],
    [[{ trips: [trip(0, { line: '' }), trip(0, { arrival: 5400, terminus: 'Leerfahrt Depot' })] }], ''],
    [[{}], ''],
  ]);
  await table(page, 'duration', [
    [[22 * 60], '22\u00A0min'], [[3600], '1\u00A0hr'], [[3900], '1\u00A0hr 5\u00A0min'], [[10], '1\u00A0min'], [[undefined], '1\u00A0min'],
  ]);
  await table(page, 'depotRun', [
    [[trip(0)], false], [[trip(0, { line: '  ' })], true], [[trip(0, { terminus: 'NOT IN SERVICE' })], true], [[{}], true],
  ]);
  await table(page, 'tourRoute', [
    [[{ trips: [trip(0, { line: '', from: 'Yard', terminus: 'Depot' }), trip(0, { from: 'Depot', terminus: 'Market' }), trip(0, { from: 'Market', terminus: 'Hill' })] }], 'Depot → Hill'],
    [[{ trips: [trip(0, { line: '', from: 'Yard', terminus: 'Depot' })] }], 'Yard → Depot'],
    [[{ trips: [trip(0, { from: '', terminus: '' })] }], ''],
  ]);
  await table(page, 'entryName', [
    [[{ index: 0, name: '' }], 'Entry point 1'], [[{ index: 4, name: '  Depot ' }], 'Depot'], [[null], 'Entry point 1'],
  ]);
  await table(page, 'hms', [[[3600 * 25 + 60], '01:01'], [[undefined], '00:00']]);
  await table(page, 'lineMatches', [
    [[{ name: '12', termini: ['Market', 'Hill'] }, 'hill'], true], [[{ name: '12' }, 'hill'], false], [[{}, ''], true],
  ]);
  await table(page, 'seasonOf', [
    [[{ season: 'auto', date: 'garbage' }], 'spring'], [[{ season: 'auto', date: '2020-12-01' }], 'winter'],
    [[{ season: 'auto', date: '2020-02-29' }], 'winter'], [[{ season: 'auto', date: '2020-08-31' }], 'summer'],
    [[{ season: 'auto', date: '2020-09-01' }], 'autumn'], [[{ season: 'summer', date: '2020-12-01' }], 'summer'],
  ]);
  const w = (temp, precip = 'dry', snow = false) => ({ temp, precip, snow });
  await table(page, 'weatherFits', [
    [[w(8, 'rain 40%'), 'winter'], true], [[w(11, 'rain 40%'), 'winter'], false], [[w(16), 'winter'], true], [[w(17), 'winter'], false],
    [[w(20, 'dry', true), 'winter'], true], [[w(7), 'summer'], false], [[w(8), 'summer'], true], [[w(5, 'dry', true), 'spring'], false],
    [[w(0), 'autumn'], false], [[w(1), 'autumn'], true], [['bad', 'spring'], false],
  ]);
  await table(page, 'weatherFacts', [
    [[{ temp: 15, precip: 'rain 68%', fog_m: 200 }], '15 °C - rain 68% - 200 m'],
    [[{ temp: -2.6, precip: 'dry', fog_m: 20000 }], '-3 °C - dry - clear air'],
    [[{ temp: 'warm', precip: 7 }], ''],
  ]);
  await table(page, 'weatherIcon', [
    [[{ snow: true }], 'snow'], [[{ precip: 'snow 10%' }], 'snow'], [[{ precip: 'rain 1%' }], 'rain'], [[{ fog_m: 1400 }], 'fog'],
    [[{ fog_m: 9000, clouds: 'OVERCAST 2' }], 'cloud'], [[{ clouds: 'Cumulus' }], 'partly'], [[{}], 'sun'],
  ]);
});

test('picking trips and tours changes the duty; the real time keeps the start time', async () => {
  const page = await open();
  const step = (fn, patch = {}, settings = {}) => page.evaluate(async ([f, p, s]) => {
    const { S, set } = await import('/js/store.js');
    set({ choice: { ...S.choice, line: '12', tour: 'a', time: 600, start_trip: null, date: '2001-05-05', ...p }, settings: { ...S.settings, ...s } });
    new Function('h', `return (${f})(h)`)(window.helpers);
    const c = S.choice;
    return { time: c.time, line: c.line, tour: c.tour, start_trip: c.start_trip, date: c.date };
  }, [fn.toString(), patch, settings]);
  assert.deepEqual(await step((h) => h.pickTrip({ index: 4, departure: 88200 })),
    { time: 30, line: '12', tour: 'a', start_trip: ['12', 'a', 4, 30], date: '2001-05-05' });
  assert.deepEqual(await step((h) => h.pickTrip({ index: 4, departure: 88200 }), {}, { use_real_time: true }),
    { time: 600, line: '12', tour: 'a', start_trip: ['12', 'a', 4, 600], date: '2001-05-05' });
  const away = { id: 'z', number: '3', runs: false, next_run: '2001-05-07', trips: [{ index: 2, departure: 30000 }] };
  assert.deepEqual(await step((h) => h.chooseTour({ id: 'z', number: '3', runs: false, next_run: '2001-05-07', trips: [] })),
    { time: 600, line: '12', tour: 'z', start_trip: null, date: '2001-05-07' });
  assert.deepEqual(await step((h) => h.chooseTour({ id: 'z', number: '3', runs: false, next_run: '2001-05-07' }), {}, { use_real_date: true, use_real_time: false }),
    { time: 600, line: '12', tour: 'z', start_trip: null, date: '2001-05-05' });
  assert.deepEqual(await page.evaluate(async (t) => {
    const { S } = await import('/js/store.js');
    window.helpers.chooseTour(t, t.trips[0]);
    return [S.choice.tour, S.choice.time, S.choice.start_trip];
  }, away), ['z', 500, ['12', 'z', 2, 500]]);
  // The best tour of a line: the first still to come, else the first that runs.
  const line = { name: '7', tours: [{ id: 'p', number: '1', runs: true, trips: [{ departure: 100 }] }, { id: 'q', number: '2', runs: true, trips: [{ departure: 50000 }] }] };
  await step(() => {}, { time: 600 }, { use_real_time: false, use_real_date: false });
  assert.deepEqual(await page.evaluate(async (l) => {
    const { S } = await import('/js/store.js');
    window.helpers.chooseLine(l);
    const first = [S.choice.line, S.choice.tour];
    window.helpers.chooseLine({ ...l, tours: l.tours.slice(0, 1) });
    return [first, [S.choice.line, S.choice.tour, S.choice.start_trip]];
  }, line), [['7', 'q'], ['7', 'p', null]]);
});

test('seasons: an explicit season moves the date, "By date" brings back the date before; an unfitting weather file goes', async () => {
  await env.script('season_date', [{ value: { date: '2001-01-25', word: 'winter-late' } }, { error: 'no answer' }]);
  const page = await open({ init: watchBridge });
  const weather = [{ file: 'Weather/Warm.rwt', name: 'Warm', temp: 25, precip: 'dry' }];
  const state = () => page.evaluate(async () => {
    const { S } = await import('/js/store.js');
    const c = S.choice;
    return { season: c.season, phase: c.phase, date: c.date, own_date: c.own_date, weather: c.weather };
  });
  await page.evaluate(async (w) => {
    const { S, set } = await import('/js/store.js');
    set({ weather: w, choice: { ...S.choice, season: 'auto', date: '2001-06-10', own_date: null, weather: 'Weather/Warm.rwt' } });
    await window.helpers.setSeason('winter', 'late');
  }, weather);
  assert.deepEqual(await state(), { season: 'winter', phase: 'late', date: '2001-01-25', own_date: '2001-06-10', weather: '' });
  assert.deepEqual(calls(await seen(env, 'season_date'), 'season_date').at(-1), { season: 'winter', phase: 'late', date: '2001-06-10', map: '', keep: false });
  assert.ok(await page.evaluate(async () => (await import('/js/store.js')).S.toasts
    .some((m) => m.text === 'Warm does not fit the season: natural weather instead')));
  // A failed answer still sets the season; the kept date stays the one from before.
  await page.evaluate(() => window.helpers.setSeason('autumn', 'early'));
  assert.deepEqual(await state(), { season: 'autumn', phase: 'early', date: '2001-01-25', own_date: '2001-06-10', weather: '' });
  await page.evaluate(() => window.helpers.setSeason('auto', 'early'));
  assert.deepEqual(await state(), { season: 'auto', phase: 'early', date: '2001-06-10', own_date: null, weather: '' });
});

test('the time and date fields read what is typed, refuse the rest and step with the wheel', async () => {
  const page = await open();
  const read = (name, cases) => page.evaluate(([n, list]) => list.map((x) => window.helpers[n](x)), [name, cases.map((c) => c[0])]);
  const times = [['9', 540], ['09:05', 545], ['0905', 545], ['905', 545], ['9.30', 570], ['9 30', 570], [' 7 ', 420], ['23:59', 1439],
    ['24:00', null], ['7.5', null], ['9:5', null], ['\uFF19', null], ['0\uFF19:00', null], ['', null], ['12:60', null]];
  assert.deepEqual(await read('readTime', times), times.map((c) => c[1]));
  const dates = [['2021-2-3', '2021-02-03'], [' 2021-02-28 ', '2021-02-28'], ['2020-02-29', '2020-02-29'], ['0099-12-31', '0099-12-31'],
    ['2021-02-30', null], ['2021-13-01', null], ['2021-00-10', null], ['21-02-03', null], ['\uFF12021-02-03', null], ['2021/02/03', null]];
  assert.deepEqual(await read('readDate', dates), dates.map((c) => c[1]));
  assert.deepEqual(await page.evaluate(() => [['0099-12-31', 1], ['2021-12-31', 1], ['2021-03-01', -1], ['2021-3-1', 1], ['2021-02-30', 1]]
    .map(([d, by]) => window.helpers.stepDate(d, by))), ['0100-01-01', '2022-01-01', '2021-02-28', null, null]);

  // Typed text is read on Enter; an unreadable one puts the field back.
  await page.evaluate(() => window.show('time', { value: 600 }));
  const field = page.locator('.duty-input');
  await field.fill('905');
  await field.press('Enter');
  assert.equal(await field.inputValue(), '09:05');
  await field.fill('7.5');
  await field.press('Enter');
  assert.equal(await field.inputValue(), '09:05');
  // The wheel: hours over the left part or with Shift, minutes elsewhere; 00:00 down wraps.
  const box = await field.boundingBox();
  const wheel = async (x, dy, shift) => {
    const n = await page.evaluate(() => window.log.length) + 1;
    await page.mouse.move(box.x + x, box.y + box.height / 2);
    if (shift) await page.keyboard.down('Shift');
    await page.mouse.wheel(0, dy);
    if (shift) await page.keyboard.up('Shift');
    return (await until(page, (k) => window.log.length === k && window.log[k - 1], n))[1];
  };
  await page.evaluate(() => { window.show(null); window.show('time', { value: 0 }); });
  assert.equal(await wheel(box.width - 5, 100), 1439);
  assert.equal(await wheel(box.width - 5, -100), 0);
  await page.evaluate(() => { window.show(null); window.show('time', { value: 0 }); });
  assert.equal(await wheel(5, 100), 1380);
  assert.equal(await wheel(box.width - 5, -100, true), 0);
  await page.evaluate(() => { window.show(null); window.show('date', { value: '0099-12-31' }); });
  await page.mouse.move(box.x + 20, box.y + box.height / 2);
  await page.mouse.wheel(0, -100);
  await until(page, () => window.log.at(-1)[1] === '0100-01-01');
});

test('the month picker starts on Monday and marks the chosen day and today', async () => {
  const page = await open();
  await page.evaluate(() => window.show('month', { value: '1989-05-30' }));
  const month = () => page.evaluate(() => ({
    title: document.querySelector('.date-month').textContent,
    first: document.querySelector('.date-weekday').textContent,
    blanks: document.querySelectorAll('.date-blank').length,
    days: document.querySelectorAll('.date-day').length,
    chosen: [...document.querySelectorAll('.date-day.chosen')].map((d) => d.dataset.date),
    today: [...document.querySelectorAll('.date-day.today')].map((d) => d.dataset.date),
  }));
  assert.deepEqual(await month(), { title: 'May 1989', first: 'Mon', blanks: 0, days: 31, chosen: ['1989-05-30'], today: [] });
  for (let i = 0; i < 5; i += 1) await page.click('button[title="Next month"]');
  assert.deepEqual(await month(), { title: 'October 1989', first: 'Mon', blanks: 6, days: 31, chosen: [], today: [] });
  await page.click('.date-day[data-date="1989-10-03"]');
  assert.deepEqual(await page.evaluate(() => window.log), [['pick', '1989-10-03']]);
  await page.evaluate(() => { window.show(null); window.show('month', { value: 'not a date' }); });
  const today = new Date().toISOString().slice(0, 10);
  assert.deepEqual((await month()).today, [today]);
});

test('notes: one save 600 ms after typing, sent early when the field shows another file; a slow first read never puts back older text', async () => {
  await env.script('notes_get', [{ value: { 'map:maps/a/global.cfg': 'Older text', 'map:maps/c/global.cfg': 'Kept' } }]);
  const page = await open({ clock: true, init: watchBridge });
  const saves = () => page.evaluate(() => window.bridge.sent.filter((c) => c === 'notes_save').length);
  await page.evaluate(() => {
    window.bridge.hold('notes_get');
    window.show('notes', { files: ['Maps\\A\\global.cfg'] });
  });
  await page.clock.runFor(100);
  await until(page, () => window.bridge.sent.includes('notes_get'));
  await page.click('button:has-text("Add a note")');
  await page.clock.runFor(50);
  await page.locator('.notes-field').pressSequentially('Mine');
  await page.evaluate(() => window.bridge.release('notes_get'));
  await until(page, () => window.bridge.read.notes_get === 1);
  await page.clock.runFor(100);
  assert.equal(await page.inputValue('.notes-field'), 'Mine');
  await page.clock.runFor(498);
  assert.equal(await saves(), 0);
  await page.clock.runFor(2);
  assert.equal(await saves(), 1);
  assert.deepEqual(calls(await seen(env, 'notes_save'), 'notes_save'), [{ key: 'map:maps/a/global.cfg', text: 'Mine' }]);

  // Another file: the waiting save goes out at once; a note with text opens by itself.
  await page.locator('.notes-field').pressSequentially('!');
  await page.evaluate(() => window.show('notes', { files: ['maps/c/global.cfg'] }));
  await page.clock.runFor(50);
  assert.equal(await saves(), 2);
  assert.deepEqual(calls(await seen(env, 'notes_save'), 'notes_save'), [{ key: 'map:maps/a/global.cfg', text: 'Mine!' }]);
  assert.equal(await page.inputValue('.notes-field'), 'Kept');
  await page.clock.runFor(1000);
  assert.equal(await saves(), 2);
  assert.equal(await page.evaluate(() => window.bridge.sent.filter((c) => c === 'notes_get').length), 1);
});

test('a note of a megabyte and a trip\'s ends are drawn as text', async () => {
  const big = `<b>${'a line of the note\n'.repeat(55000)}</b>`;
  await env.script('notes_get', [{ value: { 'bus:vehicles/a/a.bus': big } }]);
  const page = await open();
  await page.evaluate(() => window.show('notes', { kind: 'bus', files: ['Vehicles/A/a.bus'] }));
  await until(page, () => document.querySelector('.notes-field')?.textLength > 1000000);
  await page.evaluate(() => window.show('ends', { trip: { from: '<i>Yard</i>', terminus: 'Hill \u2013 Top' } }));
  assert.equal(await page.textContent('.trip-ends'), '<i>Yard</i> → Hill - Top');
  assert.deepEqual(env.errors, []);
});
