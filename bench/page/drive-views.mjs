// The bus preview and the route map on the fake service's large city, each
// figure beside a baseline measured in the same run:
//   preview drag: pictures drawn per second while dragging, beside decoding
//     and drawing the same JPEGs alone (goal: at least 90 % of the smaller
//     of 60 and that rate);
//   WebGL pan and zoom: the 95th-percentile frame interval, beside an empty
//     animation loop (goal: within 1.2 times);
//   2D drawing: the longest task and the time to a finished view, beside one
//     unsliced pass (goal: no task over 50 ms; within 2 times).
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setup } from '../../ui/tests/harness.mjs';
import { p95 } from './shared/typing.mjs';
import { goal } from './shared/goals.mjs';

const CITY = process.env.KELVARA_BENCH_CITY || '60';
const SECONDS = Number(process.env.KELVARA_BENCH_DRAG_SECONDS || 3);
const script = join(mkdtempSync(join(tmpdir(), 'kelvara-bench-')), 'script.json');
writeFileSync(script, '{}');
const ms = (v) => `${v.toFixed(1)} ms`;

function watchTasks() {
  window.tasks = { longest: 0, over50: 0 };
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      window.tasks.longest = Math.max(window.tasks.longest, entry.duration);
      if (entry.duration > 50) window.tasks.over50 += 1;
    }
  }).observe({ type: 'longtask' });
}
function noWebGl() {
  const get = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function refused(kind, ...rest) {
    return kind === 'webgl' ? null : get.call(this, kind, ...rest);
  };
}

