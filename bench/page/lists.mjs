// Long lists of the page, each beside the same lines as static text in the same page:
// - the Troubleshooting page: a folder check of 2,000 findings (from the answer to all drawn,
//   scrolled through, then each kind of item chosen and all shown again), and the live log
//   reading 600 lines every 2 s; goals: within 1.5x of the static text, no task over 50 ms;
// - the Controls page: typing "door" into the action picker over a catalogue of 2,000 actions,
//   from the first key press to the list drawn after the last; goal: within 2x;
// - the Settings page: typing "shadow" into its search key by key and scrolling through all its
//   results, main-thread time of each step until the next frame; goals: within 3x, no task over
//   50 ms;
// - the Mods page: 2,000 installed mods (a scripted answer), typing "bus" into its search key by
//   key, switching its filters and scrolling the page to the end, main-thread time of each step
//   until the next frame, beside the same names as static text; goals: within 1.5x, no task over
//   50 ms.
// - the Depot page: a depot of 1,000 buses in 5 depots (a scripted answer), switching between
//   all buses and each depot and scrolling each list to its end, main-thread time of each step
//   until the next frame, beside the same rows as static text; goals: within 1.5x, no task over
//   50 ms.
// - the Controls page's game controllers: 10 s of live state for four devices with eight moving
//   axes each (one answer every 50 ms), long tasks and dropped frames beside the same meters moved
//   by a bare loop; goal: no task over 50 ms.
// - the Settings page's AI Lists tab: typing "city" key by key into the vehicle picker over a
//   scripted library of 5,000 vehicles and scrolling its list, then scrolling a depot of 2,000
//   buses to its end, main-thread time of each step until the next frame, beside the same names
//   as static text; goals: within 1.5x, no task over 50 ms.
// - the Timetable page: a scripted timetable of 300 lines, 3,000 trips and 2,000 stops: a stop
//   name typed key by key into the trip search, the lines filtered, a line of 300 tours and a tour
//   of 60 trips scrolled through, main-thread time of each step until the next frame, beside the
//   same texts as static text; goals: within 1.5x, no task over 50 ms; the lookup tables are
//   counted and built once for the read.
// `node bench/page/lists.mjs ai-lists` (or `timetable`) runs only that one.
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setup } from '../../ui/tests/harness.mjs';
import { goal } from './shared/goals.mjs';

const ROUNDS = Number(process.env.KELVARA_BENCH_ROUNDS || 5);
const FINDINGS = 2000;
const LOG_LINES = 600;
const REFRESHES = 3;

const findings = Array.from({ length: FINDINGS }, (_, i) => ({ level: i % 7 === 0 ? 'error' : 'warn',
  text: `Texture ${i} of the item is missing: Texture\\gen_${i}.dds`, what: 'texture', hint: 'Install it again',
  part: `item_${i % 40}.sco` }));
const items = Array.from({ length: 40 }, (_, i) => ({ file: `Pack/item_${i}.sco`, kind: i % 2 ? 'object' : 'spline', ok: true }));
const REPORT = { ok: false, file: 'Pack', errors: 286, warnings: 1714, seconds: 3.2, log_lines: 2100,
  summary: { kind: 'folder', name: 'Pack', counts: { object: 20, spline: 20 }, items }, findings };
const logLines = (round) => Array.from({ length: LOG_LINES }, (_, i) => `[12:00:${String(i % 60).padStart(2, '0')} ${i % 3 ? 'WARN' : 'ERROR'} map] tile ${round * LOG_LINES + i} has no ground texture`);

// Runs in the page: the longest task while `work` runs.
const watchTasks = () => {
  window.tasks = [];
  new PerformanceObserver((list) => { for (const e of list.getEntries()) window.tasks.push(e.duration); }).observe({ type: 'longtask' });
};

async function open(env) {
  const page = await env.open('/index.html', { init: [watchTasks, () => localStorage.setItem('troubleshoot-tab', 'content')] });
  await page.waitForFunction(async () => (await import('/js/store.js')).S.ready, null, { timeout: 30000 });
  await page.evaluate(async () => (await import('/js/store.js')).set({ page: 'troubleshoot' }));
  await page.waitForSelector('.content-test');
  return page;
}

async function folderCheck(env, staticText) {
  await env.script('content_check', [{ value: REPORT }]);
  await env.script('mods_status', [{ value: { installed: [] } }]);
  const page = await open(env);
  const figures = await page.evaluate(async ({ staticText, texts }) => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    const began = performance.now();
    let box;
    if (staticText) {
      box = document.createElement('div');
      box.className = 'findings';
      box.textContent = texts.join('\n');
      box.style.whiteSpace = 'pre-wrap';
      document.querySelector('.content-test').append(box);
      await frame();
    } else {
      [...document.querySelectorAll('.content-test .segmented button')][3].click();
      await frame();
      const input = document.querySelector('.content-test .input');
      input.value = 'Pack';
      input.dispatchEvent(new Event('input', { bubbles: true }));
      await frame();
      document.querySelector('.content-test .btn.primary').click();
      while (document.querySelectorAll('.finding').length < texts.length) await frame();
      box = document.querySelector('.findings');
    }
    for (let y = 0; y < box.scrollHeight; y += 400) {
      box.scrollTop = y;
      await frame();
    }
    if (!staticText) {
      for (const kind of ['object', 'spline', 'object']) {
        document.querySelector(`.check-figures [data-kind="${kind}"]`).click();
        await frame();
      }
      document.querySelector('.check-figures [data-kind="object"]').click();
      while (document.querySelectorAll('.finding').length < texts.length) await frame();
    }
    await frame();
    return { ms: performance.now() - began, longest: Math.max(0, ...window.tasks) };
  }, { staticText, texts: findings.map((f) => f.text) });
  await env.closePages();
  await env.unscript();
  return figures;
}

