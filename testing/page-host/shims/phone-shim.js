// The phone host's side of the bridge, over the page host's HTTP transport:
// RuvoLauncher.call(id, name, json) is answered through window.__ruvoReply,
// events arrive as DOM events named "ruvo:" and the event name. Byte commands
// are fetched by the page itself from the scheme's local host (tests route
// those requests to the page host's /bytes/).
(function () {
  'use strict';
  const source = new EventSource('/events');
  const connected = new Promise((resolve) => source.addEventListener('open', () => resolve(), { once: true }));
  const known = new Set();

  function follow(event) {
    if (known.has(event)) return;
    known.add(event);
    source.addEventListener(event, (e) => {
      window.dispatchEvent(new CustomEvent('ruvo:' + event, { detail: JSON.parse(e.data) }));
    });
  }
  // The phone host delivers every event it has; the page host learns the names as tests push them.
  for (const event of ['games-ended', 'vehicles-progress', 'game-crashed', 'game-disconnected']) follow(event);

  async function call(id, name, json) {
    let ok = false;
    let text = '';
    try {
      const response = await fetch('/invoke', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ name: 'call', args: { cmd: name, args: JSON.parse(json) } }),
      });
      ok = response.ok;
      text = await response.text();
    } catch (e) {
      text = String(e && e.message ? e.message : e);
    }
    window.__ruvoReply(id, ok, text);
  }

  Object.defineProperty(window, 'RuvoLauncher', {
    value: Object.freeze({ call: (id, name, json) => { call(id, name, json); }, __connected: connected, __follow: follow }),
    enumerable: false,
  });
})();
