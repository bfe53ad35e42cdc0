// The Drive page in chromium through the page host on the drive fixture: the
// duty step with a scripted timetable of nine lines, the map picker, the start
// bar with the real `launch` and `duty_args` and the fake engine, the Classic
// steps and the four layouts as screenshots. Commands whose issues have not
// landed yet (lines, tour buses, IBIS, the HOF, saved situations) are scripted.
import { test, before, after, afterEach } from '../suite.mjs';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { setup, screenshots } from '../harness.mjs';
import { until, started, modules, calls, seen, sleep, watchBridge } from '../app.mjs';

let env;
// A started game runs until the test that started it ends it.
// The Big Map layout's route map draws with WebGL.
before(async () => { env = await setup({ drive: true, engine: true, env: { FAKE_KELVARA_SLEEP_MS: '300000' } }, { webgl: true }); });
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
});
after(async () => { await env?.close(); });

const HASELMARK = 'maps/Haselmark/global.cfg';
const KOSSFELD = 'maps/Kossfeld-Nord/global.cfg';
const CITY2 = 'Vehicles/Brakel_DX4/city12_2.bus';
const LINE2 = 'Vehicles/Brakel_DX6/line2.bus';
const H = 3600;
const START = 8 * H;

// The timetable: line 1 with a depot run, an ended tour, a tour not running
// on the date and trips through "Rathaus"; a night line; seven small lines.
const stop = (name, at) => ({ name, arr: at, dep: at });
let tripNo = 0;
const trip = (line, from, to, dep, arr, via = []) => ({
  index: tripNo++, name: `t${tripNo}`, line, from, terminus: to, departure: dep, arrival: arr, km: 6.25,
  stops: [stop(from, dep), ...via.map(([n, at]) => stop(n, at)), stop(to, arr)],
});
const tour = (number, trips, more = {}) => ({ id: `${number}#v`, number, days: 'Mo-Fr', runs: true, next_run: null, ai_group: '', trips, ...more });
function timetable(count = 9) {
  tripNo = 0;
  const lines = [
    { name: '1', user_allowed: true, termini: ['Bahnhof', 'Markt'], tours: [
      tour('101', [trip('', 'Depot', 'Bahnhof', 7 * H, 7 * H + 600), trip('1', 'Bahnhof', 'Markt', START - 1800, START - 61),
        trip('1', 'Markt', 'Bahnhof', START + 60, START + 1800), trip('1', 'Bahnhof', 'Markt', START + 2 * H, START + 2 * H + 1800, [['Rathaus', START + 2 * H + 900]])], { ai_group: 'Haselmark-Stadt' }),
      tour('102', [trip('1', 'Bahnhof', 'Markt', START + 1200, START + 3000, [['Rathaus', START + 2000]])]),
      tour('103', [trip('1', 'Bahnhof', 'Markt', 5 * H, 5 * H + 1800, [['Rathaus', 5 * H + 900]])]),
      tour('104', [trip('1', 'Bahnhof', 'Markt', 9 * H, 9 * H + 1800)], { runs: false, next_run: '2024-06-03' }),
      tour('105', [trip('', 'Depot', 'Markt', START + 300, START + 900), trip('1', 'Markt', 'Bahnhof', START + 960, START + 2400)]),
    ] },
    { name: 'N1', user_allowed: true, termini: ['Nord', 'Süd'], tours: [tour('901', [trip('N1', 'Nord', 'Süd', 23.5 * H, 24.5 * H)])] },
    { name: 'closed', user_allowed: false, termini: [], tours: [tour('1', [trip('x', 'a', 'b', START, START + 60)])] },
  ];
  for (let n = 3; lines.length < count + 1; n += 1) {
    lines.push({ name: String(n), user_allowed: true, termini: [`A${n}`, `B${n}`], tours: [0, 1, 2].map((k) => tour(`${n}0${k}`,
      [trip(String(n), `A${n}`, `B${n}`, START + 600 * n + 60 * k, START + 600 * n + 60 * k + 1200)])) });
  }
  return lines;
}

