// Added to the real window's page by the drive probe: waits until the Drive
// page's bus preview and route map have their answers (or their still
// messages) and the page has asked for no frame for a while, then watches it for
// a while and tells the test what moved: animation frames the page asked for,
// animations running, spinners shown. With an engine that never answers, it
// then waits for the test's word that the engine answers again, presses both
// "Try again" buttons, and reports once both have drawn and rested again.
(() => {
  if (window.top !== window || !/^\/(index\.html)?$/.test(location.pathname)) return;
  const WATCH_MS = 3000;
  const bridge = window.__KELVARA__;
  const invoke = bridge.invoke.bind(bridge);
  let frames = 0;
  // Who asked, so that a failure names the place.
  const askers = new Set();
  const frame = window.requestAnimationFrame.bind(window);
  let lastFrameAsked = Date.now();
  window.requestAnimationFrame = (callback) => {
    frames += 1;
    lastFrameAsked = Date.now();
    askers.add(String(new Error().stack).split('\n').slice(1, 4).map((l) => l.trim()).join(' < '));
    return frame(callback);
  };

  // The page's timers that fire while it is watched, by where they were set.
  const fired = new Map();
  let watching = false;
  const counted = (set) => (fn, ms, ...rest) => {
    const where = String(new Error().stack).split('\n').slice(2, 4).map((l) => l.trim()).join(' < ');
    const run = typeof fn === 'function' ? (...a) => {
      if (watching) fired.set(where, (fired.get(where) || 0) + 1);
      return fn(...a);
    } : fn;
    return set(run, ms, ...rest);
  };
  window.setTimeout = counted(window.setTimeout.bind(window));
  window.setInterval = counted(window.setInterval.bind(window));

  const call = (cmd, args) => invoke('call', { cmd, args });
  const say = (line) => call('probe_say', { line });
  const heard = (word) => call('probe_heard', { word });
  const pause = (ms) => new Promise((done) => setTimeout(done, ms));
  const $ = (selector) => document.querySelector(selector);

  async function until(what, check, limit = 180000) {
    const end = Date.now() + limit;
    for (;;) {
      const got = await check();
      if (got) return got;
      if (Date.now() > end) throw new Error(`waited in vain for ${what}`);
      await pause(100);
    }
  }
  const previewState = () => {
    const box = $('.bus-preview');
    return box ? box.className.replace(/^bus-preview is-/, '').split(' ')[0] : null;
  };
  const mapState = () => ($('.route-map-legend') ? 'shown' : $('.route-map-error') ? 'failed' : null);
  const answered = () => {
    const p = previewState();
    const m = mapState();
    return ['ok', 'unavailable', 'failed'].includes(p) && m ? { preview: p, map: m } : null;
  };

  // At rest: for two seconds no frame asked for (the page's start-up reads
  // have come in and drawn), then watched for a while.
  async function rest() {
    await until('the page at rest', () => Date.now() - lastFrameAsked > 2000);
    const before = frames;
    askers.clear();
    fired.clear();
    watching = true;
    await pause(WATCH_MS);
    watching = false;
    const running = document.getAnimations().filter((a) => a.playState === 'running');
    return {
      ...answered(),
      frames: frames - before,
      askers: [...askers],
      timers: Object.fromEntries(fired),
      animations: running.map((a) => a.animationName || a.constructor.name),
      spinners: document.querySelectorAll('.spinner').length,
      text: [$('.bus-preview'), $('.route-map-error')].filter(Boolean).map((el) => el.innerText.replace(/\s+/g, ' ').trim()),
    };
  }

  async function run() {
    await until('the Drive page with its preview and map', () => $('.bus-preview') && $('.route-map'));
    await until('the answers of the preview and the map', answered);
    await say(`rest ${JSON.stringify(await rest())}`);
    if (previewState() !== 'unavailable') return;
    // Each "Try again" is there and nothing covers it.
    const buttons = [$('.bus-preview-overlay button'), $('.route-map-error button')];
    const reachable = buttons.map((button) => {
      if (!button) return false;
      const r = button.getBoundingClientRect();
      const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return !!top && button.contains(top);
    });
    await say(`reachable ${JSON.stringify(reachable)}`);
    await until('the test\'s word that the game answers', () => heard('answering'), 180000);
    for (const button of buttons) if (button) button.click();
    await until('the preview and the map drawn', () => previewState() === 'ok' && mapState() === 'shown');
    await say(`drawn ${JSON.stringify(await rest())}`);
  }
  const start = () => run().catch((e) => say(`failed: ${e && e.message}`));
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start, { once: true });
  else start();
})();
