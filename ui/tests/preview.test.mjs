// The bus preview in chromium through the page host and the fake preview
// service: the request loop, the frame format, the views and the release
// while a game runs.
import { test, before, after, afterEach } from './suite.mjs';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { screenshots } from './harness.mjs';
import { until, sleep } from './app.mjs';
import { setupViews, shownFrame, frameBytes, released, frameColour } from './drive-views.mjs';

let env;
let script;
before(async () => { ({ env, script } = await setupViews()); });
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
});
after(async () => { await env?.close(); });

const LOOK = { bus: 'Vehicles/Brakel_LF/Brakel_LF.bus', paint: '', map: 'maps/Haselmark/global.cfg', weather: 'clear', time: 480, date: '2024-05-30' };

// Records, in the page, every preview_frame request as sent, and how many
// were under way at most.
function recordFrames() {
  const rec = { sent: [], open: 0, most: 0 };
  window.frameLog = rec;
  const fetchBefore = window.fetch;
  window.fetch = async (url, init) => {
    let args = null;
    if (String(url).endsWith('/invoke') && init && typeof init.body === 'string') {
      const body = JSON.parse(init.body);
      if (body.name === 'call_bytes' && body.args.cmd === 'preview_frame') args = body.args.args;
    }
    if (!args) return fetchBefore(url, init);
    const index = rec.sent.length;
    rec.sent.push({ ...args, at: performance.now() });
    rec.open += 1;
    rec.most = Math.max(rec.most, rec.open);
    let response;
    try {
      response = await fetchBefore(url, init);
    } catch (e) {
      rec.open -= 1;
      throw e;
    }
    // A test can hold back the answer of one request, once the service has
    // given it, as a slow connection would, until it lets it go.
    if (rec.hold === index) await new Promise((resolve) => { rec.letGo = resolve; });
    for (const how of ['text', 'arrayBuffer']) {
      const read = response[how].bind(response);
      response[how] = async () => {
        try {
          return await read();
        } finally {
          rec.open -= 1;
        }
      };
    }
    return response;
  };
}

async function open(init = []) {
  const page = await env.open('/test/drive-views.html', { init: [recordFrames, ...init] });
  await page.waitForFunction(() => window.fixtureReady);
  return page;
}
const sent = (page) => page.evaluate(() => window.frameLog.sent);
const state = (page) => page.evaluate(() => document.querySelector('.bus-preview').className.replace('bus-preview ', ''));
// The loop is at rest: nothing under way and no request for a while.
async function settled(page) {
  await until(page, () => {
    const rec = window.frameLog;
    return rec.open === 0 && rec.sent.length > 0 && performance.now() - rec.sent[rec.sent.length - 1].at > 250;
  });
  return sent(page);
}
// Mounted and at rest, the last answer's picture decoded and drawn (the
// service numbers its frames from the script's last write).
const mount = async (page, look = LOOK, box) => {
  await page.evaluate(([l, b]) => window.mountPreview(l, b), [look, box]);
  await until(page, () => document.querySelector('.bus-preview.is-ok'));
  await settled(page);
  // A picture of the service drawn, at rest. On a busy machine the service's
  // count of frames can run ahead of the requests this page logged (a request of
  // an earlier page still arriving after the script was written), so any
  // frame's colour near the count will do.
  await until(page, (colour) => {
    const rec = window.frameLog;
    const of = new Function('n', `return (${colour})(n)`);
    const c = document.querySelector('.bus-preview-canvas');
    const d = c.getContext('2d').getImageData(c.width >> 1, c.height >> 1, 1, 1).data;
    const near = (want) => want.every((v, i) => Math.abs(v - d[i]) <= 10);
    if (rec.open !== 0) return false;
    for (let n = 1; n <= rec.sent.length + 4; n += 1) if (near(of(n))) return true;
    return false;
  }, frameColour.toString());
  return sent(page);
};

test('a look shows the engine\'s picture at the box\'s size times the ratio, capped at 2; it asks once and rests', async () => {
  script.write();
  const page = await open([() => Object.defineProperty(window, 'devicePixelRatio', { get: () => 3 })]);
  const requests = await mount(page);
  assert.equal(requests[0].w, 800);
  assert.equal(requests[0].h, 450);
  assert.equal(requests[0].force, true);
  assert.equal(requests[0].quality, 90);
  assert.deepEqual(await page.evaluate(() => {
    const c = document.querySelector('.bus-preview-canvas');
    return [c.width, c.height, document.querySelector('.bus-preview-hint').textContent];
  }), [800, 450, 'Drag to turn, scroll to zoom']);
  await page.screenshot({ path: join(screenshots(), 'preview-shown-dark.png') });
  await page.evaluate(() => { document.documentElement.dataset.theme = 'light'; });
  await page.screenshot({ path: join(screenshots(), 'preview-shown-light.png') });
  assert.deepEqual(env.errors, []);
});