const IBIS = { hof: 'Haselmark.hof', line_code: '7', trip_route: '34', routes: [
  { code: '1234', route: 'a', name: ' Markt ', terminus_code: '1', terminus: 'Markt' },
  { code: '34', route: 'b', name: '', terminus_code: '2', terminus: 'Bahnhof' },
  { code: '56', route: 'c', name: 'Depot', terminus_code: '3', terminus: 'Depot' },
  { code: '78', route: 'd', name: 'Zoo', terminus_code: '4', terminus: 'Zoo' },
] };

async function content({ lines = timetable(), situations = [] } = {}) {
  await env.script('lines', [{ value: lines }]);
  await env.script('default_hof', [{ value: 'Haselmark.hof' }]);
  await env.script('ibis', [{ value: IBIS }]);
  await env.script('saved_situations', [{ value: situations }]);
  await env.script('tour_buses', [{ value: [] }]);
}

const layoutScript = (layout, extra = '') => ({ content: `localStorage.setItem('launcher_layout', ${JSON.stringify(layout)});${extra}` });
async function open({ layout = 'control', extra = '', viewport, clock } = {}) {
  const page = await env.open('/index.html', { init: [modules, watchBridge, layoutScript(layout, extra)], viewport, clock });
  if (clock) await page.clock.resume();
  await started(page);
  await until(page, async () => (await m()).S.maps?.length > 0 && (await m()).S.vehicles?.length > 0);
  return page;
}
const choose = (page, patch) => page.evaluate(async (p) => (await m()).choose(p), patch);
// The duty at 08:00 on a date line 1 runs, on Haselmark with a bus.
const base = { map: HASELMARK, bus: CITY2, paint: '', date: '2024-05-30', time: START / 60, free: false, line: '1', tour: '101#v', start_trip: null, entry: -1, lan_mode: 'off', lan_server: null, lan_map: '', plate: '', weather: '' };
const drive = async (page, patch = {}) => {
  await choose(page, { ...base, ...patch });
  await until(page, async () => { const { S } = await m(); return S.lines.list && !S.lines.loading; });
};
const texts = (page, selector) => page.$$eval(selector, (els) => els.map((e) => e.textContent.replace(/\s+/g, ' ').trim()));
const choice = (page) => page.evaluate(async () => (await m()).S.choice);

test('the line filter comes with the ninth line; the tour filter finds trips still to come, by stop, and picks them', async () => {
  for (const [count, filters] of [[8, 0], [9, 1]]) {
    await content({ lines: timetable(count) });
    const page = await open();
    await drive(page);
    await until(page, () => document.querySelectorAll('.lines .pick-row').length > 0);
    assert.equal(await page.locator('.lines .search').count(), filters, `${count} lines`);
    await env.closePages();
  }
  await content();
  const page = await open();
  await drive(page);
  await until(page, () => document.querySelectorAll('.tours .pick-row').length > 0);
  // Tour 103 is over (its only trip at 05:00): listed only as the duty's own tour.
  const numbers = async () => (await texts(page, '.tours .pick-row .tour-line1 b'));
  assert.equal((await numbers()).includes('103'), false);
  await choose(page, { tour: '103#v' });
  await until(page, () => [...document.querySelectorAll('.tours .pick-row .tour-line1 b')].some((b) => b.textContent === '103'));

  await page.fill('.tours .search input', 'rathaus');
  await until(page, () => document.querySelectorAll('.tours .pick-row').length === 2);
  // Tour 102 calls there at 08:20, tour 101 only on its 10:00 trip; 103 left at 05:00.
  assert.deepEqual(await numbers(), ['102', '101']);
  const rows = await texts(page, '.tours .pick-row .tour-line2');
  assert.ok(rows.every((r) => r.includes('via Rathaus')), JSON.stringify(rows));
  assert.deepEqual(await texts(page, '.tours .pick-row .tour-line1 span'), ['08:20 - 08:50', '10:00 - 10:30']);
  await page.locator('.tours .pick-row', { hasText: '101' }).click();
  const picked = await choice(page);
  assert.deepEqual([picked.tour, picked.time, picked.start_trip && picked.start_trip[2]], ['101#v', 600, 3]);

  // A query matching the tour number shows the current trip of that tour.
  await choose(page, { time: START / 60, start_trip: null });
  await page.fill('.tours .search input', '101');
  await until(page, () => document.querySelectorAll('.tours .pick-row').length === 1);
  assert.deepEqual(await texts(page, '.tours .pick-row .tour-line1 span'), ['08:01 - 08:30']);
  assert.equal((await texts(page, '.tours .pick-row .tour-line2'))[0].includes('via'), false);
});

