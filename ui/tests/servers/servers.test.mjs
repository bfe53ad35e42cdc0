// Play modes, servers and joining, in chromium through the page host on the
// drive fixture: the join rules as a table, the Servers page's saved and
// public servers, a server selected and cancelled, the friend's session
// dialog, and the play-mode bar hosting with the fake engine's LAN status.
import { test, before, after, afterEach } from '../suite.mjs';
import assert from 'node:assert/strict';
import { isDeepStrictEqual } from 'node:util';
import { createServer } from 'node:http';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setup, screenshots } from '../harness.mjs';
import { until, started, modules, texts, calls, seen, sleep, watchBridge, answered } from '../app.mjs';
import { fakeServers, PNG_ICON } from './servers-fakes.mjs';

const CODE = 'RUVO-7Q2M-K4TA-91XC';
const PNG = Buffer.from(PNG_ICON.split(',')[1], 'base64');

// Local stand-ins on 127.0.0.1: a host's status service (/status, /icon.png),
// which can hold its answers and counts the requests under way at once, and
// the public server list (/v1/servers).
const servers = [];
async function serve(handler) {
  const server = createServer(handler);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  servers.push(server);
  return server;
}
async function statusHost(status) {
  const host = { status, asked: 0, now: 0, most: 0, gate: null, open: () => {} };
  host.hold = () => { host.gate = new Promise((resolve) => { host.open = resolve; }); };
  host.release = () => { host.gate = null; host.open(); };
  const server = await serve(async (req, res) => {
    if (req.url === '/status') {
      host.asked += 1;
      host.now += 1;
      host.most = Math.max(host.most, host.now);
      let over = false;
      const end = () => { if (!over) { over = true; host.now -= 1; } };
      res.on('close', end);
      if (host.gate) await host.gate;
      end();
      res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(host.status));
    } else if (req.url === '/icon.png') {
      res.writeHead(200, { 'content-type': 'image/png' }).end(PNG);
    } else {
      res.writeHead(404).end();
    }
  });
  host.address = `127.0.0.1:${server.address().port}`;
  return host;
}
// An address at which nothing answers.
async function deadAddress() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const address = `127.0.0.1:${server.address().port}`;
  await new Promise((resolve) => server.close(resolve));
  return address;
}
const publicList = { answer: { servers: [] }, asked: 0 };

let env;
let home;
before(async () => {
  const list = await serve((req, res) => {
    if (req.url !== '/v1/servers') return res.writeHead(404).end();
    publicList.asked += 1;
    if (publicList.answer === null) return res.writeHead(503).end('down');
    return res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(publicList.answer));
  });
  home = mkdtempSync(join(tmpdir(), 'kelvara-servers-'));
  mkdirSync(join(home, '.kelvara'), { recursive: true });
  writeFileSync(join(home, '.kelvara', 'endpoints.json'), JSON.stringify({ server_list: `http://127.0.0.1:${list.address().port}` }));
  env = await setup({ drive: true, engine: true, env: {
    HOME: home,
    FAKE_KELVARA_SLEEP_MS: '300000',
    FAKE_KELVARA_LAN_STATUS: JSON.stringify({ pid: '@PID@', role: 'host', code: CODE, tunnel: true, players: [] }).replace('"@PID@"', '@PID@'),
  } });
});
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
  for (const server of servers.splice(1)) server.close();
});
after(async () => {
  await env?.close();
  for (const server of servers) server.close();
  rmSync(home, { recursive: true, force: true });
});
const savedFile = () => join(home, '.kelvara', 'servers.json');
const saveList = (list) => writeFileSync(savedFile(), JSON.stringify(list));
const readList = () => JSON.parse(readFileSync(savedFile(), 'utf8'));

const HASELMARK = 'maps/Haselmark/global.cfg';
const KOSSFELD = 'maps/Kossfeld-Nord/global.cfg';
const CITY2 = 'Vehicles/Brakel_DX4/city12_2.bus';
const LINE2 = 'Vehicles/Brakel_DX6/line2.bus';

async function open({ clock, fakes = {}, init = [] } = {}) {
  // Each test starts on the first tab, whichever tab the last one left open.
  const page = await env.open('/index.html', { init: [modules, fakeServers, () => localStorage.removeItem('servers-tab'), ...[].concat(init)], clock });
  if (clock) await page.clock.resume();
  await page.evaluate((f) => window.fake.load(f), fakes);
  await started(page);
  await until(page, async () => (await m()).S.maps?.length > 0 && (await m()).S.vehicles?.length > 0);
  return page;
}
const goTo = (page, id) => page.evaluate(async (p) => (await m()).set({ page: p }), id);
const fakeCalls = (page, cmd) => page.evaluate((c) => window.fake.calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);
const shoot = async (page, name, selector) => {
  for (const theme of ['dark', 'light']) {
    await page.evaluate((th) => { document.documentElement.dataset.theme = th; return document.fonts.ready; }, theme);
    const target = selector ? await page.$(selector) : page;
    await target.screenshot({ path: join(screenshots(), `${name}-${theme}.png`), ...(selector ? {} : { fullPage: true }) });
  }
  await page.evaluate(() => { document.documentElement.dataset.theme = 'dark'; });
};

