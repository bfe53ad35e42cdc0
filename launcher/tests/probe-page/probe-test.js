// The window's own checks, run by the probe program in place of the page:
// the bridge object and its error texts, an invocation nested too deep, a
// content picture through the scheme and as bytes, the content types of both
// schemes, the page's policy (no navigation elsewhere, no new window, no
// inline script, inline style allowed), an event the program pushes, and the
// page's own preferences as the window keeps them. The page first asks for
// its start-up record, as the launcher's page does; in self-test mode the
// report goes to the program, which prints it and ends.
const bridge = window.__KELVARA__;
const MISSING = 'maps/Selftest/missing.png';

const pause = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });
const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));

function contentUrl(path) {
  return `ruvo://localhost/content/${String(path).split('/').map(encodeURIComponent).join('/')}`;
}

function loadImage(url) {
  return new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve({ loaded: true, width: img.naturalWidth });
    img.onerror = () => resolve({ loaded: false, width: 0 });
    img.src = url;
  });
}

const passed = [];
const failed = [];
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

async function errorTexts() {
  await expectError('unknown command', bridge.invoke('call', { cmd: 'no_such_command', args: {} }),
    'unknown command no_such_command');
  await expectError('unknown name', bridge.invoke('Call', { cmd: 'bootstrap', args: {} }), 'Command Call not found');
  await expectError('missing args', bridge.invoke('call', { cmd: 'bootstrap' }), 'command call missing required key args');
  await expectError('argument type', bridge.invoke('call', { cmd: 5, args: {} }),
    'invalid args `cmd` for command `call`: invalid type: integer `5`, expected a string');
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
  const posted = port ? await rejection(Promise.resolve().then(() => port.postMessage(
    { id: 0, name: 'call', args: { cmd: 'settings_patch', args: { patch: nest(300) } } }))) : { ok: false, text: 'no message port' };
  record('nested message', posted.ok, posted.text);
}

// The first listed map's picture, through the scheme and as bytes.
async function pictures() {
  const maps = await bridge.invoke('call', { cmd: 'maps', args: {} });
  const map = Array.isArray(maps) ? maps.find((m) => m && typeof m.file === 'string') : null;
  if (!map) {
    record('ruvo picture', false, 'no map listed');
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
      record('call_bytes', false, message(e));
    }
  }
  const missing = await loadImage(contentUrl(MISSING));
  record('missing ruvo picture', !missing.loaded, missing.loaded ? 'loaded' : 'onerror');
  let pageType = null;
  try {
    pageType = (await fetch(new URL('index.html', window.location.href))).headers.get('content-type');
  } catch (e) {
    pageType = message(e);
  }
  record('page content type', pageType === 'text/html', String(pageType));
}

// An event pushed by the program reaches listen().
async function event() {
  const heard = new Promise((resolve) => {
    const stop = bridge.listen('kelvara-probe', (payload) => { stop(); resolve(payload); });
  });
  const sent = await rejection(bridge.invoke('call', { cmd: 'probe_emit', args: { event: 'kelvara-probe', payload: { n: 7, text: '</script>"' } } }));
  const payload = await Promise.race([heard, pause(10000).then(() => null)]);
  record('event', !!payload && payload.n === 7 && payload.text === '</script>"', payload ? JSON.stringify(payload) : sent.text);
}

async function policy() {
  // The page stays the app's own: a link elsewhere and a new window are refused
  // (were the navigation allowed, this page and its report would be gone).
  const here = window.location.href;
  const link = document.createElement('a');
  link.href = 'https://example.invalid/';
  document.body.append(link);
  link.click();
  link.remove();
  await pause(300);
  record('navigation elsewhere refused', window.location.href === here, window.location.href);
  const opened = window.open('https://example.invalid/', '_blank');
  record('new window refused', !opened, String(opened));

  // No inline script; inline style allowed.
  window.inlineScriptRan = false;
  const script = document.createElement('script');
  script.textContent = 'window.inlineScriptRan = true;';
  document.head.append(script);
  const box = document.createElement('div');
  box.setAttribute('style', 'width: 37px; height: 1px');
  document.body.append(box);
  await pause(50);
  record('inline script blocked', window.inlineScriptRan === false, String(window.inlineScriptRan));
  // The window's zoom, fitted to its size, may make it a fraction of a pixel off.
  const width = getComputedStyle(box).width;
  record('inline style applies', Math.abs(parseFloat(width) - 37) < 0.5, width);
  box.remove();
  script.remove();
}

async function main() {
  record('bridge object', !!bridge && typeof bridge.invoke === 'function' && typeof bridge.listen === 'function',
    bridge ? '' : 'window.__KELVARA__ is missing');
  if (!bridge) return;
  let boot = null;
  try {
    boot = await bridge.invoke('call', { cmd: 'bootstrap', args: {} });
  } catch (e) {
    record('bootstrap', false, message(e));
  }
  if (!boot || !boot.selftest) return;
  record('bootstrap', typeof boot.version === 'string' && boot.version !== '', boot.version);
  for (const [name, run] of [['error texts', errorTexts], ['pictures', pictures], ['event', event], ['policy', policy]]) {
    try {
      await run();
    } catch (e) {
      record(`${name} checks`, false, message(e));
    }
  }
  // What the launcher's page keeps of its own in this window's storage.
  const stored = {};
  for (const key of ['theme', 'launcher_layout']) stored[key] = window.localStorage.getItem(key);
  await bridge.invoke('selftest_done', { report: { version: boot.version, passed, failed, stored } }).catch(() => {});
}

main();
