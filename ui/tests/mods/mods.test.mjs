// The Mods page through the page host with the real install commands: a bus
// folder chosen and installed, two dropped folders, switching off and
// deleting, the filters and search, the HOF offers and the phone's storage
// browser; hostile names draw as text. The launcher's own files are no mods,
// a map from the inbox stays deleted, and a missing pack installs.
import { test, before, after, afterEach } from '../suite.mjs';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, existsSync } from 'node:fs';
import { crc32 } from 'node:zlib';
import { join, dirname } from 'node:path';
import { setup, screenshots } from '../harness.mjs';
import { until, started, modules, watchBridge, seen, calls, texts } from '../app.mjs';

let env;
before(async () => { env = await setup({ game: true }); });
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
});
after(async () => { await env?.close(); });

// A bus folder of our own making, outside the content folder.
function busFolder(name) {
  const folder = join(env.host.home, 'picks', name);
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, `${name.toLowerCase()}.bus`), '[synthetic bus]\r\n');
  writeFileSync(join(folder, 'model.cfg'), '[synthetic model]\r\n');
  return folder;
}

const content = (...names) => join(env.host.home, 'content', ...names);
function put(path, text = 'x') {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, text);
}

// A zip archive of stored (uncompressed) files, names in UTF-8.
function storedZip(path, files) {
  const parts = [];
  const central = [];
  let offset = 0;
  for (const [name, text] of Object.entries(files)) {
    const n = Buffer.from(name);
    const data = Buffer.from(text);
    const sum = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(0x0800, 6);
    local.writeUInt16LE(0x21, 12);
    local.writeUInt32LE(sum, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(n.length, 26);
    const entry = Buffer.alloc(46);
    entry.writeUInt32LE(0x02014b50, 0);
    entry.writeUInt16LE(20, 4);
    entry.writeUInt16LE(20, 6);
    entry.writeUInt16LE(0x0800, 8);
    entry.writeUInt16LE(0x21, 14);
    entry.writeUInt32LE(sum, 16);
    entry.writeUInt32LE(data.length, 20);
    entry.writeUInt32LE(data.length, 24);
    entry.writeUInt16LE(n.length, 28);
    entry.writeUInt32LE(offset, 42);
    parts.push(local, n, data);
    central.push(entry, n);
    offset += local.length + n.length + data.length;
  }
  const directory = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(central.length / 2, 8);
  end.writeUInt16LE(central.length / 2, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  put(path, Buffer.concat([...parts, directory, end]));
}

async function open(options = {}) {
  const page = await env.open('/index.html', { init: [modules, watchBridge], ...options });
  await started(page);
  await page.evaluate(async () => (await m()).set({ page: 'mods' }));
  await until(page, () => document.querySelector('.mods-page'));
  return page;
}
const toasts = (page) => page.evaluate(async () => (await m()).S.toasts.map((x) => x.text));
const toastSeen = (page, wanted) => until(page, async (w) => (await m()).S.toasts.some((x) => x.text === w), wanted);
const mod = (id, more = {}) => ({ id, name: id, paths: [`Vehicles/${id}`], enabled: true, installed: 0, bytes: 2048, kind: 'bus', noted: true, ...more });
const status = (installed, more = {}) => ({ content_dir: '/c', inbox: '/c/Mods', inbox_items: [], waiting: [], archives: [], free_bytes: 1 << 30,
  jobs: [], hof_warnings: [], hof_offers: [], installed, ...more });

test('a chosen bus folder installs: the job, the badge, the message and the new row', async () => {
  const folder = busFolder('Coach');
  const page = await open();
  await until(page, () => document.querySelector('.mods-card .empty'));
  const running = { id: 900, name: 'Coach', state: 'copying', files_done: 1, files_total: 2, bytes_done: 10, bytes_total: 40, message: '', warnings: [] };
  await env.script('poll', [{ value: { stamp: 'x', jobs: [running], instances: [], ended: [] } }]);
  await env.script('pick_mod', [{ value: folder }]);
  await page.click('.install-card .btn:has-text("Choose a folder")');
  await toastSeen(page, 'Installing Coach…');
  // The scripted running job: its progress in the Installs card and the menu's badge.
  await until(page, () => document.querySelector('.job[data-job="900"] .progress'));
  assert.deepEqual(await texts(page, '.nav-item[data-page="mods"] .nav-badge'), ['1']);
  assert.deepEqual(await texts(page, '.job[data-job="900"] .job-totals'), ['1 / 2 files - 10 B / 40 B']);
  assert.deepEqual(await texts(page, '.mods-item.arriving .mod-sub'), ['copying - 25 %']);
  for (const theme of ['dark', 'light']) {
    await page.evaluate((th) => { document.documentElement.dataset.theme = th; return document.fonts.ready; }, theme);
    await page.screenshot({ path: join(screenshots(), `mods-job-${theme}.png`), fullPage: true });
  }
  // The real job ends; its row comes with the mods read again.
  await env.script('poll', [{ real: true }]);
  await until(page, () => document.querySelector('.mods-item[data-id] .mod-name'));
  assert.deepEqual(await texts(page, '.mods-item[data-id] .mod-name'), ['Coach']);
  // The content folder's watcher may list the new folder a moment before the
  // job has recorded its install; the job's end reads the list again.
  await until(page, () => / - just now$/.test(document.querySelector('.mods-item[data-id] .mod-sub')?.textContent ?? ''));
  assert.match((await texts(page, '.mods-item[data-id] .mod-sub'))[0], /^Bus - Vehicles 1 - \d+ B - just now$/);
  // A message of its own reads as a sentence.
  await until(page, async () => (await m()).S.toasts.some((x) => x.text === 'Installed Vehicles/Coach - it is in the lists now'));
  await until(page, () => !document.querySelector('.nav-item[data-page="mods"] .nav-badge'));
  assert.ok(existsSync(join(env.host.home, 'content', 'Vehicles', 'Coach', 'coach.bus')));
  assert.deepEqual(env.errors, []);
});

test('two folders dropped onto the window open Mods and start two installs', async () => {
  const paths = [busFolder('Dropped_One'), busFolder('Dropped_Two')];
  const page = await env.open('/index.html', { init: [modules, watchBridge] });
  await started(page);
  assert.notEqual(await page.evaluate(async () => (await m()).S.page), 'mods');
  await env.invocations(); // forgets the calls of earlier tests
  const log = [];
  await env.emit('drag-drop', { type: 'drop', paths });
  await until(page, () => document.querySelector('.mods-page'));
  await seen(env, 'mod_install', 2, log);
  assert.deepEqual(calls(log, 'mod_install').map((a) => a.path).sort(), [...paths].sort());
  await until(page, () => document.querySelectorAll('.mods-item[data-id^="Dropped"]').length === 2);
  assert.deepEqual((await texts(page, '.mods-item[data-id^="Dropped"] .mod-name')).sort(), ['Dropped_One', 'Dropped_Two']);
  // Files dragged over the window light the drop zone until they leave.
  await env.emit('drag-drop', { type: 'over', paths: [] });
  await until(page, () => document.querySelector('.drop-zone.over'));
  await env.emit('drag-drop', { type: 'leave' });
  await until(page, () => document.querySelector('.drop-zone') && !document.querySelector('.drop-zone.over'));
});

test('switching off moves the folder aside once however often it is clicked; deleting asks and removes the files', async () => {
  const folder = busFolder('Switcher');
  const page = await open();
  await page.evaluate(async (path) => (await m()).installMod(path), folder);
  const row = '.mods-item[data-id="Switcher"]';
  await until(page, (r) => document.querySelector(r), row);
  await page.evaluate(() => window.bridge.hold('mod_set_enabled'));
  await page.click(`${row} .toggle`);
  await until(page, (r) => document.querySelector(`${r} input[role="switch"]`).disabled, row);
  assert.equal(await page.$eval(`${row} input[role="switch"]`, (el) => el.checked), false);
  await page.$eval(`${row} input[role="switch"]`, (el) => el.click());
  assert.equal(await page.$eval(`${row} input[role="switch"]`, (el) => el.checked), false);
  await page.evaluate(() => window.bridge.release('mod_set_enabled'));
  await toastSeen(page, 'Switcher switched off');
  await until(page, (r) => !document.querySelector(`${r} input[role="switch"]`).disabled, row);
  assert.equal(await page.evaluate(() => window.bridge.sent.filter((c) => c === 'mod_set_enabled').length), 1);
  assert.ok(existsSync(join(env.host.home, 'content', 'Mods', 'disabled', 'Switcher')));
  assert.equal(await page.$eval(`${row} .mod-name`, (el) => el.classList.contains('muted')), true);

  await page.click(`${row} .mod-delete .btn`);
  await until(page, () => document.querySelector('.dialog .confirm-text'));
  assert.deepEqual(await texts(page, '.dialog h2'), ['Delete this mod?']);
  assert.deepEqual(await texts(page, '.dialog .confirm-text'), ['Switcher and its files are deleted from the content folder. Switch it off instead to keep it.']);
  await page.click('.dialog .btn.danger');
  await toastSeen(page, 'Switcher deleted');
  await until(page, (r) => !document.querySelector(r), row);
  assert.equal(existsSync(join(env.host.home, 'content', 'Mods', 'disabled', 'Switcher')), false);
  assert.equal(existsSync(join(env.host.home, 'content', 'Vehicles', 'Switcher')), false);
});

test('filters, search, an unrecorded mod and hostile names', async () => {
  const long = 'x'.repeat(10000);
  const hostile = mod('h1', { name: '<img src=x onerror="window.hit=1">\nBus', paths: [`Vehicles/<b>${long}</b>`, 'Fonts/a.ttf', 'Fonts/b.ttf'] });
  await env.script('mods_status', [{ value: status([mod('Alpha', { enabled: false }), mod('Beta', { kind: 'map', paths: ['maps/Beta'], noted: false }), hostile]) }]);
  const page = await open();
  await until(page, () => document.querySelectorAll('.mods-item[data-id]').length === 3);
  assert.deepEqual(await texts(page, '.mod-filters [data-filter]'), ['All 3', 'Buses 2', 'Maps 1', 'Off 1']);
  assert.deepEqual(await texts(page, '.mod-count'), ['3 mods, 2 on']);
  // Switched on first, then by name; the switched-off mod last.
  const names = await texts(page, '.mods-item[data-id] .mod-name');
  assert.equal(names[2], 'Alpha');
  assert.equal(await page.$eval('.mods-item[data-id="Beta"] .mod-sub', (el) => el.textContent), 'Map - maps 1 - 2 KB - found in the content folder');
  assert.equal(await page.$eval('.mods-item[data-id="h1"] .mod-sub', (el) => el.textContent).then((s) => s.endsWith('Fonts 2 - 2 KB')), true);
  assert.equal(await page.evaluate(() => window.hit), undefined);
  assert.equal(await page.evaluate(() => document.querySelectorAll('.mods-page img').length), 0);
  await page.click('.mods-item[data-id="h1"] .mod-main');
  assert.deepEqual(await texts(page, '.mod-details .mod-folder b'), [`Vehicles`, 'Fonts']);

  await page.click('.mod-filters [data-filter="off"]');
  assert.deepEqual(await texts(page, '.mods-item[data-id] .mod-name'), ['Alpha']);
  // Alpha is switched on elsewhere: the "Off" filter goes and the list shows all.
  await env.script('mods_status', [{ value: status([mod('Alpha'), mod('Beta', { kind: 'map', paths: ['maps/Beta'], noted: false }), hostile]) }]);
  await page.evaluate(async () => (await m()).reread('mods', 'mods_status'));
  await until(page, () => !document.querySelector('.mod-filters [data-filter="off"]'));
  assert.equal(await page.evaluate(() => document.querySelectorAll('.mods-item[data-id]').length), 3);

  await page.fill('.mods-search input', 'MAPS/BE');
  assert.deepEqual(await texts(page, '.mods-item[data-id] .mod-name'), ['Beta']);
  await page.fill('.mods-search input', 'nothing like it');
  assert.deepEqual(await texts(page, '.mods-card .empty'), ['No mod matches.']);
  assert.deepEqual(env.errors, []);
});

test('HOF offers: declined for good, both commands say when nothing was copied, a cancelled dialog asks nothing', async () => {
  await env.script('mods_status', [{ value: status([], { hof_offers: [{ map: 'Haselmark', files: ['Stadt.hof'] }, { map: 'Kossfeld', files: ['K.hof'] }] }) }]);
  await env.script('share_map_hofs', [{ value: 0 }]);
  let page = await open();
  await until(page, () => document.querySelectorAll('.hof-offer').length === 2);
  await page.click('.hof-offer[data-map="Kossfeld"] .btn.primary');
  await toastSeen(page, 'These HOF files were already there.');
  await page.click('.hof-offer[data-map="Haselmark"] .btn:not(.primary)');
  assert.equal(await page.evaluate(() => document.querySelectorAll('.hof-offer[data-map="Haselmark"]').length), 0);
  await page.reload();
  await started(page);
  await page.evaluate(async () => (await m()).set({ page: 'mods' }));
  await until(page, () => document.querySelector('.hof-offer'));
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.hof-offer')].map((el) => el.dataset.map)), ['Kossfeld']);

  // Cancelled: neither add_hofs nor a read of the mods follows. What the
  // answer causes is sent as the page takes it, before the page's next task:
  // what is sent from the pick until then is what the pick caused.
  await env.script('pick_hofs', [{ value: null }]);
  await until(page, async () => (await m()).S.reading.mods === false);
  await page.click('.install-card .btn:has-text("Add HOF files to buses")');
  const after = await until(page, () => window.bridge.read.pick_hofs >= 1
    && new Promise((r) => setTimeout(() => r(window.bridge.sent.slice(window.bridge.sent.lastIndexOf('pick_hofs'))), 0)));
  assert.ok(!after.includes('add_hofs') && !after.includes('mods_status'), after.join());

  await env.script('pick_hofs', [{ value: ['/x/One.hof'] }]);
  await env.script('add_hofs', [{ value: 0 }, { value: 1 }]);
  const before = (await toasts(page)).length;
  await page.click('.install-card .btn:has-text("Add HOF files to buses")');
  await until(page, async (n) => (await m()).S.toasts.length > n, before);
  assert.ok((await toasts(page)).includes('These HOF files were already there.'));
  await page.click('.install-card .btn:has-text("Add HOF files to buses")');
  await toastSeen(page, 'HOF files added for every bus.');
});

test('on the phone the storage browser lists the temporary home and installs the folder shown', async () => {
  mkdirSync(join(env.host.home, 'picks', 'Empty'), { recursive: true });
  const page = await env.open('/index.html', { bridge: 'phone', init: [modules, watchBridge], viewport: { width: 400, height: 800 } });
  await started(page);
  await page.evaluate(async () => (await m()).set({ page: 'mods' }));
  await until(page, () => document.querySelector('.install-card'));
  assert.deepEqual(await texts(page, '.install-card .btn'), ['Choose a folder', 'Choose archive']);
  // The corner messages of earlier installs would cover the page.
  await page.evaluate(async () => (await m()).set({ toasts: [] }));
  await page.screenshot({ path: join(screenshots(), 'mods-phone.png'), fullPage: true });
  await page.click('.install-card .btn:has-text("Choose a folder")');
  await until(page, () => document.querySelector('.storage-browser .storage-item[data-kind="dir"]'));
  assert.deepEqual(await texts(page, '.storage-browser h2'), ['Choose a folder']);
  assert.ok((await texts(page, '.storage-item[data-kind="dir"]')).includes('picks'));
  await page.click('.storage-item[data-kind="dir"]:has-text("picks")');
  await page.click('.storage-item[data-kind="dir"]:has-text("Empty")');
  await until(page, () => document.querySelector('.storage-empty'));
  assert.deepEqual(await texts(page, '.storage-empty'), ['Nothing here']);
  assert.deepEqual(await texts(page, '.storage-item[data-kind="up"]'), ['..']);
  // The dialog keeps the focus to itself.
  for (let i = 0; i < 5; i += 1) await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => !!document.activeElement.closest('.storage-browser')), true);
  await page.click('.storage-browser .btn.primary');
  await until(page, () => window.bridge.sent.includes('mod_install'));
  assert.equal(await page.evaluate(() => document.querySelectorAll('.storage-browser').length), 0);
});

