// The route map in chromium through the page host and the fake preview
// service's generated city: its data and their checks, fitting, easing and
// clicks, the ground on the GPU and the page's own drawing without it.
import { test, before, after, afterEach } from './suite.mjs';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { screenshots } from './harness.mjs';
import { until, sleep, calls } from './app.mjs';
import { setupViews, frameBytes } from './drive-views.mjs';

let env;
let script;
before(async () => { ({ env, script } = await setupViews('3', { webgl: true })); });
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
});
after(async () => { await env?.close(); });

const MAP = 'maps/Haselmark/global.cfg';
let day = 0;
// A date of its own for each use, so that the page's caches start empty.
const fresh = () => `2024-06-${String(++day).padStart(2, '0')}`;
const STOPS = [{ time: '08:00', name: 'Market \u2013 East' }, { time: '08:04', name: 'Depot' }];

// Counts each buffer upload of every WebGL context.
function countUploads() {
  window.uploads = 0;
  const upload = WebGLRenderingContext.prototype.bufferData;
  WebGLRenderingContext.prototype.bufferData = function counted(...args) {
    window.uploads += 1;
    return upload.apply(this, args);
  };
}
function noWebGl() {
  const get = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function refused(kind, ...rest) {
    return kind === 'webgl' || kind === 'experimental-webgl' ? null : get.call(this, kind, ...rest);
  };
}

async function open(init = []) {
  const page = await env.open('/test/drive-views.html', { init: [countUploads, ...init] });
  await page.waitForFunction(() => window.fixtureReady);
  return page;
}
// Mounted, its data in and its view at rest, with the ground or the page's picture drawn.
async function mounted(page, props, box, count) {
  await page.evaluate(([p, b, c]) => window.mountMap(p, b, c), [props, box, count]);
  return until(page, () => {
    const v = window.mapView();
    if (!v || !v.data || v.data.error || !v.view || v.animating || v.moving()) return null;
    // On WebGL the ground; without it (or after a failed ground) the page's own picture.
    const own = !v.gl || v.glLost || v.ground.failed;
    return (own ? v.pictures.base && !v.pictures.job : v.ground.built) ? { view: { ...v.view }, size: { ...v.size } } : null;
  });
}
const grounds = async () => calls(await env.invocations(), 'map_ground');

test('data: stops within 40 m of the route move onto it, others stay; a repeated point; one read per key; a failure asks again', async () => {
  script.write();
  const page = await open();
  const date = fresh();
  await env.invocations();
  await mounted(page, { map: MAP, date, trip: 'T1', stops: STOPS }, undefined, 2);
  const stops = await page.evaluate(() => window.mapView().data.stops);
  // 39 m north of the lane, where the route repeats a point: on the lane; 41 m south: where it was.
  assert.deepEqual(stops, [{ at: [100, 200], k: 0 }, { at: [300, 159], k: 1 }]);
  const asked = calls(await env.invocations(), 'route_map');
  assert.deepEqual(asked, [{ map: MAP, date, trip: 'T1', surface: false, editor: false, route_only: false }]);

  // A read that fails shows the page's words, still, with "Try again"; the
  // reason goes to launcher.log. Opening the map again, or "Try again", asks again.
  await env.script('route_map', [{ error: 'the preview helper did not answer' }, { real: true },
    { error: 'the preview helper did not answer' }, { real: true }]);
  const other = fresh();
  await page.evaluate((d) => window.mountMap({ map: 'maps/Haselmark/global.cfg', date: d, trip: '' }), other);
  const silent = 'The map picture is not available. The game may not be answering.Try again';
  await until(page, (want) => document.querySelector('.route-map-error')?.textContent.trim() === want, silent);
  assert.equal(await page.evaluate(() => document.querySelectorAll('.route-map .spinner').length), 0);
  await page.screenshot({ path: join(screenshots(), 'route-map-not-answering-dark.png') });
  await page.evaluate(() => window.unmount());
  await mounted(page, { map: MAP, date: other, trip: '' });
  assert.equal(calls(await env.invocations(), 'route_map').length, 2);
  assert.match(await page.textContent('.route-map-legend'), /^\d+ roads \| 0 stops \| 3 entry points$/);
  await page.evaluate(() => window.unmount());

  const third = fresh();
  await page.evaluate((d) => window.mountMap({ map: 'maps/Haselmark/global.cfg', date: d, trip: '' }), third);
  await until(page, (want) => document.querySelector('.route-map-error')?.textContent.trim() === want, silent);
  await page.click('.route-map-error button');
  await until(page, () => document.querySelector('.route-map-legend'));
  // The failed read and the one "Try again" asked for.
  assert.equal(calls(await env.invocations(), 'route_map').length, 2);
  const line = new RegExp(`page: route map of maps/Haselmark/global.cfg, ${third}, trip "": the preview helper did not answer\n`);
  const log = await env.log(line);
  assert.match(log, line, log);
});

