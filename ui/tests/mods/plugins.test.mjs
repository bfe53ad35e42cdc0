// The Plugins page and its catalog through the page host with the real plugin
// commands: .lua plugins with a settings form and the states the engine
// reported, the settings saved, and the catalog served from a local server
// named in the test home's endpoints.json (install, update, removed, failed;
// updates that leave the player's data and one shipped copy).
import { test, before, after, afterEach } from '../suite.mjs';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { createHash } from 'node:crypto';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, existsSync, rmSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setup, screenshots } from '../harness.mjs';
import { until, started, modules, watchBridge, texts, contentShots } from '../app.mjs';

const LUA = '-- a plugin of the tests\nreturn {}\n';
const sha = (text) => createHash('sha256').update(text).digest('hex');
const entry = (id, version) => ({ id, name: `${id[0].toUpperCase()}${id.slice(1)}`, author: 'Tester', version, description: `The ${id} plugin`,
  license: 'MIT', tags: ['test'], files: [{ path: 'main.lua', size: Buffer.byteLength(LUA), sha256: sha(LUA) }] });

// A plugin that ships a folder named like the player's backups, its file
// telling the version.
const DEFAULTS = (version) => `return '${version}'\n`;
const keeper = (version) => {
  const e = entry('keeper', version);
  e.files.push({ path: 'data.before-update/defaults.lua', size: Buffer.byteLength(DEFAULTS(version)), sha256: sha(DEFAULTS(version)) });
  return e;
};

// The catalog and the plugin files; `failing` makes every answer a server error.
const served = { failing: false, keeper: '1.0.0', catalog: { version: 1, plugins: [entry('fresh', '1.0.0'), entry('older', '1.1.0')] } };
const server = createServer((req, res) => {
  if (served.failing) {
    res.writeHead(500).end('down');
  } else if (req.url === '/catalog.json') {
    res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(served.catalog));
  } else if (req.url === '/files/keeper/data.before-update/defaults.lua') {
    res.writeHead(200).end(DEFAULTS(served.keeper));
  } else if (/^\/files\/[a-z]+\/main\.lua$/.test(req.url)) {
    res.writeHead(200).end(LUA);
  } else {
    res.writeHead(404).end();
  }
});

let env;
let home;
let plugins;
before(async () => {
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  // The endpoints are read once per process: the file is there before the host starts.
  home = mkdtempSync(join(tmpdir(), 'kelvara-plugins-'));
  mkdirSync(join(home, '.kelvara'), { recursive: true });
  writeFileSync(join(home, '.kelvara', 'endpoints.json'), JSON.stringify({ plugin_catalog: `${base}/catalog.json`, plugin_files: `${base}/files` }));
  env = await setup({ game: true, env: { HOME: home } });
  // The content folder's own plugins folder, whatever its letter case.
  const content = join(env.host.home, 'content');
  mkdirSync(content, { recursive: true });
  plugins = join(content, readdirSync(content).find((n) => n.toLowerCase() === 'plugins') || 'Plugins');
  mkdirSync(join(plugins, 'Greeter.data'), { recursive: true });
  for (const name of ['Greeter', 'Broken', 'Quiet', 'Odd']) writeFileSync(join(plugins, `${name}.lua`), LUA);
  writeFileSync(join(plugins, 'Greeter.data', 'settings.schema.json'), JSON.stringify({ title: 'Greeter', settings: [
    { key: 'volume', type: 'number', label: 'Volume', min: 0, max: 10, step: 1, default: 5 },
    { key: 'loud', type: 'bool', label: 'Loud', default: false },
    { key: 'voice', type: 'choice', label: 'Voice', choices: ['low', 'high'], default: 'low' },
    { key: 'motto', type: 'text', default: 'Hello' },
  ] }));
  mkdirSync(join(plugins, 'Odd.data'), { recursive: true });
  writeFileSync(join(plugins, 'Odd.data', 'settings.schema.json'), JSON.stringify({ settings: [
    { key: 'upside', type: 'number', label: '<img src=x onerror="window.hit=1">', min: 50, max: 5, step: 0 },
    { key: 'many', type: 'choice', choices: Array.from({ length: 10000 }, (_, i) => `c${i}`) },
    { key: 'long', type: 'text', label: 'Long\nlabel', default: 'y'.repeat(10000) },
  ] }));
  // As the engine writes them: the report by the plugins' keys, the off list by the launcher's header.
  writeFileSync(join(home, '.kelvara', 'plugins-status.json'), JSON.stringify({ at: 1, plugins: [
    { name: 'greeter.lua', kind: 'lua', state: 'loaded' },
    { name: 'broken.lua', kind: 'lua', state: 'failed', error: 'line 3: oops' },
    { name: 'quiet.lua', kind: 'lua', state: 'switched_off' },
  ] }));
  writeFileSync(join(home, '.kelvara', 'plugins-off.txt'), '# off\nquiet.lua\n');
  for (const [id, version] of [['older', '1.0.0'], ['gone', '0.1.0']]) {
    mkdirSync(join(plugins, id), { recursive: true });
    writeFileSync(join(plugins, id, 'main.lua'), LUA);
    writeFileSync(join(plugins, id, '.catalog.json'), JSON.stringify({ id, version }));
  }
});
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
});
after(async () => {
  await env?.close();
  server.close();
  rmSync(home, { recursive: true, force: true });
});

