// The phone layout in chromium through the page host's phone shim, at
// 915 x 412 on the drive fixture: the rail and what it shows, the phone
// Drive's rows, start button and sheets, and their screenshots. The
// timetable, saved situations and the joined server are scripted.
import { test, before, after, afterEach } from './suite.mjs';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { setup, screenshots } from './harness.mjs';
import { until, started, modules, calls, seen, texts } from './app.mjs';

let env;
before(async () => { env = await setup({ drive: true }); });
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
});
after(async () => { await env?.close(); });

const HASELMARK = 'maps/Haselmark/global.cfg';
const KOSSFELD = 'maps/Kossfeld-Nord/global.cfg';
const CITY2 = 'Vehicles/Brakel_DX4/city12_2.bus';
const H = 3600;
const START = 8 * H;

const stop = (name, at) => ({ name, arr: at, dep: at });
let tripNo = 0;
const trip = (line, from, to, dep, arr) => ({
  index: tripNo++, name: `t${tripNo}`, line, from, terminus: to, departure: dep, arrival: arr, km: 5,
  stops: [stop(from, dep), stop(to, arr)],
});
const tour = (number, trips, more = {}) => ({ id: `${number}#v`, number, days: 'Mo-Fr', runs: true, next_run: null, ai_group: '', trips, ...more });
function timetable() {
  tripNo = 0;
  return [
    { name: '1', user_allowed: true, termini: ['Bahnhof', 'Markt'], tours: [
      tour('101', [trip('', 'Depot', 'Bahnhof', 7 * H, 7 * H + 600), trip('1', 'Bahnhof', 'Markt', START + 60, START + 1800),
        trip('1', 'Markt', 'Bahnhof', START + 2 * H, START + 2 * H + 1800)]),
      tour('102', [trip('1', 'Bahnhof', 'Markt', START + 1200, START + 3000)]),
      tour('103', [trip('1', 'Bahnhof', 'Markt', 5 * H, 5 * H + 1800)]),
      tour('104', [trip('1', 'Bahnhof', 'Markt', 9 * H, 9 * H + 1800)], { runs: false, next_run: '2024-06-03' }),
    ] },
    { name: 'N1', user_allowed: true, termini: ['Nord', 'Süd'], tours: [tour('901', [trip('N1', 'Nord', 'Süd', 23.5 * H, 24.5 * H)])] },
    { name: 'closed', user_allowed: false, termini: [], tours: [tour('1', [trip('x', 'a', 'b', START, START + 60)])] },
  ];
}

async function content({ lines = timetable(), situations = [] } = {}) {
  await env.script('lines', [{ value: lines }]);
  await env.script('default_hof', [{ value: 'Haselmark.hof' }]);
  await env.script('saved_situations', [{ value: situations }]);
  await env.script('tour_buses', [{ value: [] }]);
}

// The phone's local host is the page host: byte commands and pictures reach it.
async function toHost(page) {
  await page.route('http://ruvo.localhost/**', async (route) => {
    const url = new URL(route.request().url());
    const answer = await fetch(`${env.host.url}${url.pathname.slice(1)}${url.search}`);
    await route.fulfill({ status: answer.status, headers: { 'content-type': answer.headers.get('content-type') || 'text/plain' },
      body: Buffer.from(await answer.arrayBuffer()) });
  });
}

const base = { map: HASELMARK, bus: CITY2, paint: '', number: '', date: '2024-05-30', time: START / 60, free: false, line: '1', tour: '101#v',
  start_trip: null, entry: -1, lan_mode: 'off', lan_server: null, lan_map: '', plate: '', weather: '', season: 'auto', traffic: 30 };

async function open({ patch = {}, route } = {}) {
  const page = await env.open('/index.html', { bridge: 'phone', init: [modules], viewport: { width: 915, height: 412 } });
  if (route) await route(page);
  else await toHost(page);
  await started(page);
  await until(page, async () => (await m()).S.maps?.length > 0 && (await m()).S.vehicles?.length > 0);
  await page.evaluate(async (p) => (await m()).choose(p), { ...base, ...patch });
  await until(page, async () => { const { S } = await m(); return S.lines && S.lines.list && !S.lines.loading; });
  return page;
}
const choose = (page, patch) => page.evaluate(async (p) => (await m()).choose(p), patch);
const choice = (page) => page.evaluate(async () => (await m()).S.choice);
const row = (page, id) => page.locator(`.phone-row[data-row="${id}"]`);
const sheetOpen = (page) => page.evaluate(() => document.querySelector('.sheet')?.dataset.sheet || null);
async function openSheet(page, id) {
  await row(page, id).click();
  await until(page, (s) => document.querySelector('.sheet')?.dataset.sheet === s, id);
}
const closed = (page) => until(page, () => !document.querySelector('.sheet'));

