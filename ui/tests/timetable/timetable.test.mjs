// The Timetable page through the page host on Haselmark's generated timetable
// (testing/content's timetable fixture: 40 stops, their links, eight lines),
// the real editor commands in a temporary HOME and the fake engine's city for
// the stops' places: the rules as tables, lines and tours, departures, saving
// (also while edits go on), making a trip stop by stop, the stop card, reset,
// changing the map, odd answers, the keyboard and screenshots.
import { test, before, after, afterEach } from '../suite.mjs';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { screenshots } from '../harness.mjs';
import { until, started, modules, watchBridge, sleep } from '../app.mjs';
import { serviceScript } from '../drive-views.mjs';
import { setup } from '../harness.mjs';

let env;
before(async () => {
  const script = serviceScript();
  env = await setup({ timetable: true, engine: true, env: { FAKE_SERVICE_SCRIPT: script.file, FAKE_SERVICE_CITY: '6' } }, { webgl: true });
});
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
});
after(async () => { await env?.close(); });

const HASELMARK = 'maps/Haselmark/global.cfg';
const FILE_NAME = 'Type the new line\'s name (it becomes the file name, so no / \\ : * ? " < > |)';

// Every corner message the page shows, kept after it is gone.
function collectToasts() {
  window.heard = [];
  const seen = new Set();
  setInterval(async () => {
    const { S } = await import('/js/store.js');
    for (const x of S.toasts) {
      if (!seen.has(x.id)) {
        seen.add(x.id);
        window.heard.push([x.text, x.kind]);
      }
    }
  }, 10);
}
const heard = (page, text) => until(page, (want) => window.heard.find(([x]) => x === want), text);
const sent = (page, cmd) => page.evaluate((c) => window.bridge.sent.filter((x) => x === c).length, cmd);

async function open(options = {}) {
  const page = await env.open('/index.html', { init: [modules, watchBridge, collectToasts], ...options });
  await started(page);
  await page.evaluate(async (map) => {
    const x = await m();
    x.choose({ map });
    x.set({ page: 'timetable' });
  }, HASELMARK);
  await until(page, () => document.querySelectorAll('.tt-line-row').length > 0 && document.querySelector('.tt-map .route-map'));
  return page;
}
const texts = (page, selector) => page.evaluate((s) => [...document.querySelectorAll(s)].map((el) => el.textContent.trim()), selector);
const editor = (page) => page.evaluate(async () => {
  const { tt } = await import('/js/pages/timetable/editor.js');
  const s = tt();
  return { line: s.line, tour: s.tour, dirty: [...s.dirty], busy: s.busy, armed: s.armed, map: s.map, sel: s.sel,
    build: s.build && { ...s.build }, stop: s.stop, picker: s.picker };
});
const chooseLine = (page, name) => page.click(`.tt-line-row:has(.tt-badge:text-is("${name}"))`);
const departures = (page) => page.$$eval('.tt-departure .input', (els) => els.map((el) => el.value));
// The timetable as the command reads it now.
const readBack = (page) => page.evaluate(async (map) => (await m()).api.call('timetable', { map, date: '' }), HASELMARK);
const tourOf = (answer, line, number) => answer.lines.find((l) => l.name === line).tours.find((x) => x.number === number);
// Asserts once the page shows what is wanted (it draws on the next frame, answers come later).
async function settled(check, ms = 30000) {
  const end = Date.now() + ms;
  for (;;) {
    try {
      return await check();
    } catch (e) {
      if (Date.now() > end) throw e;
      await sleep(25);
    }
  }
}
const eq = (get, want) => settled(async () => assert.deepEqual(await get(), want));
const like = (get, pattern) => settled(async () => assert.match(await get(), pattern));
const blur = (page) => page.evaluate(() => document.activeElement && document.activeElement.blur());
async function findStop(page, name) {
  await page.fill('.tt-stop-search input', name);
  await page.click(`.tt-found-row:has(span:text-is("${name}"))`);
}

