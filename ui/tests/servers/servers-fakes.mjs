// Answers of the server commands inside the page, by argument: the page host
// scripts a command's answers in call order only, while the Servers page asks
// many addresses at once. An init script; `window.fake` steers it:
//   load({cmd: answers})   answers of a command: a list of {value} | {error}
//                          (the last repeats), or for server_query an object
//                          of such lists by address; commands and addresses
//                          not loaded go to the host as usual
//   holdNext(address)      the next query of the address waits for release(),
//                          which lets every waiting answer go, each in its own task
//   asked(address), inFlight(address), most()   queries made, under way now,
//                          and the most ever under way at once for one address
//   calls                  [{cmd, args}] of every faked call

// A 1x1 PNG of our own, as a data address.
export const PNG_ICON = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

export function fakeServers() {
  const answers = {};
  const used = {};
  const counts = {};
  const under = {};
  let most = 0;
  const held = new Set();
  let waiting = [];
  const fake = {
    calls: [],
    load(table) {
      for (const [cmd, value] of Object.entries(table || {})) {
        if (cmd === 'server_query' && answers.server_query) Object.assign(answers.server_query, value);
        else answers[cmd] = value;
      }
    },
    holdNext(address) {
      held.add(address);
    },
    // Every held answer goes, each in a task of its own, as the bridge delivers answers.
    release() {
      // scheduler.postTask: a fake clock in the page leaves it alone.
      for (const go of waiting.splice(0)) scheduler.postTask(go);
    },
    asked: (address) => counts[address] || 0,
    inFlight: (address) => under[address] || 0,
    most: () => most,
  };
  window.fake = fake;
  const next = (key, options) => {
    const n = used[key] || 0;
    used[key] = n + 1;
    return options[Math.min(n, options.length - 1)];
  };
  const before = window.fetch;
  window.fetch = async (url, init) => {
    if (!String(url).endsWith('/invoke') || !init || typeof init.body !== 'string') return before(url, init);
    const { name, args } = JSON.parse(init.body);
    const cmd = name === 'call' ? args.cmd : null;
    if (!cmd || !answers[cmd]) return before(url, init);
    const a = args.args || {};
    let options = answers[cmd];
    let key = cmd;
    if (cmd === 'server_query') {
      key = `q:${a.address}`;
      options = answers.server_query[a.address];
      if (!options) return before(url, init);
    }
    fake.calls.push({ cmd, args: a });
    const address = a.address;
    if (cmd === 'server_query') {
      counts[address] = (counts[address] || 0) + 1;
      under[address] = (under[address] || 0) + 1;
      most = Math.max(most, under[address]);
    }
    try {
      if (cmd === 'server_query' && held.has(address)) {
        held.delete(address);
        await new Promise((resolve) => waiting.push(resolve));
      }
      const answer = next(key, options);
      if (answer.error !== undefined) return new Response(answer.error, { status: 500 });
      return new Response(JSON.stringify(answer.value), { status: 200, headers: { 'Content-Type': 'application/json' } });
    } finally {
      if (cmd === 'server_query') under[address] -= 1;
    }
  };
}
