// What the page benchmarks that type into a search share: the 95th
// percentile, the in-page watch of keystrokes and long tasks, the typing
// itself and a fleet of buses. scripts/bench runs only the scripts one folder
// up, so this module is never run on its own.

export const p95 = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))];
};

// An init script (it runs inside the page, so it stands alone): `window.bench`
// gathers the time from each keystroke to the frame after the one its change
// is drawn in, and the page's long tasks.
export function watchTyping() {
  window.bench = { gaps: [], longest: 0, over50: 0, start: 0 };
  // The keystroke's moment, before any handler of the page runs.
  window.addEventListener('keydown', () => { window.bench.start = performance.now(); }, true);
  window.addEventListener('input', () => {
    const start = window.bench.start;
    // The frame after the one the change is drawn in has been painted.
    requestAnimationFrame(() => setTimeout(() => window.bench.gaps.push(performance.now() - start), 0));
  }, true);
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      window.bench.longest = Math.max(window.bench.longest, entry.duration);
      if (entry.duration > 50) window.bench.over50 += 1;
    }
  }).observe({ type: 'longtask' });
}

// Types each query into the field and deletes it again, key by key; answers
// what `watchTyping` gathered meanwhile.
export async function typeAll(page, selector, queries) {
  await page.evaluate(() => { window.bench.gaps = []; window.bench.longest = 0; window.bench.over50 = 0; });
  for (const query of queries) {
    await page.click(selector);
    for (const key of query) await page.keyboard.press(key === ' ' ? 'Space' : key);
    for (let i = 0; i < query.length; i += 1) await page.keyboard.press('Backspace');
  }
  await page.waitForTimeout(200);
  return page.evaluate(() => window.bench);
}

// `count` buses, five to a folder, of eight makers.
export const busVehicles = (count) => Array.from({ length: count }, (_, i) => {
  const folder = Math.floor(i / 5);
  const maker = `Maker ${folder % 8}`;
  return {
    file: `Vehicles/Model_${folder}/v${i % 5}.bus`, name: `${maker} Model ${folder} v${i % 5}`, manufacturer: maker,
    type_name: `Model ${folder} v${i % 5}`, folder: `Model_${folder}`, paints: ['Red', 'Blue'], transport: ['bus'],
  };
});
