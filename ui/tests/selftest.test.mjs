// The page's self-test in chromium through the page host started with
// --selftest: the report it sends without a game, on the drive fixture with
// a page that throws, and with "full" through the fake engine's service. The
// page runs on playwright's clock, moved on only while no request of the page
// is under way, so that every wait of the self-test counts the page's own
// time and the host's speed never decides a check.
import { test, before, after, afterEach } from './suite.mjs';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { setup } from './harness.mjs';
import { until } from './app.mjs';

const OBERAU = 'maps/Oberau\u2013Land/global.cfg';
const PAGES = ['drive', 'depot', 'multiplayer', 'profile', 'mods', 'plugins', 'settings', 'controls', 'games',
  'tutorials', 'timetable', 'addons', 'setup'];
const LAYOUTS = ['bigmap', 'control', 'classicplus', 'classic'];
const THEMES = [['dark', 'dark'], ['light', 'light'], ['system light', 'light'], ['system dark', 'dark']];

let env;
before(async () => { env = await setup({ selftest: '1' }); });
afterEach(async () => {
  await env?.closePages();
});
const scripts = [];
after(async () => {
  await env?.close();
  for (const dir of scripts) rmSync(dir, { recursive: true, force: true });
});

// Counts the page's requests under way and keeps the report the page sends.
function watchRequests() {
  window.requests = 0;
  window.report = null;
  const fetchBefore = window.fetch;
  window.fetch = async (url, init) => {
    if (init && typeof init.body === 'string' && init.body.includes('"selftest_done"')) {
      window.report = JSON.parse(init.body).args.report;
    }
    window.requests += 1;
    try {
      return await fetchBefore(url, init);
    } finally {
      window.requests -= 1;
    }
  };
}

// Opens the page on the paused clock and moves the clock on in steps, each
// once the page has no request under way, until the report is sent.
async function selftest(options = {}) {
  const page = await env.open('/index.html', { ...options, clock: true, init: [watchRequests, ...(options.init || [])] });
  for (let step = 0; step < 20000; step += 1) {
    const sent = await until(page, () => window.requests === 0 && { report: window.report });
    if (sent.report) return { page, report: sent.report };
    await page.clock.runFor(500);
  }
  throw new Error('the self-test sent no report');
}

// A command answered by the host's real command API, from here.
async function command(cmd, args) {
  const answer = await fetch(`${env.host.url}invoke`, { method: 'POST', body: JSON.stringify({ name: 'call', args: { cmd, args } }) });
  const body = await answer.text();
  assert.ok(answer.ok, body);
  return JSON.parse(body);
}

const named = (lines) => lines.map((l) => l.replace(/: [^]*$/, ''));
const line = (lines, name) => lines.find((l) => l === name || l.startsWith(`${name}: `));
const shown = (r) => JSON.stringify(r, null, 1);

// A fixture whose service answers the controllers with empty lists and the
// key names with a label per asked action.
async function driveFixture(name) {
  const script = join(mkdtempSync(join(tmpdir(), 'kelvara-selftest-')), 'service.json');
  writeFileSync(script, JSON.stringify({ key_actions: [{ labels: { en: { horn: 'Horn' } } }] }));
  await env.restart({ selftest: name, drive: true, engine: true, env: { FAKE_SERVICE_SCRIPT: script } });
  scripts.push(dirname(script));
}

// Every check of the drive fixture, whatever the name: content, type, pages,
// layouts, themes, controllers and key names.
function assertDriveChecks(r) {
  const passes = [`RUVO 2 found: ${join(env.host.home, 'RUVO 2')}`, 'maps read: 3', 'weather read: 4', 'buses read: 12',
    'timetable read: 0 lines', 'translations: en', 'font Inter', 'game controllers: 0 set up, 0 connected',
    'key action names: Horn',
    ...PAGES.flatMap((id) => [`page ${id}`, `no dashes on ${id}`]),
    ...LAYOUTS.map((id) => `page drive (${id}): Drive`),
    ...THEMES.map(([name, theme]) => `theme ${name}: ${theme}, ui_theme ${theme}, saved`)];
  for (const check of passes) assert.ok(line(r.passed, check), `${check}\n${shown(r)}`);
  assert.match(line(r.passed, 'page controls: game controllers'), /^page controls: game controllers: Controls/, shown(r));
}

