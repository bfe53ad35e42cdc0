// The desktop window's bridge object, over the page host's HTTP transport:
// invocations are POST /invoke, events arrive as server-sent events from
// /events. Runs before any page script, as the window's injected script does.
(function () {
  'use strict';
  const listeners = new Map();

  function dispatch(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const handler of [...set]) {
      try { handler(payload); } catch (e) { console.error(e); }
    }
  }

  const source = new EventSource('/events');
  const known = new Set();
  function follow(event) {
    if (known.has(event)) return;
    known.add(event);
    source.addEventListener(event, (e) => dispatch(event, JSON.parse(e.data)));
  }
  // Tests wait for this before they push events, so that none is lost.
  const connected = new Promise((resolve) => source.addEventListener('open', () => resolve(), { once: true }));

  async function invoke(name, args) {
    const response = await fetch('/invoke', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ name, args: args === undefined ? {} : args }),
    });
    if (!response.ok) throw new Error(await response.text());
    if ((response.headers.get('Content-Type') || '').startsWith('application/octet-stream')) {
      return response.arrayBuffer();
    }
    return JSON.parse(await response.text());
  }

  function listen(event, handler) {
    follow(event);
    if (!listeners.has(event)) listeners.set(event, new Set());
    const own = (payload) => handler(payload);
    listeners.get(event).add(own);
    return () => { listeners.get(event).delete(own); };
  }

  Object.defineProperty(window, '__KELVARA__', {
    value: Object.freeze({ invoke, listen, __dispatch: dispatch, __connected: connected }),
    enumerable: false,
  });
})();