test('bad answers: broken route maps show an error or lose an element; broken ground falls back to the page\'s drawing', async () => {
  script.write();
  const page = await open();
  const broken = [
    [Buffer.from('{"route": [1, 2').toString('base64'), 'error'],
    [Buffer.from('[1, 2]').toString('base64'), 'error'],
    [Buffer.from(JSON.stringify({ lo: [0, 0], hi: [10, 10], route: [[0, 0, 5], [0, 'a', 1, 1], [0, 0, 4, 4]], stops: [{ at: [1] }],
      roads: [{ p: [0, 0, 1], w: 3 }, { p: [0, 0, 9, 9], w: 'x' }], entries: [{ at: [1, 1], index: 'x' }, { at: [2, 2], index: 0 }] }))
      .toString('base64'), { route: 1, stops: 0, roads: 1, entries: 1 }],
  ];
  for (const [bytes, wanted] of broken) {
    await env.script('route_map', [{ bytes }]);
    await page.evaluate((d) => window.mountMap({ map: 'maps/Haselmark/global.cfg', date: d, trip: 'T1' }), fresh());
    const seen = await until(page, () => {
      const d = window.mapView()?.data;
      return d && (d.error ? 'error' : { route: d.route.length, stops: d.stops.length, roads: d.roads.length, entries: d.entries.length });
    });
    assert.deepEqual(seen, wanted);
    if (wanted === 'error') {
      // The page's words, never the reader's message (that is in the log).
      const shown = await until(page, () => document.querySelector('.route-map-error')?.textContent.trim());
      assert.equal(shown, 'The map picture is not available.Try again');
    }
    if (typeof wanted === 'object') {
      // A map that reads asks for its ground too: that answer is in before the
      // ground's own script below starts its count of requests.
      await until(page, () => {
        const v = window.mapView();
        return !!(v.ground.built || v.ground.failed || !v.glUsable());
      });
    }
    await page.evaluate(() => window.unmount());
  }
  await env.unscript();

  script.write({ map_ground: [{ form: 'wide_only' }, { form: 'no_runs' }] });
  const splits = await page.evaluate(async () => {
    const { readGround } = await import('/js/routemap/data.js');
    const out = [];
    for (let i = 0; i < 2; i += 1) {
      const g = await readGround('maps/Haselmark/global.cfg', '2024-01-01', [0, 0], 500, 1, false);
      out.push([g.flat.length, g.wide.length > 0, g.runs.map((r) => r[0])]);
    }
    return out;
  });
  // Only wide vertices; no runs at all (the blocks are there, nothing is drawn from them).
  assert.deepEqual(splits, [[0, true, [1]], [480, true, []]]);

  const huge = Buffer.alloc(4);
  huge.writeUInt32LE(0xffffffff);
  const badGround = [
    { bytes: huge.toString('base64') },
    { bytes: frameBytes({ runs: [[0, 3]], step: 1, anchor: [0, 0], flat: 24 }, Buffer.alloc(16)) },
    { bytes: frameBytes({ runs: [[0, 3]], step: 1, anchor: [0, 0], flat: 12 }, Buffer.alloc(12)) },
    { bytes: frameBytes({ runs: [[0, 2]], step: 1, anchor: [0, 0], flat: 16 }, Buffer.alloc(16)) },
    { bytes: frameBytes({ runs: [], step: null, anchor: [0, 0], flat: 0 }) },
    { bytes: frameBytes({ runs: [[1, 3]], step: 1, anchor: [0, 0], flat: 0 }, Buffer.alloc(40)) },
  ];
  for (const answer of badGround) {
    await env.script('map_ground', [answer]);
    const date = fresh();
    await mounted(page, { map: MAP, date, trip: 'T1' });
    const seen = await until(page, () => {
      const v = window.mapView();
      return v.ground.failed && v.data.package && v.pictures.base ? [v.ground.built, !!v.data.layers] : null;
    });
    assert.deepEqual(seen, [null, true], JSON.stringify(answer));
    await page.evaluate(() => window.unmount());
  }
  // A palette whose texts are no colours: the look's colours stand in.
  const palette = { land: 'banana', route: 'url(x)', route_edge: 7, card: '#12', card_text: 'rgb(a,b,c)' };
  await env.script('map_ground', [{ bytes: frameBytes({ runs: [[0, 3]], step: 1, anchor: [0, 0], flat: 24, palette }, Buffer.alloc(24, 1)) }]);
  await mounted(page, { map: MAP, date: fresh(), trip: 'T1', stops: STOPS });
  await until(page, () => window.mapView().ground.built && !window.mapView().ground.failed);
  assert.deepEqual(env.errors, []);
});

