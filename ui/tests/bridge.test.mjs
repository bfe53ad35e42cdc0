import { test, before, after, afterEach } from './suite.mjs';
import assert from 'node:assert/strict';
import { setup } from './harness.mjs';

let env;
before(async () => { env = await setup(); });
afterEach(async () => { await env?.closePages(); });
after(async () => { await env?.close(); });


test('desktop: commands reach the command API, the shell or its byte door by name', async () => {
  const page = await env.open();
  await env.invocations();
  const seen = await page.evaluate(async () => {
    const api = await import('/js/api.js');
    const text = (p) => p.then((v) => `resolved ${JSON.stringify(v)}`, (e) => `${e instanceof Error}: ${e.message}`);
    return {
      hosts: [api.inDesktop, api.onPhone],
      command: await text(api.call('no_such_command', { a: 1 })),
      noArgs: await text(api.call('other_command')),
      bytes: await text(api.call('preview_frame', { bus: 'x.bus' })),
      own: await text(api.call('pick_file', { title: 'Pick' })),
      version: (await api.call('bootstrap')).version,
    };
  });
  assert.deepEqual(seen, {
    hosts: [true, false],
    command: 'true: unknown command no_such_command',
    noArgs: 'true: unknown command other_command',
    bytes: 'true: w: invalid type: null, expected u32',
    own: 'resolved null',
    version: '0.3.59',
  });
  assert.deepEqual(await env.invocations(), [
    { name: 'call', args: { cmd: 'no_such_command', args: { a: 1 } } },
    { name: 'call', args: { cmd: 'other_command', args: {} } },
    { name: 'call_bytes', args: { cmd: 'preview_frame', args: { bus: 'x.bus' } } },
    { name: 'pick_file', args: { title: 'Pick' } },
    { name: 'call', args: { cmd: 'bootstrap', args: {} } },
  ]);
});

test('desktop: events pushed by the program reach their listeners until stopped; drops report paths', async () => {
  const page = await env.open();
  await page.evaluate(async () => {
    const api = await import('/js/api.js');
    window.got = [];
    window.stopEnded = api.on('games-ended', (p) => window.got.push(['ended', p]));
    api.on('vehicles-progress', (p) => window.got.push(['progress', p]));
    api.onDrop((paths) => window.got.push(['drop', paths]), (over) => window.got.push(['over', over]));
  });
  await env.emit('games-ended', { n: 1 });
  await env.emit('vehicles-progress', { done: 3, total: 9 });
  for (const type of ['enter', 'over', 'leave']) await env.emit('drag-drop', { type });
  await env.emit('drag-drop', { type: 'drop', paths: ['/home/p/My Mod.zip', '/home/p/b.rar'] });
  await env.emit('drag-drop', { type: 'drop' });
  await page.waitForFunction(() => window.got.length >= 9);
  await page.evaluate(() => window.stopEnded());
  await env.emit('games-ended', { n: 2 });
  await env.emit('vehicles-progress', { done: 9, total: 9 });
  await page.waitForFunction(() => window.got.length >= 10);
  assert.deepEqual(await page.evaluate(() => window.got), [
    ['ended', { n: 1 }],
    ['progress', { done: 3, total: 9 }],
    ['over', true], ['over', true], ['over', false],
    ['over', false], ['drop', ['/home/p/My Mod.zip', '/home/p/b.rar']],
    ['over', false], ['drop', []],
    ['progress', { done: 9, total: 9 }],
  ]);
});

// A bridge whose subscriptions are confirmed only when the test says so.
function slowBridge() {
  const handlers = {};
  window.confirmations = [];
  window.unlistened = [];
  window.__KELVARA__ = {
    invoke: (name) => Promise.reject(name === 'call' ? 'plain text failure' : { code: 7 }),
    listen(event, handler) {
      handlers[event] = handler;
      return new Promise((resolve) => window.confirmations.push(() => resolve(() => window.unlistened.push(event))));
    },
  };
  window.fire = (event, payload) => handlers[event] && handlers[event](payload);
}