test('keyboard: every row\'s details, switch and trash are reached by Tab', async () => {
  await env.script('mods_status', [{ value: status([mod('Alpha'), mod('Beta')]) }]);
  const page = await open();
  await until(page, () => document.querySelectorAll('.mods-item[data-id]').length === 2);
  await page.focus('.mods-item[data-id="Alpha"] .mod-main');
  const reached = [];
  for (let i = 0; i < 6; i += 1) {
    reached.push(await page.evaluate(() => {
      const el = document.activeElement;
      const row = el.closest('.mods-item');
      const what = el.classList.contains('mod-main') ? 'details' : el.matches('input[role="switch"]') ? 'switch' : el.closest('.mod-delete') ? 'trash' : '?';
      return `${row ? row.dataset.id : ''}:${what}`;
    }));
    await page.keyboard.press('Tab');
  }
  assert.deepEqual(reached, ['Alpha:details', 'Alpha:switch', 'Alpha:trash', 'Beta:details', 'Beta:switch', 'Beta:trash']);
  await page.focus('.mods-item[data-id="Beta"] .mod-main');
  await page.keyboard.press('Enter');
  assert.deepEqual(await texts(page, '.mods-item.open .mod-folder b'), ['Vehicles']);
});

test('installs card: a running job is cancelled by its id, finished jobs are cleared, each followed by a poll', async () => {
  const jobs = [{ id: 7, name: 'Long <b>archive</b>', state: 'unpacking', files_done: 3, files_total: 0, bytes_done: 0, bytes_total: 0, message: '', warnings: [] },
    { id: 8, name: 'Broken', state: 'failed', message: 'the archive is broken', warnings: ['a.o3d skipped', 'b.o3d skipped'] }];
  await env.script('poll', [{ value: { stamp: 'j', jobs, instances: [], ended: [] } }]);
  const page = await open();
  await until(page, () => document.querySelectorAll('.installs-card .job').length === 2);
  assert.deepEqual(await texts(page, '.job[data-job="8"] .danger-text, .job[data-job="8"] .warn-text'), ['the archive is broken', 'a.o3d skipped - b.o3d skipped']);
  assert.equal(await page.evaluate(() => document.querySelectorAll('.job[data-job="7"] .job-totals').length), 0);
  await page.evaluate(() => { window.bridge.sent.length = 0; });
  await env.invocations(); // forgets the calls of earlier tests
  await page.click('.job[data-job="7"] .btn:has-text("Cancel")');
  assert.deepEqual(calls(await seen(env, 'mod_cancel'), 'mod_cancel'), [{ id: 7 }]);
  await until(page, () => window.bridge.sent.lastIndexOf('poll') > window.bridge.sent.indexOf('mod_cancel') && window.bridge.sent.includes('mod_cancel'));
  await page.evaluate(() => { window.bridge.sent.length = 0; });
  await page.click('.installs-card .card-actions .btn:has-text("Clear finished")');
  await until(page, () => window.bridge.sent.lastIndexOf('poll') > window.bridge.sent.indexOf('mods_clear_finished') && window.bridge.sent.includes('mods_clear_finished'));
  assert.deepEqual(env.errors, []);
});