test('rules: file names, times, tour numbers, proposals, repeats, automatic names and the depots', async () => {
  const page = await env.open('/test/blank.html');
  const got = await page.evaluate(async () => {
    const r = await import('/js/pages/timetable/timetable.js');
    const names = ['con', 'LPT1.txt', 'a.', 'a/b', 'a ', 'com9 .x', 'x\u0001', 'a|b', '', 'N1', 'con2', 'Line 5.b', 'COM10']
      .map((n) => [n, r.fileNameOk(n)]);
    const times = ['25:30', '7.05', ' 7 : 05 ', '6:00:30', '47:59', '48:00', '7:60', '7', '7:05:60', '7:6x', '1.2.3.4', '']
      .map((x) => [x, r.parseTime(x)]);
    const shown = [1500.5, 360, 0, 59.999, 1530].map((x) => [x, r.fmtTime(x)]);
    const tour = (...d) => ({ trips: d.map((departure) => ({ trip: 't', profile: 0, departure })) });
    const proposals = [tour(), tour(360), tour(360, 405), tour(360, 360), tour(400, 380)].map((x) => r.fmtTime(r.suggestDeparture(x)));
    const numbers = [[], [{ number: '3' }, { number: 'A7' }, { number: '10' }], [{ number: 'x' }]].map(r.nextNumber);
    const line = { tours: [{ number: '12', ai_group: 'Busses', trips: tour(360, 380).trips }, { number: '4', trips: [] }] };
    const made = r.repeatTour(line, 0, 20, 420);
    const repeated = line.tours.slice(2).map((x) => [x.number, x.trips.map((d) => d.departure)]);
    const none = r.repeatTour({ tours: [tour(360)] }, 0, 0.5, 420);
    const many = r.repeatTour({ tours: [tour(0)] }, 0, 1, 47 * 60);
    const auto = [r.autoName('N1', 'Market / North', 'Park.'), r.autoName('', 'a', 'b'), r.autoName(' ', 'x:y', 'z  . ')];
    const trips = [
      { name: 'A', line: '1', stops: [1, 2, 3] }, { name: 'B', line: '1', stops: [2, 3, 2] },
      { name: 'D1', line: '', stops: [9, 1] }, { name: 'D2', line: ' ', stops: [2, 3] },
      { name: 'D3', line: '5', terminus: 'Not in service', stops: [7, 8] }, { name: 'D4', line: '', stops: [4] },
    ];
    const data = { trips, stops: [{ id: 1, name: 'One' }, { id: 2 }, { id: 3, name: '  ' }], links: [[1, 2, 100], [2], null, [2, 3, 'x']] };
    const before = r.indexBuilds();
    const index = r.indexOf(data);
    const again = r.indexOf(data) === index;
    const builds = r.indexBuilds() - before;
    data.trips = [...trips];
    r.indexOf(data);
    return {
      names, times, shown, proposals, numbers, made, repeated, none, many: many.made, auto,
      depots: [...index.depots].sort(), callers: index.callers.get('2').map((x) => x.name), stopNames: [1, 2, 3, 99].map(index.nameOf),
      onward: [...index.onward].map(([k, v]) => [k, v.map((l) => [l.to, l.metres])]), again, builds, rebuilt: r.indexBuilds() - before,
    };
  });
  assert.deepEqual(got.names, [['con', false], ['LPT1.txt', false], ['a.', false], ['a/b', false], ['a ', false], ['com9 .x', false],
    ['x\u0001', false], ['a|b', false], ['', false], ['N1', true], ['con2', true], ['Line 5.b', true], ['COM10', true]]);
  assert.deepEqual(got.times, [['25:30', 1530], ['7.05', 425], [' 7 : 05 ', 425], ['6:00:30', 360.5], ['47:59', 2879], ['48:00', null],
    ['7:60', null], ['7', null], ['7:05:60', null], ['7:6x', null], ['1.2.3.4', null], ['', null]]);
  assert.deepEqual(got.shown, [[1500.5, '25:00:30'], [360, '06:00'], [0, '00:00'], [59.999, '01:00'], [1530, '25:30']]);
  assert.deepEqual(got.proposals, ['06:00', '06:30', '07:30', '06:01', '06:21']);
  assert.deepEqual(got.numbers, ['1', '11', '1']);
  assert.deepEqual(got.made, { made: 3, last: 4 });
  assert.deepEqual(got.repeated, [['13', [380, 400]], ['14', [400, 420]], ['15', [420, 440]]]);
  assert.deepEqual(got.none, { made: 0, last: -1 });
  assert.equal(got.many, 500);
  assert.deepEqual(got.auto, ['N1 Market North - Park', 'a - b', 'x y - z']);
  // D1: 9 has no passenger trip, 1 has one; D2: 2 and 3 equal; D3 by its terminus: 7 and 8 equal; D4: one stop.
  assert.deepEqual(got.depots, ['2', '3', '7', '8', '9']);
  assert.deepEqual(got.callers, ['A', 'B', 'D2']);
  assert.deepEqual(got.stopNames, ['One', '2', '3', '99']);
  assert.deepEqual(got.onward, [['1', [['2', 100]]], ['2', [['3', 0]]]]);
  assert.equal(got.again, true);
  assert.equal(got.builds, 1);
  assert.equal(got.rebuilt, 2);
});