test('the roadbook, the onboard computer, the next departures, the timetable\'s buses and the entry choice', async () => {
  await content();
  const installed = (n) => ({ file: n % 2 ? CITY2 : LINE2, paint: n % 3 ? 'Night Grey' : 'No such paint', number: 'x' });
  await env.script('tour_buses', [{ value: [{ file: 'Vehicles/Gone/gone.bus', paint: '', number: '' }, ...Array.from({ length: 12 }, (_, n) => installed(n))] }]);
  const page = await open();
  await drive(page);
  await until(page, () => document.querySelectorAll('.book-row').length === 4 && document.querySelector('.ibis-table'));
  // 07:30-07:58:59 arrives 61 s before the start: past; the current trip is the 08:01.
  assert.deepEqual(await page.$$eval('.book-row', (rows) => rows.map((r) => [r.classList.contains('on'), r.classList.contains('past')])),
    [[false, true], [false, true], [true, false], [false, false]]);
  assert.deepEqual(await page.$$eval('.ibis-table tbody tr', (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent))),
    [['Bahnhof', '7', '34'], ['Markt', '12', '34'], ['Depot', '7', '56']]);
  // The tour's AI group gives twelve installed buses and one that is not: ten are shown.
  await until(page, () => document.querySelectorAll('.tour-bus .btn').length > 0);
  const buses = await texts(page, '.tour-bus .btn');
  assert.equal(buses.length, 10);
  assert.ok(buses.some((b) => b.endsWith('- Night Grey')) && buses.some((b) => !b.includes(' - ')), JSON.stringify(buses));
  const tourBuses = calls(await seen(env, 'tour_buses'), 'tour_buses');
  assert.deepEqual(tourBuses.at(-1), { map: HASELMARK, group: 'Haselmark-Stadt', date: '2024-05-30' });

  await page.click('.next-departures summary');
  const departures = await texts(page, '.next-departures .pick-row');
  assert.equal(departures.length, 15);
  assert.ok(departures[0].startsWith('08:01'), departures[0]);
  assert.equal(departures.some((d) => d.includes('Depot')), false);

  const entryLabel = async () => (await texts(page, '.duty-step .field .select-button'))[0];
  assert.equal(await entryLabel(), 'Automatic (nearest to the first stop)');
  // The tour not running: "Drive it on that day" only with the real date off.
  await choose(page, { tour: '104#v' });
  await until(page, () => document.querySelector('.duty-body .notice'));
  assert.match((await texts(page, '.duty-body .notice'))[0], /runs next on .*2024/);
  await page.locator('.duty-body .notice .btn', { hasText: 'Drive it on that day' }).click();
  assert.deepEqual(await page.evaluate(async () => { const { S } = await m(); return [S.choice.date, S.choice.season]; }), ['2024-06-03', 'auto']);
  await choose(page, { date: '2024-05-30', tour: '104#v' });
  await page.evaluate(async () => { const { S, set } = await m(); set({ settings: { ...S.settings, use_real_date: true } }); });
  await until(page, () => document.querySelector('.duty-body .notice') && !document.querySelector('.duty-body .notice .btn'));

  await choose(page, { free: true });
  await until(page, () => document.querySelector('.duty-step .field .select-button')?.textContent.trim() === 'Automatic (the map\'s first)');
});

