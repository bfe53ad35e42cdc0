// The Model test and the live log through the page host and the fake engine:
// its check reports (written to the file the fake engine answers from) drawn
// as summaries, items and findings, the mods, the refusals and failures, and
// a running game's warnings as its log grows, with "Clear" keeping its place.
import { test, before, after, afterEach } from '../suite.mjs';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, appendFileSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setup, screenshots } from '../harness.mjs';
import { until, started, modules, calls, watchBridge, sleep, texts } from '../app.mjs';

const reports = mkdtempSync(join(tmpdir(), 'kelvara-check-'));
const REPORT = join(reports, 'report.json');
const withEngine = { game: true, engine: true, env: { FAKE_KELVARA_CHECK_FILE: REPORT } };
let env;
before(async () => {
  writeFileSync(REPORT, '');
  env = await setup(withEngine);
});
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
  writeFileSync(REPORT, '');
});
after(async () => {
  await env?.close();
  rmSync(reports, { recursive: true, force: true });
});

const BUS = { file: 'Vehicles/Alpha/alpha.bus', name: 'Alpha Solo', manufacturer: 'Kelvara', missing_packs: ['Pack_One', 'Pack_Two'] };
const OTHER = { file: 'Vehicles/Brakel/b.bus', name: 'Brakel LF', manufacturer: 'Brakel', missing_packs: [] };

// Keeps the text of each content_check answer the page reads.
function keepReports() {
  const before = window.fetch;
  window.reports = [];
  window.fetch = async (url, init) => {
    const response = await before(url, init);
    if (init && typeof init.body === 'string' && init.body.includes('"content_check"')) window.reports.push(await response.clone().text());
    return response;
  };
}

async function open(options = {}) {
  await env.invocations(); // what earlier tests sent is forgotten
  const page = await env.open('/index.html', { init: [modules, keepReports, watchBridge], ...options });
  await started(page);
  await page.evaluate(async () => {
    localStorage.setItem('troubleshoot-tab', 'content');
    (await m()).set({ page: 'troubleshoot' });
  });
  await until(page, () => document.querySelector('.content-test'));
  return page;
}
const kind = (page, label) => page.click(`.content-test .segmented button:text-is("${label}")`);
async function check(page, report) {
  if (report !== undefined) writeFileSync(REPORT, report === '' ? '' : JSON.stringify(report));
  const n = await page.evaluate(() => window.reports.length);
  await page.click('.content-test .btn.primary');
  await until(page, (k) => window.reports.length > k && !document.querySelector('.content-test .spinner'), n);
}

test('summaries of a bus and a map; a check hands its paths to the engine, deep only where the switch is', async () => {
  await env.script('vehicles', [{ value: [BUS] }]);
  await env.script('mods_status', [{ value: { installed: [] } }]);
  const page = await open();
  assert.deepEqual(await texts(page, '.content-test .empty b'), ['Choose what to check and press Check.']);
  await check(page, { ok: true, file: BUS.file, errors: 0, warnings: 1, seconds: 1.24, log_lines: 40,
    summary: { kind: 'vehicle', name: 'Alpha Solo', parts: 2, meshes: 12, materials: 30, textures: 40, textures_missing: 2, paint_schemes: 3, variables: 7 },
    findings: [{ level: 'warn', text: 'A texture is missing.', what: 'texture', hint: 'Install it again', part: 'alpha.bus' }, { level: 'info', text: 'loaded', what: 'model' }] });
  assert.deepEqual(await texts(page, '.check-result > .notice'), ['Loaded without errors: Alpha Solo - 1 warning']);
  assert.deepEqual(await texts(page, '.check-figures .tag'), ['parts: 2', 'meshes: 12', 'materials: 30', 'textures: 40 (2 missing)', 'paint schemes: 3', 'script variables: 7']);
  assert.deepEqual(await texts(page, '.check-facts'), [`1.2 s - 40 log lines - ${BUS.file}`]);
  assert.deepEqual(await texts(page, '.finding .tag, .finding-text, .finding-where'), ['warn', 'A texture is missing.', 'alpha.bus - texture - Install it again']);
  await page.click('.content-test .toggle-row:has-text("Everything the loaders said")');
  assert.equal((await texts(page, '.finding')).length, 2);

  await kind(page, 'Map');
  assert.deepEqual(await texts(page, '.content-test .empty b'), ['Choose what to check and press Check.']);
  await page.click('.content-test .toggle-row:has-text("Load every object")');
  await check(page, { ok: false, file: 'maps/Haselmark/global.cfg', errors: 2, warnings: 1,
    summary: { kind: 'map', name: 'Haselmark', tiles: 9, tiles_missing: 0, objects: 100, splines: 50, files_missing: 0, files_broken: 0, entry_points: 3, timetable: true },
    findings: [] });
  assert.deepEqual(await texts(page, '.check-result > .notice'), ['It did not load cleanly: 2 errors, 1 warning']);
  assert.deepEqual(await texts(page, '.check-figures .tag'), ['tiles: 9', 'objects: 100', 'splines: 50', 'not installed: 0', 'entry points: 3', 'timetable: yes']);
  assert.deepEqual(await texts(page, '.content-test .empty b'), ['Nothing to report.']);
  // The engine's own report (no scripted one) names the arguments it was given.
  await check(page, '');
  const last = JSON.parse(await page.evaluate(() => window.reports[window.reports.length - 1]));
  assert.deepEqual(last.arguments.filter((a) => !a.startsWith('/')), ['--check', 'maps/Haselmark/global.cfg', '--root', '--deep']);
  const sent = calls(await env.invocations(), 'content_check');
  assert.deepEqual(sent.map((a) => [a.path, a.deep]), [[BUS.file, false], ['maps/Haselmark/global.cfg', true], ['maps/Haselmark/global.cfg', true]]);
});

