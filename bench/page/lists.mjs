// Long lists of the page. The Settings search: typing "shadow" into the
// search box key by key and scrolling through all its results, with the long
// tasks (PerformanceObserver) and the main-thread time of each step until the
// next frame. Beside it the same result texts drawn as static text, with the
// same typing into a plain box and the same scrolling. Goal: no task over
// 50 ms, main-thread time within 3x the baseline.
import { setup } from '../../ui/tests/harness.mjs';

const ROUNDS = Number(process.env.KELVARA_BENCH_ROUNDS || 7);
const WORD = 'shadow';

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

async function settings(env) {
  const page = await env.open('/index.html', { viewport: { width: 1280, height: 800 } });
  await page.evaluate(async () => {
    const { S, set } = await import('/js/store.js');
    while (!S.ready) await new Promise((resolve) => setTimeout(resolve, 20));
    set({ page: 'settings' });
  });
  await page.waitForSelector('.settings-search input');
  const figures = await page.evaluate(typeAndScroll, ['.settings-search input', '.settings-body', WORD]);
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
  const figures = await page.evaluate(typeAndScroll, ['input', '.static', WORD]);
  await env.closePages();
  return figures;
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

const env = await setup({ game: true });
try {
  const page = [];
  const flat = [];
  for (let i = 0; i < ROUNDS; i += 1) {
    const got = await settings(env);
    page.push(got);
    flat.push(await statics(env, got.texts));
  }
  const ms = (list) => median(list.map((f) => f.busy));
  const longest = (list) => Math.max(...list.map((f) => f.longest));
  const ratio = ms(page) / ms(flat);
  console.log(`settings search "${WORD}" typed and ${page[0].texts.length} results scrolled: main thread median ${ms(page).toFixed(1)} ms, longest task ${longest(page).toFixed(1)} ms, ${ROUNDS} rounds`);
  console.log(`baseline, the same texts static: main thread median ${ms(flat).toFixed(1)} ms, longest task ${longest(flat).toFixed(1)} ms`);
  console.log(`ratio ${ratio.toFixed(2)}x (goal: within 3x, no task over 50 ms) ${ratio <= 3 && longest(page) <= 50 ? 'met' : 'NOT met'}`);
} finally {
  await env.close();
}