const POLL = (instances) => ({ stamp: 'p', jobs: [], instances, ended: [] });

test('the rail: the page shown for each id, the tab marked, More with its rows, counts and the dot while a game runs', async () => {
  await content();
  await env.script('poll', [{ value: POLL([{ slot: 1, pid: 9, running: true, log: '', command: [] }]) }]);
  const page = await open();
  assert.deepEqual(await texts(page, '.rail-tab .rail-label'), ['Drive', 'Servers', 'Profile', 'Mods', 'Settings', 'More']);
  // [page id, what is shown, the tab marked]
  const cases = [
    ['depot', '.phone-drive', 'drive'],
    ['timetable', '.phone-drive', 'drive'],
    ['controls', '.page-controls', 'settings'],
    ['plugins', '.page-plugins', 'more'],
    ['games', '.page-games', 'more'],
    ['settings', '.page-settings', 'settings'],
    ['multiplayer', '.page-multiplayer', 'multiplayer'],
    ['more', '.more-list', 'more'],
  ];
  for (const [id, shown, tab] of cases) {
    await page.evaluate(async (p) => (await m()).set({ page: p }), id);
    await until(page, (sel) => document.querySelector(sel), shown);
    assert.deepEqual(await texts(page, '.rail-tab.on'), [await page.textContent(`.rail-tab[data-tab="${tab}"]`)], id);
  }
  assert.deepEqual(await texts(page, '.more-list .phone-row-label'), ['Running games', 'Troubleshooting', 'Tutorials', 'Setup', 'Add-ons', 'Plugins']);
  await page.evaluate(async () => (await m()).pollNow());
  await until(page, () => document.querySelector('.rail-tab[data-tab="more"] .rail-dot'));
  assert.equal(await page.textContent('.more-list .phone-row[data-page="games"] .phone-count'), '1');
  assert.match(await page.textContent('.more-version'), /^Kelvara /);
  await page.click('.more-list .phone-row[data-page="tutorials"]');
  await until(page, async () => (await m()).S.page === 'tutorials');
  await page.click('.rail-tab[data-tab="drive"]');
  await until(page, () => document.querySelector('.phone-drive'));
});

test('the start button: its label, and when it may start', async () => {
  await content();
  const page = await open();
  // [patch, disabled, label]
  const cases = [
    [{}, false, 'Start the duty'],
    [{ free: true, bus: '' }, true, 'Start driving'],
    [{ free: true, bus: CITY2 }, false, 'Start driving'],
    [{ free: false, line: '1', tour: null }, true, 'Start the duty'],
    [{ line: '1', tour: '101#v', lan_mode: 'host' }, false, 'Host and drive'],
    [{ lan_mode: 'off', bus: 'Vehicles/Kovar_T3/t3.bus' }, true, 'Start the duty'],
  ];
  for (const [patch, disabled, label] of cases) {
    await choose(page, patch);
    const seenNow = await until(page, ([d, l]) => {
      const b = document.querySelector('.phone-start');
      return b && b.disabled === d && b.textContent.trim() === l && [b.disabled, b.textContent.trim()];
    }, [disabled, label], 20000).catch(() => null);
    assert.ok(seenNow, `${JSON.stringify(patch)}: ${await page.evaluate(() => { const b = document.querySelector('.phone-start'); return `${b.disabled} ${b.textContent.trim()}`; })}`);
  }
  // The last case is a tram on a bus map: the bus is there, the map refuses it.
  assert.match(await page.textContent('.phone-row[data-row="bus"] .phone-row-value'), /T3$/);
});

