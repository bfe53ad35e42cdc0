// Long lists of the page while the player types. Typing "door" into the
// Controls page's action picker over a catalogue of 2,000 actions, beside the
// same labels filtered and written as static text in the same page. Measured
// in the page from the first key press to the list drawn after the last.
// Goal: within 2x of the static text.
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setup } from '../../ui/tests/harness.mjs';

const ROUNDS = Number(process.env.KELVARA_BENCH_ROUNDS || 15);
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

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

const env = await setup({ game: true, engine: true, env: { FAKE_SERVICE_SCRIPT: script } });
try {
  writeFileSync(join(env.host.home, 'RUVO 2', 'Inputs', 'keyboard.cfg'), '[game]\r\n\r\n[vehicles]\r\n\r\n[entry]\r\nhorn\r\n35\r\n1\r\n\r\n');
  const picker = [];
  const plain = [];
  for (let i = 0; i < ROUNDS; i += 1) {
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
  console.log(`action picker, typing "${WORD}" over 2,000 actions: median ${median(picker).toFixed(1)} ms (min ${Math.min(...picker).toFixed(1)}), ${ROUNDS} rounds`);
  console.log(`baseline, the same labels as static text: median ${median(plain).toFixed(1)} ms (min ${Math.min(...plain).toFixed(1)})`);
  console.log(`ratio ${ratio.toFixed(2)}x (goal: within 2x) ${ratio <= 2 ? 'met' : 'NOT met'}`);
} finally {
  await env.close();
}