async function open(tab) {
  const page = await env.open('/index.html', { init: [modules, watchBridge] });
  await started(page);
  await page.evaluate(async () => (await m()).set({ page: 'plugins' }));
  await until(page, () => document.querySelector('.plugins-page'));
  if (tab) await page.click(`.plugins-page .tabs [role="tab"]:has-text("${tab}")`);
  return page;
}
const toastSeen = (page, wanted) => until(page, async (w) => (await m()).S.toasts.some((x) => x.text === w), wanted);
const tagsOf = (page, name) => texts(page, `.plugin-row[data-name="${name}"] .tag`);

test('installed plugins: a tag per reported state, none when switched off; the settings form saves and closes', async () => {
  const page = await open();
  await until(page, () => document.querySelectorAll('.plugin-row').length >= 4);
  assert.deepEqual(await tagsOf(page, 'Greeter.lua'), ['Ran in the last game']);
  assert.deepEqual(await tagsOf(page, 'Broken.lua'), ['Did not load in the last game']);
  assert.deepEqual(await texts(page, '.plugin-row[data-name="Broken.lua"] .danger-text'), ['line 3: oops']);
  assert.deepEqual(await tagsOf(page, 'Quiet.lua'), []);
  assert.equal(await page.$eval('.plugin-row[data-name="Quiet.lua"] input[role="switch"]', (el) => el.checked), false);
  assert.deepEqual(await texts(page, '.plugin-row[data-name="Quiet.lua"] .btn'), []);
  assert.match((await texts(page, '.plugin-row[data-name="Greeter.lua"] .plugin-sub'))[0], /^Lua - .*Greeter\.lua$/);
  await contentShots(env, page, 'plugins');

  await page.click('.plugin-row[data-name="Greeter.lua"] .btn:has-text("Settings")');
  await until(page, () => document.querySelector('.plugin-settings .plugin-form'));
  assert.deepEqual(await texts(page, '.plugin-settings h2'), ['Greeter']);
  assert.equal(await page.$eval('.plugin-settings input.slider', (el) => el.value), '5');
  await page.click('.plugin-settings .toggle');
  await page.fill('.plugin-settings input.input', 'Moin');
  await page.click('.plugin-settings .btn.primary');
  await toastSeen(page, 'Saved');
  await until(page, () => !document.querySelector('.plugin-settings'));
  const saved = JSON.parse(readFileSync(join(plugins, 'Greeter.data', 'settings.json'), 'utf8'));
  assert.deepEqual(saved, { volume: 5, loud: true, voice: 'low', motto: 'Moin' });

  // A hostile schema draws as text and bounds that can be used.
  await page.click('.plugin-row[data-name="Odd.lua"] .btn:has-text("Settings")');
  await until(page, () => document.querySelector('.plugin-settings .plugin-form'));
  assert.equal(await page.evaluate(() => window.hit), undefined);
  assert.deepEqual(await page.$eval('.plugin-settings input.slider', (el) => [el.min, el.max, el.step]), ['5', '50', 'any']);
  await page.keyboard.press('Escape');

  await page.click('.plugin-row[data-name="Broken.lua"] .toggle');
  await toastSeen(page, 'Broken switched off');
  await until(page, () => document.querySelector('.plugin-row[data-name="Broken.lua"]') && !document.querySelector('.plugin-row[data-name="Broken.lua"] .tag'));
  assert.match(readFileSync(join(home, '.kelvara', 'plugins-off.txt'), 'utf8'), /broken\.lua/);

  const plugsOff = (on) => page.evaluate(async (v) => { const { S, set } = await m(); set({ settings: { ...S.settings, disable_plugins: v } }); }, on);
  await plugsOff(false);
  await until(page, () => !document.querySelector('.plugins-page > .notice.warn'));
  await plugsOff(true);
  await until(page, () => document.querySelector('.plugins-page > .notice.warn'));
  assert.deepEqual(await texts(page, '.plugins-page > .notice.warn'), ['Plugins are disabled in Settings, so none of them runs.']);
  assert.deepEqual(env.errors, []);
});