test('a folder: kind buttons, an item narrows the findings, "Show all"; 2,000 of 50,000 listed as text', async () => {
  const findings = [
    { level: 'warn', text: 'a: no shadow', what: 'mesh', part: 'a.sco' },
    { level: 'error', text: 'b: no mesh', what: 'mesh', part: 'b.sco body' },
    { level: 'warn', text: 'c: no profile', what: 'spline', part: 'c.sli' },
    { level: 'info', text: 'a loaded', what: 'object', part: 'a.sco' },
  ];
  const report = { ok: false, file: 'Pack', errors: 1, warnings: 2, seconds: 0.5, log_lines: 3, summary: { kind: 'folder', name: 'Pack', counts: { object: 2, spline: 1 },
    items: [{ file: 'Pack/a.sco', kind: 'object', ok: true, summary: { name: 'Bench' } }, { file: 'Pack/b.sco', kind: 'object', ok: false }, { file: 'Pack/c.sli', kind: 'spline', ok: true }] }, findings };
  await env.script('mods_status', [{ value: { installed: [] } }]);
  const page = await open();
  await kind(page, 'File or folder');
  await page.fill('.content-test .input', '  Pack  ');
  await check(page, report);
  assert.deepEqual(await texts(page, '.check-figures .tag'), ['object: 2', 'spline: 1', 'checked: 3']);
  assert.deepEqual(await texts(page, '.check-item'), ['objectBenchPack/a.sco - 1 warning', 'objectPack/b.scoPack/b.sco - 1 error', 'splinePack/c.sliPack/c.sli - 1 warning']);
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.check-item .tag')].map((t) => t.className)), ['tag accent', 'tag danger', 'tag accent']);
  const shown = () => page.evaluate(() => [...document.querySelectorAll('.finding-text')].map((el) => el.textContent));
  assert.deepEqual(await shown(), ['a: no shadow', 'b: no mesh', 'c: no profile']);
  await page.click('.check-figures [data-kind="spline"]');
  assert.deepEqual(await shown(), ['c: no profile']);
  await page.click('.check-item:nth-child(2)');
  assert.deepEqual(await shown(), ['b: no mesh']);
  assert.deepEqual(await texts(page, '.card:has(.findings) h2'), ['Findings: Pack/b.sco']);
  await page.evaluate(() => {
    document.documentElement.dataset.theme = 'dark';
    return document.fonts.ready;
  });
  await page.screenshot({ path: join(screenshots(), 'troubleshoot-folder-dark.png'), fullPage: true });
  await page.evaluate(() => { document.documentElement.dataset.theme = 'light'; });
  await page.screenshot({ path: join(screenshots(), 'troubleshoot-folder-light.png'), fullPage: true });
  await page.click('.card .btn:has-text("Show all")');
  assert.deepEqual(await shown(), ['a: no shadow', 'b: no mesh', 'c: no profile']);

  // Scripted on the host: the engine's path is the same for a long report, only slower.
  const many = Array.from({ length: 50000 }, (_, i) => ({ level: 'warn', text: `f${i}` }));
  many[0].text = '<b>bold</b><img src=x onerror="window.hit=1">';
  many[1].text = 'y'.repeat(100 * 1024);
  await env.script('content_check', [{ value: { ...report, findings: many } }, { real: true }]);
  await check(page);
  assert.deepEqual(await page.evaluate(() => [document.querySelectorAll('.finding').length, document.querySelectorAll('.findings b, .findings img').length,
    document.querySelector('.finding-text').textContent, document.querySelectorAll('.finding-text')[1].textContent.length, window.hit]),
  [2000, 0, many[0].text, 100 * 1024, undefined]);

  // A report of the wrong shape draws what it can.
  await check(page, { findings: 3, summary: null });
  assert.deepEqual(await texts(page, '.content-test .empty b'), ['Nothing to report.']);
  assert.deepEqual(env.errors, []);
});