const OFFICIAL = { name: 'Kelvara | Official Server', address: 'kelvara' };
const status = (more = {}) => ({ name: 'Server', motd: '', map: 'maps\\Haselmark\\global.cfg', players: 3, max_players: 16, version: '1.4',
  icon: null, date: '2024-05-30', time: '08:15', weather: 'Sunny', password: false, vehicles: [], fleet_version: 0, fleet: [],
  reached_at: 'http://198.51.100.7:27025', ...more });

test('join rules: protocol and duty settings for every kind of address', async () => {
  const page = await env.open('/test/blank.html');
  const G = 'https://gateway.example.org';
  const S = { reached_at: G };
  const UDP_WEB = "UDP needs the game's address (host or host:port), not a web link";
  const NO_STATUS = 'The server has not answered yet (is its address right? is it running?)';
  // [addresses, status, {auto, udp, websocket}: [protocol, settings]]
  const gateway = [['websocket', { lan_addr: G, lan_ws_fallback: null }], ['udp', 'typed'], ['websocket', { lan_addr: G, lan_ws_fallback: null }]];
  const port = [['udp', { lan_addr: 'typed', lan_ws_fallback: G }], ['udp', 'typed'], ['websocket', { lan_addr: G, lan_ws_fallback: null }]];
  const link = [['websocket', 'typed'], ['udp', { error: UDP_WEB }], ['websocket', 'typed']];
  const rows = [
    [['play.example.org', '192.168.1.5', '::1', '[::1]'], S, gateway],
    [['play.example.org:27015', '10.0.0.2:27025', '10.0.0.2:47015', 'h:65535', '[::1]:27015', '[2001:db8::5]:27016'], S, port],
    [['h.example.org:65536', 'h.example.org:port', '2001:db8::27015', 'example.org/a.trycloudflare.com', 'example.org?a.trycloudflare.com',
      'example.org#a.trycloudflare.com', 'example.org\\a.trycloudflare.com', 'a.trycloudflare.com@example.org',
      'example.org%5Ca.trycloudflare.com', '.trycloudflare.com', 'a..trycloudflare.com', 'a.trycloudflare.com:https',
      '\u017Fub.trycloudflare.com', 'trycloudflare.com'], S, gateway],
    [['https://s.example.org', 'http://s.example.org', 'http://s.example.org:8080', 'ws://s.example.org/ws', 'wss://s.example.org',
      'kelvara', 'KELVARA', 'Kelvara', 'quiet-bus-42.trycloudflare.com', 'quiet-bus-42.trycloudflare.com/ws',
      'quiet-bus-42.trycloudflare.com:443/ws', 'Quiet-Bus-42.TryCloudflare.COM', 'user@quiet-bus-42.trycloudflare.com'], S, link],
  ];
  const found = await page.evaluate(async (table) => {
    const { serverJoinProtocol, serverJoinSettings } = await import('/js/pages/servers/join-rules.js');
    const out = [];
    for (const [addresses, st] of table) {
      for (const a of addresses) {
        out.push(['auto', 'udp', 'websocket'].map((p) => [serverJoinProtocol(a, p, st), serverJoinSettings(a, p, st)]));
      }
    }
    // The protocol defaults to auto.
    out.push([[serverJoinProtocol('h:27015', undefined, { reached_at: 'x' }), serverJoinSettings('h:27015', undefined, { reached_at: 'x' })]]);
    return out;
  }, rows.map(([a, st]) => [a, st]));
  const want = [];
  for (const [addresses, , expected] of rows) {
    for (const a of addresses) {
      want.push(expected.map(([p, s]) => [p, s === 'typed' ? { lan_addr: a, lan_ws_fallback: null }
        : s.lan_addr === 'typed' ? { ...s, lan_addr: a } : s]));
    }
  }
  want.push([['udp', { lan_addr: 'h:27015', lan_ws_fallback: 'x' }]]);
  // The auto protocol of each row, named, so that a failure says which address it was.
  assert.deepEqual(found.map((r, i) => [want[i] && JSON.stringify(want[i][0][0]), r]), found.map((r, i) => [want[i] && JSON.stringify(want[i][0][0]), want[i]]));

  const more = await page.evaluate(async ({ NO }) => {
    const { serverJoinProtocol: p, serverJoinSettings: s } = await import('/js/pages/servers/join-rules.js');
    const st = { reached_at: 'http://h.example.org:27025' };
    return {
      blanks: s('  h.example.org:27015 ', 'auto', { reached_at: 'g' }),
      // No status: every protocol fails, for every kind of address.
      none: ['h.example.org:27015', 'h.example.org', 'https://x.example.org', 'kelvara'].flatMap((a) => ['auto', 'udp', 'websocket']
        .flatMap((pr) => [s(a, pr, undefined), s(a, pr, null)])).every((r) => typeof r.error === 'string' && r.error !== ''),
      noneText: s('h.example.org:27015', 'udp', null).error === NO,
      // The status answered at the typed host:port itself: a gateway, not a game port.
      itself: [p('h.example.org:27025', 'auto', st), s('h.example.org:27025', 'auto', st), s('h.example.org:27025', 'udp', st)],
      elsewhere: s('h.example.org:27025', 'auto', { reached_at: 'http://other.example.org:27025' }),
      noGateway: s('h.example.org:27015', 'auto', {}),
    };
  }, { NO: NO_STATUS });
  assert.deepEqual(more, {
    blanks: { lan_addr: 'h.example.org:27015', lan_ws_fallback: 'g' },
    none: true,
    noneText: true,
    itself: ['websocket', { lan_addr: 'http://h.example.org:27025', lan_ws_fallback: null }, { lan_addr: 'h.example.org:27025', lan_ws_fallback: null }],
    elsewhere: { lan_addr: 'h.example.org:27025', lan_ws_fallback: 'http://other.example.org:27025' },
    noGateway: { lan_addr: 'h.example.org:27015', lan_ws_fallback: null },
  });
});