test('a long list draws only the rows near the view, in its order, with its counts and search over all', async () => {
  const many = Array.from({ length: 300 }, (_, i) => mod(`m${String(i).padStart(3, '0')}`));
  await env.script('mods_status', [{ value: status(many) }]);
  const page = await open();
  await until(page, () => document.querySelectorAll('.mods-item[data-id]').length > 0);
  const drawn = await page.evaluate(() => document.querySelectorAll('.mods-item[data-id]').length);
  assert.ok(drawn < 300, `${drawn} rows drawn at first`);
  assert.deepEqual(await texts(page, '.mod-filters [data-filter="all"]'), ['All 300']);
  await page.fill('.mods-search input', 'm299');
  assert.deepEqual(await texts(page, '.mods-item[data-id] .mod-name'), ['m299']);
  await page.fill('.mods-search input', '');
  // Scrolled to the end, the last rows are drawn: always one run of the list, in its order.
  await until(page, () => {
    document.querySelector('.main').scrollTop = 1e9;
    return !!document.querySelector('.mods-item[data-id="m299"]');
  });
  const ids = await page.evaluate(() => [...document.querySelectorAll('.mods-item[data-id]')].map((el) => el.dataset.id));
  assert.ok(ids.length < 300, `${ids.length} rows drawn at the end`);
  const from = many.findIndex((x) => x.id === ids[0]);
  assert.deepEqual(ids, many.slice(from, from + ids.length).map((x) => x.id));
  assert.equal(ids[ids.length - 1], 'm299');
});