test('desktop: a listener stopped before the bridge confirmed it hears nothing and is unsubscribed', async () => {
  const page = await env.open('/test/blank.html', { bridge: 'none', init: slowBridge });
  const seen = await page.evaluate(async () => {
    const api = await import('/js/api.js');
    const got = [];
    const stop = api.on('games-ended', (p) => got.push(p));
    stop();
    window.fire('games-ended', 'early');
    window.confirmations.forEach((c) => c());
    await new Promise((r) => setTimeout(r, 0));
    window.fire('games-ended', 'late');
    const text = (p) => p.then((v) => `resolved ${v}`, (e) => `${e instanceof Error}: ${e.message}`);
    return {
      got,
      unlistened: window.unlistened,
      textFailure: await text(api.call('x')),
      objectFailure: await text(api.call('fit_zoom', { size: 1 })),
    };
  });
  assert.deepEqual(seen, {
    got: [],
    unlistened: ['games-ended'],
    textFailure: 'true: plain text failure',
    objectFailure: 'true: {"code":7}',
  });
});

// A phone host that keeps every request until the test answers it.
function scriptedPhone() {
  window.sent = [];
  window.RuvoLauncher = { call: (id, name, json) => window.sent.push([id, name, json]) };
}

test('phone: replies out of order reach the right promises; unknown numbers are dropped', async () => {
  const page = await env.open('/test/blank.html', { bridge: 'none', init: scriptedPhone });
  const seen = await page.evaluate(async () => {
    const api = await import('/js/api.js');
    const text = (p) => p.then((v) => `resolved ${JSON.stringify(v)}`, (e) => `${e instanceof Error}: ${e.message}`);
    const a = text(api.call('maps'));
    const b = text(api.call('pick_folder', { title: 'Folder' }));
    const c = text(api.call('settings_get'));
    const d = text(api.call('launch', { duty: { map: 'a' } }));
    const sent = window.sent.slice();
    window.__ruvoReply(3, true, '{"fps": 60}');
    window.__ruvoReply(1, true, '[1,2]');
    window.__ruvoReply(99, true, '"nobody asked"');
    window.__ruvoReply(4, false, 'the game program was not found');
    window.__ruvoReply(2, true, '');
    window.__ruvoReply(2, true, '"answered twice"');
    return { hosts: [api.inDesktop, api.onPhone], sent, answers: await Promise.all([a, b, c, d]) };
  });
  assert.deepEqual(seen, {
    hosts: [false, true],
    sent: [[1, 'maps', '{}'], [2, 'pick_folder', '{"title":"Folder"}'], [3, 'settings_get', '{}'], [4, 'launch', '{"duty":{"map":"a"}}']],
    answers: ['resolved [1,2]', 'resolved null', 'resolved {"fps":60}', 'true: the game program was not found'],
  });
});

test('phone: a reply that is not JSON rejects that call only', async () => {
  const page = await env.open('/test/blank.html', { bridge: 'none', init: scriptedPhone });
  const seen = await page.evaluate(async () => {
    const api = await import('/js/api.js');
    const text = (p) => p.then((v) => `resolved ${JSON.stringify(v)}`, (e) => `${e instanceof Error}: ${e.name}`);
    const a = text(api.call('maps'));
    const b = text(api.call('weather'));
    window.__ruvoReply(1, true, '{"cut off');
    window.__ruvoReply(2, true, '[{"name":"Fog"}]');
    const c = text(api.call('poll'));
    window.__ruvoReply(3, true, 'null');
    return Promise.all([a, b, c]);
  });
  assert.deepEqual(seen, ['true: SyntaxError', 'resolved [{"name":"Fog"}]', 'resolved null']);
});

test('phone: byte commands are fetched from the local host; a failure rejects with the body text', async () => {
  const page = await env.open('/test/blank.html', { bridge: 'none', init: scriptedPhone });
  const asked = [];
  await page.route('http://ruvo.localhost/bytes/**', (route) => {
    const url = new URL(route.request().url());
    asked.push([url.pathname, JSON.parse(url.searchParams.get('args'))]);
    if (url.pathname.endsWith('route_map')) return route.fulfill({ status: 500, body: 'the preview helper ended' });
    return route.fulfill({ status: 200, contentType: 'application/octet-stream', body: Buffer.from([1, 2, 250]) });
  });
  const seen = await page.evaluate(async () => {
    const api = await import('/js/api.js');
    const frame = await api.call('preview_frame', { look: 'front & back' });
    let failed;
    try {
      await api.call('route_map', { map: 'a b' });
    } catch (e) {
      failed = e.message;
    }
    return { frame: [frame instanceof ArrayBuffer, ...new Uint8Array(frame)], failed, sent: window.sent.length };
  });
  assert.deepEqual(seen, { frame: [true, 1, 2, 250], failed: 'the preview helper ended', sent: 0 });
  assert.deepEqual(asked, [['/bytes/preview_frame', { look: 'front & back' }], ['/bytes/route_map', { map: 'a b' }]]);
});