test('lines and tours: a new line joins the sorted list unsaved, refused names, a new tour numbered after the last', async () => {
  const page = await open();
  await eq(() => texts(page, '.tt-line-row .tt-badge'), ['1', '10', '2', '3', '4', '5', 'N2', 'X1']);
  await eq(() => page.locator('.tt-filter').count(), 1);
  await page.click('.tt-lines .btn:has-text("New line")');
  const field = page.locator('.tt-new-line input');
  for (const bad of ['con', 'LPT1.txt', 'a.', 'a/b', 'x\u0007y']) {
    await field.fill(bad);
    await field.press('Enter');
    await heard(page, FILE_NAME);
    await page.evaluate(() => { window.heard = []; });
  }
  await field.fill(' N1 ');
  await field.press('Enter');
  await heard(page, 'Line N1 added: give it tours, then save');
  await eq(() => texts(page, '.tt-line-row .tt-badge'), ['1', '10', '2', '3', '4', '5', 'N1', 'N2', 'X1']);
  await eq(() => page.locator('.tt-line-row.on .tt-badge').textContent(), 'N1');
  await eq(() => page.locator('.tt-line-row.on .tt-unsaved').getAttribute('title'), 'Not saved');
  await eq(() => sent(page, 'timetable_save'), 0);
  await page.click('.tt-lines .btn:has-text("New line")');
  await page.fill('.tt-new-line input', 'n1');
  await page.click('.tt-new-line .btn[title="Add the line"]');
  await heard(page, 'Line n1 is there already');
  // Escape closes the field.
  await page.press('.tt-new-line input', 'Escape');
  await until(page, () => !document.querySelector('.tt-new-line'));
  await eq(() => texts(page, '.tt-none'), ['No tours yet: make one, then add trips to it.']);
  // Filtering by name.
  await page.fill('.tt-filter', 'n');
  await eq(() => texts(page, '.tt-line-row .tt-badge'), ['N1', 'N2']);
  await page.fill('.tt-filter', 'zz');
  await eq(() => texts(page, '.tt-lines .tt-none'), ['No line matches.']);
  await page.fill('.tt-filter', '');
  // A new tour on line 10 (tours 5 and 7, the last of AI group "Solo").
  await chooseLine(page, '10');
  await page.click('.tt-tours .btn:has-text("New tour")');
  await like(() => page.locator('.tt-tour-row.on').textContent(), /^8.*0 trips - Solo$/);
  assert.deepEqual((await editor(page)).dirty.sort(), ['10', 'N1']);
  await eq(() => page.locator('.tt-save-bar .btn.primary').textContent(), 'Save all (2 lines)');
});