const rowIds = (page) => page.evaluate(() => [...document.querySelectorAll('.mods-item[data-id]')].map((el) => el.dataset.id));

test('the launcher\'s own files are no mods: the controls and their profiles, a driver, an editor\'s map folder', async () => {
  put(content('Vehicles', 'Real', 'real.bus'), '[synthetic bus]\r\n');
  const page = await open();
  // Each written by the launcher's own command, as the other pages ask for it.
  await page.evaluate(async () => {
    const { call } = (await m()).api;
    const map = 'maps\\Haselmark\\global.cfg';
    await call('keybindings_save', { bindings: { game: [], vehicles: [] } });
    await call('input_profile_create', { name: 'City' });
    await call('profile_create', { name: 'Ana', sex: 'F' });
    await call('ai_lists_save', { map, date: '', groups: [{ name: 'Own', vehicles: [['Vehicles\\Brakel_DX4\\x.bus', 1]] }], rules: [] });
    await call('ai_lists_reset', { map });
  });
  for (const written of [['Inputs', 'keyboard.cfg'], ['Inputs', 'profiles', 'City'], ['Drivers', 'Ana.rdr'], ['maps', 'Haselmark']]) {
    assert.ok(existsSync(content(...written)), written.join('/'));
  }
  await page.evaluate(async () => (await m()).reread('mods', 'mods_status'));
  await until(page, () => document.querySelector('.mods-item[data-id="found:Vehicles/Real"]'));
  const ids = await rowIds(page);
  assert.deepEqual(ids.filter((id) => /Inputs|Drivers|Haselmark/.test(id)), [], ids.join());
  assert.deepEqual(env.errors, []);
});