test('movement between two requests is summed: a 30 px drag in pieces, three wheel steps, then the sharp picture at rest', async () => {
  script.write();
  const page = await open();
  const before = (await mount(page)).length;
  // All in one task, so that no request goes out between the pieces.
  await page.evaluate(() => {
    const box = document.querySelector('.bus-preview');
    const at = (type, x) => box.dispatchEvent(new PointerEvent(type, { pointerId: 7, clientX: x, clientY: 50, bubbles: true, button: 0 }));
    at('pointerdown', 100);
    for (const x of [105, 112, 121, 130]) at('pointermove', x);
  });
  await until(page, (n) => window.frameLog.sent.length > n, before);
  await page.evaluate(() => {
    const box = document.querySelector('.bus-preview');
    box.dispatchEvent(new PointerEvent('pointerup', { pointerId: 7, clientX: 130, clientY: 50, bubbles: true }));
  });
  const afterDrag = await settled(page);
  const drag = afterDrag.slice(before);
  assert.deepEqual([drag[0].dx, drag[0].dy, drag[0].soft, drag[0].quality], [30, 0, true, 70]);
  // The drag's end asks once more: forced, sharp, at rest.
  const last = drag[drag.length - 1];
  assert.deepEqual([last.force, last.quality, last.soft, last.dx], [true, 90, false, 0]);

  await page.evaluate(() => {
    const box = document.querySelector('.bus-preview');
    for (let i = 0; i < 3; i += 1) box.dispatchEvent(new WheelEvent('wheel', { deltaY: 100, bubbles: true, cancelable: true }));
  });
  const wheel = (await settled(page)).slice(afterDrag.length);
  assert.ok(Math.abs(wheel[0].zoom - 1.08 ** 3) < 1e-9, `zoom ${wheel[0].zoom}`);
  assert.equal(wheel.filter((r) => r.zoom !== 1).length, 1);
});

test('a drag of 3 s asks at most 60 times a second with at most 2 under way; a late older answer is never drawn', async () => {
  script.write({ frame: [{ delay_ms: 30 }] });
  const page = await open();
  const before = (await mount(page)).length;
  const box = await page.locator('.bus-preview').boundingBox();
  await page.mouse.move(box.x + 100, box.y + 100);
  await page.mouse.down();
  const began = Date.now();
  for (let i = 0; Date.now() - began < 3000; i += 1) {
    await page.mouse.move(box.x + 100 + (i % 50) * 2, box.y + 100);
    await sleep(5);
  }
  await page.mouse.up();
  const all = await settled(page);
  const drag = all.slice(before);
  const most = await page.evaluate(() => window.frameLog.most);
  assert.ok(most <= 2, `${most} under way at once`);
  for (let i = 60; i < drag.length; i += 1) {
    assert.ok(drag[i].at - drag[i - 60].at >= 1000 - 60 * 2, `61 requests within ${drag[i].at - drag[i - 60].at} ms`);
  }
  // Requests keep coming through the whole drag, not once at the start and once at rest. How many
  // depends on how fast the browser delivers the moves, so only their spread is held to.
  const moving = drag.filter((r) => r.soft);
  assert.ok(moving.length >= 5, `only ${moving.length} requests while dragging for 3 s`);
  const spread = moving[moving.length - 1].at - moving[0].at;
  assert.ok(spread >= 1500, `requests while dragging span only ${spread} ms of 3 s`);

  // The second request of two under way is answered first; the first, later, is not drawn over it.
  // The service numbers the frames in the order it answers: the first answer is held back in the
  // page only after the service has given it, and the second request leaves after that.
  script.write();
  const first = all.length;
  await page.evaluate((n) => { window.frameLog.hold = n; }, first);
  const wheel = () => page.evaluate(() => document.querySelector('.bus-preview')
    .dispatchEvent(new WheelEvent('wheel', { deltaY: 100, bubbles: true, cancelable: true })));
  await wheel();
  await until(page, () => window.frameLog.letGo);
  await wheel();
  await until(page, (n) => window.frameLog.sent.length === n + 2 && window.frameLog.open === 1, first);
  let meanwhile = 0;
  for (let waited = 0; waited < 10000 && meanwhile !== 2; waited += 20) {
    meanwhile = await shownFrame(page);
    if (meanwhile !== 2) await sleep(20);
  }
  await page.evaluate(() => window.frameLog.letGo());
  await settled(page);
  await sleep(300);
  assert.deepEqual([meanwhile, await shownFrame(page)], [2, 2]);
});