test('a tour: the proposed departure, a departure that is no time blocks Save, the whole tour moved', async () => {
  const page = await open();
  await chooseLine(page, '1');
  await eq(() => departures(page), ['06:00', '06:30', '07:00']);
  await page.click('.tt-tour .btn:has-text("Add a trip")');
  await eq(() => page.evaluate(() => document.activeElement.closest('.tt-picker') !== null), true);
  await eq(() => texts(page, '.tt-tour .btn.primary'), ['Close the list']);
  // The line's own trips first, then the others by name.
  const picks = await page.$$eval('.tt-pick .tt-muted', (els) => els.map((el) => el.textContent.split(' - ')[0]));
  assert.deepEqual(picks.slice(0, 4), ['1_back', '1_out', '10_east', '10_west']);
  // Resting on a row draws its route; leaving the list removes it.
  await page.hover('.tt-pick >> nth=0');
  await until(page, async () => (await import('/js/pages/timetable/editor.js')).tt().preview === '1_back');
  await until(page, () => document.querySelector('.tt-map .route-map').mapView.editorRoute);
  await page.hover('.tt-move');
  await until(page, async () => (await import('/js/pages/timetable/editor.js')).tt().preview === null);
  await page.fill('.tt-picker input', 'castle south');
  await eq(() => page.$$eval('.tt-pick .tt-muted', (els) => els.map((el) => el.textContent)), ['10_east - 6 stops - 18 min']);
  await page.fill('.tt-picker input', 'market north');
  await page.click('.tt-pick:has-text("1_back")');
  await eq(() => departures(page), ['06:00', '06:30', '07:00', '07:30']);
  assert.equal((await editor(page)).sel, 3);
  await eq(() => page.locator('.tt-picker').count(), 0);
  // A departure typed wrong is marked and stops the save before any command.
  const first = page.locator('.tt-departure .input').first();
  await first.fill('7:6x');
  await eq(() => first.getAttribute('class'), 'input num bad');
  await page.click('.tt-save-bar .btn.primary');
  await heard(page, 'A departure is not a time (h:mm).');
  await eq(() => sent(page, 'timetable_save'), 0);
  await first.fill('5:58');
  await eq(() => first.getAttribute('class'), 'input num');
  await page.click('.tt-move .btn:has-text("+1 min")');
  await eq(() => departures(page), ['05:59', '06:31', '07:01', '07:31']);
  await page.click('.tt-trip-row >> nth=1 >> .tt-step[title="1 minute earlier"]');
  await eq(() => departures(page), ['05:59', '06:30', '07:01', '07:31']);
  // Profiles of a trip with more than one; a row taken out.
  await eq(() => page.locator('.tt-trip-row').first().locator('.tt-profile').count(), 1);
  await page.click('.tt-trip-row >> nth=3 >> .btn[title="Take this trip out of the tour"]');
  await eq(() => departures(page), ['05:59', '06:30', '07:01']);
});

test('save: the copy is written and read back, the Drive page reads its lines again, a line edited meanwhile stays unsaved', async () => {
  const page = await open();
  await chooseLine(page, '2');
  await page.click('.tt-move .btn:has-text("+1 min")');
  await env.script('timetable_save', [{ real: true, delay_ms: 1500 }]);
  const linesBefore = await sent(page, 'lines');
  await page.click('.tt-save-bar .btn.primary');
  await until(page, async () => (await import('/js/pages/timetable/editor.js')).tt().busy);
  await page.click('.tt-move .btn:has-text("+1 min")');
  await heard(page, '1 line saved');
  assert.deepEqual((await editor(page)).dirty, ['2']);
  await eq(() => page.locator('.tt-line-row.on .tt-unsaved').count(), 1);
  await until(page, (n) => window.bridge.sent.filter((x) => x === 'lines').length > n, linesBefore);
  assert.deepEqual(tourOf(await readBack(page), '2', '3').trips.map((x) => x.departure), [401, 431]);
  const copy = join(env.host.home, 'content', 'maps', 'Haselmark', 'TTData', '2.ttl');
  assert.equal(existsSync(copy), true);
  const own = readFileSync(join(env.host.home, 'RUVO 2', 'maps', 'Haselmark', 'TTData', '2.ttl'), 'latin1');
  assert.equal(own.includes('400') && !own.includes('401'), true);
  await env.unscript();
  await page.click('.tt-save-bar .btn.primary');
  await until(page, async () => (await import('/js/pages/timetable/editor.js')).tt().dirty.size === 0);
  await eq(() => page.locator('.tt-save-bar .btn:has-text("Saved")').isDisabled(), true);
  assert.deepEqual(tourOf(await readBack(page), '2', '3').trips.map((x) => x.departure), [402, 432]);
});

