// What the tests of the whole page share: waiting on the page's own state
// (from Node, so that a fake clock in the page cannot stall the wait) and
// reading the host's invocations by command.
import { join } from 'node:path';
import { screenshots } from './harness.mjs';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// One browser serves every file of a run, and it has one clipboard: a test
// that copies something and reads it back holds the clipboard meanwhile.
let clipboardTurns = Promise.resolve();
export function withClipboard(fn) {
  const turn = clipboardTurns.then(fn);
  clipboardTurns = turn.catch(() => {});
  return turn;
}

// Evaluates `fn` in the page until it answers something truthy; that answer.
// The looking is done in the page, one evaluation in all: each evaluation from
// Node costs the browser about ten milliseconds of CPU. It pauses with
// scheduler.postTask, which playwright's fake clock leaves alone. `ms` only
// bounds a wait for something that never comes.
export async function until(page, fn, arg, ms = 60000) {
  const wait = new Function('input', `return (async ({ arg, looks }) => {
    const test = (${fn});
    for (let i = 0; i < looks; i += 1) {
      const value = await test(arg);
      if (value) return { value };
      await scheduler.postTask(() => {}, { delay: 20 });
    }
    return null;
  })(input);`);
  const answer = await page.evaluate(wait, { arg, looks: Math.ceil(ms / 20) });
  if (!answer) throw new Error(`waited ${ms} ms in vain for ${fn}`);
  return answer.value;
}

// The page has drawn its next frame and run the effects its drawings queued
// (Preact runs them in a task after the frame), such as a field taking a new
// value from its props.
export const painted = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));

// Every call of `cmd` the page has sent has its answer read (needs
// `watchBridge`): the program has taken each, and the page too by its next task.
export const answered = (page, cmd) => until(page, (c) => (window.bridge.read[c] || 0) >= window.bridge.sent.filter((s) => s === c).length, cmd);

// The page has its start-up answer (or shows why not).
export const started = (page) => until(page, async () => {
  const { S } = await import('/js/store.js');
  return S.ready || !!S.errors.boot;
});

// The trimmed texts of the elements a selector finds.
export const texts = (page, selector) => page.evaluate((s) => [...document.querySelectorAll(s)].map((el) => el.textContent.trim()), selector);

// Picks the item of a drop-down list opened by a click on `button`: the item
// whose text is `label`, or else the first that holds it. The item is pressed
// as the list takes it (mousedown), so that no scrolling into view closes the
// list first, and in the same look that finds it: the list is drawn in the
// page's top layer a moment after the click, and a late redraw that scrolls
// the page closes it again. A list not seen open with the item within 10 s is
// opened again.
export async function pickItem(page, button, label) {
  const press = (l) => {
    const items = [...document.querySelectorAll('.select-item')];
    const item = items.find((i) => i.textContent === l) || items.find((i) => i.textContent.includes(l));
    if (!item) return false;
    item.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
    return true;
  };
  for (let tries = 1; ; tries += 1) {
    await page.click(button);
    try {
      await until(page, press, label, 10000);
      return;
    } catch (error) {
      if (tries === 4) throw error;
    }
  }
}

// The first corner message that comes after `act`, as [text, kind] (needs `modules`).
export async function newToast(page, act) {
  const before = await page.evaluate(async () => Math.max(0, ...(await m()).S.toasts.map((x) => x.id)));
  await act();
  return until(page, async (n) => {
    const fresh = (await m()).S.toasts.find((x) => x.id > n);
    return fresh && [fresh.text, fresh.kind];
  }, before);
}

// An init script: `await m()` in the page answers the store, the data layer,
// the bridge (`api`) and the translation (`i18n`) in one object.
export function modules() {
  window.m = async () => Object.assign({}, await import('/js/store.js'), await import('/js/data.js'),
    { api: await import('/js/api.js'), i18n: await import('/js/i18n.js') });
}

// The calls of one command among the host's invocations, with their arguments.
export const calls = (invocations, cmd) => invocations
  .filter((i) => (i.name === 'call' || i.name === 'call_bytes') ? i.args.cmd === cmd : i.name === cmd)
  .map((i) => (i.name === 'call' || i.name === 'call_bytes' ? i.args.args : i.args));

// Waits until the host has seen `n` calls of `cmd` (those whose arguments
// `which` takes); answers every invocation read meanwhile (reading forgets
// them), added to `log` when one is given.
export async function seen(env, cmd, n = 1, log = [], ms = 60000, which = () => true) {
  const end = Date.now() + ms;
  for (;;) {
    log.push(...(await env.invocations()));
    if (calls(log, cmd).filter(which).length >= n) return log;
    if (Date.now() > end) throw new Error(`the host saw ${calls(log, cmd).filter(which).length} calls of ${cmd}, not ${n}`);
    await sleep(20);
  }
}

// An init script that watches the page's bridge calls from the page's side:
// `bridge.sent` lists each command at the moment the page sends it, so that a
// test can tell what one step caused (and what it did not) without waiting
// for the host; `bridge.read[cmd]` counts the answers the page has read;
// `bridge.hold(cmd)` keeps the answer of cmd's next call from the page until
// `bridge.release(cmd)`, so that answers arrive in the order a test needs.
export function watchBridge() {
  const gates = {};
  const bridge = {
    sent: [],
    read: {},
    hold(cmd) {
      let release;
      gates[cmd] = { gate: new Promise((resolve) => { release = resolve; }), release, taken: false };
    },
    release(cmd) {
      gates[cmd].release();
    },
  };
  window.bridge = bridge;
  const fetchBefore = window.fetch;
  window.fetch = async (url, init) => {
    if (!String(url).endsWith('/invoke') || !init || typeof init.body !== 'string') return fetchBefore(url, init);
    const { name, args } = JSON.parse(init.body);
    const cmd = name === 'call' || name === 'call_bytes' ? args.cmd : name;
    bridge.sent.push(cmd);
    const held = gates[cmd] && !gates[cmd].taken ? gates[cmd] : null;
    if (held) held.taken = true;
    const response = await fetchBefore(url, init);
    if (held) await held.gate;
    const count = () => { bridge.read[cmd] = (bridge.read[cmd] || 0) + 1; };
    for (const how of ['text', 'arrayBuffer']) {
      const read = response[how].bind(response);
      response[how] = async () => {
        try {
          return await read();
        } finally {
          count();
        }
      };
    }
    return response;
  };
}

// The page with a running install (the menu's badge) in both themes, then in the phone layout.
export async function contentShots(env, page, name) {
  await env.script('poll', [{ value: { stamp: 'r', jobs: [{ id: 1, name: 'Coach', state: 'copying' }], instances: [], ended: [] } }]);
  await page.evaluate(async () => (await m()).pollNow());
  await until(page, () => document.querySelector('.nav-item[data-page="mods"] .nav-badge'));
  for (const theme of ['dark', 'light']) {
    await page.evaluate((th) => { document.documentElement.dataset.theme = th; return document.fonts.ready; }, theme);
    await page.screenshot({ path: join(screenshots(), `${name}-${theme}.png`), fullPage: true });
  }
  const phone = await env.open('/index.html', { bridge: 'phone', init: modules, viewport: { width: 400, height: 800 } });
  await started(phone);
  await phone.evaluate(async (p) => (await m()).set({ page: p }), name);
  await until(phone, (p) => document.querySelector(`.${p}-page h1`), name);
  await phone.evaluate(() => document.fonts.ready);
  await phone.screenshot({ path: join(screenshots(), `${name}-phone.png`), fullPage: true });
  await env.script('poll', [{ real: true }]);
}
