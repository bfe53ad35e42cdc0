// A small page that exercises the window's bridge and reports what it found:
// on the screen, and to the launcher through `selftest_done` (which ends the
// program only when it runs its self-test).
const bridge = window.__KELVARA__;
const started = performance.now();
const passed = [];
const failed = [];
const errors = [];
const PICTURE = 'Maps/Selftest/picture.png';
const MISSING = 'Maps/Selftest/missing.png';

window.addEventListener('error', (e) => errors.push(String(e.message)));
window.addEventListener('unhandledrejection', (e) => errors.push(String(e.reason && e.reason.message ? e.reason.message : e.reason)));

const contentUrl = (path) => 'ruvo://localhost/content/' + path.split('/').map(encodeURIComponent).join('/');
const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The check list is drawn into the page's frame element until the real frame
// takes it over.
function checkList() {
  let list = document.getElementById('checks');
  if (list) return list;
  const app = document.getElementById('app') || document.body;
  const title = document.createElement('h1');
  title.textContent = 'Kelvara';
  const lead = document.createElement('p');
  lead.className = 'lead';
  lead.textContent = 'Checking the window\'s bridge to the launcher…';
  list = document.createElement('ul');
  list.id = 'checks';
  app.append(title, lead, list);
  return list;
}

function show(name, ok, detail) {
  const li = document.createElement('li');
  li.className = ok ? 'pass' : 'fail';
  const mark = document.createElement('span');
  mark.className = 'mark';
  mark.textContent = ok ? '✓' : '✗';
  const label = document.createElement('span');
  label.textContent = name;
  const more = document.createElement('span');
  more.className = 'detail';
  more.textContent = detail || '';
  li.append(mark, label, more);
  checkList().append(li);
}

function record(name, ok, detail) {
  const line = detail ? `${name}: ${detail}` : name;
  (ok ? passed : failed).push(line);
  show(name, ok, detail);
}

async function rejection(promise) {
  try {
    const value = await promise;
    return { ok: false, text: 'answered ' + JSON.stringify(value) };
  } catch (e) {
    return { ok: e instanceof Error, text: e instanceof Error ? e.message : 'rejected with ' + String(e) };
  }
}

async function expectError(name, promise, expected) {
  const r = await rejection(promise);
  record(name, r.ok && r.text === expected, r.text);
}

function loadImage(url) {
  return new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve({ loaded: true, width: img.naturalWidth });
    img.onerror = () => resolve({ loaded: false, width: 0 });
    img.src = url;
  });
}

async function checks() {
  if (!bridge || typeof bridge.invoke !== 'function' || typeof bridge.listen !== 'function') {
    record('bridge object', false, 'window.__KELVARA__ is missing');
    return '';
  }
  record('bridge object', true);

  let version = '';
  try {
    const boot = await bridge.invoke('call', { cmd: 'bootstrap', args: {} });
    version = boot && boot.version;
    record('bootstrap', version === '0.3.59', String(version));
  } catch (e) {
    record('bootstrap', false, e.message);
  }

  await expectError('unknown command', bridge.invoke('call', { cmd: 'no_such_command', args: {} }),
    'unknown command no_such_command');
  await expectError('unknown name', bridge.invoke('Call', { cmd: 'bootstrap', args: {} }), 'Command Call not found');
  await expectError('missing args', bridge.invoke('call', { cmd: 'bootstrap' }),
    'command call missing required key args');
  await expectError('argument type', bridge.invoke('call', { cmd: 5, args: {} }),
    'invalid args `cmd` for command `call`: invalid type: integer `5`, expected a string');

  // The same picture through the scheme (a fetch and an image) and as bytes.
  let fetched = -1;
  try {
    const answer = await fetch(contentUrl(PICTURE));
    fetched = answer.ok ? (await answer.arrayBuffer()).byteLength : -answer.status;
  } catch (e) {
    fetched = -1;
  }
  const image = await loadImage(contentUrl(PICTURE));
  record('ruvo picture', image.loaded && image.width > 0 && fetched > 0,
    `image ${image.loaded ? 'loaded' : 'failed'}, fetch ${fetched} bytes`);
  const missing = await loadImage(contentUrl(MISSING));
  record('missing ruvo picture', !missing.loaded, missing.loaded ? 'loaded' : 'onerror');
  try {
    const bytes = await bridge.invoke('call_bytes', { cmd: 'content_picture', args: { path: PICTURE } });
    record('call_bytes', bytes instanceof ArrayBuffer && bytes.byteLength === fetched,
      `${Object.prototype.toString.call(bytes)} of ${bytes && bytes.byteLength} bytes, expected ${fetched}`);
  } catch (e) {
    record('call_bytes', false, e.message);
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

  // The page stays the app's own: a link elsewhere and a new window are refused
  // (were the navigation allowed, this page and its report would be gone).
  const link = document.createElement('a');
  link.href = 'https://example.invalid/';
  document.body.append(link);
  link.click();
  link.remove();
  await wait(300);
  record('navigation elsewhere refused', location.href === 'kelvara://localhost/index.html', location.href);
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
  record('inline style applies', getComputedStyle(box).width === '37px', getComputedStyle(box).width);

  // The page's type is the embedded Inter face.
  const faces = await document.fonts.load('16px Inter').catch(() => []);
  const family = getComputedStyle(document.body).fontFamily;
  record('font Inter', faces.length > 0 && document.fonts.check('16px Inter') && /^"?Inter\b/.test(family), family);
  box.remove();
  return version;
}

async function main() {
  // As the launcher's page does at start: the preview service gets ready early.
  if (bridge) bridge.invoke('call', { cmd: 'preview_warm', args: {} }).catch(() => {});
  let version = '';
  try {
    version = await checks();
  } catch (e) {
    record('checks', false, e.message);
  }
  record('no script errors', errors.length === 0, errors.join('; '));
  const seconds = Math.round(performance.now() - started) / 1000;
  checkList();
  document.querySelector('.lead').textContent =
    failed.length === 0 ? 'Every check passed.' : `${failed.length} check(s) failed.`;
  if (bridge) {
    await bridge.invoke('selftest_done', { report: { version, seconds, passed, failed, errors } }).catch(() => {});
  }
}

main();