test('the command line is the real duty_args of the duty, an argument with a blank in double quotes', async () => {
  await content();
  const page = await open();
  await drive(page, { plate: 'HM 12' });
  await page.locator('.command-line .link').click();
  await until(page, () => document.querySelector('.command-box'));
  // The box follows the duty: it may show one that is still being completed
  // (its bus's HOF file is chosen a moment after the bus).
  const [shown, args] = await until(page, async () => {
    const { api, duty } = await m();
    const box = document.querySelector('.command-box')?.textContent.trim();
    const line = await api.call('duty_args', { duty: await duty() });
    return box === line.map((a) => (/\s/.test(a) ? `"${a}"` : a)).join(' ') && [box, line];
  });
  assert.ok(args.includes('HM 12'), JSON.stringify(args));
  assert.equal(shown, args.map((a) => (/\s/.test(a) ? `"${a}"` : a)).join(' '));
  assert.ok(shown.includes('"HM 12"'));
  assert.deepEqual(await texts(page, '.command-line .link'), ['Hide the command line']);
  await choose(page, { traffic: 12 });
  await until(page, () => !document.querySelector('.command-box'));
});

test('the map picker: switches only when the maps need them; a pick takes entry -1 and no start trip', async () => {
  await content();
  const page = await open();
  await drive(page, { entry: 2, start_trip: ['1', '101#v', 2, 480] });
  const controls = () => page.$$eval('.map-picker .segmented', (s) => s.map((x) => [...x.querySelectorAll('button')].map((b) => b.textContent)));
  await page.click('.map-row');
  await until(page, () => document.querySelectorAll('.map-tile').length === 3);
  assert.deepEqual(await controls(), [['All', 'RUVO 2', 'Mods'], ['Any mode', 'Bus', 'Tram']]);
  await page.locator('.map-picker .segmented button', { hasText: 'Tram' }).click();
  const tram = await texts(page, '.map-tile b');
  assert.equal(tram.length, 2);
  assert.equal(tram[0], 'Kossfeld-Nord');
  assert.match(tram[1], /^Oberau/);
  // Modes by their labels, as the bus picker shows them.
  assert.equal((await texts(page, '.map-tile .muted'))[0], 'Tram - RUVO 2 - 3 entry points');
  await page.fill('.map-picker .search input', 'KOSS');
  assert.deepEqual(await texts(page, '.map-tile b'), ['Kossfeld-Nord']);
  await page.click('.map-tile');
  await until(page, () => !document.querySelector('.map-picker'));
  const c = await choice(page);
  assert.deepEqual([c.map, c.entry, c.start_trip], [KOSSFELD, -1, null]);
  // Only stock maps that name no mode: neither switch.
  // One entry point is told in the singular.
  await page.evaluate(async () => {
    const { S, set } = await m();
    set({ maps: S.maps.filter((x) => !x.installed).map((x, i) => ({ ...x, transport: [], entry_points: x.entry_points.slice(0, i + 1) })) });
  });
  await page.click('.map-row');
  await until(page, () => document.querySelectorAll('.map-tile').length === 2);
  assert.deepEqual(await controls(), []);
  assert.deepEqual((await texts(page, '.map-tile .muted')).map((x) => x.split(' - ').pop()).sort(), ['1 entry point', '2 entry points']);
});

const startButton = '.start-bar .start-button';
const bar = async (page) => page.evaluate(() => {
  const b = document.querySelector('.start-bar');
  return { label: b.querySelector('.start-button').textContent.trim(), disabled: b.querySelector('.start-button').disabled,
    warn: [...b.querySelectorAll('.start-warn')].map((w) => w.textContent), sign: b.querySelector('.dest-sign') ? 'sign' : b.querySelector('.icon-sign') ? 'icon' : '',
    line1: b.querySelector('.start-line1').textContent, line2: b.querySelector('.start-line2').textContent, continue: !!b.querySelector('.continue') };
});

