/*
 * Supplies two self-contained scripts as views of string literals, which stay valid for the whole
 * run. One gives the page its object for invoking commands and hearing events; the other cancels
 * default actions of a web browser. Each is wrapped in a function called at once, so its helper
 * names do not become globals of the page.
 */
#include "page_scripts.hpp"

namespace kelvara_launcher_app::page_scripts {

// window.__KELVARA__: invoke(name, args) -> Promise, listen(event, handler) -> unlisten.
// The shell pushes events through __dispatch with JSON data only.
std::string_view bridge() {
  // The first line makes a second run harmless: the property is not configurable, and defining it
  // again would throw. Depth counts the message itself as 1, so `args` is level 2 and the inner
  // `args` of a `call` level 3, which leaves it 254 levels. Each `listen` wraps its handler in a
  // new entry, so one handler registered twice is called twice and each unlisten removes only its
  // own. Dispatch walks a copy of the set, so handlers may unlisten meanwhile, and rethrows errors
  // from a timer so that the remaining handlers still run.
  return R"JS((() => {
  if (window.__KELVARA__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const port = handlers && handlers.kelvara;
  const listeners = new Map();
  let next = 0;
  const asError = (e) => {
    if (e instanceof Error) return e;
    if (typeof e === 'string') return new Error(e);
    return new Error(e && typeof e.message === 'string' ? e.message : String(e));
  };
  // Byte answers arrive as Base64 text.
  const toBuffer = (text) => {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i += 1) bytes[i] = raw.charCodeAt(i);
    return bytes.buffer;
  };
  // A message nested far deeper than the launcher reads is dropped on its way
  // without a word, and its promise would never settle: such a message is
  // refused here, with the launcher's own text. Walked without recursion, each
  // object once.
  const MAX_DEPTH = 256;
  const tooDeep = (value) => {
    const seen = new WeakSet();
    const open = [[value, 1]];
    while (open.length > 0) {
      const [v, depth] = open.pop();
      if (v === null || typeof v !== 'object' || seen.has(v) || ArrayBuffer.isView(v) || v instanceof ArrayBuffer) continue;
      if (depth > MAX_DEPTH) return true;
      seen.add(v);
      for (const key of Object.keys(v)) open.push([v[key], depth + 1]);
    }
    return false;
  };
  const bridge = {
    invoke(name, args) {
      if (!port) return Promise.reject(new Error('the launcher bridge is not available'));
      next += 1;
      const message = { id: next, name: String(name), args: args === undefined ? {} : args };
      if (tooDeep(message)) {
        return Promise.reject(new Error(`an invocation is JSON nested at most ${MAX_DEPTH} levels deep`));
      }
      let pending;
      try {
        pending = port.postMessage(message);
      } catch (e) {
        return Promise.reject(asError(e));
      }
      const bytes = name === 'call_bytes';
      return Promise.resolve(pending).then((v) => (bytes ? toBuffer(v) : v), (e) => { throw asError(e); });
    },
    listen(event, handler) {
      const key = String(event);
      let set = listeners.get(key);
      if (!set) {
        set = new Set();
        listeners.set(key, set);
      }
      const entry = (payload) => handler(payload);
      set.add(entry);
      return () => { set.delete(entry); };
    },
    __dispatch(event, payload) {
      const set = listeners.get(event);
      if (!set) return;
      for (const entry of Array.from(set)) {
        try {
          entry(payload);
        } catch (e) {
          setTimeout(() => { throw e; });
        }
      }
    },
  };
  Object.defineProperty(window, '__KELVARA__', {
    value: Object.freeze(bridge), writable: false, configurable: false, enumerable: false,
  });
})();
)JS";
}

// Reload, history, find, print, source and developer-tool keys; the context menu
// outside editable fields; the mouse's back and forward buttons; a file dropped
// where nothing handles it (it would replace the page).
std::string_view browser_behaviour() {
  // The key listener runs in the capture phase, before handlers deeper in the page. It cancels
  // only the default action, so those handlers still receive the key. Ctrl+F, for example, is
  // blocked because `f` is in the set; Shift does not matter, since the letter is lowercased
  // first. Backspace stays usable in editable fields. The file listeners run in the bubbling phase
  // instead, after the page's own, and step in only when none of those has cancelled the event.
  return R"JS((() => {
  const DEBUG = false;
  const editable = (t) => !!t && (t.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(t.tagName));
  const letter = (e, set) => typeof e.key === 'string' && e.key.length === 1 && set.includes(e.key.toLowerCase());
  window.addEventListener('keydown', (e) => {
    const k = e.key;
    const mod = e.ctrlKey || e.metaKey;
    let block = ['F5', 'F7', 'BrowserBack', 'BrowserForward', 'BrowserRefresh'].includes(k)
      || (mod && letter(e, 'rpfgju'))
      || (mod && e.shiftKey && letter(e, 'r'))
      || (e.altKey && (k === 'ArrowLeft' || k === 'ArrowRight'))
      || (k === 'Backspace' && !editable(e.target));
    const devtools = k === 'F12' || (mod && e.shiftKey && letter(e, 'ijc')) || (e.metaKey && e.altKey && letter(e, 'ijc'));
    if (devtools && !DEBUG) block = true;
    if (block) e.preventDefault();
  }, true);
  window.addEventListener('contextmenu', (e) => {
    if (!DEBUG && !editable(e.target)) e.preventDefault();
  });
  for (const type of ['mouseup', 'auxclick']) {
    window.addEventListener(type, (e) => {
      if (e.button === 3 || e.button === 4) e.preventDefault();
    });
  }
  const carriesFiles = (e) => !!e.dataTransfer && Array.from(e.dataTransfer.types || []).includes('Files');
  for (const type of ['dragover', 'drop']) {
    window.addEventListener(type, (e) => {
      if (carriesFiles(e) && !e.defaultPrevented) e.preventDefault();
    });
  }
})();
)JS";
}

}  // namespace kelvara_launcher_app::page_scripts
