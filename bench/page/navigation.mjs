// Navigation to the Drive page drawn (its heading in the document), beside a
// blank page that makes the same start-up call and draws one heading. Both
// measured in the page from the start of the navigation. Goal: within 1.5x.
import { dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setup } from '../../ui/tests/harness.mjs';
import { goal } from './shared/goals.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const ROUNDS = Number(process.env.KELVARA_BENCH_ROUNDS || 15);

// Notes the moment a level-1 heading "Drive" is in the document.
function watchHeading() {
  new MutationObserver((records, observer) => {
    const h1 = document.querySelector('h1');
    if (h1 && h1.textContent === 'Drive') {
      window.drawnAt = performance.now();
      observer.disconnect();
    }
  }).observe(document, { childList: true, subtree: true, characterData: true });
}

async function once(env, path) {
  const page = await env.open(path, { init: watchHeading });
  await page.waitForFunction(() => window.drawnAt !== undefined, null, { timeout: 30000 });
  const ms = await page.evaluate(() => window.drawnAt);
  await env.closePages();
  return ms;
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

const env = await setup({ game: true, mounts: [`/bench/=${here}`] });
try {
  const page = [];
  const blank = [];
  // Alternating, so that both meet the same machine.
  for (let i = 0; i < ROUNDS; i += 1) {
    page.push(await once(env, '/index.html'));
    blank.push(await once(env, '/bench/blank.html'));
  }
  const ratio = median(page) / median(blank);
  console.log(`page navigation to Drive drawn: median ${median(page).toFixed(1)} ms (min ${Math.min(...page).toFixed(1)}), ${ROUNDS} rounds`);
  console.log(`baseline, blank page with the same bootstrap call: median ${median(blank).toFixed(1)} ms (min ${Math.min(...blank).toFixed(1)})`);
  console.log(`ratio ${ratio.toFixed(2)}x (goal: within 1.5x) ${ratio <= 1.5 ? 'met' : 'NOT met'}`);
  goal('navigation to Drive drawn', `${median(page).toFixed(1)} ms (${ratio.toFixed(2)}x)`,
    `blank page: ${median(blank).toFixed(1)} ms`, 'within 1.5x', ratio <= 1.5);
} finally {
  await env.close();
}