test('a map from the inbox, deleted while another map keeps its scenery, stays deleted', async () => {
  put(join(env.host.home, 'RUVO 2', 'maps', 'Haselmark', 'tile_0_0.map'), 'Sceneryobjects/Town Stop/stop.sco\r\n');
  storedZip(content('Mods', 'TownMap.zip'), {
    'maps/TownMap/global.cfg': 'map', 'maps/TownMap/tile_0_0.map': 'Sceneryobjects/Town Stop/stop.sco\r\n',
    'Sceneryobjects/Town Stop/stop.sco': 'sco',
  });
  const page = await open();
  // The inbox watch starts it once two polls saw it unchanged.
  const row = '.mods-item[data-id="TownMap"]';
  await until(page, async (r) => {
    if (document.querySelector(r)) return true;
    (await m()).pollNow();
    return false;
  }, row);
  assert.ok(existsSync(content('Mods', 'installed', 'TownMap.zip')));
  await page.click(`${row} .mod-delete .btn`);
  await until(page, () => document.querySelector('.dialog .confirm-text'));
  assert.ok((await texts(page, '.dialog .confirm-text')).includes('Folders of objects and splines that another map still uses stay: 1.'));
  await page.click('.dialog .btn.danger');
  await toastSeen(page, 'TownMap deleted');
  await until(page, (r) => !document.querySelector(r), row);
  await until(page, () => document.querySelector('.mods-item[data-id="found:Sceneryobjects/Town Stop"]'));
  // Another look, and a poll: nothing comes back, nothing is moved aside.
  await page.evaluate(async () => {
    await (await m()).pollNow();
    await (await m()).reread('mods', 'mods_status');
  });
  const ids = await rowIds(page);
  assert.deepEqual(ids.filter((id) => /TownMap/.test(id)), [], ids.join());
  assert.ok(existsSync(content('Sceneryobjects', 'Town Stop', 'stop.sco')));
  assert.equal(existsSync(content('Mods', 'uninstalled')), false);
  assert.equal(existsSync(content('Mods', 'installed', 'TownMap.zip')), false);
});

