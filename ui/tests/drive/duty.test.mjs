// The duty in chromium through the page host: the stored choice at start-up,
// `choose` and its rules, the lines, the launch duty and the start of a drive
// through the real `launch` with the fake engine. Content commands that the
// command API does not answer yet are scripted.
import { test, before, after, afterEach } from '../suite.mjs';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, rmSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { setup } from '../harness.mjs';
import { until, started, modules, calls, seen, watchBridge } from '../app.mjs';

const HASELMARK = 'maps/Haselmark/global.cfg';
const KOSSFELD = 'maps/Kossfeld-Nord/global.cfg';
const DX4 = 'Vehicles/Brakel_DX4/DX4.bus';
const LF = 'Vehicles/Brakel_LF/LF.bus';
const MAPS = [
  { file: KOSSFELD, name: 'Kossfeld-Nord', year_span: [1980, 1995], transport: ['tram'] },
  { file: HASELMARK, name: 'Haselmark', friendly: 'Haselmark (1990-2023)', year_span: [1990, 2023], transport: ['bus'] },
];
const VEHICLES = [
  { file: DX4, name: 'DX4', numbers: [['101', 'KF-101'], ['102', 'KF-102']], paints: ['Red', 'Blue'], default_paint: 'Red', transport: ['bus'] },
  { file: LF, name: 'LF', numbers: [], paints: [], transport: ['bus'] },
];
const LINES = [
  { name: 'closed', user_allowed: false, tours: [{ id: 'c#1', number: '9', runs: true, trips: [] }] },
  { name: '12', user_allowed: true, tours: [{ id: '12#2', number: '2', runs: false, trips: [] }, { id: '12#1', number: '1', runs: true, trips: [] }] },
];

let env;
// A started game runs long enough to be seen running however slow the
// machine is; the test that starts games ends them.
before(async () => { env = await setup({ game: true, engine: true, env: { FAKE_KELVARA_SLEEP_MS: '300000' } }); });
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
});
after(async () => { await env?.close(); });