test('phone: the host shim reaches the real command API, its byte door and its events', async () => {
  const page = await env.open('/test/blank.html', { bridge: 'phone' });
  await page.route('http://ruvo.localhost/**', async (route) => {
    const url = new URL(route.request().url());
    const answer = await fetch(`${env.host.url}${url.pathname.slice(1)}${url.search}`);
    await route.fulfill({ status: answer.status, headers: { 'content-type': answer.headers.get('content-type') },
      body: Buffer.from(await answer.arrayBuffer()) });
  });
  await page.evaluate(async () => {
    const api = await import('/js/api.js');
    window.got = [];
    api.on('game-disconnected', (p) => window.got.push(p));
  });
  await env.emit('game-disconnected', { why: 'kicked – “idle”' });
  await page.waitForFunction(() => window.got.length === 1);
  const seen = await page.evaluate(async () => {
    const api = await import('/js/api.js');
    const text = (p) => p.then((v) => `resolved ${JSON.stringify(v)}`, (e) => `${e instanceof Error}: ${e.message}`);
    return {
      got: window.got,
      command: await text(api.call('no_such_command')),
      bytes: await text(api.call('map_ground', { map: 'x' })),
    };
  });
  assert.deepEqual(seen, {
    got: [{ why: 'kicked – “idle”' }],
    command: 'true: unknown command no_such_command',
    bytes: 'true: the game program was not found',
  });
});

test('plain browser: answers come from mock files beside the page', async () => {
  const page = await env.open('/test/blank.html', { bridge: 'none' });
  const seen = await page.evaluate(async () => {
    const api = await import('/js/api.js');
    const text = (p) => p.then((v) => `resolved ${JSON.stringify(v)}`, (e) => `${e instanceof Error}: ${e.message}`);
    const frame = await api.call('preview_frame', {});
    const map = await api.call('route_map', {});
    const stop = api.on('games-ended', () => {});
    return {
      hosts: [api.inDesktop, api.onPhone],
      json: await text(api.call('bootstrap')),
      missing: await text(api.call('maps')),
      frame: new TextDecoder().decode(frame),
      map: new TextDecoder().decode(map),
      stop: typeof stop,
      picture: api.contentUrl('maps\\Hasel mark\\picture.jpg'),
    };
  });
  assert.deepEqual(seen, {
    hosts: [false, false],
    json: 'resolved {"language":"en","version":"mock"}',
    missing: 'true: maps: no mock data',
    frame: 'FRAME',
    map: '{"tiles": []}',
    stop: 'function',
    picture: `${env.host.url}mock/picture.jpg`,
  });
});

test('content pictures: segments encoded, slashes kept, the base chosen by the browser', async () => {
  const cases = [
    ['maps/Haselmark/picture.jpg', 'content/maps/Haselmark/picture.jpg'],
    ['maps\\Hasel mark\\p#1?.jpg', 'content/maps/Hasel%20mark/p%231%3F.jpg'],
    ['Vehicles/Büs/ä b.png', 'content/Vehicles/B%C3%BCs/%C3%A4%20b.png'],
  ];
  const urls = async (options) => {
    const page = await env.open('/test/blank.html', options);
    return page.evaluate(async (paths) => {
      const api = await import('/js/api.js');
      return paths.map((p) => api.contentUrl(p));
    }, cases.map(([path]) => path));
  };
  assert.deepEqual(await urls({}), cases.map(([, rel]) => `ruvo://localhost/${rel}`));
  const android = 'Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120 Mobile Safari/537.36';
  assert.deepEqual(await urls({ bridge: 'phone', userAgent: android }), cases.map(([, rel]) => `http://ruvo.localhost/${rel}`));
});