test('making a trip: refused stops, refused take-offs, saved and added to the tour, read back', async () => {
  const page = await open();
  await chooseLine(page, '1');
  await page.click('.tt-tour-row >> nth=1');
  await page.click('.tt-tour .btn:has-text("New trip on the map")');
  await eq(() => texts(page, '.tt-build .tt-panel-head .tt-muted'), ['Click the first stop']);
  await findStop(page, 'Market North');
  await eq(() => texts(page, '.tt-help'), ['Click the next stop: the ringed ones are the stops the map has a way to from Market North.']);
  await eq(() => page.evaluate(() => {
    const props = document.querySelector('.tt-map .route-map').mapView.props.editor;
    return [props.chain, props.reach && [...props.reach].sort((a, b) => a - b), props.depots, props.fit];
  }), [[1], [2, 8], [40], false]);
  await findStop(page, 'Church North');
  await heard(page, 'The map has no way from Market North to Church North: click a ringed stop.');
  await findStop(page, 'Station North');
  await findStop(page, 'Station North');
  await findStop(page, 'Church North');
  assert.deepEqual((await editor(page)).build.stops, [1, 2, 3]);
  assert.match((await texts(page, '.tt-build .tt-panel-head .tt-muted'))[0], /^3 stops - 0\.\d km$/);
  await page.click('.tt-chain li >> nth=1 >> .btn');
  await heard(page, 'The map has no way from Market North to Church North: take the stops off from the end.');
  assert.equal((await editor(page)).build.stops.length, 3);
  // The route asked for the chain.
  await until(page, () => document.querySelector('.tt-map .route-map').mapView.editorToken > 0);
  await eq(() => page.locator('.tt-trip-name').inputValue(), '1 Market North - Church North');
  await eq(() => page.locator('.tt-check').textContent(), ' Add it to tour 2');
  // A name taken is refused on the page.
  await page.fill('.tt-trip-name', '1_OUT');
  await eq(() => texts(page, '.tt-build .notice'), ['A trip named 1_OUT is there already']);
  await eq(() => page.locator('.tt-build .btn:has-text("Save the trip")').isDisabled(), true);
  await page.fill('.tt-trip-name', 'Short 1');
  await page.fill('.tt-build-fields input >> nth=1', 'Church');
  await page.click('.tt-build .btn:has-text("Save the trip")');
  await heard(page, 'Trip Short 1 saved');
  assert.equal((await editor(page)).build, null);
  await eq(() => departures(page), ['06:15', '06:45', '07:15']);
  await like(() => page.locator('.tt-trip-row.on').textContent(), /Short 1.*Market North.*Church/);
  const answer = await readBack(page);
  const trip = answer.trips.find((x) => x.name === 'Short 1');
  assert.deepEqual([trip.line, trip.terminus, trip.stops], ['1', 'Church', [1, 2, 3]]);
});

test('the stop card, a trip begun there, Escape, and every panel control reachable by Tab', async () => {
  const page = await open();
  await chooseLine(page, '10');
  await findStop(page, 'Haselmark Depot');
  await until(page, () => document.querySelector('.tt-stop-card'));
  await like(() => page.locator('.tt-stop-card .tt-panel-head').textContent(), /Haselmark Depot.*Depot/);
  await eq(() => texts(page, '.tt-stop-card > .tt-muted'), ['Served by 2 trips']);
  await eq(() => texts(page, '.tt-card-trip .tt-depot-run'), ['Depot run', 'Depot run']);
  await page.keyboard.press('Escape');
  await until(page, () => !document.querySelector('.tt-stop-card'));
  await findStop(page, 'Haselmark Depot');
  await page.click('.tt-stop-card .btn:has-text("Start a new trip here")');
  await eq(() => texts(page, '.tt-help'), ['The map has no way on from Haselmark Depot: this is where the trip ends.']);
  await blur(page);
  await page.keyboard.press('Escape');
  await until(page, () => !document.querySelector('.tt-build'));
  await page.click('.tt-tour .btn:has-text("Add a trip")');
  // The list focuses its search field once drawn; Escape there belongs to the field.
  await until(page, () => document.activeElement && document.activeElement.closest('.tt-picker'));
  await blur(page);
  await page.keyboard.press('Escape');
  await until(page, () => !document.querySelector('.tt-picker'));
  // Tab walks every control of the panels.
  const wanted = await page.evaluate(() => {
    const all = [...document.querySelectorAll('.tt-left button, .tt-left input, .tt-right button, .tt-right input, .tt-save-bar button, .tt-stop-search input')];
    all.forEach((el, i) => { el.dataset.tab = String(i); });
    return all.filter((el) => !el.disabled).map((el) => el.dataset.tab);
  });
  await page.focus('.tt-left .btn');
  const reached = new Set();
  for (let i = 0; i < wanted.length * 2 + 20 && reached.size < wanted.length; i += 1) {
    const at = await page.evaluate(() => document.activeElement && document.activeElement.dataset.tab);
    if (at) reached.add(at);
    await page.keyboard.press('Tab');
  }
  assert.deepEqual(wanted.filter((x) => !reached.has(x)), []);
});