test('the start bar: when it is ready, its sign and its texts', async () => {
  await content();
  await env.script('server_query', [{ value: { name: 'Depot Night', map: HASELMARK, vehicles: ['Vehicles/Nowhere/x.bus'], time: '21:15', weather: 'Rain' } }]);
  const page = await open();
  await drive(page);
  await until(page, () => document.querySelector('.start-bar .dest-sign'));
  // The bar settles once the duty's reads are in; on a loaded machine it can
  // still be on its way there when the sign shows.
  await until(page, () => !document.querySelector('.start-bar .start-button').disabled
    && /Natural weather \| Haselmark$/.test(document.querySelector('.start-bar .start-line2').textContent));
  const first = await bar(page);
  assert.deepEqual([first.label, first.disabled, first.continue], ['Start the duty', false, false]);
  assert.equal(first.line1, 'City 12 two doors | Line 1 | Tour 101 | 08:01 - 08:30 | 6.3 km');
  assert.match(first.line2, /^08:00, .*2024 \| Natural weather \| Haselmark$/);
  const cases = [
    { patch: { free: true, line: null, tour: null, entry: 2 }, want: { label: 'Start driving', disabled: false, sign: 'icon' }, line2: / \| starting at Market$/ },
    { patch: { tour: '105#v', time: START / 60 + 5 }, want: { label: 'Start the duty', disabled: false, sign: 'icon' } },
    { patch: { map: KOSSFELD }, want: { disabled: true }, warn: /made for Tram only/ },
    { patch: { lan_mode: 'join', lan_addr: 'K7Q' }, want: { label: 'Join and drive', disabled: true }, notice: 'The server offers none of the vehicles installed here' },
  ];
  for (const c of cases) {
    await drive(page, c.patch);
    const got = await until(page, (want) => {
      const el = document.querySelector('.start-bar');
      const b = { label: el.querySelector('.start-button').textContent.trim(), disabled: el.querySelector('.start-button').disabled,
        sign: el.querySelector('.dest-sign') ? 'sign' : 'icon' };
      return Object.keys(want).every((k) => b[k] === want[k]) && b;
    }, c.want, 10000).catch(() => bar(page));
    for (const k of Object.keys(c.want)) assert.equal(got[k], c.want[k], `${JSON.stringify(c.patch)}: ${k}`);
    const now = await bar(page);
    if (c.line2) assert.match(now.line2, c.line2);
    if (c.warn) assert.match(now.warn.join('\n'), c.warn);
    if (c.notice) {
      await until(page, () => document.querySelector('.bus-thumb .notice.danger'));
      assert.deepEqual(await texts(page, '.bus-thumb .notice.danger'), [c.notice]);
      await until(page, () => document.querySelector('.start-line2').textContent.startsWith('21:15 (the server\'s clock) | Rain | Haselmark'));
    }
  }
  // A timetable duty is not ready while its lines are read (their answer held meanwhile).
  await env.script('lines', [{ value: timetable() }]);
  await page.evaluate(() => window.bridge.hold('lines'));
  await choose(page, { ...base, date: '2024-05-29' });
  await until(page, async () => (await m()).S.lines.loading && document.querySelector('.start-button').disabled);
  await page.evaluate(() => window.bridge.release('lines'));
  await until(page, async () => !(await m()).S.lines.loading);
});

// The process ids of the games the host runs, from the page's last poll.
const gamePids = (page) => page.evaluate(async () => (await m()).S.poll.instances.map((i) => i.pid).filter(Number.isInteger));
const findLog = (dir) => {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) {
      const found = findLog(path);
      if (found) return found;
    } else if (name === 'game.log') return path;
  }
  return null;
};