test('fitting: the whole map without a trip, the route with one, framed in the free part beside an inset', async () => {
  script.write();
  const page = await open();
  const date = fresh();
  const cases = [
    [{ trip: '' }, { cx: 300, cy: 300, mpp: 800 / 440 }],
    [{ trip: 'T1' }, { cx: 300, cy: 200, mpp: 600 / 720 }],
    [{ trip: 'T1', inset: { l: 300, t: 0, r: 0, b: 0 } }, { cx: 300 - 150 * (600 / 280), cy: 200, mpp: 600 / 280 }],
  ];
  for (const [props, wanted] of cases) {
    const { view } = await mounted(page, { map: MAP, date, ...props });
    for (const key of ['cx', 'cy', 'mpp']) assert.ok(Math.abs(view[key] - wanted[key]) < 1e-6, `${JSON.stringify(props)} ${key} ${view[key]}`);
    await page.evaluate(() => window.unmount());
  }
});

test('clicks: 4 px of movement chooses the entry point, 5 px does not; of two the nearer; the wheel keeps the pointed point', async () => {
  script.write();
  const page = await open();
  await mounted(page, { map: MAP, date: fresh(), trip: 'T1', entry: 1 });
  const box = await page.locator('.route-map').boundingBox();
  const click = async ([x, y], moved) => {
    await page.mouse.move(box.x + x, box.y + y);
    await page.mouse.down();
    await page.mouse.move(box.x + x + moved, box.y + y);
    await page.mouse.up();
  };
  const entry1 = await page.evaluate(() => window.screenPoint(200, 0));
  await click([entry1[0] - 2, entry1[1]], 4);
  await click([entry1[0] - 2, entry1[1]], 5);
  assert.deepEqual(await page.evaluate(() => window.log), [['entry', 1]]);
  // Entry points 0 and 1 are 200 m apart: at 25 m a pixel, 8 px; the click is 3 px from 0.
  await page.evaluate(() => window.setView(100, 0, 25));
  const entry0 = await page.evaluate(() => window.screenPoint(0, 0));
  await click([entry0[0] + 3, entry0[1]], 0);
  assert.deepEqual(await page.evaluate(() => window.log), [['entry', 1], ['entry', 0]]);

  await page.evaluate(() => window.setView(300, 300, 2));
  await page.mouse.move(box.x + 600, box.y + 120);
  const pointed = await page.evaluate(() => {
    const { view, size } = window.mapView();
    return [view.cx + (600 - size.W / 2) * view.mpp, view.cy - (120 - size.H / 2) * view.mpp];
  });
  await page.mouse.wheel(0, 240);
  const drift = await page.evaluate(async (wanted) => {
    let most = 0;
    for (let i = 0; i < 10; i += 1) {
      await new Promise(requestAnimationFrame);
      const { view, size } = window.mapView();
      const here = [view.cx + (600 - size.W / 2) * view.mpp, view.cy - (120 - size.H / 2) * view.mpp];
      most = Math.max(most, Math.hypot(here[0] - wanted[0], here[1] - wanted[1]));
    }
    return [most, window.mapView().view.mpp];
  }, pointed);
  assert.ok(drift[0] < 1e-6, `the pointed point moved by ${drift[0]} m`);
  assert.ok(drift[1] > 2, 'a wheel step down zooms out');

  for (const [delta, limit] of [[-5000, 0.15], [5000, 200]]) {
    for (let i = 0; i < 12; i += 1) await page.mouse.wheel(0, delta);
    await until(page, () => !window.mapView().animating);
    assert.equal(await page.evaluate(() => window.mapView().view.mpp), limit);
  }
});