test('copies: later by some minutes, repeated every 20 minutes up to a time, a tour deleted', async () => {
  const page = await open();
  await chooseLine(page, '10');
  await page.click('.tt-tools .btn:has-text("Copies")');
  await page.fill('.tt-copies input >> nth=0', '0.5');
  await eq(() => page.locator('.tt-copies .btn:has-text("Repeat")').isDisabled(), true);
  await page.fill('.tt-copies input >> nth=0', '20');
  await page.fill('.tt-copies input >> nth=1', '6:3x');
  await eq(() => page.locator('.tt-copies .btn:has-text("Repeat")').isDisabled(), true);
  await page.fill('.tt-copies input >> nth=1', '6:30');
  await page.click('.tt-copies .btn:has-text("Repeat")');
  await heard(page, '2 tours made, every 20 min up to 6:30');
  await eq(() => texts(page, '.tt-tour-row b'), ['5', '7', '8', '9']);
  await eq(() => page.locator('.tt-tour-row.on b').textContent(), '9');
  await eq(() => departures(page), ['06:30', '06:40', '07:10', '07:32']);
  await page.click('.tt-tools .btn:has-text("Copies")');
  await page.click('.tt-copies .btn:has-text("Copy +min")');
  await eq(() => texts(page, '.tt-tour-row b'), ['5', '7', '8', '9', '10']);
  await eq(() => departures(page), ['06:50', '07:00', '07:30', '07:52']);
  await page.click('.tt-tools .btn[title="Delete this tour"]');
  await eq(() => texts(page, '.tt-tour-row b'), ['5', '7', '8', '9']);
  await eq(() => page.locator('.tt-tour-row.on b').textContent(), '9');
});

test('reset: the first press arms, a map change disarms, the second press puts the map\'s own timetable back', async () => {
  const page = await open();
  await chooseLine(page, '1');
  await page.click('.tt-move .btn:has-text("-1 min")');
  await page.click('.tt-save-bar .btn.primary');
  await heard(page, '1 line saved');
  const resetButton = page.locator('.tt-save-bar .btn[title="Put the map\'s own timetable back"]');
  await resetButton.click();
  await heard(page, 'Press the button again to put the map\'s own timetable back (the changes made here are lost)');
  await eq(() => resetButton.textContent(), 'Press again to reset');
  await eq(() => sent(page, 'timetable_reset'), 0);
  await page.click('.tt-map-select .select-button');
  await page.click('.select-item:has-text("Kossfeld-Nord")');
  await until(page, async () => { const { tt } = await import('/js/pages/timetable/editor.js'); return tt().map.includes('Kossfeld') && tt().loaded && !tt().reading; });
  assert.equal((await editor(page)).armed, false);
  await page.click('.tt-map-select .select-button');
  await page.click('.select-item:has-text("Haselmark")');
  await until(page, () => document.querySelectorAll('.tt-line-row').length > 0);
  await resetButton.click();
  await resetButton.click();
  await heard(page, 'The timetable of Haselmark is the map\'s own again (the edited copy was removed)');
  await until(page, () => document.querySelectorAll('.tt-line-row').length > 0);
  await chooseLine(page, '1');
  await eq(() => departures(page), ['06:00', '06:30', '07:00']);
  assert.equal(existsSync(join(env.host.home, 'content', 'maps', 'Haselmark', 'TTData')), false);
  // Nothing changed here any more.
  await resetButton.click();
  await resetButton.click();
  await heard(page, 'The timetable of Haselmark has not been changed here');
});

