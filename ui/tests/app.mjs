// What the tests of the whole page share: waiting on the page's own state
// (from Node, so that a fake clock in the page cannot stall the wait) and
// reading the host's invocations by command.
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Evaluates `fn` in the page until it answers something truthy; that answer.
export async function until(page, fn, arg, ms = 15000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await page.evaluate(fn, arg);
    if (value) return value;
    if (Date.now() > end) throw new Error(`waited ${ms} ms in vain for ${fn}`);
    await sleep(20);
  }
}

// The page has its start-up answer (or shows why not).
export const started = (page) => until(page, async () => {
  const { S } = await import('/js/store.js');
  return S.ready || !!S.errors.boot;
});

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

// Waits until the host has seen `n` calls of `cmd`; answers every invocation
// read meanwhile (reading forgets them), added to `log` when one is given.
export async function seen(env, cmd, n = 1, log = [], ms = 15000) {
  const end = Date.now() + ms;
  for (;;) {
    log.push(...(await env.invocations()));
    if (calls(log, cmd).length >= n) return log;
    if (Date.now() > end) throw new Error(`the host saw ${calls(log, cmd).length} calls of ${cmd}, not ${n}`);
    await sleep(20);
  }
}