test('joined: map, time and weather rows and both chips are locked, no saved situations; a declined download starts nothing and frees the button', async () => {
  const situations = [1, 2, 3, 4].map((n) => ({ name: `Save ${n}`, file: `${n}.sav`, saved: 1700000000 + n }));
  await content({ situations });
  await env.script('launch', [{ value: { pid: 9, others: 0 } }]);
  const page = await open();
  await until(page, () => document.querySelectorAll('.phone-situations .phone-row').length === 3);
  assert.deepEqual(await texts(page, '.phone-situations .phone-row'), ['Save 1', 'Save 2', 'Save 3']);
  const fleet = { name: 'Depot Night', map: KOSSFELD, vehicles: [CITY2], time: '21:15', weather: '', fleet_version: 1, fleet: [{ bus: CITY2, paints: [] }] };
  await env.script('server_query', [{ value: fleet }]);
  await choose(page, { lan_mode: 'join', lan_addr: 'K7Q' });
  await until(page, async () => (await m()).S.choice.lan_server?.asked === true);
  await until(page, () => !document.querySelector('.phone-situations'));
  const rows = await page.$$eval('.phone-row[data-row]', (els) => els.map((e) => [e.dataset.row, e.disabled, !!e.querySelector('.phone-row-value + .icon')]));
  const locked = rows.filter(([, disabled]) => disabled).map(([id]) => id);
  assert.deepEqual(locked, ['map', 'time', 'weather']);
  assert.ok(rows.every(([, disabled, chevron]) => disabled !== chevron), JSON.stringify(rows));
  assert.deepEqual(await page.$$eval('.phone-chip', (els) => els.map((e) => [e.textContent.trim(), e.disabled])), [['Kossfeld-Nord', true], ['21:15', true]]);
  assert.equal(await page.textContent('.phone-row[data-row="map"] small'), 'Set by Depot Night');
  assert.equal(await page.textContent('.phone-row[data-row="time"] .phone-row-value'), "21:15 (the server's clock)");
  assert.equal(await page.textContent('.phone-row[data-row="weather"] .phone-row-value'), "the map's (the server's)");
  await page.click('.phone-row[data-row="weather"]', { force: true });
  assert.equal(await sheetOpen(page), null);

  await until(page, () => !document.querySelector('.phone-start').disabled);
  assert.equal(await page.textContent('.phone-start'), 'Join and drive');
  await env.invocations();
  await page.click('.phone-start');
  await until(page, () => document.querySelector('.dialog h2')?.textContent === 'Download server vehicle');
  await page.locator('.dialog-foot .btn', { hasText: 'Cancel' }).click();
  await until(page, () => !document.querySelector('.dialog') && !document.querySelector('.phone-start').disabled);
  assert.equal(await page.textContent('.phone-start'), 'Join and drive');
  assert.deepEqual(calls(await env.invocations(), 'launch'), []);
  await page.click('.phone-start');
  await page.locator('.dialog-foot .btn', { hasText: 'Download and join' }).click();
  const [launch] = calls(await seen(env, 'launch'), 'launch');
  assert.deepEqual([launch.duty.allow_server_fleet, launch.duty.lan], [true, 'join:K7Q']);
});