// Each refresh: the time from the new lines' answer being asked for to their
// drawing (the page reads every 2 s); the baseline replaces the text of a box
// of the same size every 2 s.
async function liveLog(env, staticText) {
  const reads = Array.from({ length: REFRESHES + 1 }, (_, r) => logLines(r));
  await env.script('mods_status', [{ value: { installed: [] } }]);
  await env.script('poll', [{ value: { stamp: 's', jobs: [], instances: [{ pid: 4242, running: true }], ended: [] } }]);
  await env.script('game_log', reads.map((value) => ({ value })));
  const page = await open(env);
  const figures = await page.evaluate(async ({ staticText, reads }) => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    const spent = [];
    if (staticText) {
      const box = document.createElement('div');
      box.className = 'log-box scroll';
      document.querySelector('.content-test').append(box);
      for (const lines of reads) {
        const began = performance.now();
        box.textContent = lines.join('\n');
        await frame();
        spent.push(performance.now() - began);
        await new Promise((resolve) => setTimeout(resolve, 2000));
      }
    } else {
      for (const lines of reads) {
        while (document.querySelector('.live-log .log-line')?.textContent !== lines[0]) await frame();
        // From the moment the lines are in the page to their drawing.
        const began = performance.now();
        await frame();
        spent.push(performance.now() - began);
      }
    }
    return { ms: spent.reduce((a, b) => a + b, 0) / spent.length, longest: Math.max(0, ...window.tasks) };
  }, { staticText, reads });
  await env.closePages();
  await env.unscript();
  return figures;
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const report = (what, base, runs, bases) => {
  const ms = (r) => median(r.map((x) => x.ms));
  const longest = (r) => Math.max(...r.map((x) => x.longest));
  const ratio = ms(runs) / ms(bases);
  console.log(`${what}: median ${ms(runs).toFixed(1)} ms, longest task ${longest(runs).toFixed(0)} ms, ${runs.length} rounds`);
  console.log(`baseline, ${base}: median ${ms(bases).toFixed(1)} ms, longest task ${longest(bases).toFixed(0)} ms`);
  console.log(`ratio ${ratio.toFixed(2)}x (goal: within 1.5x) ${ratio <= 1.5 ? 'met' : 'NOT met'}; `
    + `longest task ${longest(runs) <= 50 ? 'within' : 'NOT within'} 50 ms`);
  goal(what, `${ms(runs).toFixed(1)} ms (${ratio.toFixed(2)}x)`, `${base}: ${ms(bases).toFixed(1)} ms`, 'within 1.5x', ratio <= 1.5);
  goal(`${what}, longest task`, `${longest(runs).toFixed(0)} ms`, '-', 'no task over 50 ms', longest(runs) <= 50);
};

const PICKER_ROUNDS = Number(process.env.KELVARA_BENCH_ROUNDS || 15);
const WORD = 'door';

const options = Array.from({ length: 2000 }, (_, i) => ({
  action: i % 10 === 0 ? `door_${i}` : `trigger_${i}`, label: i % 10 === 0 ? `Door ${i}` : `Trigger ${i}`, buses: [i % 3],
}));
const script = join(mkdtempSync(join(tmpdir(), 'kelvara-bench-')), 'script.json');
writeFileSync(script, JSON.stringify({ key_actions: [{ options, bus_files: ['a/A.bus', 'b/B.bus', 'c/C.bus'], stamp: 's', total: 0 }] }));

// Notes the first key press and the last change of the watched list.
function watch() {
  window.timing = { start: 0, end: 0 };
  window.addEventListener('keydown', () => {
    if (!window.timing.start) window.timing.start = performance.now();
  }, true);
  new MutationObserver(() => {
    if (window.timing.start) window.timing.end = performance.now();
  }).observe(document, { childList: true, subtree: true, characterData: true });
}

async function actionPicker() {
  const env = await setup({ game: true, engine: true, env: { FAKE_SERVICE_SCRIPT: script } });
  try {
    writeFileSync(join(env.host.home, 'RUVO 2', 'Inputs', 'keyboard.cfg'), '[game]\r\n\r\n[vehicles]\r\n\r\n[entry]\r\nhorn\r\n35\r\n1\r\n\r\n');
    const picker = [];
    const plain = [];
    for (let i = 0; i < PICKER_ROUNDS; i += 1) {
      const page = await env.open('/index.html', { init: watch });
      // Start-up chooses its own page: the Controls page is set once it is done.
      while (!(await page.evaluate(async () => (await import('/js/store.js')).S.ready))) await new Promise((r) => setTimeout(r, 20));
      await page.evaluate(async () => (await import('/js/store.js')).set({ page: 'controls' }));
      await page.click('.keys-tools .btn:has-text("Add binding")', { timeout: 30000 });
      await page.waitForFunction(() => document.querySelectorAll('.picker-option').length === 150, null, { timeout: 30000 });
      await page.evaluate(() => { window.timing = { start: 0, end: 0 }; });
      await page.keyboard.type(WORD);
      await page.waitForFunction((word) => document.querySelector('.picker .search input').value === word
        && [...document.querySelectorAll('.picker-label')].every((l) => l.textContent.toLowerCase().includes(word)), WORD);
      await new Promise((resolve) => setTimeout(resolve, 100));
      picker.push(await page.evaluate(() => window.timing.end - window.timing.start));

      // The same labels as static text: each key filters them and writes them anew.
      await page.evaluate((labels) => {
        document.body.replaceChildren();
        const input = document.createElement('input');
        const out = document.createElement('div');
        document.body.append(input, out);
        const draw = () => {
          const q = input.value.trim().toLowerCase();
          out.textContent = labels.filter((l) => l.toLowerCase().includes(q)).slice(0, 150).join('\n');
        };
        input.addEventListener('input', draw);
        draw();
        input.focus();
        window.timing = { start: 0, end: 0 };
      }, options.map((o) => o.label));
      await page.keyboard.type(WORD);
      await new Promise((resolve) => setTimeout(resolve, 100));
      plain.push(await page.evaluate(() => window.timing.end - window.timing.start));
      await env.closePages();
    }
    const ratio = median(picker) / Math.max(median(plain), 0.1);
    console.log(`action picker, typing "${WORD}" over 2,000 actions: median ${median(picker).toFixed(1)} ms (min ${Math.min(...picker).toFixed(1)}), ${PICKER_ROUNDS} rounds`);
    console.log(`baseline, the same labels as static text: median ${median(plain).toFixed(1)} ms (min ${Math.min(...plain).toFixed(1)})`);
    console.log(`ratio ${ratio.toFixed(2)}x (goal: within 2x) ${ratio <= 2 ? 'met' : 'NOT met'}`);
    goal(`action picker, "${WORD}" typed over 2,000 actions`, `${median(picker).toFixed(1)} ms (${ratio.toFixed(2)}x)`,
      `static labels: ${median(plain).toFixed(1)} ms`, 'within 2x', ratio <= 2);
  } finally {
    await env.close();
  }
}

