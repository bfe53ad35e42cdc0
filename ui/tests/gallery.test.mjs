// Pictures of the kit in both themes, for a person to look at: written to the
// build folder's ui-screenshots/.
import { test, before, after, afterEach } from './suite.mjs';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { setup, screenshots } from './harness.mjs';

let env;
before(async () => { env = await setup(); });
afterEach(async () => { await env?.closePages(); });
after(async () => { await env?.close(); });

for (const theme of ['dark', 'light']) {
  test(`the kit gallery draws in the ${theme} theme with the Inter font`, async () => {
    const page = await env.open('/test/gallery.html', { viewport: { width: 1280, height: 1400 } });
    await page.waitForFunction(() => window.galleryReady);
    const seen = await page.evaluate(async (wanted) => {
      document.documentElement.dataset.theme = wanted;
      await document.fonts.ready;
      // Waiting rows fade in after a quarter second; the picture shows them faded in.
      const ending = document.getAnimations().filter((a) => a.effect.getComputedTiming().endTime !== Infinity);
      await Promise.all(ending.map((a) => a.finished));
      return {
        inter: [...document.fonts].filter((f) => f.family.replace(/"/g, '') === 'Inter').map((f) => f.status).join(),
        background: getComputedStyle(document.body).backgroundColor,
      };
    }, theme);
    assert.deepEqual(seen, { inter: 'loaded', background: theme === 'dark' ? 'rgb(18, 18, 18)' : 'rgb(244, 245, 247)' });
    await page.screenshot({ path: join(screenshots(), `kit-gallery-${theme}.png`) });
    assert.deepEqual(env.errors, []);
  });
}
