// Where a page test file's tests go: to Node's test runner when the file runs
// alone (`node --test FILE`), or to run.mjs, which loads every file into one
// process (one playwright, one chromium) and runs them itself.
import * as node from 'node:test';

let loading = null;

// run.mjs: the tests and hooks of the file imported next go into `file`
// ({test, before, after, afterEach}: lists of their arguments); null ends it.
export function loadInto(file) {
  loading = file;
}

const kind = (name) => (...args) => (loading ? loading[name].push(args) : node[name](...args));
export const test = kind('test');
export const before = kind('before');
export const after = kind('after');
export const afterEach = kind('afterEach');