test('cards go right of their stop, else left, else none', async () => {
  script.write();
  const page = await open();
  await mounted(page, { map: MAP, date: fresh(), trip: 'T1', stops: STOPS });
  const cards = [];
  for (const mpp of [1, 15, 5]) {
    await page.evaluate((m) => window.setView(200, 190, m), mpp);
    await until(page, () => !window.mapView().drawPending);
    cards.push(await page.evaluate(() => window.mapView().shownCards.map((c) => c.side)));
  }
  assert.deepEqual(cards, [['right', 'right'], ['right', 'left'], ['right', 'none']]);
});

test('ground: one upload per answer; replaced at another level of detail or scale, not while moving and covering; a lost context', async () => {
  script.write();
  const page = await open();
  const date = fresh();
  await mounted(page, { map: MAP, date, trip: 'T1', stops: STOPS, entry: 2 });
  // From another level of detail, so that the ground at 1 m a pixel is built anew.
  for (const mpp of [3, 1]) {
    await page.evaluate((m) => window.setView(300, 300, m), mpp);
    await until(page, (m) => window.mapView().ground.built?.mpp === m && !window.mapView().ground.asking, mpp);
  }
  await env.invocations();
  const uploads = await page.evaluate(() => window.uploads);
  // Pan and a small zoom within the ground built: uniforms only.
  const box = await page.locator('.route-map').boundingBox();
  await page.mouse.move(box.x + 400, box.y + 250);
  await page.mouse.down();
  await page.mouse.move(box.x + 430, box.y + 260, { steps: 5 });
  await page.mouse.up();
  await page.mouse.wheel(0, 10);
  await until(page, () => !window.mapView().moving());
  assert.equal(await page.evaluate(() => window.uploads), uploads);
  assert.deepEqual(await grounds(), []);

  for (const mpp of [0.6, 1, 1.8]) {
    await page.evaluate((m) => window.setView(300, 300, m), mpp);
    await until(page, (m) => window.mapView().ground.built?.mpp === m, mpp);
  }
  const asked = await grounds();
  assert.deepEqual(asked.map((g) => g.mpp), [0.6, 1, 1.8]);
  assert.equal(await page.evaluate(() => window.uploads), uploads + 6);

  // Moved by 230 m at 1 m a pixel: no longer fresh, still covering; asked only once the drag ends.
  await page.evaluate(() => window.setView(300, 300, 1));
  await until(page, () => window.mapView().ground.built?.mpp === 1 && !window.mapView().ground.asking);
  await env.invocations();
  await page.mouse.move(box.x + 500, box.y + 250);
  await page.mouse.down();
  await page.mouse.move(box.x + 270, box.y + 250, { steps: 4 });
  await sleep(300);
  assert.deepEqual(await grounds(), []);
  await page.mouse.up();
  await until(page, () => window.mapView().ground.built?.at[0] === 530);

  const gl = await page.evaluate(() => {
    const ext = window.mapView().gl.gl.getExtension('WEBGL_lose_context');
    ext.loseContext();
    window.restoreGl = () => ext.restoreContext();
    return !!ext;
  });
  assert.ok(gl);
  await until(page, () => window.mapView().glLost && window.mapView().pictures.base);
  await env.invocations();
  await page.evaluate(() => window.restoreGl());
  await until(page, () => !window.mapView().glLost && window.mapView().ground.built);
  assert.equal((await grounds()).length, 1);
  assert.deepEqual(env.errors, []);
});