test('each sheet chooses by its rule and closes, or stays open where it should', async () => {
  await content();
  const page = await open();
  // Map: the map with an automatic entry point and no picked trip.
  await choose(page, { entry: 1, start_trip: ['1', '101#v', 2, 600] });
  await openSheet(page, 'map');
  assert.deepEqual(await texts(page, '.sheet-tile b'), ['Haselmark', 'Kossfeld-Nord', 'Oberau - Land']);
  assert.match(await page.textContent('.sheet-tile.on'), /Haselmark3 entry points/);
  await page.locator('.sheet-tile', { hasText: 'Kossfeld-Nord' }).click();
  await closed(page);
  let c = await choice(page);
  assert.deepEqual([c.map, c.entry, c.start_trip], [KOSSFELD, -1, null]);
  await choose(page, { map: HASELMARK });

  // Bus: searched by name and maker, sorted by maker then name; the standard look, no manual depot file.
  await choose(page, { paint: 'Night Grey', hof_manual: true, hof: 'x.hof' });
  await openSheet(page, 'bus');
  const makers = await page.$$eval('.bus-entry small', (els) => els.map((e) => e.textContent.split(' - ')[0]));
  assert.deepEqual(makers, [...makers].sort((a, b) => a.localeCompare(b)));
  assert.match(await page.textContent('.bus-entry.on'), /City 12 two doorsBrakel - 4 paints/);
  await page.fill('.sheet-search input', 'FACELIFT');
  await until(page, () => document.querySelectorAll('.bus-entry').length === 2);
  assert.deepEqual(await texts(page, '.bus-entry b'), ['Line 2 Facelift', 'T3 Facelift']);
  await page.fill('.sheet-search input', 'kovar');
  await until(page, () => { const all = [...document.querySelectorAll('.bus-entry small')]; return all.length > 0 && all.every((e) => e.textContent.startsWith('Kovar')); });
  await page.fill('.sheet-search input', 'no such bus');
  await until(page, () => document.querySelector('.sheet-empty')?.textContent === 'Nothing found');
  await page.fill('.sheet-search input', 'line 2 f');
  await page.locator('.bus-entry', { hasText: 'Line 2 Facelift' }).click();
  await closed(page);
  c = await choice(page);
  assert.deepEqual([c.bus, c.paint, c.hof_manual], ['Vehicles/Brakel_DX6/line2f.bus', '', false]);

  // Paint: "Standard (default)" first.
  await openSheet(page, 'paint');
  assert.deepEqual(await texts(page, '.sheet-entry'), ['Standard (Haselmark Red)', 'Haselmark Red', 'Kossfeld Blue', 'Night Grey']);
  await page.locator('.sheet-entry', { hasText: 'Kossfeld Blue' }).click();
  await closed(page);
  assert.equal((await choice(page)).paint, 'Kossfeld Blue');

  // Fleet number: every keystroke sets it; only a listed pick closes.
  await openSheet(page, 'number');
  await page.fill('.sheet .fleet-number', '');
  for (const [key, now] of [['7', '7'], ['7', '77'], ['Backspace', '7']]) {
    await page.press('.sheet .fleet-number', key);
    await until(page, async (n) => (await m()).S.choice.number === n, now);
  }
  assert.equal(await sheetOpen(page), 'number');
  assert.deepEqual(await texts(page, '.sheet-entry b'), ['101', '102', '205']);
  await page.locator('.sheet-entry', { hasText: '102' }).click();
  await closed(page);
  assert.equal((await choice(page)).number, '102');

  // Number plate: typing sets it, the sheet stays.
  await openSheet(page, 'plate');
  await page.fill('.sheet .plate', 'HM-K 12');
  await until(page, async () => (await m()).S.choice.plate === 'HM-K 12');
  assert.equal(await sheetOpen(page), 'plate');
  await page.click('.sheet-back');
  await closed(page);

  // Line: the lines the player may drive with tours; the first tour still to come.
  await openSheet(page, 'line');
  assert.deepEqual(await texts(page, '.sheet-entry .line-badge'), ['1', 'N1']);
  assert.deepEqual(await texts(page, '.sheet-entry small'), ['4 tours', '1 tour']);
  await page.fill('.sheet-search input', 'zzz');
  await until(page, () => document.querySelector('.sheet-empty')?.textContent === 'No line matches.');
  await page.fill('.sheet-search input', 'süd');
  await page.locator('.sheet-entry', { hasText: 'N1' }).click();
  await closed(page);
  c = await choice(page);
  assert.deepEqual([c.line, c.tour], ['N1', '901#v']);
  await choose(page, { line: '1', tour: '101#v', start_trip: null, time: START / 60 });

  // Tour: ended tours behind their switch, one not running dimmed; a pick closes.
  await openSheet(page, 'tour');
  assert.equal(await page.textContent('.sheet-ended'), ' Show ended tours (1)');
  const tours = await page.$$eval('.sheet-entry', (els) => els.map((e) => [e.querySelector('b').textContent, e.classList.contains('dim'), e.querySelector('small').textContent]));
  assert.deepEqual(tours.map(([n, dim]) => [n, dim]), [['Tour 101', false], ['Tour 102', false], ['Tour 104', true]]);
  assert.equal(tours[0][2], 'Mo-Fr - 3 trips - 07:00 - 10:00');
  assert.match(tours[2][2], / - not on this day$/);
  await page.locator('.sheet-entry', { hasText: 'Tour 102' }).click();
  await closed(page);
  assert.equal((await choice(page)).tour, '102#v');
  assert.equal(await page.textContent('.phone-row[data-row="tour"] .phone-row-value'), '102 - Mo-Fr');
  await choose(page, { tour: '101#v' });

  // Trips: a pick takes the trip and its time; the sheet stays.
  await openSheet(page, 'trip');
  assert.equal(await page.locator('.sheet-entry').count(), 3);
  await page.locator('.sheet-entry').nth(2).click();
  await until(page, async () => (await m()).S.choice.start_trip?.[2] === 2);
  assert.equal((await choice(page)).time, (START + 2 * H) / 60);
  assert.equal(await sheetOpen(page), 'trip');
  await page.click('.sheet-back');
  await closed(page);

  // Start at: automatic, or an entry point.
  await openSheet(page, 'entry');
  assert.deepEqual(await texts(page, '.sheet-scroll .sheet-entry'), ['AutomaticAutomatic (nearest to the first stop)', 'Depot', 'Entry point 2', 'Market']);
  await page.locator('.sheet-entry', { hasText: 'Market' }).click();
  await closed(page);
  assert.equal((await choice(page)).entry, 2);

  // Weather: natural weather, then each file with its facts.
  await openSheet(page, 'weather');
  assert.equal(await page.textContent('.sheet-entry.on b'), 'Natural weather');
  await page.locator('.sheet-entry', { hasText: 'Autumn fog' }).click();
  await closed(page);
  c = await choice(page);
  assert.equal(c.weather.toLowerCase().endsWith('autumn fog.rwt'), true, c.weather);
});

