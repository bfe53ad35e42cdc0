// The whole launcher in each language that has a catalog: chosen in Settings,
// the page is drawn again in it without a restart, with the real tables of the
// program, and pictures of the Drive page (each layout) and the Settings page
// at two window sizes are kept for a person to look at.
import { test, before, after, afterEach } from './suite.mjs';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setup, screenshots } from './harness.mjs';
import { until, started, modules } from './app.mjs';
import { parseCatalog } from '../tools/texts/catalogs.mjs';
import { tokenize, jsUnescape } from '../tools/texts/js-tokens.mjs';

const textsDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'ruvo-launcher-core', 'texts');
const catalogs = readdirSync(textsDir).filter((n) => n.endsWith('.txt') && n !== 'reference.txt').map((n) => n.slice(0, -4)).sort();
const translation = (iso, english) => parseCatalog(readFileSync(join(textsDir, `${iso}.txt`), 'utf8')).entries
  .find((e) => e.english === english)?.text;

const LAYOUTS = ['bigmap', 'control', 'classicplus', 'classic'];
const SIZES = [[1280, 800], [1920, 1080]];

// A duty on a line with a depot run, a tour that runs another day and a night
// line, so that the pictures show the Drive page's lines, tours, roadbook and
// IBIS with their texts.
const at = (h, min = 0) => h * 3600 + min * 60;
const trip = (index, line, from, to, dep, arr) => ({ index, name: `t${index}`, line, from, terminus: to, departure: dep,
  arrival: arr, km: 6.25, stops: [{ name: from, arr: dep, dep }, { name: to, arr, dep: arr }] });
const tour = (number, trips, more = {}) => ({ id: `${number}#v`, number, days: 'Mo-Fr', runs: true, next_run: null, ai_group: '', trips, ...more });
const LINES = [
  { name: '1', user_allowed: true, termini: ['Bahnhof', 'Markt'], tours: [
    tour('101', [trip(0, '', 'Depot', 'Bahnhof', at(7), at(7, 10)), trip(1, '1', 'Bahnhof', 'Markt', at(8), at(8, 29)),
      trip(2, '1', 'Markt', 'Bahnhof', at(8, 31), at(9))]),
    tour('104', [trip(3, '1', 'Bahnhof', 'Markt', at(9), at(9, 30))], { runs: false, next_run: '2024-06-03' }),
  ] },
  { name: 'N1', user_allowed: true, termini: ['Nord', 'Süd'], tours: [tour('901', [trip(4, 'N1', 'Nord', 'Süd', at(23, 30), at(24, 30))])] },
];
const IBIS = { hof: 'Haselmark.hof', line_code: '7', trip_route: '34', routes: [
  { code: '34', route: 'b', name: '', terminus_code: '2', terminus: 'Bahnhof' },
  { code: '56', route: 'c', name: 'Depot', terminus_code: '3', terminus: 'Depot' },
] };
const DUTY = { map: 'maps/Haselmark/global.cfg', bus: 'Vehicles/Brakel_DX4/city12_2.bus', paint: '', date: '2024-05-30', time: 480,
  free: false, line: '1', tour: '101#v', start_trip: null, entry: -1 };

let env;
before(async () => {
  env = await setup({ drive: true, engine: true });
  await env.script('lines', [{ value: LINES }]);
  await env.script('default_hof', [{ value: 'Haselmark.hof' }]);
  await env.script('ibis', [{ value: IBIS }]);
  await env.script('saved_situations', [{ value: [] }]);
  await env.script('tour_buses', [{ value: [] }]);
});
afterEach(async () => { await env?.closePages(); });
after(async () => { await env?.close(); });

// Every literal of the page's scripts that holds a letter, and every quoted
// attribute of its templates (label="..."): a text the page asks `t` for that
// is one of these and has no entry was written by the page itself (a map's or
// a bus's name, or a message of the core, is none of them).
function pageLiterals() {
  const dir = join(dirname(fileURLToPath(import.meta.url)), '..', 'js');
  const files = (d) => readdirSync(d, { withFileTypes: true })
    .flatMap((e) => (e.isDirectory() ? files(join(d, e.name)) : e.name.endsWith('.js') ? [join(d, e.name)] : []));
  const out = new Set();
  const add = (text) => { if (/\p{L}/u.test(text)) out.add(text); };
  const walk = (tokens) => {
    for (const tk of tokens) {
      if (tk.kind === 'string') add(tk.value);
      if (tk.kind !== 'template') continue;
      for (const q of tk.quasis.map(jsUnescape)) {
        add(q);
        for (const [, value] of q.matchAll(/[\w-]+="([^"]*)"/g)) add(value);
      }
      tk.exprs.forEach(walk);
    }
  };
  for (const file of files(dir)) walk(tokenize(readFileSync(file, 'utf8')));
  return out;
}

// The Drive page in one of its layouts, drawn with its lines read and nothing left to wait for.
async function showLayout(page, layout) {
  await page.evaluate(async (l) => {
    localStorage.setItem('launcher_layout', l);
    const { applyTheme, set } = await m();
    await applyTheme();
    set({ page: 'drive' });
  }, layout);
  await until(page, async (l) => {
    const { S } = await m();
    return document.documentElement.dataset.layout === l && document.querySelector('.start-bar')
      && S.lines?.list && !S.lines.loading && !document.querySelector('main .spinner');
  }, layout);
}

const navText = (page, id) => page.evaluate((p) => document.querySelector(`.nav-item[data-page="${p}"]`)?.textContent.trim(), id);

