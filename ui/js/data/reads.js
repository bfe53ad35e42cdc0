// Page data kept between visits: a page is answered at once from what was
// read last while the data is read again behind it. Only the newest read of a
// key is applied, and a failed read never replaces good data.
import { S, set, toast } from '../store.js';
import { call } from '../api.js';
import { t } from '../i18n.js';

const asked = {};
const newest = {};
// Each key's writes, one after another: a read waits for those in progress,
// so that the program never answers with what it held before the page's change.
const writing = {};

// The records this module stored for keys without good data.
const errorRecords = new WeakSet();
const put = (area, key, value) => set((s) => ({ [area]: { ...s[area], [key]: value } }));

export function reread(key, cmd, args = {}) {
  const number = (asked[key] = (asked[key] || 0) + 1);
  const before = S.cache[key];
  put('reading', key, true);
  const read = (async () => {
    let answer;
    let failure = null;
    try {
      await writing[key];
      answer = await call(cmd, args);
    } catch (e) {
      failure = e && typeof e.message === 'string' ? e.message : String(e);
    }
    // A newer read of the key was started meanwhile: its result is the answer.
    if (asked[key] !== number) return newest[key];
    put('reading', key, false);
    if (S.cache[key] !== before) {
      put('readError', key, null);
      return S.cache[key];
    }
    if (failure !== null) {
      const good = before !== undefined && !(before !== null && typeof before === 'object' && errorRecords.has(before));
      if (!good) {
        const record = { error: failure };
        errorRecords.add(record);
        put('cache', key, record);
      }
      put('readError', key, failure);
      throw new Error(failure);
    }
    put('cache', key, answer);
    put('readError', key, null);
    return answer;
  })();
  newest[key] = read;
  return read;
}

// The page's own change of a key's data: shown at once, and stored by
// `write` (a call) after the key's earlier writes; reads wait until it is done.
// Its failure is the answer's; the value shown stays for the caller to mend.
export function written(key, value, write) {
  put('cache', key, value);
  const done = Promise.resolve(writing[key]).then(write);
  const settled = done.then(() => {}, () => {});
  writing[key] = settled;
  settled.then(() => {
    if (writing[key] === settled) delete writing[key];
  });
  return done;
}

export function cached(key, cmd, args = {}) {
  const kept = S.cache[key];
  const fresh = reread(key, cmd, args);
  if (kept !== undefined) {
    fresh.catch(() => {});
    return Promise.resolve(kept);
  }
  return fresh.catch(() => null);
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function rereadUntil(key, cmd, args = {}) {
  let wait = 1000;
  for (let tries = 0; ; tries += 1) {
    try {
      return await reread(key, cmd, args);
    } catch (e) {
      if (tries === 0) toast(t(e.message), 'error');
      await pause(wait);
      wait = Math.min(wait * 2, 30000);
    }
  }
}

// Read ahead at start-up, so that their pages open at once.
export function readAhead() {
  cached('mods', 'mods_status');
  cached('servers', 'servers_get');
  cached('tutorials', 'tutorials');
  cached('keys', 'keybindings_get');
}
