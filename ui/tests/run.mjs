// Runs the page's test files (all of them, or those named) in this one
// process, a few files at a time, with one chromium for all (and one more for
// the files whose pages draw with WebGL): a Node process with playwright costs
// seconds of CPU to start, and so does a chromium. Each file keeps its own
// page host and browser contexts, so that nothing of one file's storage or
// host reaches another. Each failure is reported with its file and test.
//   node ui/tests/run.mjs [NAME...]   (NAME: "poll", "poll.test.mjs", "drive/duty" or
//                                     "drive/duty.test.mjs": a page's tests lie in its folder)
//   node ui/tests/run.mjs --worker=K  (worker K of several that share the files)
// KELVARA_PAGE_JOBS sets how many files run at once.
//
// CTest starts several workers beside its other tests. Each takes the next file
// no worker of the same CTest run has taken (a file created in a folder named
// after that run), so the files spread over the workers by how long they take
// and any worker started late finds what is left.
import { mkdirSync, openSync, closeSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { inspect } from 'node:util';
import { shareBrowsers, closeShared } from './harness.mjs';
import { loadInto } from './suite.mjs';

const here = dirname(fileURLToPath(import.meta.url));
// Every test file, named by its path below this folder ("poll.test.mjs", "drive/duty.test.mjs").
const testFiles = (dir) => readdirSync(join(here, dir), { withFileTypes: true }).flatMap((entry) => {
  const name = dir ? `${dir}/${entry.name}` : entry.name;
  if (entry.isDirectory()) return testFiles(name);
  return entry.name.endsWith('.test.mjs') ? [name] : [];
});
const all = testFiles('');
const workerArg = process.argv.find((arg) => arg.startsWith('--worker'));
const worker = workerArg !== undefined;
// Worker K of a CTest run works only where there are two cores for each worker up to K: on a
// small machine the files run two at a time beside the other tests, not eight.
if (worker && Number(workerArg.split('=')[1] || 1) > Math.max(1, Math.floor(availableParallelism() / 2))) {
  console.log('no cores left for this worker: the others take every file');
  process.exit(0);
}
// A name given without its folder stands for the one file of that name.
const found = (name) => {
  const file = name.endsWith('.test.mjs') ? name : `${name}.test.mjs`;
  if (all.includes(file)) return file;
  const matches = all.filter((path) => path.endsWith(`/${file}`));
  return matches.length === 1 ? matches[0] : null;
};
const given = process.argv.slice(2).filter((arg) => arg !== workerArg);
const wanted = given.map(found);
const unknown = given.filter((name, i) => !wanted[i]);
if (unknown.length) {
  console.error(`no such page test file: ${unknown.join(', ')}`);
  process.exit(2);
}
// The longest files first, so that the last to end is a short one.
const LONGEST = ['frame', 'drive/duty', 'reads', 'poll', 'bridge', 'kit'].map((name) => `${name}.test.mjs`);
const rank = (name) => (LONGEST.includes(name) ? LONGEST.indexOf(name) : LONGEST.length);
const names = (wanted.length ? wanted : all).sort((a, b) => rank(a) - rank(b) || a.localeCompare(b));
// Most of a page test is waiting for the page or the host: one file more
// than there are cores keeps them busy.
const jobs = Number(process.env.KELVARA_PAGE_JOBS) || availableParallelism() + 1;
// A test that hangs is named before CTest's limit ends the whole run.
const LIMIT_MS = 300000;

const files = [];
for (const name of names) {
  const file = { name, test: [], before: [], after: [], afterEach: [] };
  loadInto(file);
  try {
    await import(pathToFileURL(join(here, name)));
  } finally {
    loadInto(null);
  }
  files.push(file);
}

// A worker's files are claimed one by one as it gets to them, in a folder of
// this CTest run: its process and the time it started name it, so a later run
// with the same process number does not find the old claims. Folders of runs
// that have ended are removed.
function claims() {
  const started = (pid) => {
    try {
      return readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ').pop().split(' ')[19];
    } catch {
      return null;
    }
  };
  const base = process.env.KELVARA_PAGE_CLAIMS || join(tmpdir(), 'kelvara-page-claims');
  mkdirSync(base, { recursive: true });
  for (const old of readdirSync(base)) {
    const [pid, since] = old.split('-');
    if (started(pid) !== since) rmSync(join(base, old), { recursive: true, force: true });
  }
  const dir = join(base, `${process.ppid}-${started(process.ppid)}`);
  mkdirSync(dir, { recursive: true });
  return (file) => {
    try {
      closeSync(openSync(join(dir, file.name.replaceAll('/', '--')), 'wx'));
      return true;
    } catch (error) {
      if (error.code === 'EEXIST') return false;
      throw error;
    }
  };
}
const claim = worker ? claims() : () => true;

const failures = [];
let passed = 0;
const indent = (text) => text.split('\n').map((line) => `    ${line}`).join('\n');
function report(file, what, ms, error) {
  const line = `${file.name} › ${what} (${Math.round(ms)} ms)`;
  if (!error) {
    passed += 1;
    console.log(`✔ ${line}`);
    return;
  }
  failures.push(`${file.name} › ${what}`);
  console.log(`✖ ${line}\n${indent(inspect(error, { depth: 6 }))}`);
}
// A failure outside any test (a promise nobody waited for) fails the run too.
const stray = (error) => report({ name: 'run.mjs' }, 'outside a test', 0, error);
process.on('unhandledRejection', stray);
process.on('uncaughtException', stray);

function limited(fn, what) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} did not end within ${LIMIT_MS / 1000} s`)), LIMIT_MS);
  });
  return Promise.race([Promise.resolve().then(fn), late]).finally(() => clearTimeout(timer));
}

async function run(file) {
  let broken = null;
  for (const [fn] of file.before) {
    try {
      await limited(fn, 'a before hook');
    } catch (error) {
      broken = broken || error;
    }
  }
  for (const [name, fn] of file.test) {
    const began = performance.now();
    let error = broken;
    if (!error) {
      try {
        await limited(fn, 'the test');
      } catch (e) {
        error = e;
      }
    }
    for (const [hook] of file.afterEach) {
      try {
        await limited(hook, 'an afterEach hook');
      } catch (e) {
        error = error || e;
      }
    }
    report(file, name, performance.now() - began, error);
  }
  for (const [fn] of file.after) {
    const began = performance.now();
    try {
      await limited(fn, 'an after hook');
    } catch (error) {
      report(file, 'after its tests', performance.now() - began, error);
    }
  }
}

const began = performance.now();
shareBrowsers();
try {
  const queue = files.slice();
  await Promise.all(Array.from({ length: Math.min(jobs, queue.length) }, async () => {
    while (queue.length) {
      const file = queue.shift();
      if (claim(file)) await run(file);
      else files.splice(files.indexOf(file), 1);
    }
  }));
} finally {
  await closeShared();
}
const seconds = ((performance.now() - began) / 1000).toFixed(1);
console.log(`\n${passed} passed, ${failures.length} failed, ${files.length} files, ${seconds} s`);
if (failures.length) console.log(`failed:\n${failures.map((f) => `  ${f}`).join('\n')}`);
process.exit(failures.length ? 1 : 0);