test('mods: one folder lists its path, several "{n} folders"; refusals and failures keep the last result', async () => {
  await env.script('mods_status', [{ value: { installed: [
    { id: 'one', name: 'One folder', paths: ['Vehicles/One'], enabled: true },
    { id: 'many', name: 'Many', paths: ['Vehicles/M1', 'maps/M2'], enabled: true },
    { id: 'off', name: 'Switched off', paths: ['Vehicles/Off'], enabled: false },
    { id: 'none', name: 'No paths', paths: [], enabled: true }] } }]);
  const page = await open();
  await kind(page, 'Installed mod');
  assert.deepEqual(await texts(page, '.mod-row'), ['One folderVehicles/One', 'Many2 folders']);
  assert.equal(await page.evaluate(() => document.querySelector('.mod-row.on b').textContent), 'One folder');
  await page.fill('.check-mods input', 'M2');
  await page.click('.mod-row');
  await check(page, { ok: true, file: 'Many', summary: { kind: 'folder', name: 'Many', counts: {}, items: [] }, findings: [] });
  assert.deepEqual(calls(await env.invocations(), 'content_check').map((a) => a.path), ['Vehicles/M1\nmaps/M2']);
  await page.fill('.check-mods input', 'nothing');
  assert.deepEqual(await texts(page, '.check-mods .muted'), ['No mod matches.']);

  await kind(page, 'File or folder');
  await page.fill('.content-test .input', '-x');
  await check(page, { ok: true, file: 'x', summary: { kind: 'mesh', name: 'x', materials: 1, vertices: 8 }, findings: [] });
  assert.deepEqual(await page.evaluate(async () => (await m()).S.toasts.map((t) => [t.text, t.kind]).pop()), ['a path to check cannot begin with "-": -x', 'error']);
  await page.fill('.content-test .input', 'x.r3d');
  await check(page);
  assert.deepEqual(await texts(page, '.check-figures .tag'), ['materials: 1', 'vertices: 8']);

  // Without the engine program: the command's text, and the last result stays.
  await env.restart({ game: true, env: { FAKE_KELVARA_CHECK_FILE: REPORT } });
  await env.script('mods_status', [{ value: { installed: [] } }]);
  await env.script('content_check', [{ value: { ok: true, file: 'x.r3d', summary: { kind: 'mesh', name: 'x', materials: 1, vertices: 8 }, findings: [] } }, { real: true }]);
  const bare = await open();
  await kind(bare, 'File or folder');
  await bare.fill('.content-test .input', 'x.r3d');
  await check(bare);
  await check(bare);
  assert.deepEqual(await bare.evaluate(async () => (await m()).S.toasts.map((t) => [t.text, t.kind]).pop()), ['the game program was not found: set it under Setup', 'error']);
  assert.deepEqual(await texts(bare, '.check-figures .tag'), ['materials: 1', 'vertices: 8']);
  await env.restart(withEngine);
});

test('"Check in model test" opens the Model test with that bus', async () => {
  await env.script('vehicles', [{ value: [OTHER, BUS] }]);
  await env.script('mods_status', [{ value: { installed: [] } }]);
  const page = await open();
  await page.click('.troubleshoot .tabs [role="tab"]:text-is("Overview")');
  await page.click('.problem-head');
  await page.click('.problem-details .btn');
  await until(page, () => document.querySelector('.content-test'));
  assert.equal(await page.evaluate(() => localStorage.getItem('troubleshoot-tab')), 'content');
  assert.deepEqual(await texts(page, '.check-choosers .select-label'), ['All makers', 'Alpha Solo (alpha.bus)']);
  await check(page, { ok: true, file: BUS.file, summary: { kind: 'vehicle', name: 'Alpha Solo', parts: 1 }, findings: [] });
  assert.deepEqual(calls(await env.invocations(), 'content_check').map((a) => a.path), [BUS.file]);
});

