// The launcher's check of itself, run when the start-up answer names a
// self-test: the window's bridge, a content picture, the page's policy and
// font, and every page's heading. The report goes to the launcher through
// `selftest_done`, which ends the program.
import { S, set } from './store.js';
import { contentUrl } from './api.js';
import { PAGES } from './nav.js';

const bridge = window.__KELVARA__;
const MISSING = 'Maps/Selftest/missing.png';

const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(condition, ms) {
  for (let waited = 0; !condition() && waited < ms; waited += 100) await wait(100);
  return condition();
}

function loadImage(url) {
  return new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve({ loaded: true, width: img.naturalWidth });
    img.onerror = () => resolve({ loaded: false, width: 0 });
    img.src = url;
  });
}

export async function selftest() {
  const started = performance.now();
  const passed = [];
  const failed = [];
  const errors = [];
  window.addEventListener('error', (e) => errors.push(String(e.message)));
  window.addEventListener('unhandledrejection', (e) => errors.push(String(e.reason && e.reason.message ? e.reason.message : e.reason)));

  const record = (name, ok, detail) => (ok ? passed : failed).push(detail ? `${name}: ${detail}` : name);

  async function rejection(promise) {
    try {
      const value = await promise;
      return { ok: false, text: `answered ${JSON.stringify(value)}` };
    } catch (e) {
      return { ok: e instanceof Error, text: e instanceof Error ? e.message : `rejected with ${String(e)}` };
    }
  }

  async function expectError(name, promise, expected) {
    const r = await rejection(promise);
    record(name, r.ok && r.text === expected, r.text);
  }

  // A picture the installation has: the first map's own, when a map is listed.
  async function pictures() {
    if (S.boot.root) await until(() => S.maps !== null, 60000);
    const map = Array.isArray(S.maps) ? S.maps.find((m) => m && typeof m.file === 'string') : null;
    if (!map) {
      record('ruvo picture', true, 'no map listed: skipped');
      record('call_bytes', true, 'no map listed: skipped');
    } else {
      const file = map.file.replace(/\\/g, '/');
      const path = `${file.slice(0, file.lastIndexOf('/') + 1)}picture.jpg`;
      let fetched = -1;
      let type = null;
      try {
        const answer = await fetch(contentUrl(path));
        type = answer.headers.get('content-type');
        fetched = answer.ok ? (await answer.arrayBuffer()).byteLength : -answer.status;
      } catch {
        fetched = -1;
      }
      record('ruvo content type', type === 'image/jpeg', String(type));
      const image = await loadImage(contentUrl(path));
      record('ruvo picture', image.loaded && image.width > 0 && fetched > 0,
        `${path}: image ${image.loaded ? 'loaded' : 'failed'}, fetch ${fetched} bytes`);
      try {
        const bytes = await bridge.invoke('call_bytes', { cmd: 'content_picture', args: { path } });
        record('call_bytes', bytes instanceof ArrayBuffer && bytes.byteLength === fetched,
          `${Object.prototype.toString.call(bytes)} of ${bytes && bytes.byteLength} bytes, expected ${fetched}`);
      } catch (e) {
        record('call_bytes', false, e.message);
      }
    }
    const missing = await loadImage(contentUrl(MISSING));
    record('missing ruvo picture', !missing.loaded, missing.loaded ? 'loaded' : 'onerror');
  }

  async function bridgeChecks() {
    await expectError('unknown command', bridge.invoke('call', { cmd: 'no_such_command', args: {} }),
      'unknown command no_such_command');
    await expectError('unknown name', bridge.invoke('Call', { cmd: 'bootstrap', args: {} }), 'Command Call not found');
    await expectError('missing args', bridge.invoke('call', { cmd: 'bootstrap' }),
      'command call missing required key args');
    await expectError('argument type', bridge.invoke('call', { cmd: 5, args: {} }),
      'invalid args `cmd` for command `call`: invalid type: integer `5`, expected a string');
    await pictures();

    // The page's own files say what they are.
    let pageType = null;
    try {
      pageType = (await fetch(new URL('index.html', window.location.href))).headers.get('content-type');
    } catch (e) {
      pageType = e.message;
    }
    record('page content type', pageType === 'text/html', String(pageType));

    // An invocation nested deeper than the launcher reads is answered with an
    // error: by the bridge object, and by the window for a message posted past it.
    const nest = (levels) => {
      let value = {};
      for (let i = 0; i < levels; i += 1) value = { a: value };
      return value;
    };
    const nested = await rejection(bridge.invoke('call', { cmd: 'settings_patch', args: { patch: nest(50000) } }));
    record('nested arguments', nested.ok, nested.text);
    const port = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kelvara;
    if (port) {
      const posted = await rejection(Promise.resolve().then(() => port.postMessage(
        { id: 0, name: 'call', args: { cmd: 'settings_patch', args: { patch: nest(300) } } })));
      record('nested message', posted.ok, posted.text);
    }

    // Events reach listen() when the program offers a command that emits one.
    const heard = new Promise((resolve) => {
      const stop = bridge.listen('kelvara-probe', (payload) => { stop(); resolve(payload); });
    });
    const probe = await rejection(bridge.invoke('call', { cmd: 'probe_emit', args: { event: 'kelvara-probe', payload: { n: 7, text: '</script>"' } } }));
    if (probe.text !== 'unknown command probe_emit') {
      const payload = await Promise.race([heard, wait(3000).then(() => null)]);
      record('event', !!payload && payload.n === 7 && payload.text === '</script>"', JSON.stringify(payload));
    }
  }

  async function policyChecks() {
    // The page stays the app's own: a link elsewhere and a new window are refused
    // (were the navigation allowed, this page and its report would be gone).
    const here = window.location.href;
    const link = document.createElement('a');
    link.href = 'https://example.invalid/';
    document.body.append(link);
    link.click();
    link.remove();
    await wait(300);
    record('navigation elsewhere refused', window.location.href === here, window.location.href);
    const opened = window.open('https://example.invalid/', '_blank');
    record('new window refused', !opened, String(opened));

    // The page's policy: no inline script, inline style allowed.
    window.__inlineScriptRan = false;
    const script = document.createElement('script');
    script.textContent = 'window.__inlineScriptRan = true;';
    document.head.append(script);
    const box = document.createElement('div');
    box.setAttribute('style', 'width: 37px; height: 1px');
    document.body.append(box);
    await wait(50);
    record('inline script blocked', window.__inlineScriptRan === false, String(window.__inlineScriptRan));
    // The window's zoom, fitted to its size, may make it a fraction of a pixel off.
    const width = getComputedStyle(box).width;
    record('inline style applies', Math.abs(parseFloat(width) - 37) < 0.5, width);
    box.remove();
    script.remove();

    // The page's type is the embedded Inter face.
    const faces = await document.fonts.load('16px Inter').catch(() => []);
    const family = getComputedStyle(document.body).fontFamily;
    record('font Inter', faces.length > 0 && document.fonts.check('16px Inter') && /^"?Inter\b/.test(family), family);
  }

  // Every tab of the Settings page opens and shows its title.
  async function settingsWalk() {
    const ids = [...document.querySelectorAll('.settings-category[data-category]')].map((b) => b.dataset.category);
    const opened = [];
    for (const category of ids) {
      const button = document.querySelector(`.settings-category[data-category="${category}"]`);
      if (button) button.click();
      await wait(200);
      const title = document.querySelector('.settings-heading h2');
      opened.push(button && title && button.classList.contains('current') ? category : `${category}?`);
    }
    record('settings tabs', ids.length > 1 && opened.every((c) => !c.endsWith('?')), opened.join(' '));
  }

  async function pageChecks() {
    for (const { id } of PAGES) {
      const before = errors.length;
      set({ page: id });
      await wait(500);
      const heading = document.querySelector('.page h1');
      if (id === 'settings') await settingsWalk();
      const fresh = errors.slice(before);
      record(`page ${id}`, !!heading && fresh.length === 0, heading ? heading.textContent : fresh.join('; '));
    }
    set({ page: 'drive' });
  }

  // The controller commands reach the engine's service, and the Controls page's
  // game-controllers tab draws what it answers.
  async function controllerChecks() {
    let state;
    try {
      state = await bridge.invoke('call', { cmd: 'controllers_state', args: { off: [] } });
      record('game controllers', !!state && typeof state === 'object', JSON.stringify(state).slice(0, 200));
    } catch (e) {
      const absent = e && e.message === 'the game program was not found';
      record('game controllers', absent, absent ? 'no game program: skipped' : String(e && e.message));
    }
    const before = errors.length;
    set({ page: 'controls', controlsTab: 'pads' });
    // A connected device shows once the live state has come; without one the empty list stays.
    await until(() => document.querySelector('.pads-device, .pads-failed'), 5000);
    const drawn = document.querySelector('.pads, .pads-failed');
    const fresh = errors.slice(before);
    record('page controls: game controllers', !!drawn && fresh.length === 0,
      drawn ? (drawn.querySelector('.pads-device, .pads-empty, .pads-load-error') || drawn).textContent.slice(0, 120) : fresh.join('; ') || 'not drawn');
    set({ page: 'drive', controlsTab: 'keyboard' });
  }

  const version = S.boot && typeof S.boot.version === 'string' ? S.boot.version : '';
  record('bridge object', !!bridge && typeof bridge.invoke === 'function' && typeof bridge.listen === 'function',
    bridge ? '' : 'window.__KELVARA__ is missing');
  record('bootstrap', version !== '', version);
  for (const [name, run] of [['bridge', bridgeChecks], ['policy', policyChecks], ['pages', pageChecks],
    ['controllers', controllerChecks]]) {
    if ((name === 'bridge' || name === 'controllers') && !bridge) continue;
    try {
      await run();
    } catch (e) {
      record(`${name} checks`, false, e && e.message ? e.message : String(e));
    }
  }
  record('no script errors', errors.length === 0, errors.join('; '));
  const seconds = Math.round(performance.now() - started) / 1000;
  if (bridge) {
    await bridge.invoke('selftest_done', { report: { version, seconds, passed, failed, errors } }).catch(() => {});
  }
}
