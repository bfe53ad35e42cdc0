// Every dialog, drop-down list, menu and sheet the page offers is usable where
// it opens: on every page, and on the Drive page in every layout, at
// 1280x800, 1920x1080 and 1000x700, each is opened, each of its controls is
// scrolled into view inside it and the point at the control's centre must
// belong to it (pages/reach.js). One browser page per size serves every page
// and layout. The Drive layouts are photographed at the first two sizes; the
// phone layout's sheets and the bus preview's view buttons are checked too.
import { test, before, after, afterEach } from './suite.mjs';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseCatalog } from '../tools/texts/catalogs.mjs';
import { setup, screenshots } from './harness.mjs';
import { until, started, modules } from './app.mjs';
import { serviceScript } from './drive-views.mjs';

const REACH = fileURLToPath(new URL('./pages/reach.js', import.meta.url));

let env;
let script;
before(async () => {
  script = serviceScript();
  // The preview offers two views, so that its view buttons show.
  script.write({ frame: [{ views: ['outside', 'driver'] }] });
  env = await setup({ drive: true, engine: true, env: { FAKE_SERVICE_SCRIPT: script.file } }, { webgl: true });
});
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
});
after(async () => { await env?.close(); });

const HASELMARK = 'maps/Haselmark/global.cfg';
const CITY2 = 'Vehicles/Brakel_DX4/city12_2.bus';
const H = 3600;
const START = 8 * H;
const trip = (index, from, to, dep) => ({ index, name: `t${index}`, line: '1', from, terminus: to, departure: dep, arrival: dep + 1800, km: 6.25,
  stops: [{ name: from, arr: dep, dep }, { name: to, arr: dep + 1800, dep: dep + 1800 }] });
const LINES = [{ name: '1', user_allowed: true, termini: ['Bahnhof', 'Markt'], tours: [
  { id: '101#v', number: '101', days: 'Mo-Fr', runs: true, next_run: null, ai_group: '',
    trips: [trip(0, 'Bahnhof', 'Markt', START + 60), trip(1, 'Markt', 'Bahnhof', START + 2 * H)] },
] }];
const SAVES = [
  { file: 'last.rsn', name: 'Last situation', saved: 1717056000, slot: false },
  { file: 'slot1.rsn', name: 'Before the depot', saved: 1717059600, slot: true },
];
const BASE = { map: HASELMARK, bus: CITY2, paint: '', date: '2024-05-30', time: START / 60, free: false, line: '1', tour: '101#v',
  start_trip: null, entry: -1, lan_mode: 'off', lan_server: null, lan_map: '', plate: '', weather: '' };

async function content() {
  await env.script('lines', [{ value: LINES }]);
  await env.script('default_hof', [{ value: 'Haselmark.hof' }]);
  await env.script('saved_situations', [{ value: SAVES }]);
  await env.script('tour_buses', [{ value: [] }]);
}

async function open(viewport, bridge = 'desktop', routes = []) {
  const page = await env.open('/index.html', { bridge, viewport, routes, init: [modules, { path: REACH }] });
  await started(page);
  await until(page, async () => (await m()).S.maps?.length > 0 && (await m()).S.vehicles?.length > 0);
  await page.evaluate(async (c) => (await m()).choose(c), BASE);
  await until(page, async () => { const { S } = await m(); return S.lines.list && !S.lines.loading && S.situations.length > 0; });
  return page;
}

