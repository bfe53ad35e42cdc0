// What every browser test of the page shares: a page host (the test-only
// program that serves the page and answers its bridge with the real command
// API) with a temporary HOME of its own, and Debian's chromium.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));

function need(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the page tests through CTest (scripts/test)`);
  return value;
}

export const screenshots = () => {
  const dir = need('KELVARA_UI_SCREENSHOTS');
  mkdirSync(dir, { recursive: true });
  return dir;
};

export async function startHost() {
  const home = mkdtempSync(join(tmpdir(), 'kelvara-page-'));
  const child = spawn(need('KELVARA_PAGE_HOST'), [
    '--mount', `/test/=${join(here, 'pages')}`,
    '--mount', `/mock/=${join(here, 'mock')}`,
  ], { env: { ...process.env, HOME: home, USERPROFILE: '' }, stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once('line', (line) => resolve(line.replace(/^page host: /, '')));
    child.once('exit', (code) => reject(new Error(`the page host ended with ${code}`)));
  });
  return {
    url,
    async stop() {
      const ended = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await ended;
      rmSync(home, { recursive: true, force: true });
    },
  };
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--no-first-run'],
  });
}

// One host and one browser for a test file; each test opens its own page. A
// fresh browser context costs this chromium well over a second, so pages share
// one unless a test needs a browser of another kind (its user-agent text).
export async function setup() {
  const host = await startHost();
  const browser = await launchBrowser();
  const options = { timezoneId: 'UTC', locale: 'en-US' };
  const shared = await browser.newContext(options);
  const errors = [];
  // Every open page holds an event stream to the host, and the browser allows
  // only six connections to it: pages are closed after each test.
  const opened = [];
  return {
    host,
    browser,
    errors,
    // `path` below the host; `bridge` is "desktop", "phone" or "none" (a plain browser).
    async open(path = '/test/blank.html', { bridge = 'desktop', init, viewport, userAgent } = {}) {
      const context = userAgent ? await browser.newContext({ ...options, userAgent }) : shared;
      const page = await context.newPage();
      opened.push(context === shared ? page : context);
      await page.setViewportSize(viewport || { width: 1280, height: 800 });
      page.on('pageerror', (e) => errors.push(e));
      if (init) await page.addInitScript(init);
      const sep = path.includes('?') ? '&' : '?';
      await page.goto(`${host.url.replace(/\/$/, '')}${path}${sep}host=${bridge}`);
      if (bridge === 'desktop') await page.evaluate(() => window.__KELVARA__.__connected);
      if (bridge === 'phone') await page.evaluate(() => window.RuvoLauncher && window.RuvoLauncher.__connected);
      return page;
    },
    // Pushes an event through the host's platform, as the program does.
    async emit(event, payload) {
      const response = await fetch(`${host.url}test/emit`, { method: 'POST', body: JSON.stringify({ event, payload }) });
      if (!response.ok) throw new Error(await response.text());
    },
    async invocations() {
      return (await fetch(`${host.url}test/invocations`)).json();
    },
    async closePages() {
      await Promise.all(opened.splice(0).map((p) => p.close()));
    },
    async close() {
      await browser.close();
      await host.stop();
    },
  };
}