test('catalog: a first install asks, an update does not, a removed entry says so, a failed download offers Refresh', async () => {
  const page = await open('Browse');
  await until(page, () => document.querySelectorAll('.catalog-row').length === 3);
  assert.deepEqual(await texts(page, '.catalog-row[data-id="gone"] .catalog-tools .tag'), ['No longer in the catalog']);
  assert.match((await texts(page, '.catalog-row[data-id="older"] .catalog-text'))[0], /Update available: 1\.0\.0 → 1\.1\.0/);

  await page.click('.catalog-row[data-id="older"] .btn:has-text("Update")');
  await toastSeen(page, 'Older updated');
  assert.equal(await page.evaluate(() => document.querySelectorAll('.dialog').length), 0);
  await until(page, () => document.querySelector('.catalog-row[data-id="older"] .tag.ok'));

  await page.click('.catalog-row[data-id="fresh"] .btn:has-text("Install")');
  await until(page, () => document.querySelector('.dialog .confirm-text'));
  assert.deepEqual(await texts(page, '.dialog h2'), ['Install Fresh?']);
  await page.click('.dialog .btn.primary');
  await toastSeen(page, 'Fresh installed');
  assert.ok(existsSync(join(plugins, 'fresh', 'main.lua')));

  served.failing = true;
  await page.click('.plugins-page .tabs [role="tab"]:has-text("Installed")');
  await page.click('.plugins-page .tabs [role="tab"]:has-text("Browse")');
  await until(page, () => document.querySelector('.catalog .notice.danger'));
  served.failing = false;
  await page.click('.catalog .notice .btn:has-text("Refresh")');
  await until(page, () => !document.querySelector('.catalog .notice.danger') && document.querySelectorAll('.catalog-row').length === 3);
});

test('catalog: updates of a plugin shipping a folder named like the player\'s backups leave one copy of it', async () => {
  const base = served.catalog;
  const publish = (version) => {
    served.keeper = version;
    served.catalog = { version: 1, plugins: [...base.plugins, keeper(version)] };
  };
  publish('1.0.0');
  const page = await open('Browse');
  const row = '.catalog-row[data-id="keeper"]';
  await until(page, (r) => document.querySelector(r), row);
  await page.click(`${row} .btn:has-text("Install")`);
  await until(page, () => document.querySelector('.dialog .confirm-text'));
  await page.click('.dialog .btn.primary');
  await toastSeen(page, 'Keeper installed');
  mkdirSync(join(plugins, 'keeper', 'data'), { recursive: true });
  writeFileSync(join(plugins, 'keeper', 'data', 'state.lua'), 'mine');
  for (const version of ['1.1.0', '1.2.0', '1.3.0']) {
    publish(version);
    await page.click('.plugins-page .tabs [role="tab"]:has-text("Installed")');
    await page.click('.plugins-page .tabs [role="tab"]:has-text("Browse")');
    await until(page, (r) => document.querySelector(`${r} .btn`) && [...document.querySelectorAll(`${r} .btn`)].some((b) => b.textContent.includes('Update')), row);
    await page.click(`${row} .btn:has-text("Update")`);
    await toastSeen(page, 'Keeper updated');
    await until(page, (r) => document.querySelector(`${r} .tag.ok`), row);
  }
  served.catalog = base;
  assert.deepEqual(readdirSync(join(plugins, 'keeper')).sort(), ['.catalog.json', 'data', 'data.before-update', 'main.lua']);
  assert.equal(readFileSync(join(plugins, 'keeper', 'data.before-update', 'defaults.lua'), 'utf8'), DEFAULTS('1.3.0'));
  assert.equal(readFileSync(join(plugins, 'keeper', 'data', 'state.lua'), 'utf8'), 'mine');
});