// What each Drive layout opens, as the player reaches it: in Classic the
// day's and the map's pieces are steps of their own.
const dayDialogs = [
  { label: 'Choose a date', press: { text: 'Choose a date' } },
  { label: 'Custom weather', press: { sel: '.weather-tile', starts: 'Custom weather' } },
];
const continueMenu = { label: 'Continue', press: { sel: '.continue button', text: 'Continue' } };
const startBarLayers = [
  continueMenu,
  { label: 'Rename the save', press: [continueMenu.press, { sel: '.continue-menu button[title="Rename the save"]' }] },
  { label: 'Delete the save', press: [continueMenu.press, { sel: '.continue-menu button[title="Delete"]' }] },
  { label: 'Join friends', press: { sel: '.drive-mode button', text: 'Join friends' } },
];
const DRIVE = {
  bigmap: [
    { label: 'Day & weather', press: { text: 'Day & weather' }, then: dayDialogs },
    { label: 'Choose a map', press: { sel: 'button.map-row' } },
    { label: 'Choose a bus', press: { sel: 'button[title="Change bus"]' } },
    { label: 'Vehicle settings & details', press: { sel: 'button[title="Vehicle settings & details"]' } },
    ...startBarLayers,
  ],
  classic: [
    { label: 'Choose a date', press: [{ sel: '[data-step="day"]' }, { text: 'Choose a date' }] },
    { label: 'Custom weather', press: dayDialogs[1].press },
    { label: 'Choose a map', press: [{ sel: '[data-step="duty"]' }, { sel: 'button.map-row' }] },
    ...startBarLayers,
  ],
};
DRIVE.control = DRIVE.bigmap;
// Classic+ shows the bus list and its options on a tab: no bus dialogs.
DRIVE.classicplus = DRIVE.bigmap.filter((item) => !/bus|Vehicle/.test(item.label));

// The dialogs the other pages open from their own buttons on the drive fixture.
const PAGES = {
  depot: [{ label: 'Add a bus', press: { text: 'Add a bus' } }],
  multiplayer: [{ label: 'Use a server address', press: { text: 'Use a server address' } }],
};
const PAGE_IDS = ['depot', 'multiplayer', 'games', 'mods', 'plugins', 'timetable', 'addons', 'settings', 'controls', 'setup',
  'tutorials', 'troubleshoot', 'profile'];

const SIZES = [[1280, 800], [1920, 1080], [1000, 700]];

// The problems found where the test stands (a layer that does not open is one).
async function layerProblems(page, where, items, scope) {
  return page.evaluate(async ([w, list, s]) => {
    try {
      return [...await window.reach.run(list), ...await window.reach.dropDowns(s, w)].map((p) => `${w}: ${p}`);
    } catch (e) {
      return [`${w}: ${e.message}`];
    }
  }, [where, items, scope]);
}

test('every dialog, drop-down list and menu of every page and Drive layout can be used at three window sizes', async () => {
  await content();
  const problems = [];
  for (const [width, height] of SIZES) {
    const page = await open({ width, height });
    const size = `${width}x${height}`;
    for (const layout of ['bigmap', 'control', 'classicplus', 'classic']) {
      // The layout is read when the Drive page is drawn afresh: by way of a light page.
      await page.evaluate(async (l) => {
        localStorage.setItem('launcher_layout', l);
        localStorage.setItem('drive-step', 'bus');
        (await m()).set({ page: 'games' });
      }, layout);
      await until(page, () => document.querySelector('.page-games'));
      await page.evaluate(async () => (await m()).set({ page: 'drive' }));
      await until(page, (l) => document.querySelector(`.drive-layout.${l} .start-bar .continue`), layout);
      if (width !== 1000) {
        await page.evaluate(() => document.fonts.ready);
        await page.screenshot({ path: join(screenshots(), `layers-drive-${layout}-${size}.png`) });
      }
      problems.push(...await layerProblems(page, `${size} drive ${layout}`, DRIVE[layout], '.page'));
    }
    for (const id of PAGE_IDS) {
      await page.evaluate(async (p) => (await m()).set({ page: p }), id);
      await until(page, (p) => document.querySelector(`.page-${p}`) && !document.querySelector('.page .spinner'), id);
      problems.push(...await layerProblems(page, `${size} ${id}`, PAGES[id] || [], '.page'));
    }
    await env.closePages();
  }
  assert.deepEqual(problems, []);
});