test('starting: two quick clicks start one game with duty_args of its duty; with a game running the second click within 6 s starts another', async () => {
  await content();
  const page = await open({ clock: true });
  const pids = [];
  try {
    await drive(page, { weather: '', plate: 'HM 7' });
    await until(page, () => !document.querySelector('.start-button').disabled);
    await env.invocations();
    await page.evaluate(() => {
      const b = document.querySelector('.start-bar .start-button');
      b.click();
      setTimeout(() => b.click(), 10);
    });
    const log = await seen(env, 'launch');
    await until(page, async () => (await m()).S.poll.instances.length === 1);
    await sleep(300);
    log.push(...(await env.invocations()));
    const launched = calls(log, 'launch');
    assert.equal(launched.length, 1);
    pids.push(...(await gamePids(page)));
    const sent = launched[0].duty;
    assert.equal(Object.keys(sent).length, 31);
    assert.equal(sent.time, '08:00');
    const args = await page.evaluate(async (d) => (await m()).api.call('duty_args', { duty: d }), sent);
    // The engine writes its log as it starts: wait for the line, within the usual limit.
    const wanted = `arguments: ${JSON.stringify(args)}`;
    const engineLog = () => {
      const path = findLog(env.host.home);
      return path ? readFileSync(path, 'utf8') : '';
    };
    for (const end = Date.now() + 60000; !engineLog().includes(wanted) && Date.now() < end;) await sleep(50);
    assert.ok(engineLog().includes(wanted), engineLog().slice(0, 400));

    // A game runs (a click that came after the start had ended has armed the bar: let it lapse);
    // the first click warns and arms, the second within 6 s starts.
    await page.clock.fastForward(6100);
    await until(page, () => !document.querySelector('.start-button').textContent.includes('another'));
    await until(page, () => !document.querySelector('.start-button').disabled);
    // One game is told in the singular.
    await until(page, () => document.querySelector('.start-actions .link')?.textContent === '1 game running');
    await page.click(startButton);
    await until(page, () => document.querySelector('.start-button').textContent.includes('Start another game'));
    const warned = await page.evaluate(async () => (await m()).S.toasts.map((t) => t.text));
    assert.ok(warned.some((w) => w.startsWith('A game is running already')), JSON.stringify(warned));
    assert.deepEqual(calls(await env.invocations(), 'launch'), []);
    await page.click(startButton);
    await seen(env, 'launch');
    await until(page, async () => (await m()).S.poll.instances.length === 2 || (await m()).S.toasts.some((t) => t.text.includes('already running')));
    pids.push(...(await gamePids(page)));
    // After 6 s the arming has lapsed: the next click warns again.
    await until(page, () => !document.querySelector('.start-button').disabled && !document.querySelector('.start-button').textContent.includes('another'));
    await page.click(startButton);
    await until(page, () => document.querySelector('.start-button').textContent.includes('Start another game'));
    await page.clock.fastForward(6100);
    await until(page, () => !document.querySelector('.start-button').textContent.includes('another'));
    await page.click(startButton);
    await until(page, () => document.querySelector('.start-button').textContent.includes('Start another game'));
    assert.deepEqual(calls(await env.invocations(), 'launch'), []);
  } finally {
    for (const pid of new Set([...pids, ...(await gamePids(page).catch(() => []))])) {
      try { process.kill(pid, 'SIGTERM'); } catch { /* ended already */ }
    }
    // The next tests start games of their own: a game of this one still seen
    // running would make their first click warn instead.
    await until(page, async () => (await m()).S.poll.instances.every((i) => i?.running === false)).catch(() => {});
  }
});