test('editor mode: chain, reach and depots drawn; a click reports the stop; the trip\'s route asked in the route form', async () => {
  script.write();
  const page = await open();
  const date = fresh();
  await env.invocations();
  await mounted(page, { map: MAP, date, trip: 'T1', editor: { chain: [1, 2], reach: [5], depots: [9], fit: true } });
  await until(page, () => window.mapView().editorRoute);
  const asked = calls(await env.invocations(), 'route_map').map((r) => [r.trip, r.editor, r.route_only]);
  assert.deepEqual(asked.sort(), [['', true, false], ['T1', false, true]]);
  await page.evaluate(() => window.setView(200, 150, 2));
  await until(page, () => !window.mapView().drawPending);
  // Stop ids count the crossings column by column, four a column: 1 at (20, 6), 2 at (20, 206), 5 at (220, 6), 9 at (420, 6).
  const colours = await page.evaluate(() => {
    const canvas = document.querySelector('.route-map-overlay');
    const ctx = canvas.getContext('2d');
    const dpr = window.devicePixelRatio || 1;
    const at = (x, y, dx = 0) => {
      const [px, py] = window.screenPoint(x, y);
      return [...ctx.getImageData(Math.round((px + dx) * dpr), Math.round(py * dpr), 1, 1).data.slice(0, 3)];
    };
    return { chain: at(20, 206, 6), reach: at(220, 6, 9), depot: at(420, 6) };
  });
  const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) < 50);
  assert.ok(near(colours.chain, [10, 132, 255]), `chain ${colours.chain}`);
  assert.ok(near(colours.reach, [10, 132, 255]), `reach ${colours.reach}`);
  assert.ok(near(colours.depot, [255, 159, 10]), `depot ${colours.depot}`);
  const box = await page.locator('.route-map').boundingBox();
  const [x, y] = await page.evaluate(() => window.screenPoint(220, 206));
  await page.mouse.click(box.x + x + 3, box.y + y);
  assert.deepEqual(await page.evaluate(() => window.log), [['stop', 6]]);
});

for (const gl of [true, false]) {
  test(`pictures: the route map with its route, cards and entry points, ${gl ? 'on WebGL' : 'drawn by the page'}, in both looks`, async () => {
    script.write();
    const page = await open(gl ? [] : [noWebGl]);
    const date = fresh();
    await env.invocations();
    await mounted(page, { map: MAP, date, trip: 'T1', stops: STOPS, entry: 1 });
    const surfaces = calls(await env.invocations(), 'route_map').filter((r) => r.surface).length;
    assert.equal(surfaces, gl ? 0 : 1);
    for (const theme of ['dark', 'light']) {
      await page.evaluate((name) => { document.documentElement.dataset.theme = name; }, theme);
      await until(page, (want) => {
        const v = window.mapView();
        return !v.drawPending && (v.ground.built ? v.ground.built.light === want : v.pictures.base?.key.includes(want ? 'light' : 'dark') && !v.pictures.job);
      }, theme === 'light');
      await page.screenshot({ path: join(screenshots(), `routemap-${gl ? 'webgl' : '2d'}-${theme}.png`) });
    }
    assert.deepEqual(env.errors, []);
  });
}