test('views: one view shows no buttons; two show three with the third disabled; a click switches with force', async () => {
  script.write({ frame: [{ views: ['outside'] }] });
  let page = await open();
  await mount(page);
  assert.equal(await page.locator('.bus-preview-views').count(), 0);
  await env.closePages();

  script.write({ frame: [{ views: ['outside', 'driver'] }] });
  page = await open();
  const before = (await mount(page)).length;
  const buttons = await page.evaluate(() => [...document.querySelectorAll('.bus-preview-views button')]
    .map((b) => [b.dataset.view, b.title, b.disabled, b.getAttribute('aria-pressed')]));
  assert.deepEqual(buttons, [['outside', 'Outside view', false, 'true'], ['passenger', 'Passenger view', true, 'false'],
    ['driver', "Driver's view", false, 'false']]);
  await page.click('.bus-preview-views [data-view="driver"]');
  await until(page, () => document.querySelector('[data-view="driver"]').getAttribute('aria-pressed') === 'true');
  const switched = (await settled(page)).slice(before);
  assert.deepEqual([switched[0].view, switched[0].force], ['driver', true]);
  assert.equal(switched.filter((r) => r.view !== null).length, 1);
});

test('answers without a JPEG keep the picture; failing and unreadable answers show "No preview of this bus"', async () => {
  script.write();
  const page = await open();
  await mount(page);
  const shown = await shownFrame(page);
  // A length field equal to the rest: no picture, the state follows the head.
  await env.script('preview_frame', [{ bytes: frameBytes({ picture: true, busy: true, views: [] }) }]);
  await page.evaluate(() => document.querySelector('.bus-preview')
    .dispatchEvent(new WheelEvent('wheel', { deltaY: 100, bubbles: true, cancelable: true })));
  await until(page, () => document.querySelector('.bus-preview.is-switching .bus-preview-corner'));
  assert.equal(await shownFrame(page), shown);
  await env.unscript();
  await page.evaluate(() => window.unmount());

  const broken = [
    { bytes: frameBytes({ ok: false }) },
    { bytes: frameBytes({ failed: true, picture: true }) },
    { bytes: frameBytes('{"picture": tru') },
    { bytes: frameBytes({ picture: true }, Buffer.alloc(0), 0xffffffff) },
    { bytes: Buffer.from([1, 0]).toString('base64') },
    { bytes: frameBytes({ picture: true }, Buffer.from('\xff\xd8 not a picture')) },
  ];
  for (const answer of broken) {
    await env.script('preview_frame', [answer]);
    await page.evaluate((look) => window.mountPreview(look), LOOK);
    await until(page, () => document.querySelector('.bus-preview.is-failed'));
    assert.deepEqual(await page.evaluate(() => [document.querySelector('.bus-preview-overlay').textContent.trim(),
      document.querySelector('.bus-preview-canvas').style.visibility]), ['No preview of this bus', 'hidden'], JSON.stringify(answer));
    await page.evaluate(() => window.unmount());
  }
  await page.evaluate((look) => window.mountPreview(look), LOOK);
  await until(page, () => document.querySelector('.bus-preview.is-failed'));
  await page.screenshot({ path: join(screenshots(), 'preview-failed-dark.png') });
  await page.evaluate(() => window.unmount());
  await env.script('preview_frame', [{ bytes: frameBytes({ picture: false, busy: true }), delay_ms: 5000 }]);
  await page.evaluate((look) => window.mountPreview(look), LOOK);
  await until(page, () => document.querySelector('.bus-preview.is-loading'));
  assert.equal(await page.textContent('.bus-preview-overlay'), 'Preparing the preview…');
  await page.screenshot({ path: join(screenshots(), 'preview-loading-dark.png') });
  assert.deepEqual(env.errors, []);
});