// The Add-ons page, served so that it throws as it draws (a frame whose page
// threw draws no other page afterwards: it comes late in the walk).
const broken = async (route) => {
  const response = await route.fetch();
  const body = (await response.text()).replace('export function AddonsPage() {',
    "export function AddonsPage() {\n  throw new Error('the add-ons page broke');");
  await route.fulfill({ response, body, headers: { ...response.headers(), 'cache-control': 'no-store' } });
};

test('without a game folder, and with a page that throws, the failed checks are named and the report still goes out', async () => {
  const { report: r } = await selftest({ routes: [['**/js/pages/mods/addons.js', broken]] });
  const reason = (await command('bootstrap', {})).root_error;
  assert.ok(typeof reason === 'string' && reason.length > 0, String(reason));
  assert.equal(line(r.failed, 'RUVO 2 found'), `RUVO 2 found: ${reason}`);
  // Each content check says what it waited for; they wait until their moments
  // of the run, all of it within two minutes of the page's clock.
  for (const check of ['maps read: no map listed within 30 s', 'weather read: no weather list within 30 s',
    'buses read: no bus listed within 45 s', 'timetable read: the lines of the chosen map were not read within 50 s']) {
    assert.ok(r.failed.includes(check), `${check}\n${shown(r)}`);
  }
  assert.ok(r.seconds >= 50 && r.seconds < 120, String(r.seconds));
  assert.ok(r.version.length > 0);
  assert.equal(line(r.passed, 'bootstrap'), `bootstrap: ${r.version}`);
  // No map: no picture is asked; no name "full": neither the renderer nor the route map.
  for (const absent of ['ruvo:// picture', 'bus preview (game renderer)', 'route map']) {
    assert.ok(!named([...r.passed, ...r.failed]).includes(absent), absent);
  }
  for (const id of PAGES.slice(0, PAGES.indexOf('addons'))) {
    assert.ok(line(r.passed, `page ${id}`) && r.passed.includes(`no dashes on ${id}`), `${id}\n${shown(r)}`);
  }
  assert.match(line(r.failed, 'page addons'), /^page addons: .*the add-ons page broke/, shown(r));
  assert.match(line(r.failed, 'no script errors'), /^no script errors: .*the add-ons page broke/, shown(r));
  assert.ok(r.errors.length > 0 && r.errors.every((e) => e.includes('the add-ons page broke')), shown(r));
});

test('on the drive fixture every check passes, the en-dash map passes the dash check and the player\'s theme and layout stay; no renderer without "full"', async () => {
  await driveFixture('1');
  await command('choice_save', { choice: { map: OBERAU } });
  await command('settings_patch', { patch: { ui_theme: 'light' } });
  const player = () => {
    window.localStorage.setItem('launcher_layout', 'control');
    window.localStorage.setItem('theme', 'light');
  };
  const { page, report: r } = await selftest({ init: [player] });
  assertDriveChecks(r);
  // A browser cannot reach the window's content scheme: the one check that fails here.
  assert.deepEqual(named(r.failed), ['ruvo:// picture'], shown(r));
  assert.deepEqual(r.errors, []);
  for (const absent of ['bus preview (game renderer)', 'route map']) {
    assert.ok(!named([...r.passed, ...r.failed]).includes(absent), absent);
  }
  // The chosen map's name is shown with a plain hyphen.
  assert.ok(await page.evaluate(() => document.body.textContent.includes('Oberau - Land')));
  assert.deepEqual(await page.evaluate(async () => {
    const { S } = await import('/js/store.js');
    const root = document.documentElement.dataset;
    return [localStorage.getItem('theme'), localStorage.getItem('launcher_layout'), root.theme, root.layout, S.settings.ui_theme, S.page];
  }), ['light', 'control', 'light', 'control', 'light', 'drive']);
  assert.equal((await command('settings_get', {})).ui_theme, 'light');
});

test('"full" also has the fake engine draw a bus and read a route map', async () => {
  await driveFixture('full');
  const { report: r } = await selftest();
  assertDriveChecks(r);
  assert.match(line(r.passed, 'bus preview (game renderer)') || '',
    /^bus preview \(game renderer\): Vehicles\/Brakel_DX4\/city12_2\.bus, \d+ bytes of JPEG$/, shown(r));
  assert.match(line(r.passed, 'route map') || '', /^route map: [1-9]\d* roads, 0 route lanes, 0 stops, \d+ entry points$/, shown(r));
  assert.deepEqual(named(r.failed), ['ruvo:// picture'], shown(r));
  assert.deepEqual(r.errors, []);
});