test('a server\'s fleet bus asks first: declined starts nothing, accepted sends allow_server_fleet', async () => {
  await content();
  await env.script('launch', [{ value: { pid: 9, others: 0 } }]);
  const fleet = { name: 'Depot Night', map: HASELMARK, vehicles: [CITY2], time: '21:15', weather: '', fleet_version: 1, fleet: [{ bus: CITY2, paints: [] }] };
  await env.script('server_query', [{ value: fleet }]);
  const page = await open();
  await drive(page, { lan_mode: 'join', lan_addr: 'K7Q' });
  await until(page, () => !document.querySelector('.start-button').disabled);
  await env.invocations();
  for (const yes of [false, true]) {
    await page.click(startButton);
    await until(page, () => document.querySelector('.dialog h2')?.textContent === 'Download server vehicle');
    await page.locator('.dialog-foot .btn', { hasText: yes ? 'Download and join' : 'Cancel' }).click();
    if (!yes) {
      await until(page, () => !document.querySelector('.dialog') && !document.querySelector('.start-button').disabled);
      assert.deepEqual(calls(await env.invocations(), 'launch'), []);
    }
  }
  const [launch] = calls(await seen(env, 'launch'), 'launch');
  assert.equal(launch.duty.allow_server_fleet, true);
  assert.equal(launch.duty.lan, 'join:K7Q');
});

test('Continue: saved situations start, are renamed and deleted, the list read again; none when joined', async () => {
  const situations = [{ name: '<b>Morning</b>', file: 'a.sav', saved: 1700000000, slot: 1 }, { name: 'Auto', file: 'b.sav', saved: 1700000500 },
    { name: 'Last situation', file: 'c.sav', saved: 1700000600, slot: false }];
  await content({ situations });
  await env.script('rename_situation', [{ value: false }, { value: true }]);
  await env.script('delete_situation', [{ value: true }]);
  await env.script('launch', [{ value: { pid: 9, others: 0 } }]);
  const page = await open();
  await drive(page);
  await until(page, () => document.querySelector('.continue'));
  await page.click('.continue > .btn');
  assert.deepEqual((await texts(page, '.continue-pick .grow')), ['<b>Morning</b>', 'Auto', 'Last situation']);
  // Only a save slot can be renamed: the others have Delete alone.
  assert.deepEqual(await page.$$eval('.continue-entry', (all) => all.map((e) => e.querySelectorAll('.btn').length)), [2, 1, 1]);
  await env.invocations();
  // The calls of a command the host received, and then a read of the list after them.
  const readAfter = async (cmd) => {
    const log = await seen(env, cmd);
    await seen(env, 'saved_situations', 1, log.slice(log.findIndex((i) => calls([i], cmd).length > 0) + 1));
    return calls(log, cmd);
  };
  // Rename: the false answer says "Nothing found" and leaves the dialog with the name as typed;
  // the list is read again. The next one succeeds and closes it.
  await page.locator('.continue-entry').first().locator('.btn').first().click();
  await page.fill('.dialog input', 'Evening');
  await page.locator('.dialog-foot .btn', { hasText: 'Save' }).click();
  assert.deepEqual(await readAfter('rename_situation'), [{ map: HASELMARK, file: 'a.sav', name: 'Evening' }]);
  await until(page, async () => (await m()).S.toasts.some((t) => t.text === 'Nothing found'));
  assert.equal(await page.inputValue('.dialog input'), 'Evening');
  await page.locator('.dialog-foot .btn', { hasText: 'Save' }).click();
  await seen(env, 'rename_situation');
  await until(page, () => !document.querySelector('.dialog'));
  // Delete asks first.
  await page.click('.continue > .btn');
  await page.locator('.continue-entry').nth(1).locator('.btn').click();
  await until(page, () => document.querySelector('.dialog .confirm-text'));
  assert.deepEqual(await texts(page, '.dialog .confirm-text'), ['Delete "Auto"? It cannot be brought back.']);
  await page.locator('.dialog-foot .btn', { hasText: 'Delete' }).click();
  assert.deepEqual(await readAfter('delete_situation'), [{ map: HASELMARK, file: 'b.sav' }]);
  await page.click('.continue > .btn');
  await page.locator('.continue-pick').first().click();
  const [launch] = calls(await seen(env, 'launch'), 'launch');
  assert.equal(launch.duty.situation, 'a.sav');
  await choose(page, { lan_mode: 'join', lan_addr: 'K7Q' });
  await until(page, () => !document.querySelector('.continue'));
});

