// What every browser test of the page shares: a page host (the test-only
// program that serves the page and answers its bridge with the real command
// API) with a temporary HOME of its own, and Debian's chromium.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, mkdirSync, writeFileSync, readFileSync } from 'node:fs';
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

// The fourteen things every original installation holds; folders have no dot.
const ESSENTIALS = ['Ruvo.exe', 'maps/Haselmark/global.cfg', 'maps/Kossfeld-Nord/global.cfg', 'Vehicles/Brakel_DX4',
  'Vehicles/Brakel_DX6', 'Vehicles/Brakel_LF', 'Sceneryobjects', 'Splines', 'Texture', 'Fonts', 'Humans', 'Weather',
  'Inputs', 'envir.cfg'];

// A small synthetic installation of the game (never a file of the real one).
export function makeInstallation(folder) {
  for (const entry of ESSENTIALS) {
    const path = join(folder, entry);
    if (entry.includes('.')) {
      mkdirSync(dirname(path), { recursive: true });
      writeFileSync(path, `[synthetic ${entry}]\r\n`);
    } else {
      mkdirSync(path, { recursive: true });
    }
  }
  return folder;
}

export const fakeEngine = () => need('KELVARA_FAKE_ENGINE');

// `game`: give the host a generated installation (RUVO_ROOT) with a content
// folder (RUVO_CONTENT); `engine`: the fake engine as the game (KELVARA_BIN);
// `env`: further variables; `drive`: the installation with the Drive page's
// maps, buses and weather (testing/content's drive fixture), which the host
// writes before it serves; `aiLists`: the installation with the AI-lists
// editor's map and vehicles; `timetable`: the drive installation with
// Haselmark's timetable (the timetable fixture). Without them no game is found.
// `selftest`: the self-test's name the start-up answer gives (the page then
// runs its self-test and sends the report, recorded as `selftest_done`).
export async function startHost({ game = false, engine = false, env = {}, mounts = [], drive = false, aiLists = false, timetable = false, selftest = null } = {}) {
  const home = mkdtempSync(join(tmpdir(), 'kelvara-page-'));
  // The host's updater never asks the network: the update commands are scripted where they matter.
  const own = { HOME: home, USERPROFILE: '', RUVO_NO_UPDATE: '' };
  for (const name of ['RUVO_ROOT', 'RUVO_CONTENT', 'KELVARA_BIN', 'KELVARA_LAUNCHER_SELFTEST']) own[name] = undefined;
  if (timetable) drive = true;
  if (game || drive || aiLists) {
    own.RUVO_ROOT = makeInstallation(join(home, 'RUVO 2'));
    own.RUVO_CONTENT = join(home, 'content');
  }
  if (engine) own.KELVARA_BIN = fakeEngine();
  const childEnv = { ...process.env, ...own, ...env };
  for (const [name, value] of Object.entries(childEnv)) if (value === undefined) delete childEnv[name];
  const child = spawn(need('KELVARA_PAGE_HOST'), [
    '--mount', `/test/=${join(here, 'pages')}`,
    '--mount', `/mock/=${join(here, 'mock')}`,
    ...mounts.flatMap((m) => ['--mount', m]),
    ...(drive ? ['--drive-fixture'] : []),
    ...(aiLists ? ['--ai-lists-fixture'] : []),
    ...(timetable ? ['--timetable-fixture'] : []),
    ...(selftest ? ['--selftest', selftest] : []),
  ], { env: childEnv, stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once('line', (line) => resolve(line.replace(/^page host: /, '')));
    child.once('exit', (code) => reject(new Error(`the page host ended with ${code}`)));
  });
  return {
    url,
    home,
    env: childEnv,
    async stop() {
      const ended = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await ended;
      rmSync(home, { recursive: true, force: true });
    },
  };
}

// How every test browser is started. Without its spare renderer chromium
// starts a renderer process only when a page needs one: otherwise it keeps one
// started ahead and starts another each time that one is taken or let go,
// about four times as many processes over a run, each some tenths of a second
// of CPU.
const args = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--no-first-run', '--disable-features=SpareRendererForSitePerProcess'];
// The browser of most files has no software GL: its compositor then draws in
// plain software, with about half the CPU. Files whose pages draw the route
// map, which draws with WebGL, ask for a browser that has it (setup's `webgl`).
const browserOptions = { executablePath: '/usr/bin/chromium', headless: true, args: [...args, '--disable-software-rasterizer'] };
const webglOptions = { ...browserOptions, args };

// The browsers that run.mjs shares among the files it runs in one process,
// each started when a file first asks for it; a file run alone
// (`node --test FILE`) starts its own.
let sharing = false;
const shared = new Map();
export function shareBrowsers() {
  sharing = true;
}
export async function closeShared() {
  await Promise.all([...shared.values()].map(async (browser) => (await browser).close()));
}

function browserFor(webgl) {
  const launch = () => chromium.launch(webgl ? webglOptions : browserOptions);
  if (!sharing) return launch();
  if (!shared.has(webgl)) shared.set(webgl, launch());
  return shared.get(webgl);
}

// Spinners stand still in test pages: a turning one keeps chromium drawing a
// frame each 16 ms for as long as it shows, about a tenth of a core, and no test
// looks at it turning.
const stillSpinners = () => {
  const sheet = new CSSStyleSheet();
  sheet.replaceSync('.spinner { animation-play-state: paused !important; }');
  document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
};
const newPage = async (context, errors) => {
  const page = await context.newPage();
  page.on('pageerror', (e) => errors.push(e));
  await page.addInitScript(stillSpinners);
  return page;
};