test('a service that does not answer: a still message and "Try again", nothing asked meanwhile; "Try again" asks once more', async () => {
  script.write();
  const page = await open();
  // The look and the first frame both time out, as they do when the service hangs.
  await env.script('preview_look', [{ error: 'the preview helper did not answer' }, { real: true }]);
  await env.script('preview_frame', [{ error: 'the preview helper did not answer' }, { real: true }]);
  await page.evaluate((look) => window.mountPreview(look), LOOK);
  await until(page, () => document.querySelector('.bus-preview.is-unavailable'));
  const count = (await settled(page)).length;
  assert.deepEqual(await page.evaluate(() => [document.querySelector('.bus-preview-overlay').innerText.replace(/\s+/g, ' ').trim(),
    document.querySelectorAll('.bus-preview .spinner').length, document.getAnimations().length]),
  ['The preview is not available. The game may not be answering. Try again', 0, 0]);
  await page.screenshot({ path: join(screenshots(), 'preview-not-answering-dark.png') });
  // A still page: nothing more is asked by itself.
  await sleep(400);
  assert.equal((await sent(page)).length, count);
  const line = /page: bus preview: no frame: the preview helper did not answer\n/;
  assert.match(await env.log(line), line);

  await page.click('.bus-preview-overlay button');
  await until(page, () => document.querySelector('.bus-preview.is-ok'));
  const requests = await settled(page);
  assert.equal(requests[count].force, true);
  await page.evaluate(() => window.unmount());

  // A small box (the Big Map's bus thumb) says it in short, its button an icon with its tooltip.
  await env.script('preview_look', [{ error: 'the preview helper did not answer' }]);
  await env.script('preview_frame', [{ error: 'the preview helper did not answer' }]);
  await page.evaluate((look) => window.mountPreview(look, { width: 110, height: 90 }), LOOK);
  await until(page, () => document.querySelector('.bus-preview.is-unavailable'));
  assert.equal(await page.evaluate(() => document.querySelector('.bus-preview-overlay').innerText.replace(/\s+/g, ' ').trim()),
    'Preview not available');
  assert.equal(await page.getAttribute('.bus-preview-overlay button', 'title'), 'Try again');
  assert.deepEqual(env.errors, []);
});

test('a hidden window asks nothing until shown; while a game runs the picture stays, and "games-ended" asks once with force', async () => {
  script.write();
  const page = await open([() => {
    window.hideNow = false;
    Object.defineProperty(Document.prototype, 'hidden', { get: () => window.hideNow });
    Object.defineProperty(Document.prototype, 'visibilityState', { get: () => (window.hideNow ? 'hidden' : 'visible') });
  }]);
  await mount(page);
  // Counted as the window hides: on a loaded machine a request asked just
  // before (a late size report) can still be on its way.
  let count = await page.evaluate(() => {
    window.hideNow = true;
    document.dispatchEvent(new Event('visibilitychange'));
    document.querySelector('.bus-preview').dispatchEvent(new WheelEvent('wheel', { deltaY: 100, bubbles: true, cancelable: true }));
    return window.frameLog.sent.length;
  });
  await sleep(300);
  assert.equal((await sent(page)).length, count);
  await page.evaluate(() => {
    window.hideNow = false;
    document.dispatchEvent(new Event('visibilitychange'));
  });
  let requests = await settled(page);
  assert.equal(requests.length, count + 1);
  assert.deepEqual([requests[count].force, requests[count].zoom], [true, 1.08]);
  count = requests.length;

  const picture = await shownFrame(page);
  await released(env);
  await page.evaluate(() => document.querySelector('.bus-preview')
    .dispatchEvent(new WheelEvent('wheel', { deltaY: 100, bubbles: true, cancelable: true })));
  requests = await settled(page);
  assert.equal(requests.length, count + 1);
  assert.equal(await shownFrame(page), picture);
  assert.equal(await state(page), 'is-ok');
  count = requests.length;

  await env.emit('games-ended', null);
  await until(page, (n) => window.frameLog.sent.length > n, count);
  requests = await settled(page);
  assert.deepEqual(requests.slice(count).map((r) => r.force), [true]);
  await until(page, (old) => {
    const c = document.querySelector('.bus-preview-canvas');
    const d = c.getContext('2d').getImageData(c.width >> 1, c.height >> 1, 1, 1).data;
    return Math.abs(d[0] - old[0]) > 12;
  }, [(picture * 37) % 256]);
});