for (const iso of catalogs) {
  test(`choosing ${iso} in Settings shows the page in it at once, and English again after`, async () => {
    const page = await env.open('/index.html', { init: [() => localStorage.clear(), modules], viewport: { width: 1280, height: 800 } });
    await started(page);
    await page.evaluate(async () => (await m()).set({ page: 'settings' }));
    await until(page, () => document.querySelector('.settings-nav'));
    const code = await page.evaluate(async (wanted) => (await m()).S.boot.languages.find((l) => l.iso === wanted)?.code, iso);
    assert.ok(code, `the start-up answer offers ${iso}`);
    assert.equal(await page.evaluate(async (c) => (await m()).saveSettings({ language: c }), code), true);
    const settings = translation(iso, 'Settings');
    // Some languages keep the English word: the page's language tells the change.
    await until(page, ([l, want]) => document.documentElement.lang === l
      && document.querySelector('.nav-item[data-page="settings"]')?.textContent.trim() === want, [iso, settings]);
    assert.equal(await page.evaluate(() => document.documentElement.lang), iso);
    // The core's texts follow the same setting: an error leaves the command API translated.
    const refused = await page.evaluate(async () => (await m()).api.call('no_such_command').then(() => '', (e) => e.message));
    assert.equal(refused, translation(iso, 'unknown command {}').replace('{}', 'no_such_command'));
    // A count takes the language's own form of its noun where the catalog has one.
    assert.equal(await page.evaluate(async () => (await m()).i18n.plural(5, 'bus', 'buses')),
      `5 ${translation(iso, `buses#${new Intl.PluralRules(iso).select(5)}`) ?? translation(iso, 'buses')}`);
    await until(page, async () => (await m()).S.maps?.length > 0 && (await m()).S.vehicles?.length > 0);
    await page.evaluate(async (duty) => (await m()).choose(duty), DUTY);
    // Pictures of the longest translations and of one written in other signs.
    for (const [width, height] of ['de', 'ja', 'ru'].includes(iso) ? SIZES : []) {
      await page.setViewportSize({ width, height });
      await page.evaluate(async () => (await m()).set({ page: 'settings' }));
      await until(page, () => document.querySelector('.settings-nav'));
      await page.evaluate(() => document.fonts.ready);
      await page.screenshot({ path: join(screenshots(), `language-${iso}-settings-${width}x${height}.png`) });
      for (const layout of LAYOUTS) {
        await showLayout(page, layout);
        await page.evaluate(() => document.fonts.ready);
        await page.screenshot({ path: join(screenshots(), `language-${iso}-drive-${layout}-${width}x${height}.png`) });
      }
    }
    assert.equal(await navText(page, 'drive'), translation(iso, 'Drive'));
    assert.equal(await page.evaluate(async (c) => (await m()).saveSettings({ language: c }), 'ENG'), true);
    await until(page, () => document.querySelector('.nav-item[data-page="settings"]')?.textContent.trim() === 'Settings');
  });
}

// The texts that reach `t` are found in the table only when they are in the
// reference (and the catalog translates all of those): each page is drawn once
// in a language, and nothing the page wrote itself may be left without an entry.
test('every page drawn in a language finds each of its own texts in the table', async () => {
  if (!catalogs.length) return;
  const iso = catalogs.includes('ru') ? 'ru' : catalogs[0];
  const page = await env.open('/index.html', { init: [() => localStorage.clear(), modules], viewport: { width: 1280, height: 800 } });
  await started(page);
  const code = await page.evaluate(async (wanted) => (await m()).S.boot.languages.find((l) => l.iso === wanted)?.code, iso);
  assert.equal(await page.evaluate(async (c) => (await m()).saveSettings({ language: c }), code), true);
  await until(page, (want) => document.documentElement.lang === want, iso);
  await until(page, async () => (await m()).S.maps?.length > 0 && (await m()).S.vehicles?.length > 0);
  await page.evaluate(async (duty) => (await m()).choose(duty), DUTY);
  const pages = await page.evaluate(async () => (await import('/js/nav.js')).PAGES.map((p) => p.id));
  // Drawn, and done reading what it shows.
  const drawn = (p) => until(page, (id) => (id === 'profile' || document.querySelector(`.nav-item[data-page="${id}"][aria-current="page"]`))
    && !document.querySelector('main .spinner'), p);
  for (const id of pages) {
    await page.evaluate(async (p) => (await m()).set({ page: p }), id);
    await drawn(id);
  }
  // Each tab and group of Settings, the game controllers' tab of Controls and each layout of Drive.
  await page.evaluate(async () => (await m()).set({ page: 'settings' }));
  await drawn('settings');
  for (const category of await page.evaluate(() => [...document.querySelectorAll('[data-category]')].map((b) => b.dataset.category))) {
    await page.click(`[data-category="${category}"]`);
    await until(page, (c) => document.querySelector(`[data-category="${c}"][aria-current="page"]`) || document.querySelector('.ai-lists'), category);
    await drawn('settings');
    for (const group of await page.evaluate(() => [...document.querySelectorAll('[data-group]')].map((b) => b.dataset.group))) {
      await page.click(`[data-group="${group}"]`);
      await drawn('settings');
    }
  }
  await page.evaluate(async () => (await m()).set({ page: 'controls', controlsTab: 'pads' }));
  await drawn('controls');
  for (const layout of LAYOUTS) await showLayout(page, layout);
  const own = pageLiterals();
  const missing = (await page.evaluate(() => window.missingTexts())).filter((text) => own.has(text));
  assert.deepEqual(missing, [], `texts the page asked ${iso} for without an entry (mark them with en() where they are written)`);
  assert.equal(await page.evaluate(async () => (await m()).saveSettings({ language: 'ENG' })), true);
});