// What a kept page may carry from one test to the next, put back.
const MEDIA = { media: null, colorScheme: 'light', reducedMotion: 'no-preference', forcedColors: 'none', contrast: 'no-preference' };

// One host for a test file, and browser contexts that its tests share; each
// test opens its own page. Pages are kept for the next test of the file: a
// new page costs chromium a renderer process (about a second of CPU), a new
// document in a kept page a fraction of that. Pages with playwright's fake
// clock share a context of their own (the clock belongs to a whole context),
// and so does a page with its own user-agent text (for one test only).
// `webgl`: the file's pages draw the route map, in a browser that has WebGL.
export async function setup(hostOptions = {}, { webgl = false } = {}) {
  let host = await startHost(hostOptions);
  const browser = await browserFor(webgl);
  const contexts = [];
  const newContext = async (more = {}) => {
    const context = await browser.newContext({ ...options, ...more });
    contexts.push(context);
    return context;
  };
  const options = { timezoneId: 'UTC', locale: 'en-US' };
  const plain = { context: await newContext(), spare: [] };
  let clocked = null;
  const errors = [];
  // Every open page holds an event stream to the host, and the browser allows
  // only six connections to it: pages are let go after each test.
  const opened = [];
  const pageOf = async (kind) => {
    const kept = kind.spare.pop();
    if (kept) return kept;
    return newPage(kind.context, errors);
  };
  const letGo = async ({ page, kind, scripts }) => {
    if (!kind) return page.context().close();
    try {
      await Promise.all(scripts.map((script) => script.dispose()));
      await page.unrouteAll({ behavior: 'ignoreErrors' });
      await page.emulateMedia(MEDIA);
      // Ends the test's document: its timers, requests and event stream.
      await page.goto('about:blank');
      kind.spare.push(page);
    } catch {
      await page.close().catch(() => {});
    }
  };
  const letGoAll = () => Promise.all(opened.splice(0).map(letGo));
  const post = async (path, body) => {
    const response = await fetch(`${host.url}${path}`, { method: 'POST', body: JSON.stringify(body) });
    if (!response.ok) throw new Error(await response.text());
  };
  return {
    get host() { return host; },
    browser,
    errors,
    // `path` below the host; `bridge` is "desktop", "phone" or "none" (a plain browser).
    // `clock`: playwright's fake clock, paused from the page's first script on,
    // so that the page's timers run only as the test advances it (`true`, or
    // {time} to start at that moment). `routes`: [pattern, handler] pairs of
    // the browser's request routing, set before the page loads.
    async open(path = '/test/blank.html', { bridge = 'desktop', init, viewport, userAgent, clock, routes = [] } = {}) {
      let kind = plain;
      let page;
      if (userAgent) {
        kind = null;
        page = await newPage(await newContext({ userAgent }), errors);
      } else if (clock) {
        // Each page starts one second after `time`. The clock is installed
        // while its context has no page, so that it is only written down (a
        // live page would have to be paused in time); later pages set it back.
        const time = clock.time ?? Date.UTC(2024, 4, 30, 9, 0, 0);
        if (!clocked) {
          clocked = { context: await newContext(), spare: [] };
          await clocked.context.clock.install({ time });
          await clocked.context.clock.pauseAt(time + 1000);
        } else {
          await clocked.context.clock.setSystemTime(time + 1000);
        }
        kind = clocked;
      }
      page = page || await pageOf(kind);
      const own = { page, kind, scripts: [] };
      opened.push(own);
      await page.setViewportSize(viewport || { width: 1280, height: 800 });
      for (const script of [].concat(init || [])) own.scripts.push(await page.addInitScript(script));
      for (const [pattern, handler] of routes) await page.route(pattern, handler);
      const sep = path.includes('?') ? '&' : '?';
      await page.goto(`${host.url.replace(/\/$/, '')}${path}${sep}host=${bridge}`);
      if (bridge === 'desktop') await page.evaluate(() => window.__KELVARA__.__connected);
      if (bridge === 'phone') await page.evaluate(() => window.RuvoLauncher && window.RuvoLauncher.__connected);
      return page;
    },
    // Pushes an event through the host's platform, as the program does.
    async emit(event, payload) {
      await post('test/emit', { event, payload });
    },
    // The next answers of a command (or a shell command): each {value}, {error},
    // {bytes: Base64} or {real: true}, with an optional delay_ms; the last repeats.
    async script(cmd, answers) {
      await post('test/answers', { cmd, answers });
    },
    async unscript() {
      await post('test/answers', {});
    },
    // A new host (new HOME, new origin: fresh local storage) for the same browser.
    async restart(options = hostOptions) {
      await letGoAll();
      await host.stop();
      host = await startHost(options);
    },
    async invocations() {
      return (await fetch(`${host.url}test/invocations`)).json();
    },
    // The host's launcher.log once it holds a line matching `pattern` (10 s at
    // most: the page writes its lines without waiting); as it stands otherwise.
    async log(pattern = /$/) {
      const file = join(host.home, '.kelvara', 'launcher.log');
      for (const end = Date.now() + 10000; ;) {
        let text = '';
        try {
          text = readFileSync(file, 'utf8');
        } catch {
          text = '';
        }
        if (pattern.test(text) || Date.now() > end) return text;
        await new Promise((done) => { setTimeout(done, 50); });
      }
    },
    closePages: letGoAll,
    async close() {
      if (sharing) await Promise.all(contexts.map((context) => context.close().catch(() => {})));
      else await browser.close();
      await host.stop();
    },
  };
}