test('live log: warnings only unless "Everything"; "Clear" keeps its place in the log as it grows past the lines read', async () => {
  await env.restart({ ...withEngine, env: { ...withEngine.env, FAKE_KELVARA_SLEEP_MS: '300000' } });
  await env.script('mods_status', [{ value: { installed: [] } }]);
  const page = await open();
  assert.deepEqual(await texts(page, '.live-log .card-body'), ['No game runs. Start one on the Drive page with the content you work on; its warnings appear here as they happen.']);
  const game = await page.evaluate(async () => {
    const { api, pollNow } = await m();
    const answer = await api.call('launch', { duty: { map: 'maps\\A', bus: 'Vehicles\\B\\b.bus', time: '08:15' } });
    await pollNow();
    return answer;
  });
  const lines = () => page.evaluate(() => [...document.querySelectorAll('.live-log .log-line')].map((l) => l.textContent));
  const after = (want) => until(page, (w) => JSON.stringify([...document.querySelectorAll('.live-log .log-line')].map((l) => l.textContent)) === JSON.stringify(w), want)
    .catch(async (e) => assert.fail(`${e.message}: shown ${JSON.stringify(await page.evaluate(() => [document.querySelector('.live-log').textContent, window.bridge.sent.filter((c) => c === 'game_log').length, window.bridge.read.game_log]))}`));
  try {
    await until(page, () => document.querySelector('.live-log .muted')?.textContent.startsWith('Nothing yet from the game ('));
    // The game writes its log from its own place: the test appends once the start lines are in.
    for (let i = 0; i < 3000 && !readFileSync(game.log, 'utf8').includes('starting the game'); i += 1) await sleep(20);
    appendFileSync(game.log, '[t WARN map] <b>tile</b> missing\n[t INFO k] plain\n[t ERROR k] broken\nthread panicked at x\n');
    await after(['[t WARN map] <b>tile</b> missing', '[t ERROR k] broken', 'thread panicked at x']);
    assert.equal(await page.evaluate(() => document.querySelectorAll('.live-log .log-line.error').length), 2);
    await page.click('.live-log .toggle-row');
    assert.ok((await lines()).includes('[t INFO k] plain'));
    await page.click('.live-log .toggle-row');
    await page.click('.live-log .btn:has-text("Clear")');
    appendFileSync(game.log, '[t WARN k] new one\n');
    await after(['[t WARN k] new one']);
    await page.evaluate(() => {
      document.documentElement.dataset.theme = 'dark';
      return document.fonts.ready;
    });
    await page.locator('.live-log').screenshot({ path: join(screenshots(), 'troubleshoot-live-log-dark.png') });
    await page.evaluate(() => { document.documentElement.dataset.theme = 'light'; });
    await page.locator('.live-log').screenshot({ path: join(screenshots(), 'troubleshoot-live-log-light.png') });

    // Past the 600 lines read: a count of lines to skip would hide this one.
    await page.click('.live-log .btn:has-text("Clear")');
    appendFileSync(game.log, `${'[t INFO k] tick\n'.repeat(700)}[t WARN k] WARN after\n`);
    await after(['[t WARN k] WARN after']);
    // Repeated identical lines: what was cleared does not come back.
    await page.click('.live-log .btn:has-text("Clear")');
    appendFileSync(game.log, '[t WARN k] WARN after\n[t WARN k] WARN after\n');
    await after(['[t WARN k] WARN after', '[t WARN k] WARN after']);
    await page.click('.live-log .toggle-row');
    assert.deepEqual(await lines(), ['[t WARN k] WARN after', '[t WARN k] WARN after']);
  } finally {
    await page.evaluate(async (pid) => (await m()).api.call('stop_game', { pid }), game.pid);
  }
});

test('the live log lines up each read with the one before', async () => {
  const page = await env.open('/test/blank.html');
  const got = await page.evaluate(async () => {
    const { shift } = await import('/js/pages/troubleshoot/content-test.js');
    return [
      shift([], ['a']),
      shift(['a', 'b'], ['a', 'b', 'c']),
      shift(['a', 'b', 'c'], ['c', 'd']),
      shift(['a', 'b'], ['x', 'y']),
      shift(['a', 'half'], ['a', 'half written', 'z']),
      shift(['w', 'w', 'w'], ['w', 'w', 'w']),
    ];
  });
  assert.deepEqual(got, [0, 0, 2, 2, 0, 0]);
});