// The longest translations, German's and Russian's, must leave every dialog of
// the Drive page usable too: the same layers, found by their words in the language.
const TEXTS = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'ruvo-launcher-core', 'texts');
function inLanguage(items, iso) {
  const entries = parseCatalog(readFileSync(join(TEXTS, `${iso}.txt`), 'utf8')).entries;
  const say = (english) => {
    const found = entries.find((e) => e.english === english);
    assert.ok(found, `${iso} translates "${english}"`);
    return found.text;
  };
  const press = (how) => (Array.isArray(how) ? how.map(press) : {
    ...how,
    ...(how.text ? { text: say(how.text) } : {}),
    ...(how.starts ? { starts: say(how.starts) } : {}),
    ...(how.sel ? { sel: how.sel.replace(/title="([^"]+)"/g, (all, t) => `title="${say(t).replace(/["\\]/g, '\\$&')}"`) } : {}),
  });
  return items.map((item) => ({ ...item, press: press(item.press), ...(item.then ? { then: inLanguage(item.then, iso) } : {}) }));
}

test('in German and Russian every dialog and drop-down list of every Drive layout can be used', async () => {
  await content();
  const problems = [];
  for (const iso of ['de', 'ru']) {
    for (const [width, height] of [[1280, 800], [1000, 700]]) {
      const page = await open({ width, height });
      const code = await page.evaluate(async (wanted) => (await m()).S.boot.languages.find((l) => l.iso === wanted)?.code, iso);
      assert.equal(await page.evaluate(async (c) => (await m()).saveSettings({ language: c }), code), true);
      await until(page, (l) => document.documentElement.lang === l, iso);
      for (const layout of ['bigmap', 'control', 'classicplus', 'classic']) {
        await page.evaluate(async (l) => {
          localStorage.setItem('launcher_layout', l);
          localStorage.setItem('drive-step', 'bus');
          (await m()).set({ page: 'games' });
        }, layout);
        await until(page, () => document.querySelector('.page-games'));
        await page.evaluate(async () => (await m()).set({ page: 'drive' }));
        await until(page, (l) => document.querySelector(`.drive-layout.${l} .start-bar .continue`), layout);
        problems.push(...await layerProblems(page, `${iso} ${width}x${height} drive ${layout}`, inLanguage(DRIVE[layout], iso), '.page'));
      }
      // The language is a setting the host keeps: the later tests read English.
      assert.equal(await page.evaluate(async () => (await m()).saveSettings({ language: 'ENG' })), true);
      await env.closePages();
    }
  }
  assert.deepEqual(problems, []);
});

// What a player reads on the Drive page, measured: panels apart, texts with room.
function measures() {
  const rect = (sel) => document.querySelector(sel)?.getBoundingClientRect() ?? null;
  const apart = (a, b) => !!a && !!b && (a.bottom <= b.top || b.bottom <= a.top || a.right <= b.left || b.right <= a.left);
  const width = (sel) => Math.round(rect(sel)?.width ?? 0);
  // Whether the element lies within its scrolling panel's shown part.
  const inView = (sel, panel) => {
    const r = rect(sel);
    const p = rect(panel);
    return !!r && !!p && r.top >= p.top && r.top < p.bottom;
  };
  // Labels cut at their end or wrapped onto a second line.
  const cut = (sel) => [...document.querySelectorAll(sel)]
    .filter((el) => el.scrollWidth > el.clientWidth || el.scrollHeight > el.clientHeight).map((el) => el.textContent);
  const shownRows = () => {
    const box = rect('.bigmap-right .roadbook-rows');
    return [...document.querySelectorAll('.bigmap-right .book-row')].filter((r) => r.getBoundingClientRect().bottom <= box.bottom).length;
  };
  return {
    thumbApart: apart(rect('.bigmap-left'), rect('.bigmap-thumb')),
    paint: width('.bigmap-thumb .livery .select-button'),
    tours: inView('.bigmap-left .pick-row.tour', '.bigmap-left'),
    rows: document.querySelector('.bigmap-right .roadbook-rows') ? shownRows() : null,
    summary: width('.start-bar .start-line1'),
    mapRow: width('.map-row.joined .map-row-text'),
    seasons: cut('.day-step .segmented.full button'),
  };
}

test('the Drive layouts keep their panels apart and their texts readable', async () => {
  await content();
  // The joined server's status is answered here, not asked on the network.
  await env.script('server_query', [{ value: { name: 'Depot friends', map: HASELMARK, players: 1, max_players: 8, vehicles: [], fleet: [] } }]);
  const JOINED = { lan_mode: 'join', lan_addr: 'h.example.org:27015', lan_map: HASELMARK,
    lan_server: { name: 'Depot friends', map: HASELMARK, time: '08:15', weather: 'Rain' } };
  const cases = [
    // size, layout, Classic's step, a change of the duty, what must hold
    [[1280, 800], 'bigmap', 'bus', null, (x) => x.thumbApart && x.paint >= 150 && x.tours && x.summary >= 200],
    [[980, 800], 'bigmap', 'bus', null, (x) => x.thumbApart && x.rows >= 2 && x.summary >= 200],
    [[1280, 800], 'control', 'bus', JOINED, (x) => x.mapRow >= 140],
    [[1280, 800], 'classic', 'day', null, (x) => x.seasons.length === 0 && x.summary >= 200],
  ];
  const failed = [];
  for (const [[width, height], layout, step, change, holds] of cases) {
    const page = await open({ width, height });
    await page.evaluate(async ([l, st, ch]) => {
      localStorage.setItem('launcher_layout', l);
      localStorage.setItem('drive-step', st);
      const { set, choose } = await m();
      if (ch) choose(ch);
      set({ page: 'games' });
    }, [layout, step, change]);
    await until(page, () => document.querySelector('.page-games'));
    await page.evaluate(async () => (await m()).set({ page: 'drive' }));
    await until(page, (l) => document.querySelector(`.drive-layout.${l} .start-bar`), layout);
    await page.evaluate(() => document.fonts.ready);
    const got = await page.evaluate(measures);
    if (!holds(got)) failed.push(`${width}x${height} ${layout}: ${JSON.stringify(got)}`);
    await env.closePages();
  }
  assert.deepEqual(failed, []);
});

test('the phone layout: every sheet can be used, and the bus preview\'s view buttons lie free of the start bar', async () => {
  await content();
  // The phone's byte commands go to its local host, here the page host.
  const toHost = async (route) => {
    const url = new URL(route.request().url());
    const answer = await fetch(`${env.host.url}${url.pathname.slice(1)}${url.search}`);
    await route.fulfill({ status: answer.status, body: Buffer.from(await answer.arrayBuffer()) });
  };
  const page = await open({ width: 915, height: 412 }, 'phone', [['http://ruvo.localhost/**', toHost]]);
  const rows = await page.$$eval('.phone-row[data-row]:not([disabled])', (all) => all.map((r) => r.dataset.row));
  assert.ok(rows.includes('bus') && rows.includes('time'), rows.join());
  const problems = await page.evaluate((ids) => window.reach.run(ids.map((id) => ({ label: `sheet ${id}`, press: { sel: `.phone-row[data-row="${id}"]` } }))), rows);
  assert.deepEqual(problems, []);
  const covered = await until(page, () => {
    const buttons = [...document.querySelectorAll('.phone-stage .bus-preview-views button')];
    if (buttons.length < 2) return null;
    return buttons.filter((b) => {
      const r = b.getBoundingClientRect();
      return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) !== b && !b.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
    }).map((b) => b.dataset.view).join() || 'none';
  });
  assert.equal(covered, 'none');
  await page.screenshot({ path: join(screenshots(), 'layers-phone-915x412.png') });
});