test('the time and date dials: steps wrap around midnight, a date step sets the season back; disabled while the clock is followed', async () => {
  await content();
  const page = await open({ patch: { time: 23 * 60 + 58, season: 'winter', phase: 'early', own_date: '2024-05-30' } });
  await openSheet(page, 'time');
  const step = async (dial, label) => page.locator(`.${dial} .dial-row .btn`, { hasText: new RegExp(`^${label.replace('+', '\\+')}$`) }).click();
  // [dial, button, the choice's time and date after it]
  const cases = [
    ['time-dial', '+5', 3, null],
    ['time-dial', '-5', 23 * 60 + 58, null],
    ['time-dial', '+1 h', 58, null],
    ['time-dial', '-1 h', 23 * 60 + 58, null],
    ['date-dial', '+7', null, '2024-06-06'],
    ['date-dial', '-1', null, '2024-06-05'],
  ];
  for (const [dial, label, time, date] of cases) {
    await step(dial, label);
    await until(page, async ([t, d]) => { const c = (await m()).S.choice; return (t === null || c.time === t) && (d === null || c.date === d); }, [time, date]);
  }
  assert.equal(await page.textContent('.time-dial .dial-value'), '23:58');
  const c = await choice(page);
  assert.deepEqual([c.season, c.own_date], ['auto', null]);
  assert.equal(await sheetOpen(page), 'time');
  await page.evaluate(async () => (await m()).set((s) => ({ settings: { ...s.settings, use_real_time: true } })));
  await until(page, () => [...document.querySelectorAll('.time-dial .btn')].every((b) => b.disabled)
    && [...document.querySelectorAll('.date-dial .btn')].every((b) => !b.disabled));
});

test('a sheet opens with the chosen entry in its middle', async () => {
  await content();
  const many = Array.from({ length: 80 }, (_, i) => ({ file: `Vehicles/Many/b${i}.bus`, name: `Bus ${String(i).padStart(2, '0')}`,
    manufacturer: 'Many', paints: [], transport: ['bus'] }));
  await env.script('vehicles', [{ value: many }]);
  const page = await open({ patch: { bus: many[40].file } });
  await openSheet(page, 'bus');
  const off = await until(page, () => {
    const on = document.querySelector('.bus-entry.on');
    if (!on) return null;
    const box = document.querySelector('.bus-rows').getBoundingClientRect();
    const r = on.getBoundingClientRect();
    return { off: Math.abs(r.top + r.height / 2 - (box.top + box.height / 2)), name: on.querySelector('b').textContent };
  });
  assert.equal(off.name, 'Bus 40');
  assert.ok(off.off < 40, JSON.stringify(off));
});