test('Classic: the steps, the stored step and the "Next:" button', async () => {
  await content();
  for (const [stored, want, next] of [['x', 'bus', 'Next: Day & weather'], ['day', 'day', 'Next: Map & duty'], ['duty', 'duty', null]]) {
    const page = await open({ layout: 'classic', extra: `localStorage.setItem('drive-step', ${JSON.stringify(stored)});` });
    await drive(page);
    await until(page, () => document.querySelector('.step-tabs .on'));
    assert.equal(await page.$eval('.step-tabs .on', (b) => b.dataset.step), want, stored);
    assert.deepEqual(await texts(page, '.start-bar .next-step'), next ? [next] : []);
    if (next) {
      await page.click('.start-bar .next-step');
      await until(page, (w) => document.querySelector('.step-tabs .on').dataset.step !== w, want);
      assert.notEqual(await page.evaluate(() => localStorage.getItem('drive-step')), stored);
    }
    await env.closePages();
  }
});

test('records that are not what they should be are drawn as far as they go; a refused launch leaves the duty', async () => {
  const odd = [
    { name: '1', user_allowed: true, termini: [null, 5], tours: [
      tour('1', []), tour('2', [{ index: 0, departure: null, arrival: null, stops: null, line: '1' }, null, 'trip']),
      { number: null, runs: true, trips: [{ index: 1, line: '1', from: '<i>x</i>', terminus: 'y', departure: START + 60, arrival: START + 120, stops: [null, { name: 5 }] }] },
    ] },
  ];
  await content({ lines: odd });
  await env.script('ibis', [{ value: 'an answer of another shape' }]);
  await env.script('launch', [{ error: 'the game binary was not found (set it under Setup)' }]);
  const page = await open({ layout: 'bigmap' });
  await drive(page, { tour: '2' });
  await until(page, () => document.querySelectorAll('.tours .pick-row').length === 3);
  await page.locator('.tours .pick-row').nth(2).click();
  await until(page, () => document.querySelector('.roadbook'));
  assert.equal(await page.locator('.tours i').count(), 0);
  const before = await choice(page);
  await page.click(startButton);
  await until(page, async () => (await m()).S.toasts.some((t) => t.text === 'the game binary was not found (set it under Setup)'));
  assert.deepEqual(await choice(page), before);
  assert.deepEqual(env.errors, []);
});

test('screenshots of the four layouts at 1280, 1000 and 880 px, dark and light; Big Map frames the route beside its panels', async () => {
  await content();
  const dir = screenshots();
  for (const layout of ['bigmap', 'control', 'classicplus', 'classic']) {
    for (const width of [1280, 1000, 880]) {
      const page = await open({ layout, viewport: { width, height: 800 }, extra: "localStorage.setItem('drive-step', 'duty');" });
      await drive(page);
      await until(page, () => document.querySelector('.start-bar'));
      if (layout === 'bigmap' && width === 1280) {
        const inset = await until(page, () => {
          const box = document.querySelector('.bigmap-map .route-map');
          const view = box && box.mapView;
          if (!view || typeof view.props.inset !== 'function') return null;
          return view.props.inset(box);
        });
        assert.ok(inset.l > 300 && inset.r > 250 && inset.t > 0 && inset.b > 0, JSON.stringify(inset));
      }
      for (const theme of ['dark', 'light']) {
        await page.evaluate((th) => { document.documentElement.dataset.theme = th; }, theme);
        await sleep(150);
        await page.screenshot({ path: join(dir, `drive-${layout}-${width}-${theme}.png`) });
      }
      await env.closePages();
    }
  }
});