const content = async () => {
  await env.script('maps', [{ value: MAPS }]);
  await env.script('vehicles', [{ value: VEHICLES }]);
  await env.script('weather', [{ value: [{ file: 'Weather/Sunny.rwt', name: 'Sunny' }] }]);
  await env.script('lines', [{ value: LINES }]);
};
const open = async (options = {}) => {
  const page = await env.open('/index.html', { init: modules, ...options });
  await started(page);
  return page;
};
const dutyFile = () => join(env.host.home, '.kelvara', 'launcher-duty.json');
const store = (stored) => {
  rmSync(dutyFile(), { force: true });
  if (stored === undefined) return;
  mkdirSync(join(env.host.home, '.kelvara'), { recursive: true });
  writeFileSync(dutyFile(), JSON.stringify(stored));
};
// Waits until the duty file names `map`.
const savedMap = async (map) => {
  const until = Date.now() + 20000;
  for (;;) {
    let stored;
    try { stored = JSON.parse(readFileSync(dutyFile(), 'utf8')); } catch { stored = null; }
    if (stored?.map === map) return;
    assert.ok(Date.now() < until, `the duty file never named ${map}: ${JSON.stringify(stored)}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
};
const pick = (object, keys) => Object.fromEntries(keys.map((k) => [k, object[k]]));

test('the stored duty at start-up, bad fields and all', async () => {
  const cases = [
    { stored: undefined, want: { time: 540, date: '1989-05-30', traffic: 30, passengers: true, schedule: true, entry: -1, version: 2, lan_mode: 'off' } },
    { stored: { lan_mode: 'join', lan_addr: 'K7Q-2MX', lan_ws_fallback: 'wss://x' }, want: { lan_mode: 'off', lan_addr: 'K7Q-2MX', lan_ws_fallback: null } },
    { stored: { version: 1, entry: 4 }, want: { entry: -1, version: 2 } },
    { stored: { version: 2, entry: 4, map: 'maps/Gone/global.cfg' }, want: { entry: 4, map: 'maps/Gone/global.cfg' } },
    { stored: 'a duty', want: { time: 540, bus: '', traffic: 30 } },
    { stored: [1, 2], want: { time: 540, free: false } },
    {
      stored: { time: '9:00', traffic: null, passengers: 'yes', line: 5, tour: {}, start_trip: 'x', setvars: [1], lan_server: 's', lan_map: 7, weather: 'cycle', tour_note: 'kept' },
      want: { time: 540, traffic: 30, passengers: true, line: null, tour: null, start_trip: null, setvars: undefined, lan_server: undefined, lan_map: undefined, weather: 'cycle', tour_note: 'kept' },
    },
  ];
  // The choice as read from the file: without a map list nothing is fitted to
  // the installation (the next test fits it), whenever the list would come.
  await env.script('maps', [{ error: 'no map list in this test' }]);
  for (const c of cases) {
    store(c.stored);
    const page = await open();
    const choice = await page.evaluate(async () => (await m()).S.choice);
    assert.deepEqual(pick(choice, Object.keys(c.want)), c.want, JSON.stringify(c.stored));
    await env.closePages();
  }
  store(undefined);
});

test('a map no longer installed becomes the stock map, its date fitted (29 February to the 28th); a stored date outside an installed map stays', async () => {
  await content();
  for (const [stored, want] of [
    [{ map: 'maps/Gone/global.cfg', date: '2024-02-29', entry: 3 }, { map: HASELMARK, date: '2023-02-28', entry: -1 }],
    [{ map: KOSSFELD, date: '2024-02-29', entry: 3 }, { map: KOSSFELD, date: '2024-02-29', entry: 3 }],
  ]) {
    store(stored);
    const page = await open();
    await until(page, async () => (await m()).S.maps?.length === 2);
    assert.deepEqual(await page.evaluate(async () => {
      const { S } = await m();
      return { map: S.choice.map, date: S.choice.date, entry: S.choice.entry };
    }), want);
    // The fitted choice is saved a moment later: once it is in the file, no
    // late save of this page can overwrite what the next case stores.
    await savedMap(want.map);
    await env.closePages();
  }
  store(undefined);
});

test('five changes in 300 ms are saved once, 400 ms after the last', async () => {
  const page = await open({ clock: true, init: [modules, watchBridge] });
  await env.invocations();
  // Counted as the page sends them: the paused clock runs no timer unless the test moves it.
  const saved = () => page.evaluate(() => window.bridge.sent.filter((cmd) => cmd === 'choice_save').length);
  const before = await saved();
  for (let i = 0; i < 5; i += 1) {
    await page.evaluate(async (n) => (await m()).choose({ traffic: 40 + n }), i);
    await page.clock.runFor(60);
  }
  await page.clock.runFor(399 - 60);
  assert.equal(await saved(), before);
  assert.deepEqual(calls(await env.invocations(), 'choice_save'), []);
  await page.clock.runFor(1);
  assert.equal(await saved(), before + 1);
  const saves = calls(await seen(env, 'choice_save'), 'choice_save');
  assert.equal(saves.length, 1);
  assert.equal(saves[0].choice.traffic, 44);
});

test('changing the bus: its fleet number, the depot bus\'s plate and the picked variables', async () => {
  await content();
  await env.script('depot_get', [{ value: { buses: [{ id: 'd1', name: 'Old Blue', bus: 'vehicles\\brakel_dx4\\dx4.bus', paint: '', plate: 'KF 9', number: '101' }], groups: [] } }]);
  const page = await open();
  await until(page, async () => (await m()).S.vehicles?.length === 2 && (await m()).S.depot?.length === 1);
  const cases = [
    { from: { bus: LF }, patch: { bus: DX4 }, want: { number: ['101', '102'] } },
    { from: { bus: LF }, patch: { bus: DX4, number: '' }, want: { number: ['101', '102'] } },
    { from: { bus: LF }, patch: { bus: DX4, number: '55' }, want: { number: '55' } },
    { from: { bus: DX4, number: '101' }, patch: { bus: LF }, want: { number: '' } },
    { from: { bus: DX4, number: '101', paint: '', plate: ' kf 9 ' }, patch: { bus: LF }, want: { plate: '' } },
    { from: { bus: DX4, number: '102', paint: '', plate: 'KF 9' }, patch: { bus: LF }, want: { plate: 'KF 9' } },
    { from: { bus: DX4, number: '101', plate: 'KF 9' }, patch: { bus: LF, plate: 'NEW 1' }, want: { plate: 'NEW 1' } },
    { from: { bus: DX4, setvars: { door: '1' } }, patch: { bus: LF }, want: { setvars: {} } },
    { from: { bus: DX4, setvars: { door: '1' } }, patch: { bus: LF, setvars: { door: '2' } }, want: { setvars: { door: '2' } } },
    { from: { bus: DX4, number: '102', setvars: { door: '1' } }, patch: { bus: 'vehicles\\brakel_dx4\\DX4.BUS' }, want: { number: '102', setvars: { door: '1' } } },
    { from: { bus: DX4, number: '102', setvars: { door: '1' } }, patch: { paint: 'Blue' }, want: { number: '102', setvars: { door: '1' } } },
  ];
  for (const c of cases) {
    const got = await page.evaluate(async ({ from, patch }) => {
      const { S, set, choose } = await m();
      set({ choice: { ...S.choice, number: '', plate: '', paint: '', setvars: {}, ...from } });
      return choose(patch);
    }, c);
    for (const [key, want] of Object.entries(c.want)) {
      if (Array.isArray(want)) assert.ok(want.includes(got[key]), `${JSON.stringify(c)}: ${got[key]}`);
      else assert.deepEqual(got[key], want, JSON.stringify(c));
    }
  }
});

test('lines: the newest request wins; the line and tour are fitted to the list', async () => {
  await content();
  const page = await open({ init: [modules, watchBridge] });
  await until(page, async () => { const { S } = await m(); return S.lines.list && !S.lines.loading; });
  await env.script('lines', [{ value: [{ name: 'old', user_allowed: true, tours: [{ id: 'o', number: '1', runs: true }] }] }, { value: LINES }]);
  // The second request reaches the program after the first, and its answer reaches the page first.
  await env.invocations();
  const read = await page.evaluate(async () => {
    const { choose } = await m();
    window.bridge.hold('lines');
    choose({ date: '1991-01-01', line: null, tour: null });
    return window.bridge.read.lines || 0;
  });
  await seen(env, 'lines');
  await page.evaluate(async () => (await m()).choose({ date: '1991-01-02' }));
  await until(page, (n) => window.bridge.read.lines === n + 1, read);
  await page.evaluate(() => window.bridge.release('lines'));
  await until(page, (n) => window.bridge.read.lines === n + 2, read);
  // What the page does with the older answer, read last, is done before its next task.
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
  assert.deepEqual(await page.evaluate(async () => {
    const { S } = await m();
    return [S.lines.key, S.lines.list.map((l) => l.name), S.choice.line, S.choice.tour];
  }), [`${HASELMARK}|1991-01-02`, ['closed', '12'], '12', '12#1']);
});

test('the launch duty, field by field', async () => {
  await content();
  await env.script('season_date', [{ value: { date: '2001-12-20', word: 'winter-late' } }]);
  await env.script('depot_get', [{ value: { buses: [{ id: 'd9', bus: DX4, paint: 'Blue', plate: 'KF 1', number: '101' }], groups: [] } }]);
  const page = await open();
  await until(page, async () => { const { S } = await m(); return S.vehicles?.length && S.depot?.length && S.lines.list?.length; });
  const duty = (choice, extra, hof = 'Haselmark.hof') => page.evaluate(async ([c, x, h]) => {
    const { S, set, duty: build } = await m();
    // Off the Drive page, whose layouts ask a joined server themselves: the calls counted are the build's.
    set({ choice: { ...S.choice, ...c }, hof: h, config: { ...S.config, profile: 'Ann' }, page: 'tutorials' });
    return build(x);
  }, [choice, extra, hof]);
  const base = {
    map: HASELMARK, bus: DX4, paint: 'Blue', plate: ' kf 1 ', number: ' 101 ', setvars: { door: ' ', radio: 'on' }, hof: '',
    hof_manual: false, entry: 2, line: '12', tour: '12#1', free: false, time: 65, start_trip: ['12', '12#1', 3, 65],
    date: '2001-02-03', season: 'auto', weather: '', traffic: 29.6, lan_mode: 'off', lan_addr: '', session_buses: '',
  };
  const first = await duty(base);
  assert.deepEqual(Object.keys(first), ['map', 'bus', 'paint', 'plate', 'number', 'setvars', 'hof', 'entry', 'line', 'tour',
    'trip', 'whole_tour', 'time', 'date', 'weather', 'traffic', 'passengers', 'schedule', 'autostart',
    'comfortable_cabin_on_start', 'on_foot', 'profile', 'lan', 'lan_name', 'lan_ws_fallback', 'allow_server_fleet',
    'session_buses', 'season', 'tutorial', 'situation', 'depot']);
  assert.deepEqual(first, {
    map: HASELMARK, bus: DX4, paint: 'Blue', plate: 'kf 1', number: '101', setvars: { radio: 'on' }, hof: 'Haselmark.hof',
    entry: 2, line: '12', tour: '1', trip: '3', whole_tour: true, time: '01:05', date: '2001-02-03', weather: null,
    traffic: 30, passengers: true, schedule: true, autostart: false, comfortable_cabin_on_start: false, on_foot: false,
    profile: 'Ann', lan: 'off', lan_name: null, lan_ws_fallback: null, allow_server_fleet: false, session_buses: null,
    season: null, tutorial: null, situation: null, depot: 'd9',
  });
  const cases = [
    // Free drive, a HOF file by hand, a weather of its own, a season by hand.
    [{ free: true, hof: 'mine.hof', hof_manual: true, weather: 'tomorrow', season: 'winter', phase: 'late', plate: '' },
      {}, { line: null, tour: null, trip: null, whole_tour: false, hof: 'mine.hof', weather: 'tomorrow', season: 'winter-late', plate: null, depot: null }],
    // A trip picked for another time is no longer picked; no setvars left.
    [{ time: 70, setvars: { door: '' } }, {}, { trip: null, whole_tour: false, time: '01:10', setvars: null }],
    [{ lan_mode: 'host', session_buses: '  dx4, lf ' }, {}, { lan: 'host', session_buses: 'dx4, lf', lan_ws_fallback: null }],
    [{ lan_mode: 'join', lan_addr: ' K7Q-2MX ', lan_ws_fallback: 'wss://relay', lan_map: 'MAPS\\HASELMARK\\global.cfg' },
      {}, { lan: 'join:K7Q-2MX', lan_ws_fallback: 'wss://relay', map: HASELMARK }],
    [{ lan_mode: 'join', lan_addr: 'x', lan_map: 'maps/Elsewhere/global.cfg' }, {}, { map: 'maps/Elsewhere/global.cfg' }],
    [{ lan_mode: 'join', lan_addr: 'x', lan_map: 'Elsewhere' }, {}, { map: HASELMARK }],
    [{ lan_mode: 'join', lan_addr: 'x', lan_map: 'maps/Elsewhere/global.cfg' }, { tutorial: 3 }, { map: HASELMARK, tutorial: 3 }],
  ];
  for (const [choice, extra, want] of cases) {
    const got = await duty({ ...base, ...choice }, extra);
    assert.deepEqual(pick(got, Object.keys(want)), want, JSON.stringify(choice));
  }

  // A joined server's map comes from its status, unless that takes more than 3 s.
  await env.invocations();
  await env.script('server_query', [{ value: { map: 'maps/haselmark/GLOBAL.CFG' } }]);
  assert.equal((await duty({ ...base, map: KOSSFELD, lan_mode: 'join', lan_addr: ' K7Q ', lan_map: '' })).map, HASELMARK);
  assert.deepEqual(calls(await env.invocations(), 'server_query'), [{ address: 'K7Q' }]);
  // An answer that comes long after the page stopped waiting for it.
  await env.script('server_query', [{ value: { map: HASELMARK }, delay_ms: 60000 }]);
  assert.equal((await duty({ ...base, map: KOSSFELD, lan_mode: 'join', lan_addr: 'K7Q', lan_map: '' })).map, KOSSFELD);
  await env.script('server_query', [{ error: 'the host did not answer within 5 seconds' }]);
  assert.equal((await duty({ ...base, map: KOSSFELD, lan_mode: 'join', lan_addr: 'K7Q', lan_map: '' }, { situation: 's.rsit' })).map, KOSSFELD);
  assert.deepEqual(calls(await env.invocations(), 'server_query').length, 1);
});

test('start: the real launch runs the fake engine; a refused launch says why', async () => {
  const page = await open();
  // Each start with the corner message it left.
  const start = (choice) => page.evaluate(async (c) => {
    const { S, set, start: go } = await m();
    set({ choice: { ...S.choice, ...c } });
    const answer = await go();
    const last = S.toasts[S.toasts.length - 1];
    return { answer, toast: last ? [last.text, last.kind] : null };
  }, choice);
  const games = [];
  try {
    // A plain start: the last test's server choices may still be the stored ones.
    const { answer, toast } = await start({ map: HASELMARK, bus: DX4, time: 600, date: '2001-02-03', lan_mode: 'off' });
    games.push(answer && answer.pid);
    assert.deepEqual(toast, ['The game is starting…', 'ok']);
    assert.ok(answer && typeof answer === 'object', JSON.stringify(answer));
    const launched = calls(await env.invocations(), 'launch');
    assert.equal(launched.length, 1);
    assert.deepEqual(pick(launched[0].duty, ['map', 'bus', 'time', 'lan']), { map: HASELMARK, bus: DX4, time: '10:00', lan: 'off' });
    await until(page, async () => (await m()).S.poll.instances.length === 1);
    await until(page, () => document.querySelector('.nav-item[data-page="games"] .nav-badge')?.textContent === '1');
    assert.equal(await page.evaluate(async () => (await m()).S.gameStarted), true);

    const second = await start({});
    games.push(second.answer && second.answer.pid);
    assert.deepEqual(second.toast, ['The game is starting (1 already running)', 'ok']);
    await env.script('launch', [{ error: 'the game binary was not found (set it under Setup)' }]);
    assert.deepEqual(await start({ traffic: 31 }), { answer: null, toast: ['the game binary was not found (set it under Setup)', 'error'] });
    assert.equal(await page.evaluate(async () => (await m()).S.choice.traffic), 31);
  } finally {
    // The player quits: the fake engine ends at once on SIGTERM.
    for (const pid of games) if (Number.isInteger(pid)) process.kill(pid, 'SIGTERM');
  }
});

test('joining a server with a fleet: both refusals, then a consented start that carries the flag and never the consent itself', async () => {
  await content();
  await env.script('launch', [{ value: { pid: 9, others: 0 } }]);
  const page = await open();
  await until(page, async () => (await m()).S.vehicles?.length === 2);
  const join = (fleet, extra) => page.evaluate(async ([f, x]) => {
    const { S, set, start } = await m();
    const lan_server = { asked: true, name: 'Depot Night', time: '', weather: '', vehicles: ['Vehicles/Brakel_DX4/DX4.bus', 'Vehicles/Other/O.bus'], fleet_version: 1, fleet: f };
    set({ choice: { ...S.choice, bus: 'Vehicles/Brakel_DX4/DX4.bus', lan_mode: 'join', lan_addr: 'K7Q', lan_map: 'maps/Haselmark/global.cfg', lan_server }, toasts: [], page: 'drive' });
    const answer = await start(x);
    return { answer, toasts: S.toasts.map((t) => t.text), page: S.page };
  }, [fleet, extra]);
  await env.invocations();
  assert.deepEqual(await join([{ bus: 'Vehicles/Other/O.bus', paints: [] }], {}), {
    answer: null, page: 'drive',
    toasts: ['The server has not announced a downloadable version of this bus. Choose another bus or contact the server owner.'],
  });
  const fleet = [{ bus: 'vehicles/brakel_dx4/dx4.bus', paints: ['Night'] }];
  assert.deepEqual(await join(fleet, {}), { answer: null, page: 'drive', toasts: ['Confirm the server download before joining.'] });
  assert.deepEqual(calls(await env.invocations(), 'launch'), []);
  assert.deepEqual(await join(fleet, { __fleetApproved: true }), { answer: { pid: 9, others: 0 }, page: 'games', toasts: ['The game is starting…'] });
  const log = await env.invocations();
  const [launch] = calls(log, 'launch');
  assert.deepEqual(pick(launch.duty, ['allow_server_fleet', 'lan', 'map']), { allow_server_fleet: true, lan: 'join:K7Q', map: HASELMARK });
  assert.equal(JSON.stringify(log).includes('__fleetApproved'), false);
});

test('shared rules: bus files, names, weather names, transport, the server\'s fleet and the clock on 29 February', async () => {
  await content();
  const page = await open();
  await until(page, async () => (await m()).S.vehicles?.length === 2 && (await m()).S.maps?.length === 2);
  const seenRules = await page.evaluate(async () => {
    const { S, busFile, busName, mapName, weatherName, weatherOfItsOwn, transportRefusal, selectableVehicles, canPreviewBus, fitDateToMap } = await m();
    const { clockPatch } = await import('/js/data/choice.js');
    const joined = {
      ...S.choice, lan_mode: 'join',
      lan_server: { vehicles: ['Vehicles/Brakel_DX4/DX4.bus', 'Vehicles/Server_Only/Night_Liner.bus'], fleet_version: 1,
        fleet: [{ bus: 'vehicles/brakel_dx4/dx4.bus', paints: ['Red', 'night ', 'Night', ''] }, { bus: 'Vehicles/Server_Only/Night_Liner.bus', paints: ['Night'] }] },
    };
    const fleet = selectableVehicles(joined);
    const leap = new Date(2024, 1, 29, 7, 5);
    return {
      files: [busFile('vehicles/Brakel_DX4/DX4.bus'), busFile('C:\\Games\\RUVO 2\\Vehicles\\Brakel_DX4\\DX4.bus')],
      names: [busName('vehicles\\brakel_dx4\\dx4.bus'), busName('Vehicles/Some_Maker/City_Bus_12.rvh'), mapName('maps/Haselmark/global.cfg'), mapName('maps/Unknown/global.cfg')],
      weather: ['metar:EDDH', 'metar:', 'tomorrow', 'Cycle', 'custom:v=1', 'Weather/Sunny.rwt', 'Weather/Gone.rwt', ''].map((w) => [weatherName(w), weatherOfItsOwn(w)]),
      transport: [transportRefusal(S.maps[0], S.vehicles[0]), transportRefusal(S.maps[1], S.vehicles[0]), transportRefusal(S.maps[0], { transport: [] })],
      fleet: fleet.map((v) => [v.name, v.manufacturer, v.paints, !!v.server_only, canPreviewBus(v, ''), canPreviewBus(v, 'Blue'), canPreviewBus(v, 'Night')]),
      dates: [fitDateToMap('2024-02-29', 'maps/Haselmark/global.cfg'), fitDateToMap('1970-06-01', 'maps/Haselmark/global.cfg'), fitDateToMap('2000-06-01', 'maps/Haselmark/global.cfg')],
      clock: [
        clockPatch({ time: 0, date: '2023-07-01' }, { use_real_time: true, use_real_date: true }, leap),
        clockPatch({ time: 425, date: '1996-07-01' }, { use_real_date: true, use_real_year: true }, leap),
        clockPatch({ time: 425, date: 'someday' }, { use_real_date: true }, leap),
      ],
    };
  });
  assert.deepEqual(seenRules, {
    files: ['vehicles/brakel_dx4/dx4.bus', 'vehicles/brakel_dx4/dx4.bus'],
    names: ['DX4', 'City Bus 12', 'Haselmark (1990-2023)', 'Unknown'],
    weather: [['Current weather (EDDH)', true], ['Current weather', true], ['Online weather', true], ['Weather cycle', true],
      ['Custom weather', true], ['Sunny', false], ['Natural weather', false], ['Natural weather', false]],
    transport: ['This map is made for Tram only; the vehicle counts as Bus.', null, 'This map is made for Tram only; the vehicle counts as nothing known.'],
    fleet: [['DX4', undefined, ['night '], false, true, true, false], ['Night Liner', 'Server Only', ['Night'], true, false, false, false]],
    dates: ['2023-02-28', '1990-06-01', '2000-06-01'],
    clock: [{ time: 425, date: '2023-02-28' }, { date: '2024-02-29' }, { date: '2024-02-29' }],
  });
});