test('changing the map saves the unsaved lines first; a failed save keeps the map', async () => {
  const page = await open();
  await chooseLine(page, '2');
  await page.click('.tt-move .btn:has-text("-1 min")');
  await env.script('timetable_save', [{ error: 'the disk is full' }]);
  await page.click('.tt-map-select .select-button');
  await page.click('.select-item:has-text("Kossfeld-Nord")');
  await heard(page, 'Not saved: the disk is full');
  const kept = await editor(page);
  assert.deepEqual([kept.map, kept.dirty], [HASELMARK, ['2']]);
  await env.unscript();
  await page.click('.tt-map-select .select-button');
  await page.click('.select-item:has-text("Kossfeld-Nord")');
  await heard(page, '1 line saved');
  await until(page, async () => (await import('/js/pages/timetable/editor.js')).tt().map.includes('Kossfeld'));
  await until(page, () => document.querySelector('.tt-lines .tt-none'));
  await eq(() => texts(page, '.tt-lines .tt-none'), ['This map has no lines yet.']);
  await eq(() => texts(page, '.tt-right p'), ['Choose a line, or make one.']);
});

test('odd answers draw without a script error; a missing command shows its error and leaves the page usable', async () => {
  const odd = {
    folder: 'Odd',
    lines: [{ name: 'Z', tours: [{ number: '1', ai_group: 'Busses', trips: [{ trip: 'ghost', profile: 0, departure: 300 },
      { trip: 'lost', departure: null }, 'junk'] }] }, { name: 'Y' }, null],
    trips: [{ name: 'lost', line: 'Z', terminus: '', stops: [777, 5], profiles: ['a', 'b'] }, { name: 7 }, null],
    stops: [{ id: 5 }, { id: 6, name: '' }, { name: 'no id' }, 'junk'],
    links: [[5, 999, 10], [null, 5], 'x', [5]],
  };
  await env.script('timetable', [{ value: odd }]);
  const errorsBefore = env.errors.length;
  const page = await open();
  await chooseLine(page, 'Z');
  await eq(() => texts(page, '.tt-missing'), ['The map has no trip ghost']);
  await like(() => page.locator('.tt-trip-row >> nth=1').textContent(), /777.*5/);
  await page.fill('.tt-stop-search input', '5');
  await page.fill('.tt-stop-search input', '');
  await page.click('.tt-tour .btn:has-text("Add a trip")');
  await eq(() => page.locator('.tt-pick').count(), 2);
  assert.equal(env.errors.length, errorsBefore);

  await env.script('timetable', [{ error: 'the timetable editor is not part of this build' }]);
  const bare = await env.open('/index.html', { init: [modules, watchBridge, collectToasts] });
  await started(bare);
  await bare.evaluate(async () => (await m()).set({ page: 'timetable' }));
  await until(bare, () => document.querySelector('.tt-left .notice.danger'));
  await eq(() => texts(bare, '.tt-left .notice.danger'), ['the timetable editor is not part of this build']);
  await eq(() => bare.locator('.tt-map-select .select-button').isDisabled(), false);
  await eq(() => bare.locator('.tt-right .btn:has-text("New trip on the map")').isDisabled(), true);
  assert.equal(env.errors.length, errorsBefore);
});

test('screenshots: a tour being edited, a trip being made with ringed stops, a stop card, dark and light', async () => {
  const dir = screenshots();
  const page = await open({ viewport: { width: 1400, height: 860 } });
  const shoot = async (name) => {
    for (const theme of ['dark', 'light']) {
      await page.evaluate((x) => { document.documentElement.dataset.theme = x; }, theme);
      await until(page, () => { const v = document.querySelector('.tt-map .route-map').mapView; return v && v.data && !v.moving(); });
      await page.screenshot({ path: join(dir, `timetable-${name}-${theme}.png`) });
    }
  };
  await chooseLine(page, '1');
  await page.click('.tt-trip-row >> nth=1');
  await shoot('tour');
  await page.click('.tt-tour .btn:has-text("New trip on the map")');
  await findStop(page, 'Market North');
  await findStop(page, 'Station North');
  await findStop(page, 'Church North');
  await shoot('new-trip');
  await blur(page);
  await page.keyboard.press('Escape');
  await findStop(page, 'Market North');
  await until(page, () => document.querySelector('.tt-stop-card'));
  await shoot('stop-card');
});