const hostStatus = (more = {}) => ({ name: 'Server', motd: '', map: 'maps\\Haselmark\\global.cfg', players: 3, max_players: 16, version: '1.4',
  icon: false, date: '2024-05-30', time: '08:15', weather: 'Sunny', password: false, vehicles: '', fleet_version: 0, ...more });

test('saved servers: the official card, an unreachable card, a hostile name as text, icons only from PNG data, protocol and remove saved', async () => {
  const hostile = '<img src=x onerror=alert(1)>';
  const friends = await statusHost(hostStatus({ name: 'Their own name', password: true, players: 16, max_players: 16, icon: true }));
  const gone = await deadAddress();
  const list = [OFFICIAL, { name: 'Depot friends', address: friends.address, protocol: 'udp' }, { name: gone, address: gone },
    { name: hostile, address: 'hostile.example.org' }, 'not an entry', { name: 'no address' }];
  saveList(list);
  // The official server and a host that names itself with markup answer from the page's own stand-in.
  const page = await open({ fakes: { server_query: {
    kelvara: [{ value: status({ name: 'Kelvara Prime', motd: 'Welcome aboard', icon: PNG_ICON, reached_at: 'https://official.example.org' }) }],
    'hostile.example.org': [{ value: status({ name: hostile, motd: hostile, map: hostile, icon: 'data:image/svg+xml;base64,PHN2Zz48L3N2Zz4=' }) }],
  } } });
  await page.evaluate(() => { window.alerted = 0; window.alert = () => { window.alerted += 1; }; });
  await goTo(page, 'multiplayer');
  await until(page, () => document.querySelectorAll('.server-card').length === 4 && document.querySelectorAll('.server-card .server-facts, .server-card .server-error').length === 4);
  const cards = await page.$$eval('.server-card', (all) => all.map((c) => ({
    title: c.querySelector('.server-title').textContent,
    tags: [...c.querySelectorAll('.tag')].map((x) => x.textContent),
    img: c.querySelectorAll('img').length,
    remove: !!c.querySelector('button[title="Remove"]'),
    select: !c.querySelector('.btn.primary').disabled,
    error: c.querySelector('.server-error')?.textContent ?? null,
    address: c.querySelector('.server-address')?.textContent ?? null,
    facts: c.querySelector('.server-facts')?.textContent ?? null,
    protocol: c.querySelector('.server-protocol .select-button')?.textContent.trim(),
  })));
  assert.deepEqual(cards.map((c) => [c.title, c.tags, c.img, c.remove, c.select]), [
    ['Kelvara Prime', ['Run by Kelvara'], 1, false, true],
    ['Depot friends', ['Community server', 'Password'], 1, true, true],
    [gone, ['Community server'], 0, true, false],
    [hostile, ['Community server'], 0, true, true],
  ]);
  assert.equal(cards[0].facts, 'Haselmark - 3 of 16 players - 2024-05-30 - 08:15 - Sunny');
  assert.equal(cards[0].protocol, 'Auto (WS)');
  assert.equal(cards[1].protocol, 'UDP');
  assert.match(cards[2].error, /^Can't reach the server: ./);
  assert.equal(cards[2].address, gone);
  assert.equal(await page.evaluate(() => document.querySelectorAll('.multiplayer-page img[src="x"], .server-motd img').length), 0);
  assert.equal(await page.evaluate(() => window.alerted), 0);
  assert.equal(friends.asked, 1);
  await shoot(page, 'servers-saved');

  // A full server is refused with its count; the protocol and a removal save the list, other items kept.
  await page.click('.server-card:nth-child(2) .btn.primary');
  await until(page, async () => (await m()).S.toasts.some((x) => x.text === 'the session is full (16 players)'));
  await page.click('.server-card:nth-child(2) .server-protocol .select-button');
  await page.click('.select-list [role="option"]:has-text("WebSocket")');
  await until(page, (a) => document.querySelector(`.server-card[data-address="${a}"] .server-protocol .select-button`).textContent.trim() === 'WebSocket', friends.address);
  await until(page, async () => (await m()).S.cache.servers[1].protocol === 'websocket');
  const changed = [OFFICIAL, { ...list[1], protocol: 'websocket' }, ...list.slice(2)];
  for (let i = 0; i < 600 && !isDeepStrictEqual(readList(), changed); i += 1) await new Promise((r) => setTimeout(r, 50));
  assert.deepEqual(readList(), changed);
  await page.click('.server-card:nth-child(3) button[title="Remove"]');
  await until(page, () => document.querySelectorAll('.server-card').length === 3);
  const removed = [OFFICIAL, { ...list[1], protocol: 'websocket' }, ...list.slice(3)];
  for (let i = 0; i < 600 && !isDeepStrictEqual(readList(), removed); i += 1) await new Promise((r) => setTimeout(r, 50));
  assert.deepEqual(readList(), removed);
  assert.deepEqual(env.errors, []);
});

test('saved servers are asked again quietly every 15 s of the clock, never twice at once', async () => {
  const slow = await statusHost(hostStatus({ name: 'Slow' }));
  saveList([OFFICIAL, { name: 'slow', address: slow.address }]);
  const page = await open({ clock: true, init: watchBridge, fakes: { server_query: { kelvara: [{ value: status({ name: 'Kelvara Prime' }) }] } } });
  await goTo(page, 'multiplayer');
  await until(page, async (a) => { const s = (await m()).S.serverStatus; return s.kelvara?.status && s[a]?.status; }, slow.address);
  const now = await page.evaluate(() => Date.now());
  await page.clock.pauseAt(now + 1000);
  // The questions sent that have no answer read yet.
  const unanswered = (n) => until(page, (k) => window.bridge.sent.filter((c) => c === 'server_query').length - (window.bridge.read.server_query || 0) === k, n);
  const count = async () => ({ kelvara: await page.evaluate(() => window.fake.asked('kelvara')), slow: slow.asked });
  const waitSlow = async (n) => { for (let i = 0; i < 1200 && slow.asked < n; i += 1) await sleep(50); };
  await unanswered(0);
  const was = await count();
  // The official server's answer stays out over two turns: it is not asked again meanwhile.
  await page.evaluate(() => window.fake.holdNext('kelvara'));
  slow.hold();
  await page.clock.runFor(15000);
  await waitSlow(was.slow + 1);
  // Quiet: the card keeps its last status and shows no question while the answer is under way.
  assert.deepEqual(await page.evaluate(async (a) => { const r = (await m()).S.serverStatus[a]; return [r.asking, r.status.name]; }, slow.address), [false, 'Slow']);
  slow.release();
  await unanswered(1);
  await page.clock.runFor(15000);
  await waitSlow(was.slow + 2);
  await unanswered(1);
  assert.deepEqual(await count(), { kelvara: was.kelvara + 1, slow: was.slow + 2 });
  await page.evaluate(() => window.fake.release());
  await unanswered(0);
  await page.clock.runFor(15000);
  await waitSlow(was.slow + 3);
  await unanswered(0);
  assert.deepEqual(await count(), { kelvara: was.kelvara + 2, slow: was.slow + 3 });
  assert.equal(slow.most, 1);
  assert.equal(await page.evaluate(() => window.fake.most()), 1);
  // Off the page nothing is asked.
  await goTo(page, 'drive');
  await page.clock.runFor(200);
  await until(page, () => !document.querySelector('.multiplayer-page'));
  // What the page's timers ask is sent as the clock runs them.
  const sent = () => page.evaluate(() => window.bridge.sent.filter((c) => c === 'server_query').length);
  const before = await sent();
  await page.clock.runFor(30000);
  assert.equal(await sent(), before);
  assert.deepEqual(await count(), { kelvara: was.kelvara + 2, slow: was.slow + 3 });
});

test('public servers: read on request, a covered entry added without a name, hostile texts as text', async () => {
  const hostile = '<img src=x onerror=alert(1)>';
  const covered = await statusHost(hostStatus({ name: 'Quiet name' }));
  saveList([OFFICIAL]);
  const listed = (more) => ({ id: 'a', address: 'https://a.example.org', name: 'Name', motd: '', map: 'maps/Kossfeld-Nord/global.cfg', players: 2,
    max_players: 0, version: '1.4', has_icon: false, ...more });
  publicList.answer = null;
  const page = await open({ fakes: { server_query: { kelvara: [{ value: status({ name: 'Kelvara Prime' }) }] } } });
  await goTo(page, 'multiplayer');
  await page.click('.tabs button:has-text("Public servers")');
  await until(page, () => document.querySelector('.multiplayer-page .card'));
  assert.equal(publicList.asked, 0);
  await page.click('.card-actions .btn:has-text("Show the public list")');
  await until(page, () => document.querySelector('.multiplayer-page .server-error'));
  assert.match((await texts(page, '.multiplayer-page .server-error'))[0], /^The public list could not be loaded: ./);
  publicList.answer = { servers: [
    listed({ id: 'covered', address: `http://${covered.address}`, name: 'Free coins at https://spam.example.org', motd: 'hi' }),
    listed({ id: 'hostile', address: 'https://hostile.example.org', name: hostile, motd: hostile }),
  ] };
  await page.click('.card-actions .btn:has-text("Refresh")');
  await until(page, () => document.querySelectorAll('.public-row').length === 2);
  const shown = await page.evaluate(async () => (await m()).api.call('public_servers'));
  assert.equal(shown[0].covered, true);
  assert.deepEqual(await texts(page, '.public-row .server-title'), shown.map((e) => e.name));
  assert.deepEqual(await texts(page, '.public-row .server-facts'), ['Kossfeld-Nord - 2 players - 1.4', 'Kossfeld-Nord - 2 players - 1.4']);
  assert.equal(await page.evaluate(() => document.querySelectorAll('.multiplayer-page img[src="x"], .server-title img, .server-motd img').length), 0);
  await shoot(page, 'servers-public');
  await page.click('.public-row:first-child .btn:has-text("Add to my servers")');
  await until(page, () => document.querySelector('.public-row:first-child .server-actions .btn').disabled);
  const added = [OFFICIAL, { name: '', address: `http://${covered.address}` }];
  for (let i = 0; i < 600 && !isDeepStrictEqual(readList(), added); i += 1) await sleep(50);
  assert.deepEqual(readList(), added);
  for (let i = 0; i < 600 && covered.asked < 1; i += 1) await sleep(50);
  await page.click('.tabs button:has-text("Saved servers")');
  await until(page, () => document.querySelectorAll('.server-card .server-facts').length === 2);
  // Without a name of its own the card takes the server's.
  assert.deepEqual(await texts(page, '.server-card .server-title'), ['Kelvara Prime', 'Quiet name']);
  // Selected from the public list: asked once more, joined over its web address under the server's own name.
  const before = covered.asked;
  await page.click('.tabs button:has-text("Public servers")');
  await page.click('.public-row:first-child .btn.primary');
  await until(page, () => document.querySelector('.drive-mode.joined'));
  assert.equal(covered.asked, before + 1);
  assert.deepEqual(await page.evaluate(async () => { const c = (await m()).S.choice; return [c.lan_addr, c.lan_ws_fallback, c.lan_server.name]; }),
    [`http://${covered.address}`, null, 'Quiet name']);
  await page.click('.drive-mode.joined .btn:has-text("Cancel")');
});

test('a server address typed in: its errors, saved once, and selected with only the latest answer counting', async () => {
  const known = await statusHost(hostStatus({ name: 'Known one' }));
  const fresh = await statusHost(hostStatus({ name: 'New one' }));
  const slow = await statusHost(hostStatus({ name: 'Slow one' }));
  const plain = await statusHost(hostStatus({ name: 'Plain one' }));
  saveList([OFFICIAL, { name: 'Known', address: known.address }]);
  const page = await open({ init: watchBridge, fakes: { server_query: {
    kelvara: [{ value: status({ name: 'Kelvara Prime' }) }],
    'https://web.example.org': [{ value: status({ name: 'Web one' }) }],
  } } });
  await goTo(page, 'multiplayer');
  await until(page, () => document.querySelectorAll('.server-card').length === 2);
  const dialog = async () => {
    await page.click('.page-head .btn:has-text("Use a server address")');
    await until(page, () => document.querySelector('.address-dialog input'));
  };
  const error = () => texts(page, '.address-dialog .address-error');
  await dialog();
  assert.equal(await page.$eval('.address-dialog .btn.primary', (b) => b.disabled), true);
  await page.click('.address-dialog .btn:has-text("Save to list")');
  assert.deepEqual(await error(), ["Type the server's address (an IP, a name or a link)"]);
  await page.fill('.address-dialog input >> nth=0', known.address);
  await page.click('.address-dialog .btn:has-text("Save to list")');
  assert.deepEqual(await error(), ['That server is in the list already']);
  await page.fill('.address-dialog input >> nth=0', ` ${fresh.address} `);
  await page.click('.address-dialog .btn:has-text("Save to list")');
  await until(page, () => !document.querySelector('.address-dialog') && document.querySelectorAll('.server-card').length === 3);
  const added = [OFFICIAL, { name: 'Known', address: known.address }, { name: fresh.address, address: fresh.address, protocol: 'auto' }];
  for (let i = 0; i < 600 && !isDeepStrictEqual(readList(), added); i += 1) await sleep(50);
  assert.deepEqual(readList(), added);
  await until(page, () => document.querySelectorAll('.server-card .server-facts').length === 3);
  assert.equal(fresh.asked, 1);

  // UDP to a web link is refused after the server answered; the dialog says why.
  await dialog();
  assert.equal(await page.$eval('.address-dialog input', (i) => i.value), '');
  await page.fill('.address-dialog input >> nth=0', 'https://web.example.org');
  await page.click('.address-dialog .select-button');
  await page.click('.select-list [role="option"]:has-text("UDP")');
  await page.press('.address-dialog input >> nth=0', 'Enter');
  await until(page, () => document.querySelector('.address-dialog .address-error'));
  assert.deepEqual(await error(), ["UDP needs the game's address (host or host:port), not a web link"]);

  // An answer for an address edited meanwhile is dropped; the latest one joins.
  await page.click('.address-dialog .select-button');
  await page.click('.select-list [role="option"]:has-text("Auto")');
  slow.hold();
  await page.fill('.address-dialog input >> nth=0', slow.address);
  await page.click('.address-dialog .btn.primary');
  for (let i = 0; i < 1200 && slow.asked < 1; i += 1) await sleep(50);
  await page.fill('.address-dialog input >> nth=0', plain.address);
  slow.release();
  await answered(page, 'server_query');
  assert.equal(await page.evaluate(async () => (await m()).S.choice.lan_mode), 'off');
  await page.click('.address-dialog .btn.primary');
  await until(page, async () => (await m()).S.page === 'drive' && !document.querySelector('.address-dialog'));
  // The typed host:port answered its status there itself over HTTP: a gateway, joined over WebSocket.
  assert.deepEqual(await page.evaluate(async () => { const c = (await m()).S.choice; return [c.lan_mode, c.lan_addr, c.lan_ws_fallback, c.lan_server.name]; }),
    ['join', `http://${plain.address}`, null, 'Plain one']);
  await page.click('.drive-mode.joined .btn:has-text("Cancel")');
});

test('selecting a server makes the duty a join and shows Drive with its notice; Cancel brings back map, date and fleet number', async () => {
  const friends = await statusHost(hostStatus({ name: 'Their name', map: 'MAPS\\haselmark\\Global.cfg', vehicles: LINE2, date: '2024-07-01', time: '10:00' }));
  saveList([OFFICIAL, { name: 'Depot friends', address: friends.address, protocol: 'udp' }]);
  const page = await open({ init: watchBridge, fakes: { server_query: { kelvara: [{ value: status({ name: 'Kelvara Prime', map: 'maps\\Elsewhere\\global.cfg' }) }] } } });
  // A date outside the map's years and no fleet number.
  const before = { map: KOSSFELD, bus: CITY2, date: '1850-02-01', number: '', lan_mode: 'off' };
  await page.evaluate(async (p) => (await m()).choose(p), before);
  await page.evaluate(async (p) => (await m()).choose({ date: p.date, number: '' }), before);
  const duty = () => page.evaluate(async () => { const c = (await m()).S.choice; return { map: c.map, bus: c.bus, date: c.date, number: c.number, lan_mode: c.lan_mode }; });
  assert.deepEqual(await duty(), before);
  await goTo(page, 'multiplayer');
  await until(page, () => [...document.querySelectorAll('.server-card .btn.primary')].every((b) => !b.disabled) && document.querySelectorAll('.server-card').length === 2);
  await page.click('.server-card:nth-child(2) .btn.primary');
  await until(page, () => document.querySelector('.drive-page .drive-mode.joined'));
  const joined = await page.evaluate(async () => { const { S } = await m(); const c = S.choice; return { map: c.map, bus: c.bus, lan_mode: c.lan_mode, lan_addr: c.lan_addr, lan_ws_fallback: c.lan_ws_fallback, lan_map: c.lan_map, name: c.lan_server.name, page: S.page }; });
  // UDP as saved: the typed address, no fallback.
  assert.deepEqual(joined, { map: HASELMARK, bus: LINE2, lan_mode: 'join', lan_addr: friends.address, lan_ws_fallback: null,
    lan_map: 'MAPS/haselmark/Global.cfg', name: 'Depot friends', page: 'drive' });
  assert.deepEqual(await texts(page, '.drive-mode.joined .notice-body > *'), ['Depot friends', 'The session is selected, not connected yet. Choose your bus and press Join and drive.']);
  await shoot(page, 'servers-joined-bar', '.drive-mode');
  await page.click('.drive-mode.joined .btn:has-text("Cancel")');
  await until(page, async () => (await m()).S.choice.lan_mode === 'off');
  assert.deepEqual(await duty(), before);
  assert.equal(await page.evaluate(async () => (await m()).S.driveBeforeJoin), null);

  // The official server plays a map not installed here: the bar says so.
  await goTo(page, 'multiplayer');
  await until(page, () => document.querySelector('.server-card .btn.primary') && !document.querySelector('.server-card .btn.primary').disabled);
  await page.click('.server-card:nth-child(1) .btn.primary');
  await until(page, () => document.querySelector('.drive-mode-map'));
  assert.deepEqual(await texts(page, '.drive-mode-map'), ['The server plays Elsewhere, which is not installed here: it is fetched from the server on joining.']);
  assert.equal(await page.evaluate(async () => (await m()).S.choice.lan_addr), 'kelvara');
  await page.click('.drive-mode.joined .btn:has-text("Cancel")');
  await until(page, async () => (await m()).S.choice.lan_mode === 'off');
  assert.deepEqual(await duty(), before);

  // Saved without a name of its own (its address stands in its place): the server's own name is shown and joined.
  await page.evaluate(async (a) => {
    const { saveServers, savedList } = await import('/js/pages/servers/servers.js');
    await saveServers(savedList().map((e) => (e.address === a ? { name: a, address: a } : e)));
  }, friends.address);
  const reads = await page.evaluate(() => window.bridge.sent.filter((c) => c === 'servers_get').length);
  await goTo(page, 'multiplayer');
  // The list is read again as the page opens (after the save).
  await until(page, (n) => window.bridge.sent.filter((c) => c === 'servers_get').length > n, reads);
  await answered(page, 'servers_get');
  const card = `.server-card[data-address="${friends.address}"]`;
  await until(page, (c) => document.querySelectorAll('.server-card').length === 2
    && document.querySelector(`${c} .server-title`)?.textContent === 'Their name' && !document.querySelector(`${c} .btn.primary`).disabled, card);
  // A card stays its server's when a read of the list brings the servers in another order.
  const button = await page.$(`${card} .btn.primary`);
  await page.evaluate(async () => {
    const { S, set } = await m();
    set({ cache: { ...S.cache, servers: [...S.cache.servers].reverse() } });
  });
  await until(page, (a) => document.querySelector('.server-card').dataset.address === a, friends.address);
  await button.click();
  await until(page, () => document.querySelector('.drive-page .drive-mode.joined'));
  assert.equal(await page.evaluate(async () => (await m()).S.choice.lan_server.name), 'Their name');
  assert.deepEqual((await texts(page, '.drive-mode.joined .notice-body > *'))[0], 'Their name');
});

test('join friends: a code checked, a full session, answers to an edited code dropped, and a bus chosen without session details', async () => {
  const OTHER = 'RUVO-AAAA-BBBB-CCCC';
  const page = await open({ init: watchBridge, fakes: {
    check_join: [{ value: { ok: true, text: 'a session of a friend', local: [] } }],
    server_query: { [CODE]: [{ value: status({ name: 'Full one', players: 8, max_players: 8 }) }, { error: 'no answer from the session' }] },
  } });
  await goTo(page, 'drive');
  await until(page, () => document.querySelector('.drive-mode'));
  await page.click('.drive-mode .btn:has-text("Join friends")');
  await until(page, () => document.querySelector('.join-dialog input'));
  const confirm = '.join-dialog .btn.primary';
  assert.equal(await page.$eval(confirm, (b) => b.disabled), true);
  await page.fill('.join-dialog input', 'hello');
  await page.click(confirm);
  await until(page, () => document.querySelector('.join-error'));
  assert.deepEqual(await texts(page, '.join-dialog .notice.danger b, .join-error'), ['Could not validate the code', 'Paste the complete session code from your friend.']);
  assert.deepEqual(await fakeCalls(page, 'check_join'), []);

  await page.fill('.join-dialog input', `  ${CODE} `);
  assert.equal(await page.evaluate(() => document.querySelector('.join-error')), null);
  await page.press('.join-dialog input', 'Enter');
  await until(page, () => document.querySelector('.join-error'));
  assert.deepEqual(await texts(page, '.join-error'), ['The session is full. Ask your friend to make room, then confirm again.']);
  assert.deepEqual(await fakeCalls(page, 'check_join'), [{ text: CODE }]);

  // An answer that comes after the code was edited counts for nothing.
  await page.evaluate((c) => window.fake.holdNext(c), OTHER);
  await page.evaluate(([c, late]) => window.fake.load({ server_query: { [c]: [{ value: late }] } }), [OTHER, status({ name: 'Late' })]);
  await page.fill('.join-dialog input', OTHER);
  await page.click(confirm);
  await until(page, (c) => window.fake.inFlight(c) === 1, OTHER);
  await page.fill('.join-dialog input', `${OTHER}-`);
  await page.evaluate(() => window.fake.release());
  await answered(page, 'server_query');
  assert.equal(await page.evaluate(async () => (await m()).S.choice.lan_mode), 'off');
  assert.equal(await page.evaluate(() => !!document.querySelector('.join-dialog') && !document.querySelector('.join-dialog .notice.danger, .join-dialog .notice.warn')), true);

  await page.fill('.join-dialog input', CODE);
  await page.click(confirm);
  await until(page, () => document.querySelector('.join-dialog .notice.warn'));
  assert.deepEqual(await texts(page, '.join-dialog .notice.warn b'), ['Could not read the session details']);
  assert.deepEqual(await texts(page, '.join-dialog .notice.warn .tech-details .selectable'), ['no answer from the session']);
  await page.click('.join-dialog .btn:has-text("Choose a bus without session details")');
  await until(page, () => !document.querySelector('.join-dialog') && document.querySelector('.drive-mode.joined'));
  assert.deepEqual(await page.evaluate(async () => { const c = (await m()).S.choice; return [c.lan_mode, c.lan_addr, c.lan_ws_fallback, c.lan_server.asked]; }), ['join', CODE, null, false]);
  assert.deepEqual(await texts(page, '.drive-mode.joined b'), ['Choose a bus and start']);
  // The dialog opened from a joined duty starts with its code.
  await page.click('.drive-mode.joined .btn:has-text("Cancel")');
  assert.deepEqual(env.errors, []);
});

test('play mode: Invite friends prepares the tunnel once; a hosted game\'s code shows with Copy code', async () => {
  await env.script('prepare_tunnel', [{ value: null }]);
  const page = await open();
  await page.evaluate(async (c) => (await m()).choose(c), { map: HASELMARK, bus: CITY2, free: true, lan_mode: 'off', date: '2024-05-30' });
  await until(page, () => document.querySelector('.drive-mode [role="radio"]'));
  assert.deepEqual(await texts(page, '.drive-mode [role="radio"]'), ['Solo driving', 'Invite friends']);
  const log = await env.invocations();
  await page.click('.drive-mode [role="radio"]:has-text("Invite friends")');
  await until(page, () => document.querySelector('.drive-mode-buses'));
  await page.click('.drive-mode [role="radio"]:has-text("Invite friends")');
  await seen(env, 'prepare_tunnel', 1, log);
  assert.deepEqual(await texts(page, '.drive-mode-wait'), ['Start your hosted duty first. A session code appears only after the game starts.']);
  await page.fill('.drive-mode-buses input', 'Brakel_DX4');
  await until(page, async () => (await m()).S.choice.session_buses === 'Brakel_DX4');
  await shoot(page, 'servers-host-bar', '.drive-mode');

  await page.evaluate(() => { window.copied = []; navigator.clipboard.writeText = async (x) => { window.copied.push(x); }; });
  await page.evaluate(async () => (await m()).start());
  await until(page, () => document.querySelector('.drive-mode-session'), undefined, 60000);
  assert.deepEqual(await texts(page, '.drive-mode-session b, .drive-mode-code, .drive-mode-session .muted'), ['Running hosted session', CODE, 'Friends can join from anywhere']);
  await page.click('.drive-mode-session .btn:has-text("Copy code")');
  await until(page, () => window.copied.length === 1);
  assert.deepEqual(await page.evaluate(() => window.copied), [CODE]);
  await until(page, async () => (await m()).S.toasts.some((x) => x.text === 'Session code copied'));
  await shoot(page, 'servers-hosting-bar', '.drive-mode');
  log.push(...(await env.invocations()));
  assert.equal(calls(log, 'prepare_tunnel').length, 1);
  const pids = await page.evaluate(async () => (await m()).S.poll.instances.map((i) => i.pid));
  for (const pid of pids) await page.evaluate(async (p) => (await m()).api.call('stop_game', { pid: p }), pid);
});