// The route map draws with WebGL: the browser must have it (its 2D part turns it off in the page).
const env = await setup({ engine: true, env: { FAKE_SERVICE_SCRIPT: script, FAKE_SERVICE_CITY: CITY } }, { webgl: true });
try {
  // --- preview drag ---
  let page = await env.open('/test/drive-views.html', { viewport: { width: 1280, height: 800 } });
  await page.waitForFunction(() => window.fixtureReady);
  await page.evaluate(() => {
    // Counts the pictures the preview draws on its canvas.
    window.drawn = 0;
    const draw = CanvasRenderingContext2D.prototype.drawImage;
    CanvasRenderingContext2D.prototype.drawImage = function counted(...args) {
      if (this.canvas.classList.contains('bus-preview-canvas')) window.drawn += 1;
      return draw.apply(this, args);
    };
    window.mountPreview({ bus: 'Vehicles/Bench/bench.bus', map: '', paint: '', weather: '', time: 480, date: '2024-05-30' },
      { width: 960, height: 540 });
  });
  await page.waitForSelector('.bus-preview.is-ok');
  const box = await page.locator('.bus-preview').boundingBox();
  await page.mouse.move(box.x + 100, box.y + 100);
  await page.mouse.down();
  const drawnBefore = await page.evaluate(() => window.drawn);
  const began = Date.now();
  for (let i = 0; Date.now() - began < SECONDS * 1000; i += 1) {
    await page.mouse.move(box.x + 100 + (i % 100) * 3, box.y + 100);
  }
  const dragSeconds = (Date.now() - began) / 1000;
  const drawnRate = ((await page.evaluate(() => window.drawn)) - drawnBefore) / dragSeconds;
  await page.mouse.up();
  const alone = await page.evaluate(async () => {
    const { call } = await import('/js/api.js');
    const { readFrame } = await import('/js/preview.js');
    const jpegs = [];
    for (let i = 0; i < 8; i += 1) {
      const { jpeg } = readFrame(await call('preview_frame', { w: 960, h: 540, force: true, quality: 70 }));
      jpegs.push(jpeg.slice());
    }
    const canvas = document.createElement('canvas');
    const ctx = canvas.getContext('2d');
    let n = 0;
    const start = performance.now();
    while (performance.now() - start < 2000) {
      const picture = await createImageBitmap(new Blob([jpegs[n % jpegs.length]], { type: 'image/jpeg' }));
      canvas.width = picture.width;
      canvas.height = picture.height;
      ctx.drawImage(picture, 0, 0);
      picture.close();
      n += 1;
    }
    return n / ((performance.now() - start) / 1000);
  });
  const least = 0.9 * Math.min(60, alone);
  console.log(`preview drag: ${drawnRate.toFixed(1)} pictures/s drawn; decoding and drawing alone ${alone.toFixed(1)}/s` +
    ` (goal >= ${least.toFixed(1)}/s: ${drawnRate >= least ? 'met' : 'missed'})`);
  goal('preview drag, pictures drawn', `${drawnRate.toFixed(1)}/s`, `decoding and drawing alone: ${alone.toFixed(1)}/s`,
    'at least 90 % of the smaller of 60/s and that', drawnRate >= least);
  await env.closePages();

  // --- WebGL pan and zoom ---
  const frameIntervals = (seconds, moving) => page.evaluate(async ([s, move]) => {
    const gaps = [];
    let last = performance.now();
    const end = last + s * 1000;
    await new Promise((resolve) => {
      const step = (now) => {
        gaps.push(now - last);
        last = now;
        if (move) {
          const v = window.mapView();
          v.view.cx += 3 * v.view.mpp;
          v.view.mpp *= gaps.length % 120 < 60 ? 1.004 : 0.996;
          v.markMoving();
        }
        if (now < end) requestAnimationFrame(step);
        else resolve();
      };
      requestAnimationFrame(step);
    });
    return gaps.slice(5);
  }, [seconds, moving]);
  page = await env.open('/test/drive-views.html', { viewport: { width: 1280, height: 800 } });
  await page.waitForFunction(() => window.fixtureReady);
  await page.evaluate(() => window.mountMap({ map: 'maps/Bench/global.cfg', date: '2024-05-30', trip: 'T1' },
    { width: 1200, height: 760 }));
  await page.waitForFunction(() => window.mapView()?.ground.built, null, { timeout: 120000 });
  await page.evaluate(() => window.setView(3000, 3000, 1.5));
  await page.waitForFunction(() => window.mapView().ground.built?.mpp === 1.5, null, { timeout: 120000 });
  const empty = p95(await frameIntervals(3, false));
  const panning = p95(await frameIntervals(3, true));
  console.log(`WebGL pan and zoom: 95th-percentile frame interval ${ms(panning)}; empty animation loop ${ms(empty)}` +
    ` (goal within 1.2x: ${panning <= empty * 1.2 ? 'met' : 'missed'})`);
  goal('WebGL pan and zoom, frame interval p95', ms(panning), `empty animation loop: ${ms(empty)}`, 'within 1.2x',
    panning <= empty * 1.2);
  await env.closePages();

  // --- 2D drawing ---
  page = await env.open('/test/drive-views.html', { viewport: { width: 1280, height: 800 }, init: [noWebGl, watchTasks] });
  await page.waitForFunction(() => window.fixtureReady);
  await page.evaluate(() => window.mountMap({ map: 'maps/Bench/global.cfg', date: '2024-05-31', trip: 'T1' },
    { width: 1200, height: 760 }));
  await page.waitForFunction(() => {
    const v = window.mapView();
    return v && v.data && v.data.layers && v.pictures.base && !v.pictures.job && !v.moving();
  }, null, { timeout: 120000 });
  const figures = await page.evaluate(async () => {
    const v = window.mapView();
    window.tasks.longest = 0;
    window.tasks.over50 = 0;
    const started = performance.now();
    v.view = { cx: 3000, cy: 3000, mpp: 1.2 };
    v.aim = { ...v.view, zoom: null };
    v.requestDraw();
    await new Promise((resolve) => {
      const look = () => (v.pictures.base.view.mpp === 1.2 && !v.pictures.job ? resolve() : setTimeout(look, 5));
      look();
    });
    const sliced = performance.now() - started;
    await new Promise((resolve) => setTimeout(resolve, 200));
    const tasks = { ...window.tasks };
    const { pictureSteps } = await import('/js/routemap/paint.js');
    const { LOOKS } = await import('/js/routemap/looks.js');
    const canvas = document.createElement('canvas');
    canvas.width = v.pictures.base.pw;
    canvas.height = v.pictures.base.ph;
    const once = performance.now();
    const steps = pictureSteps(canvas.getContext('2d'), v.data, LOOKS.dark, v.view, canvas.width, canvas.height, v.size.dpr);
    while (!steps.next().done);
    canvas.getContext('2d').getImageData(0, 0, 1, 1);
    return { sliced, unsliced: performance.now() - once, tasks };
  });
  console.log(`2D drawing: finished view in ${ms(figures.sliced)}, longest task ${ms(figures.tasks.longest)}` +
    ` (${figures.tasks.over50} over 50 ms); one unsliced pass ${ms(figures.unsliced)}` +
    ` (goal: no task over 50 ms and within 2x: ${figures.tasks.over50 === 0 && figures.sliced <= 2 * figures.unsliced ? 'met' : 'missed'})`);
  goal('2D route map, finished view', `${ms(figures.sliced)}, longest task ${ms(figures.tasks.longest)}`,
    `one unsliced pass: ${ms(figures.unsliced)}`, 'within 2x, no task over 50 ms',
    figures.tasks.over50 === 0 && figures.sliced <= 2 * figures.unsliced);
} finally {
  await env.close();
}