test('the phone\'s Back keys and Escape close a sheet', async () => {
  await content();
  const page = await open();
  for (const key of ['GoBack', 'BrowserBack', 'Escape']) {
    await openSheet(page, 'weather');
    await page.evaluate((k) => window.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true })), key);
    await closed(page);
  }
});

test('sheets opened on empty lists show their empty texts', async () => {
  await content({ lines: [] });
  await env.script('vehicles', [{ value: [] }]);
  const page = await env.open('/index.html', { bridge: 'phone', init: [modules], viewport: { width: 915, height: 412 } });
  await toHost(page);
  await started(page);
  await until(page, async () => (await m()).S.maps?.length > 0 && Array.isArray((await m()).S.vehicles));
  await choose(page, { ...base, bus: '' });
  await until(page, async () => { const { S } = await m(); return S.lines && Array.isArray(S.lines.list) && !S.lines.loading; });
  assert.equal(await page.textContent('.phone-row[data-row="bus"] .phone-row-value'), '-');
  // [row, empty text]
  const cases = [
    ['bus', 'No bus is installed.'],
    ['line', 'No line matches.'],
    ['tour', 'No tour left at this time: show the ended tours, or start earlier.'],
  ];
  for (const [id, words] of cases) {
    await openSheet(page, id);
    assert.equal(await page.textContent('.sheet-empty'), words, id);
    await page.click('.sheet-back');
    await closed(page);
  }
});

test('the list\'s day part: cars around end at 120, the switches set their fields', async () => {
  await content();
  const page = await open({ patch: { traffic: 250, passengers: true, on_foot: false } });
  assert.equal(await page.getAttribute('.phone-day .slider', 'max'), '120');
  assert.equal(await page.textContent('.phone-day .slider-value'), '120');
  await page.locator('.phone-day .slider').fill('0');
  await until(page, async () => (await m()).S.choice.traffic === 0);
  await until(page, () => document.querySelector('.phone-day .slider-value').textContent === 'None');
  await page.click('.phone-day [data-key="passengers"] .toggle-row');
  await page.click('.phone-day [data-key="on_foot"] .toggle-row');
  await until(page, async () => { const c = (await m()).S.choice; return c.passengers === false && c.on_foot === true; });
  await page.click('.phone-segmented-free, .phone-group.padded .segmented button:nth-child(2)');
  await until(page, async () => (await m()).S.choice.free === true);
  assert.equal(await page.locator('.phone-row[data-row="line"]').count(), 0);
  assert.equal(await page.textContent('.phone-sign'), 'Free drive');
});

test('a failed byte request shows the host\'s text in the trips sheet\'s map', async () => {
  await content();
  const page = await open({ route: async (p) => {
    await p.route('http://ruvo.localhost/bytes/route_map**', (r) => r.fulfill({ status: 500, body: 'the route helper ended' }));
    await p.route('http://ruvo.localhost/bytes/preview_frame**', (r) => r.fulfill({ status: 500, body: 'no preview' }));
  } });
  await openSheet(page, 'trip');
  await until(page, () => document.querySelector('.sheet .route-map-error')?.textContent === 'the route helper ended');
});

test('screenshots at 915 x 412: the phone Drive, the bus, tour and trips sheets and the More list, dark and light', async () => {
  await content();
  for (const theme of ['dark', 'light']) {
    const page = await open();
    await page.evaluate((th) => { document.documentElement.dataset.theme = th; }, theme);
    const shot = async (name) => {
      await page.evaluate(() => document.fonts.ready);
      await page.screenshot({ path: join(screenshots(), `phone-${name}-${theme}.png`) });
    };
    await shot('drive');
    for (const id of ['bus', 'tour', 'trip']) {
      await openSheet(page, id);
      // The sheet has slid in.
      await until(page, () => { const r = document.querySelector('.sheet').getBoundingClientRect(); return r.left === 0; });
      await shot(`${id}-sheet`);
      await page.click('.sheet-back');
      await closed(page);
    }
    await page.click('.rail-tab[data-tab="more"]');
    await until(page, () => document.querySelector('.more-list'));
    await shot('more');
    await env.closePages();
  }
});
