// Round trips of 1,000 small invocations, one after another and all in flight,
// beside two baselines measured in the same page: a promise that resolves at
// once (no bridge at all) and a name the bridge refuses on the event loop (the
// bridge without a worker).
const bridge = window.__KELVARA__;
const N = 1000;
const now = () => performance.now();

function summary(times, total) {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { per_second: Math.round((N * 1000) / total), median_ms: at(0.5), p99_ms: at(0.99) };
}

// The page's clock ticks in whole milliseconds: each sample is the mean of a
// group of 10 calls one after another.
const GROUP = 10;
async function oneByOne(fn) {
  const times = [];
  const start = now();
  for (let g = 0; g < N / GROUP; g += 1) {
    const s = now();
    for (let i = 0; i < GROUP; i += 1) await fn(g * GROUP + i).catch(() => {});
    times.push((now() - s) / GROUP);
  }
  return summary(times, now() - start);
}

async function inFlight(fn) {
  const start = now();
  await Promise.all(Array.from({ length: N }, (_, i) => fn(i).catch(() => {})));
  return { per_second: Math.round((N * 1000) / (now() - start)) };
}

const cases = {
  'promise only (baseline)': () => Promise.resolve(1),
  'refused name, no worker (baseline)': (i) => bridge.invoke('Call', { n: i }),
  'call through a worker': (i) => bridge.invoke('call', { cmd: 'bench_probe', args: { n: i } }),
};

async function main() {
  const first = now();
  await bridge.invoke('call', { cmd: 'bench_probe', args: {} }).catch(() => {});
  const results = { first_call_ms: now() - first, since_navigation_start_ms: now() };
  for (const [name, fn] of Object.entries(cases)) {
    results[name] = { one_by_one: await oneByOne(fn), in_flight: await inFlight(fn) };
  }
  await bridge.invoke('selftest_done', { report: { failed: [], passed: [], bench: results } });
}

main();