test('an install asked without a mode is an automatic one', async () => {
  const folder = busFolder('Modeless');
  const page = await open();
  const first = await page.evaluate(async (path) => (await m()).api.call('mod_install', { path }), folder);
  assert.equal(first.mode, 'auto');
  await until(page, async () => {
    (await m()).pollNow();
    return document.querySelector('.mods-item[data-id="Modeless"]');
  });
  assert.ok(existsSync(content('Vehicles', 'Modeless', 'modeless.bus')));
});

test('a missing pack installs where the game looks for it, and the bus lacks it no more', async () => {
  put(content('Vehicles', 'Alpha', 'alpha.bus'), '[friendlyname]\r\nKelvara\r\nAlpha\r\n\r\n[model]\r\nmodel\\model.cfg\r\n');
  put(content('Vehicles', 'Alpha', 'model', 'model.cfg'), '[mesh]\r\nbody.o3d\r\n[mesh]\r\n..\\..\\Brakel_Missing\\parts\\door.o3d\r\n');
  const zip = join(env.host.home, 'picks', 'Brakel_Missing.zip');
  storedZip(zip, { 'Vehicles/Brakel_Missing/parts/door.o3d': 'mesh', 'Vehicles/Brakel_Missing/parts/seat.o3d': 'mesh' });
  const page = await open();
  await page.evaluate(async () => (await m()).set({ page: 'troubleshoot' }));
  await until(page, () => document.querySelector('.problems-card'));
  const problem = '.problem[data-key^="bus:"][data-key*="alpha.bus"]';
  await page.click('.problems-card .btn.primary');
  await until(page, (p) => document.querySelector(p), problem);

  await page.evaluate(async () => (await m()).set({ page: 'mods' }));
  await until(page, () => document.querySelector('.mods-page'));
  await page.evaluate(async (path) => (await m()).installMod(path), zip);
  await toastSeen(page, 'Installing Brakel_Missing.zip…');
  await until(page, async () => (await m()).S.toasts.some((x) => x.text === 'Installed Vehicles/Brakel_Missing - it is in the lists now'));
  assert.ok(existsSync(content('Vehicles', 'Brakel_Missing', 'parts', 'door.o3d')));
  assert.equal(existsSync(content('Mods', 'waiting', 'Brakel_Missing')), false);

  await page.evaluate(async () => (await m()).set({ page: 'troubleshoot' }));
  await until(page, () => document.querySelector('.problems-card .btn.primary'));
  await page.click('.problems-card .btn.primary');
  await until(page, (p) => !document.querySelector(p), problem);
  assert.deepEqual(env.errors, []);
});
