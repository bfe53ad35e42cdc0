// Runs the page's test files (all of them, or those whose names are given)
// with Node's test runner, a few at a time, against one chromium that every
// file connects to: a chromium costs seconds of CPU to start. Each file keeps
// its own page host and browser contexts, so that nothing of one file's
// storage or host reaches another. The report names each failing file and test.
//   node ui/tests/run.mjs [NAME...]   (NAME: "poll" or "poll.test.mjs")
// KELVARA_PAGE_JOBS sets how many files run at once.
import { spawn } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { browserOptions } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const all = readdirSync(here).filter((name) => name.endsWith('.test.mjs'));
const wanted = process.argv.slice(2).map((name) => (name.endsWith('.test.mjs') ? name : `${name}.test.mjs`));
const unknown = wanted.filter((name) => !all.includes(name));
if (unknown.length) {
  console.error(`no such page test file: ${unknown.join(', ')}`);
  process.exit(2);
}
// The longest files first, so that the last one to end is a short one.
const LONGEST = ['frame', 'duty', 'poll', 'reads', 'kit', 'bridge'].map((name) => `${name}.test.mjs`);
const order = (name) => (LONGEST.includes(name) ? LONGEST.indexOf(name) : LONGEST.length);
const files = (wanted.length ? wanted : all).sort((a, b) => order(a) - order(b) || a.localeCompare(b));

// Most of a page test is waiting for the page or the host, so one more file
// than there are cores keeps them busy.
const jobs = Number(process.env.KELVARA_PAGE_JOBS) || availableParallelism() + 1;

const server = await chromium.launchServer(browserOptions);
let code;
try {
  const child = spawn(process.execPath, ['--test', '--test-reporter=spec', `--test-concurrency=${jobs}`,
    ...files.map((name) => join(here, name))], {
    env: { ...process.env, KELVARA_BROWSER: server.wsEndpoint() },
    stdio: 'inherit',
  });
  const stop = () => child.kill('SIGTERM');
  process.once('SIGTERM', stop);
  process.once('SIGINT', stop);
  code = await new Promise((resolve) => child.once('exit', (status, signal) => resolve(status ?? (signal ? 1 : 0))));
} finally {
  await server.close();
}
process.exit(code);
