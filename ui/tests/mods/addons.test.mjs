// The Add-ons page: the list from a local server named in the test home's
// endpoints.json (its picture carried as a data address), pictures only from
// image data addresses, the website opened only after its question, an
// address that is none shown as text, and a failed read with Refresh.
import { test, before, after, afterEach } from '../suite.mjs';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { createHash } from 'node:crypto';
import { mkdtempSync, mkdirSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setup, screenshots } from '../harness.mjs';
import { until, started, modules, seen, calls, texts, contentShots } from '../app.mjs';

// A 1×1 PNG of our own.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
const served = { failing: false };
const LIST = { version: 1, addons: [{ id: 'timetable-tool', name: 'Timetable Tool', author: 'Tester', description: 'Plans timetables.',
  homepage: 'https://tool.example.org/start', tags: ['tools'], icon: { file: 'icon.png', size: PNG.length, sha256: createHash('sha256').update(PNG).digest('hex') } }] };
const server = createServer((req, res) => {
  if (served.failing) res.writeHead(500).end('down');
  else if (req.url === '/addons.json') res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(LIST));
  else if (req.url === '/pictures/timetable-tool/icon.png') res.writeHead(200, { 'content-type': 'image/png' }).end(PNG);
  else res.writeHead(404).end();
});

let env;
let home;
before(async () => {
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  home = mkdtempSync(join(tmpdir(), 'kelvara-addons-'));
  mkdirSync(join(home, '.kelvara'), { recursive: true });
  writeFileSync(join(home, '.kelvara', 'endpoints.json'), JSON.stringify({ addons: `${base}/addons.json`, addon_pictures: `${base}/pictures` }));
  env = await setup({ game: true, env: { HOME: home } });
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

async function open() {
  const page = await env.open('/index.html', { init: modules });
  await started(page);
  await page.evaluate(async () => (await m()).set({ page: 'addons' }));
  await until(page, () => document.querySelector('.addons-page'));
  return page;
}

test('the served list: its picture, the website named by host and opened only after the question', async () => {
  await env.script('open_url', [{ value: null }]);
  const page = await open();
  await until(page, () => document.querySelector('.addon-card'));
  assert.match(await page.$eval('.addon-card img.addon-picture', (el) => el.src), /^data:image\/png;base64,/);
  assert.deepEqual(await texts(page, '.addon-card b'), ['Timetable Tool']);
  await contentShots(env, page, 'addons');
  const log = await env.invocations();
  await page.click('.addon-card .btn:has-text("Open website")');
  await until(page, () => document.querySelector('.dialog .confirm-text'));
  assert.deepEqual(await texts(page, '.dialog .confirm-text'), ['Opens tool.example.org in your browser. The website is not part of Kelvara.']);
  log.push(...(await env.invocations()));
  assert.deepEqual(calls(log, 'open_url'), []);
  await page.click('.dialog .btn.primary');
  await seen(env, 'open_url', 1, log);
  assert.deepEqual(calls(log, 'open_url'), [{ url: 'https://tool.example.org/start' }]);
});

test('pictures only from image data; an address that is none is text; a failed read offers Refresh', async () => {
  const png = `data:image/png;base64,${PNG.toString('base64')}`;
  const addon = (id, icon, homepage = 'https://a.example.org') => ({ id, name: id, author: 'T', description: 'D', homepage, tags: [], icon });
  await env.script('addons', [{ value: [addon('pic', png), addon('web', 'https://x.example.org/i.png'), addon('script', 'javascript:window.hit=1'),
    addon('page', 'data:text/html,<script>window.hit=1</script>'), addon('none', null, 'javascript:window.hit=1'),
    addon('<b>bold</b>\nname', null, 'x'.repeat(10000))] }]);
  const page = await open();
  await until(page, () => document.querySelectorAll('.addon-card').length === 6);
  assert.equal(await page.evaluate(() => document.querySelectorAll('.addon-card img').length), 1);
  assert.equal(await page.evaluate(() => document.querySelectorAll('.addon-card .addon-globe').length), 5);
  assert.deepEqual(await texts(page, '.addon-card .btn'), ['Open website', 'Open website', 'Open website', 'Open website']);
  assert.equal(await page.evaluate(() => document.querySelectorAll('.addon-card b b').length), 0);
  assert.equal(await page.evaluate(() => window.hit), undefined);

  await env.unscript();
  served.failing = true;
  await page.evaluate(async () => (await m()).set({ page: 'drive' }));
  await until(page, () => !document.querySelector('.addons-page'));
  await page.evaluate(async () => (await m()).set({ page: 'addons' }));
  await until(page, () => document.querySelector('.addons-page .notice.danger'));
  assert.match((await texts(page, '.addons-page .notice.danger'))[0], /^The add-on list could not be loaded\. Check the internet connection and try again\./);
  served.failing = false;
  await page.click('.addons-page .notice .btn:has-text("Refresh")');
  await until(page, () => !document.querySelector('.addons-page .notice.danger') && document.querySelectorAll('.addon-card').length === 1);
  assert.deepEqual(env.errors, []);
});