async function troubleshootLists() {
  const env = await setup({ game: true });
  try {
    const checks = [];
    const plainChecks = [];
    for (let i = 0; i < ROUNDS; i += 1) {
      checks.push(await folderCheck(env, false));
      plainChecks.push(await folderCheck(env, true));
    }
    report(`folder check of ${FINDINGS} findings, drawn, scrolled and switched between kinds`, 'the same findings as static text, drawn and scrolled', checks, plainChecks);
    const logs = [];
    const plainLogs = [];
    for (let i = 0; i < Math.min(ROUNDS, 2); i += 1) {
      logs.push(await liveLog(env, false));
      plainLogs.push(await liveLog(env, true));
    }
    report(`live log, ${LOG_LINES} lines read every 2 s`, 'the same lines as static text replaced every 2 s', logs, plainLogs);
  } finally {
    await env.close();
  }
}

const SEARCH_ROUNDS = Number(process.env.KELVARA_BENCH_ROUNDS || 7);
const SEARCH_WORD = 'shadow';

// In the page: types the word into `input` (each key one step until a frame
// is drawn), then scrolls `scroller` down a screen at a time; the time spent
// and the long tasks.
function typeAndScroll([inputSelector, scrollerSelector, word]) {
  return (async () => {
    const tasks = [];
    const observer = new PerformanceObserver((list) => { for (const e of list.getEntries()) tasks.push(e.duration); });
    observer.observe({ type: 'longtask' });
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const input = document.querySelector(inputSelector);
    let busy = 0;
    for (let i = 1; i <= word.length; i += 1) {
      const began = performance.now();
      input.value = word.slice(0, i);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      await frame();
      await frame();
      busy += performance.now() - began;
    }
    const scroller = document.querySelector(scrollerSelector);
    for (let top = 0; top < scroller.scrollHeight; top += scroller.clientHeight) {
      const began = performance.now();
      scroller.scrollTop = top;
      await frame();
      busy += performance.now() - began;
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
    observer.disconnect();
    const texts = [...document.querySelectorAll('.setting-entry')].map((e) => e.textContent);
    return { busy, longest: Math.max(0, ...tasks), count: tasks.filter((d) => d > 50).length, texts };
  })();
}

async function settingsSearch(env) {
  const page = await env.open('/index.html', { viewport: { width: 1280, height: 800 } });
  await page.evaluate(async () => {
    const { S, set } = await import('/js/store.js');
    while (!S.ready) await new Promise((resolve) => setTimeout(resolve, 20));
    set({ page: 'settings' });
  });
  await page.waitForSelector('.settings-search input');
  const figures = await page.evaluate(typeAndScroll, ['.settings-search input', '.settings-body', SEARCH_WORD]);
  await env.closePages();
  return figures;
}

async function statics(env, texts) {
  const page = await env.open('/test/blank.html', { viewport: { width: 1280, height: 800 } });
  await page.evaluate((list) => {
    const box = document.createElement('div');
    box.className = 'static';
    box.style.cssText = 'height: 700px; overflow: auto';
    const input = document.createElement('input');
    document.body.append(input, box);
    for (const text of list) {
      const p = document.createElement('p');
      p.className = 'setting-entry';
      p.style.cssText = 'height: 52px; margin: 0';
      p.textContent = text;
      box.append(p);
    }
  }, texts);
  const figures = await page.evaluate(typeAndScroll, ['input', '.static', SEARCH_WORD]);
  await env.closePages();
  return figures;
}

async function settingsLists() {
  const env = await setup({ game: true });
  try {
    const page = [];
    const flat = [];
    for (let i = 0; i < SEARCH_ROUNDS; i += 1) {
      const got = await settingsSearch(env);
      page.push(got);
      flat.push(await statics(env, got.texts));
    }
    const ms = (list) => median(list.map((f) => f.busy));
    const longest = (list) => Math.max(...list.map((f) => f.longest));
    const ratio = ms(page) / ms(flat);
    console.log(`settings search "${SEARCH_WORD}" typed and ${page[0].texts.length} results scrolled: main thread median ${ms(page).toFixed(1)} ms, longest task ${longest(page).toFixed(1)} ms, ${SEARCH_ROUNDS} rounds`);
    console.log(`baseline, the same texts static: main thread median ${ms(flat).toFixed(1)} ms, longest task ${longest(flat).toFixed(1)} ms`);
    console.log(`ratio ${ratio.toFixed(2)}x (goal: within 3x, no task over 50 ms) ${ratio <= 3 && longest(page) <= 50 ? 'met' : 'NOT met'}`);
    goal(`settings search "${SEARCH_WORD}"`, `${ms(page).toFixed(1)} ms (${ratio.toFixed(2)}x), longest task ${longest(page).toFixed(1)} ms`,
      `static texts: ${ms(flat).toFixed(1)} ms`, 'within 3x, no task over 50 ms', ratio <= 3 && longest(page) <= 50);
  } finally {
    await env.close();
  }
}

const MODS = 2000;
const MODS_WORD = 'bus';
const manyMods = Array.from({ length: MODS }, (_, i) => ({ id: `mod-${i}`, name: i % 4 === 0 ? `City bus ${i}` : `Scenery pack ${i}`,
  paths: i % 4 === 0 ? [`Vehicles/Bus_${i}`] : [`Sceneryobjects/Pack_${i}`, `Splines/Pack_${i}`], enabled: i % 9 !== 0,
  installed: 0, bytes: 1000 * i, kind: i % 4 === 0 ? 'bus' : i % 4 === 1 ? 'map' : 'other', noted: true }));

// In the page: the search typed key by key, the filters switched, the scroller
// scrolled a screen at a time to its end (which draws more rows as they come
// into view), each step until the next frame.
function modsSteps([inputSelector, scrollerSelector, word, filters]) {
  return (async () => {
    const tasks = [];
    const observer = new PerformanceObserver((list) => { for (const e of list.getEntries()) tasks.push(e.duration); });
    observer.observe({ type: 'longtask' });
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    let busy = 0;
    const step = async (act) => {
      const began = performance.now();
      act();
      await frame();
      await frame();
      busy += performance.now() - began;
    };
    const input = document.querySelector(inputSelector);
    for (let i = 1; i <= word.length; i += 1) {
      await step(() => {
        input.value = word.slice(0, i);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      });
    }
    await step(() => {
      input.value = '';
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    for (const filter of filters) await step(() => document.querySelector(`[data-filter="${filter}"]`).click());
    const scroller = document.querySelector(scrollerSelector);
    for (let top = 0; top < scroller.scrollHeight - scroller.clientHeight; top += scroller.clientHeight) {
      await step(() => { scroller.scrollTop = top + scroller.clientHeight; });
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
    observer.disconnect();
    return { busy, longest: Math.max(0, ...tasks) };
  })();
}

async function modsPage(env) {
  await env.script('mods_status', [{ value: { installed: manyMods, jobs: [], hof_offers: [], waiting: [], archives: [] } }]);
  const page = await env.open('/index.html', { viewport: { width: 1280, height: 800 } });
  await page.evaluate(async () => {
    const { S, set } = await import('/js/store.js');
    while (!S.ready) await new Promise((resolve) => setTimeout(resolve, 20));
    set({ page: 'mods' });
  });
  await page.waitForSelector('.mods-item[data-id]', { timeout: 30000 });
  const figures = await page.evaluate(modsSteps, ['.mods-search input', '.main', MODS_WORD, ['bus', 'map', 'off', 'all']]);
  await env.closePages();
  await env.unscript();
  return figures;
}

// The same names in lines of the same height, filtered by the same typing and "filters" (here
// the word of each kind), scrolled through.
async function modsStatic(env) {
  const page = await env.open('/test/blank.html', { viewport: { width: 1280, height: 800 } });
  await page.evaluate((mods) => {
    const box = document.createElement('div');
    box.className = 'static';
    box.style.cssText = 'height: 700px; overflow: auto';
    const input = document.createElement('input');
    document.body.append(input, box);
    let kind = '';
    const draw = () => {
      const q = input.value.trim().toLowerCase();
      box.textContent = '';
      for (const m of mods) {
        if ((kind && m.kind !== kind) || !m.text.toLowerCase().includes(q)) continue;
        const p = document.createElement('p');
        p.style.cssText = 'height: 52px; margin: 0';
        p.textContent = m.text;
        box.append(p);
      }
    };
    for (const k of ['bus', 'map', 'off', 'all']) {
      const b = document.createElement('button');
      b.dataset.filter = k;
      b.addEventListener('click', () => { kind = k === 'all' || k === 'off' ? '' : k; draw(); });
      document.body.append(b);
    }
    input.addEventListener('input', draw);
    draw();
  }, manyMods.map((m) => ({ kind: m.kind, text: `${m.name} ${m.paths.join(' ')}` })));
  const figures = await page.evaluate(modsSteps, ['input', '.static', MODS_WORD, ['bus', 'map', 'off', 'all']]);
  await env.closePages();
  return figures;
}

// `rounds` runs of a page's steps beside the same rows as static text, in one
// host; the page's main-thread median against the baseline's.
async function againstStatic(pageRun, staticRun, what, baseline) {
  const env = await setup({ game: true });
  try {
    const runs = [];
    const bases = [];
    for (let i = 0; i < ROUNDS; i += 1) {
      runs.push(await pageRun(env));
      bases.push(await staticRun(env));
    }
    const ms = (list) => median(list.map((f) => f.busy));
    const longest = (list) => Math.max(...list.map((f) => f.longest));
    const ratio = ms(runs) / ms(bases);
    console.log(`${what}: main thread median ${ms(runs).toFixed(1)} ms, longest task ${longest(runs).toFixed(1)} ms, ${ROUNDS} rounds`);
    console.log(`baseline, ${baseline}: main thread median ${ms(bases).toFixed(1)} ms, longest task ${longest(bases).toFixed(1)} ms`);
    console.log(`ratio ${ratio.toFixed(2)}x (goal: within 1.5x, no task over 50 ms) ${ratio <= 1.5 && longest(runs) <= 50 ? 'met' : 'NOT met'}`);
    goal(what, `${ms(runs).toFixed(1)} ms (${ratio.toFixed(2)}x), longest task ${longest(runs).toFixed(1)} ms`,
      `${baseline}: ${ms(bases).toFixed(1)} ms`, 'within 1.5x, no task over 50 ms', ratio <= 1.5 && longest(runs) <= 50);
  } finally {
    await env.close();
  }
}

const modsLists = () => againstStatic(modsPage, modsStatic,
  `mods page, ${MODS} mods: "${MODS_WORD}" typed, filters switched, scrolled to the end`, 'the same names as static text');

const DEPOT_BUSES = 1000;
const DEPOT_GROUPS = ['North', 'South', 'East', 'West', 'Harbour'];
const depotBuses = Array.from({ length: DEPOT_BUSES }, (_, i) => ({
  id: `b${i}`, name: `Bus ${i}`, bus: `Vehicles/Pack_${i % 40}/bus_${i}.bus`, paint: '', plate: `AB-${String(i).padStart(3, '0')}-CD`,
  number: String(1000 + i), group: i % 6 === 5 ? '' : DEPOT_GROUPS[i % 6], last_used: 0, sessions: i, metres: i * 1000, seconds: i * 60,
  stops: i, tickets: i, takings: i, crashes: 0, fuel_used: i, odometer: i * 10, fuel: 100, dirt: 0.2,
  faults: i % 10 === 0 ? [{ id: 'door', label: 'Automatic door faulty' }] : [], history: [],
}));
const depotRowText = (b) => `${b.name} ${b.plate} - #${b.number} - ${(b.odometer).toLocaleString('en-US')} km`;

// In the page: each filter chosen in turn (through the store, as the filter's list sets it), the
// list scrolled a screen at a time to its end after each; every step until the next frame.
function depotSteps([filters, scrollerSelector, choose]) {
  return (async () => {
    const tasks = [];
    const observer = new PerformanceObserver((list) => { for (const e of list.getEntries()) tasks.push(e.duration); });
    observer.observe({ type: 'longtask' });
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const pick = new Function(`return (${choose})`)();
    let busy = 0;
    const step = async (act) => {
      const began = performance.now();
      await act();
      await frame();
      await frame();
      busy += performance.now() - began;
    };
    for (const filter of filters) {
      await step(() => pick(filter));
      const scroller = document.querySelector(scrollerSelector);
      for (let top = 0; top < scroller.scrollHeight - scroller.clientHeight; top += scroller.clientHeight) {
        await step(() => { scroller.scrollTop = top + scroller.clientHeight; });
      }
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
    observer.disconnect();
    return { busy, longest: Math.max(0, ...tasks) };
  })();
}

const DEPOT_FILTERS = ['', ...DEPOT_GROUPS, ''];

async function depotPage(env) {
  await env.script('depot_get', [{ value: { buses: depotBuses, groups: DEPOT_GROUPS } }]);
  const page = await env.open('/index.html', { viewport: { width: 1280, height: 800 } });
  await page.evaluate(async () => {
    const { S, set } = await import('/js/store.js');
    while (!S.ready) await new Promise((resolve) => setTimeout(resolve, 20));
    set({ page: 'depot', depotGroup: '' });
  });
  await page.waitForSelector('.depot-row', { timeout: 30000 });
  const choose = async (filter) => (await import('/js/store.js')).set({ depotGroup: filter });
  const figures = await page.evaluate(depotSteps, [DEPOT_FILTERS, '.depot-list', choose.toString()]);
  await env.closePages();
  await env.unscript();
  return figures;
}

async function depotStatic(env) {
  const page = await env.open('/test/blank.html', { viewport: { width: 1280, height: 800 } });
  await page.evaluate((rows) => {
    const box = document.createElement('div');
    box.className = 'static';
    box.style.cssText = 'height: 540px; width: 300px; overflow: auto';
    document.body.append(box);
    window.showGroup = (group) => {
      box.textContent = '';
      for (const r of rows) {
        if (group && r.group !== group) continue;
        const p = document.createElement('p');
        p.style.cssText = 'height: 52px; margin: 0';
        p.textContent = r.text;
        box.append(p);
      }
    };
  }, depotBuses.map((b) => ({ group: b.group, text: depotRowText(b) })));
  const choose = async (filter) => window.showGroup(filter);
  const figures = await page.evaluate(depotSteps, [DEPOT_FILTERS, '.static', choose.toString()]);
  await env.closePages();
  return figures;
}

const depotLists = () => againstStatic(depotPage, depotStatic,
  `depot page, ${DEPOT_BUSES} buses in ${DEPOT_GROUPS.length} depots: each depot chosen and its list scrolled to the end`, 'the same rows as static text');

const LIVE_MS = 10000;
const LIVE_STEPS = LIVE_MS / 50;
const PADS = 4;

// Four wheels, each of eight axes on a sine of its own; one step per state answer.
const liveSteps = () => Array.from({ length: LIVE_STEPS }, (_, k) => ({
  connected: Array.from({ length: PADS }, (_, d) => ({
    name: `Wheel ${d + 1}`, buttons: 12, ff: d === 0, gamepad: false, buttons_only: false, pad: '', auto: null,
    axes: Array.from({ length: 8 }, (_, a) => [a, Math.sin((k + a * 7 + d * 13) / 9)]),
  })),
}));

// In the page for `ms`: the long tasks and the frames that came later than 1.5 frame intervals.
function watchFrames(ms) {
  return new Promise((resolve) => {
    const tasks = [];
    const observer = new PerformanceObserver((list) => { for (const e of list.getEntries()) tasks.push(e.duration); });
    observer.observe({ type: 'longtask' });
    let last = performance.now();
    let frames = 0;
    let dropped = 0;
    const end = last + ms;
    const step = (now) => {
      frames += 1;
      if (now - last > 1.5 * (1000 / 60)) dropped += 1;
      last = now;
      if (now < end) requestAnimationFrame(step);
      else {
        observer.disconnect();
        resolve({ frames, dropped, longest: Math.max(0, ...tasks), over50: tasks.filter((d) => d > 50).length });
      }
    };
    requestAnimationFrame(step);
  });
}

async function controllersLive() {
  const file = join(mkdtempSync(join(tmpdir(), 'kelvara-bench-')), 'script.json');
  const steps = liveSteps();
  const devices = Array.from({ length: PADS }, (_, d) => ({ name: `Wheel ${d + 1}`, second: '0', buttons: [], latching: [], more: [],
    ff_scale: null, ff_invert: null, ff_tune: null, axes: Array.from({ length: 8 }, (_, a) => [a < 5 ? a : -1, false, 0]) }));
  writeFileSync(file, JSON.stringify({ pads: { load: { devices }, state: [{ connected: [] }] } }));
  const env = await setup({ game: true, engine: true, env: { FAKE_SERVICE_SCRIPT: file } });
  try {
    const page = await env.open('/index.html', { viewport: { width: 1280, height: 800 } });
    await page.evaluate(async () => {
      const { S, set } = await import('/js/store.js');
      while (!S.ready) await new Promise((resolve) => setTimeout(resolve, 20));
      set({ page: 'controls', controlsTab: 'pads' });
    });
    await page.waitForSelector('.pads-axis-table', { timeout: 30000 });
    // A new script text starts the timeline at its first step.
    writeFileSync(file, JSON.stringify({ pads: { load: { devices }, state: steps } }));
    const tab = await page.evaluate(watchFrames, LIVE_MS);
    const answers = await page.evaluate(() => performance.getEntriesByType('resource').filter((e) => e.name.endsWith('/invoke')).length);
    // The baseline: the same eight meters of each device, moved from the same values every 50 ms.
    const bare = await page.evaluate(async ({ list, ms, source }) => {
      const box = document.createElement('div');
      box.className = 'pads';
      document.body.replaceChildren(box);
      const marks = [];
      for (let i = 0; i < 8 * list[0].connected.length; i += 1) {
        const meter = document.createElement('div');
        meter.className = 'meter centred';
        const mark = document.createElement('div');
        mark.className = 'meter-mark';
        meter.append(mark);
        box.append(meter);
        marks.push(mark);
      }
      let k = 0;
      const timer = setInterval(() => {
        const step = list[Math.min(k, list.length - 1)];
        k += 1;
        step.connected.forEach((d, di) => d.axes.forEach(([a, v]) => { marks[di * 8 + a].style.left = `${(v + 1) * 50}%`; }));
      }, 50);
      const watch = new Function(`return (${source})`)();
      const got = await watch(ms);
      clearInterval(timer);
      return got;
    }, { list: steps, ms: LIVE_MS, source: watchFrames.toString() });
    console.log(`controllers tab, ${LIVE_MS / 1000} s of live state for ${PADS} devices of 8 moving axes (${answers} requests): `
      + `longest task ${tab.longest.toFixed(0)} ms, ${tab.over50} tasks over 50 ms, ${tab.dropped} of ${tab.frames} frames late`);
    console.log(`baseline, the same meters moved by a bare loop every 50 ms: longest task ${bare.longest.toFixed(0)} ms, `
      + `${bare.over50} tasks over 50 ms, ${bare.dropped} of ${bare.frames} frames late`);
    console.log(`goal: no task over 50 ms ${tab.over50 === 0 ? 'met' : 'NOT met'}`);
    goal(`controllers tab, ${PADS} devices live, longest task`, `${tab.longest.toFixed(0)} ms`,
      `bare loop: ${bare.longest.toFixed(0)} ms`, 'no task over 50 ms', tab.over50 === 0);
  } finally {
    await env.close();
  }
}

const AI_LIBRARY = 5000;
const AI_DEPOT_BUSES = 2000;
const AI_WORD = 'city';
const library = Array.from({ length: AI_LIBRARY }, (_, i) => ({ file: `Vehicles\\Pack_${i % 50}\\v${i}.bus`,
  name: i % 10 === 0 ? `City bus ${i}` : `Coach ${i}`, folder: `Pack_${i % 50}`, kind: i % 3 ? 'bus' : 'ai' }));
const bigDepot = (() => {
  const entries = (type) => Array.from({ length: AI_DEPOT_BUSES / 2 }, (_, i) => ({ number: String(type * 1000 + i), registration: `LI ${i}`,
    paint: '', from: null, to: null }));
  const depot = { name: 'Big depot', depot: true, hof: 'Big.hof', vehicles: [], random: false, modified: false,
    typgroups: [{ file: library[1].file, entries: entries(1) }, { file: library[2].file, entries: entries(2) }] };
  const cars = { name: 'Cars', depot: false, hof: null, vehicles: [{ file: library[3].file, weight: 1 }], typgroups: [], random: true, modified: false };
  const strip = ({ random, modified, ...g }) => g;
  return { map: 'maps/Lindenau/global.cfg', date: '2001-02-03', groups: [cars, depot], defaults: [strip(cars), strip(depot)],
    default_group: 'Cars', lines: [], edited: false };
})();

// In the page: each step (one key typed, one screen scrolled) until the next frame.
function aiSteps([inputSelector, listSelector, word, scrollerSelector]) {
  return (async () => {
    const tasks = [];
    const observer = new PerformanceObserver((list) => { for (const e of list.getEntries()) tasks.push(e.duration); });
    observer.observe({ type: 'longtask' });
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    let busy = 0;
    const step = async (act) => {
      const began = performance.now();
      act();
      await frame();
      await frame();
      busy += performance.now() - began;
    };
    const scroll = async (scroller) => {
      for (let top = 0; top < scroller.scrollHeight - scroller.clientHeight; top += scroller.clientHeight) {
        await step(() => { scroller.scrollTop = top + scroller.clientHeight; });
      }
    };
    if (inputSelector) {
      const input = document.querySelector(inputSelector);
      for (let i = 1; i <= word.length; i += 1) {
        await step(() => {
          input.value = word.slice(0, i);
          input.dispatchEvent(new Event('input', { bubbles: true }));
        });
      }
      await scroll(document.querySelector(listSelector));
    }
    if (scrollerSelector) await scroll(document.querySelector(scrollerSelector));
    await new Promise((resolve) => setTimeout(resolve, 100));
    observer.disconnect();
    return { busy, longest: Math.max(0, ...tasks) };
  })();
}

async function aiTab(env) {
  const page = await env.open('/index.html', { viewport: { width: 1280, height: 800 } });
  await page.evaluate(async () => {
    const { S, set } = await import('/js/store.js');
    while (!S.ready || !Array.isArray(S.maps)) await new Promise((resolve) => setTimeout(resolve, 20));
    set({ page: 'settings' });
  });
  await page.click('.settings-category[data-category="ailists"]', { timeout: 30000 });
  await page.waitForSelector('.ai-side-item', { timeout: 30000 });
  return page;
}

async function aiPicker(env) {
  await env.script('ai_vehicles', [{ value: library }]);
  await env.script('ai_lists', [{ value: bigDepot }]);
  const page = await aiTab(env);
  await page.click('.ai-main button:has-text("Add vehicle")');
  await page.waitForFunction(() => document.querySelectorAll('.ai-pick-row').length === 300, null, { timeout: 30000 });
  const figures = await page.evaluate(aiSteps, ['.ai-picker .search input', '.ai-picker-list', AI_WORD, null]);
  await env.closePages();
  await env.unscript();
  return figures;
}

async function aiDepot(env) {
  await env.script('ai_vehicles', [{ value: library }]);
  await env.script('ai_lists', [{ value: bigDepot }]);
  const page = await aiTab(env);
  await page.click('.ai-bar .segmented button:text-is("Depot buses")');
  await page.waitForFunction(() => document.querySelectorAll('.ai-type').length === 2 && document.querySelector('.ai-bus'), null, { timeout: 30000 });
  const figures = await page.evaluate(aiSteps, [null, null, '', '.settings-body']);
  await env.closePages();
  await env.unscript();
  return figures;
}

// The same names as static text: typed into a filter over the library (300 lines at most) and
// scrolled, or the depot's buses in lines of the same height scrolled through.
async function aiStatic(env, picker) {
  const page = await env.open('/test/blank.html', { viewport: { width: 1280, height: 800 } });
  await page.evaluate(({ names, picker }) => {
    const box = document.createElement('div');
    box.className = 'static';
    box.style.cssText = `height: ${picker ? 460 : 700}px; overflow: auto`;
    const input = document.createElement('input');
    document.body.append(input, box);
    const draw = () => {
      const q = input.value.trim().toLowerCase();
      box.textContent = '';
      for (const text of names.filter((n) => n.toLowerCase().includes(q)).slice(0, picker ? 300 : names.length)) {
        const p = document.createElement('p');
        p.style.cssText = `height: ${picker ? 46 : 38}px; margin: 0`;
        p.textContent = text;
        box.append(p);
      }
    };
    input.addEventListener('input', draw);
    draw();
  }, { names: picker ? library.map((v) => `${v.name} ${v.folder}`) : bigDepot.groups[1].typgroups.flatMap((x) => x.entries.map((e) => `${e.number} ${e.registration}`)), picker });
  const figures = await page.evaluate(aiSteps, picker ? ['input', '.static', AI_WORD, null] : [null, null, '', '.static']);
  await env.closePages();
  return figures;
}

async function aiLists() {
  const env = await setup({ aiLists: true });
  try {
    const ms = (list) => median(list.map((f) => f.busy));
    const longest = (list) => Math.max(...list.map((f) => f.longest));
    for (const [what, run, picker] of [
      [`AI lists picker, "${AI_WORD}" typed over ${AI_LIBRARY} vehicles and its list scrolled`, aiPicker, true],
      [`AI lists depot of ${AI_DEPOT_BUSES} buses scrolled to the end`, aiDepot, false],
    ]) {
      const runs = [];
      const bases = [];
      for (let i = 0; i < ROUNDS; i += 1) {
        runs.push(await run(env));
        bases.push(await aiStatic(env, picker));
      }
      const ratio = ms(runs) / ms(bases);
      console.log(`${what}: main thread median ${ms(runs).toFixed(1)} ms, longest task ${longest(runs).toFixed(1)} ms, ${ROUNDS} rounds`);
      console.log(`baseline, the same names as static text: main thread median ${ms(bases).toFixed(1)} ms, longest task ${longest(bases).toFixed(1)} ms`);
      console.log(`ratio ${ratio.toFixed(2)}x (goal: within 1.5x, no task over 50 ms) ${ratio <= 1.5 && longest(runs) <= 50 ? 'met' : 'NOT met'}`);
      goal(what, `${ms(runs).toFixed(1)} ms (${ratio.toFixed(2)}x), longest task ${longest(runs).toFixed(1)} ms`,
        `static names: ${ms(bases).toFixed(1)} ms`, 'within 1.5x, no task over 50 ms', ratio <= 1.5 && longest(runs) <= 50);
    }
  } finally {
    await env.close();
  }
}

const TT_LINES = 300;
const TT_TRIPS = 3000;
const TT_STOPS = 2000;
const TT_WORD = 'stop 1234';
const TT_FILTER = 'l12';

// Line L1 has 300 tours, its first of 60 trips; every other line one tour of two.
function bigTimetable() {
  const stops = Array.from({ length: TT_STOPS }, (_, i) => ({ id: i + 1, name: `Stop ${i + 1}` }));
  const trips = [];
  const links = [];
  for (let i = 0; i < TT_TRIPS; i += 1) {
    const ids = Array.from({ length: 20 }, (_, k) => 1 + ((i * 7 + k * 13) % TT_STOPS));
    for (let k = 0; k + 1 < ids.length; k += 1) links.push([ids[k], ids[k + 1], 200]);
    trips.push({ name: `trip_${i}`, line: `L${1 + (i % TT_LINES)}`, terminus: `Terminus ${i % 17}`, profiles: ['normal'], stops: ids, minutes: 20 });
  }
  const run = (k, j) => ({ trip: `trip_${(k * 31 + j) % TT_TRIPS}`, profile: 0, departure: 300 + 20 * j + k });
  const lines = Array.from({ length: TT_LINES }, (_, l) => ({
    name: `L${l + 1}`, user_allowed: true, priority: 0,
    tours: l === 0
      ? Array.from({ length: 300 }, (_, k) => ({ number: String(k + 1), ai_group: 'Busses', extra: '', trips: Array.from({ length: k === 0 ? 60 : 2 }, (_, j) => run(k, j)) }))
      : [{ number: '1', ai_group: 'Busses', extra: '', trips: [run(l, 0), run(l, 1)] }],
  }));
  return { folder: 'Big', lines, trips, stops, links };
}

// In the page: the trip search typed key by key, the line filter typed, the tour list and the
// tour scrolled a screen at a time, each step until the next frame.
function ttSteps([search, filter, tours, rows, word, filterWord]) {
  return (async () => {
    const tasks = [];
    const observer = new PerformanceObserver((list) => { for (const e of list.getEntries()) tasks.push(e.duration); });
    observer.observe({ type: 'longtask' });
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    let busy = 0;
    const step = async (act) => {
      const began = performance.now();
      act();
      await frame();
      await frame();
      busy += performance.now() - began;
    };
    const type = async (selector, text) => {
      const input = document.querySelector(selector);
      for (let i = 1; i <= text.length; i += 1) {
        await step(() => {
          input.value = text.slice(0, i);
          input.dispatchEvent(new Event('input', { bubbles: true }));
        });
      }
      await step(() => {
        input.value = '';
        input.dispatchEvent(new Event('input', { bubbles: true }));
      });
    };
    await type(search, word);
    await type(filter, filterWord);
    for (const selector of [tours, rows]) {
      const scroller = document.querySelector(selector);
      for (let top = 0; top < scroller.scrollHeight - scroller.clientHeight; top += scroller.clientHeight) {
        await step(() => { scroller.scrollTop = top + scroller.clientHeight; });
      }
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
    observer.disconnect();
    return { busy, longest: Math.max(0, ...tasks) };
  })();
}

async function timetablePage(env, data) {
  await env.script('timetable', [{ value: data }]);
  const page = await env.open('/index.html', { viewport: { width: 1280, height: 800 } });
  await page.evaluate(async () => {
    const { S, set } = await import('/js/store.js');
    while (!S.ready) await new Promise((resolve) => setTimeout(resolve, 20));
    set({ page: 'timetable' });
  });
  await page.waitForSelector('.tt-tour-row', { timeout: 30000 });
  await page.click('.tt-tour .btn:has-text("Add a trip")');
  await page.waitForSelector('.tt-picker input');
  const figures = await page.evaluate(ttSteps, ['.tt-picker input', '.tt-filter', '.tt-left', '.tt-right', TT_WORD, TT_FILTER]);
  figures.builds = await page.evaluate(async () => (await import('/js/pages/timetable/timetable.js')).indexBuilds());
  // The scrolled boxes' sizes, which the static text copies.
  figures.shape = await page.evaluate(() => ['.tt-left', '.tt-right'].map((sel) => {
    const el = document.querySelector(sel);
    return [el.clientHeight, el.scrollHeight];
  }));
  await env.closePages();
  await env.unscript();
  return figures;
}

// The same texts static: the trips' search texts filtered and written anew per key (60 at
// most), the line names filtered, the tour rows and trip rows in boxes of the page's sizes.
async function timetableStatic(env, data, shape) {
  const page = await env.open('/test/blank.html', { viewport: { width: 1280, height: 800 } });
  await page.evaluate(([d, [[leftBox, leftAll], [rightBox, rightAll]]]) => {
    const names = new Map(d.stops.map((s) => [s.id, s.name]));
    const searchTexts = d.trips.map((x) => [x.name, x.line, x.terminus, ...x.stops.map((id) => names.get(id))].join(' '));
    const lower = searchTexts.map((x) => x.toLowerCase());
    const box = (height) => {
      const el = document.createElement('div');
      el.style.cssText = `height: ${height}px; overflow: auto; white-space: pre-wrap`;
      document.body.append(el);
      return el;
    };
    const search = document.createElement('input');
    search.className = 'search';
    const filter = document.createElement('input');
    filter.className = 'filter';
    document.body.append(search, filter);
    const found = box(260);
    const lines = box(190);
    const tours = box(leftBox);
    tours.className = 'tours';
    const rows = box(rightBox);
    rows.className = 'rows';
    const fill = (el, texts, height) => {
      for (const text of texts) {
        const p = document.createElement('p');
        p.style.cssText = `height: ${height}px; margin: 0; overflow: hidden`;
        p.textContent = text;
        el.append(p);
      }
    };
    const tourList = d.lines[0].tours;
    const runs = tourList[0].trips;
    fill(tours, tourList.map((x) => `${x.number} ${x.trips.length} trips - ${x.ai_group}`), leftAll / tourList.length);
    fill(rows, runs.map((x) => `${x.departure} ${x.trip} ${searchTexts[0]}`), rightAll / runs.length);
    const drawFound = () => {
      const q = search.value.trim().toLowerCase();
      found.textContent = searchTexts.filter((_, i) => lower[i].includes(q)).slice(0, 60).join('\n');
    };
    const drawLines = () => {
      const q = filter.value.trim().toLowerCase();
      lines.textContent = d.lines.filter((l) => l.name.toLowerCase().includes(q)).map((l) => l.name).join('\n');
    };
    search.addEventListener('input', drawFound);
    filter.addEventListener('input', drawLines);
    drawFound();
    drawLines();
  }, [data, shape]);
  const figures = await page.evaluate(ttSteps, ['.search', '.filter', '.tours', '.rows', TT_WORD, TT_FILTER]);
  await env.closePages();
  return figures;
}

async function timetableLists() {
  const env = await setup({ drive: true });
  const data = bigTimetable();
  try {
    const runs = [];
    const bases = [];
    for (let i = 0; i < ROUNDS; i += 1) {
      const run = await timetablePage(env, data);
      runs.push(run);
      bases.push(await timetableStatic(env, data, run.shape));
    }
    const ms = (list) => median(list.map((f) => f.busy));
    const longest = (list) => Math.max(...list.map((f) => f.longest));
    const ratio = ms(runs) / ms(bases);
    const builds = Math.max(...runs.map((f) => f.builds));
    console.log(`timetable page, ${TT_LINES} lines, ${TT_TRIPS} trips, ${TT_STOPS} stops: "${TT_WORD}" typed into the trip search, lines filtered, 300 tours and 60 trips scrolled: main thread median ${ms(runs).toFixed(1)} ms, longest task ${longest(runs).toFixed(1)} ms, lookup tables built ${builds} time(s) per read, ${ROUNDS} rounds`);
    console.log(`baseline, the same texts static: main thread median ${ms(bases).toFixed(1)} ms, longest task ${longest(bases).toFixed(1)} ms`);
    console.log(`ratio ${ratio.toFixed(2)}x (goal: within 1.5x, no task over 50 ms, tables built once) ${ratio <= 1.5 && longest(runs) <= 50 && builds === 1 ? 'met' : 'NOT met'}`);
    goal(`timetable page, ${TT_TRIPS} trips searched and scrolled`, `${ms(runs).toFixed(1)} ms (${ratio.toFixed(2)}x), longest task ${longest(runs).toFixed(1)} ms`,
      `static texts: ${ms(bases).toFixed(1)} ms`, 'within 1.5x, no task over 50 ms, tables built once',
      ratio <= 1.5 && longest(runs) <= 50 && builds === 1);
  } finally {
    await env.close();
  }
}

if (process.argv[2] === 'ai-lists') {
  await aiLists();
} else if (process.argv[2] === 'timetable') {
  await timetableLists();
} else {
  await troubleshootLists();
  await actionPicker();
  await settingsLists();
  await modsLists();
  await depotLists();
  await controllersLive();
  await aiLists();
  await timetableLists();
}
