// What the bus preview and route map tests share: a page host whose game
// program is the fake engine, its preview service scripted through a file.
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setup } from './harness.mjs';

// {cmd: [step, ...]} for the fake service (testing/fake-kelvara/service_mode.cpp);
// each write starts its counts of requests and frames again.
export function serviceScript() {
  const file = join(mkdtempSync(join(tmpdir(), 'kelvara-service-')), 'script.json');
  let written = 0;
  const write = (steps = {}) => writeFileSync(file, JSON.stringify({ ...steps, written: ++written }));
  write();
  return { file, write };
}

export async function setupViews(city = '3', { webgl = false } = {}) {
  const script = serviceScript();
  const env = await setup({ engine: true, env: { FAKE_SERVICE_SCRIPT: script.file, FAKE_SERVICE_CITY: city } }, { webgl });
  return { env, script };
}

// The colour of the fake service's n-th frame (city.hpp).
export const frameColour = (n) => [(n * 37) % 256, 128, 255 - ((n * 37) % 256)];

export const near = (a, b, by = 10) => a.length === b.length && a.every((v, i) => Math.abs(v - b[i]) <= by);

// The frame number whose colour the canvas shows in its middle, 0 for none.
export async function shownFrame(page, selector = '.bus-preview-canvas') {
  const rgb = await page.evaluate((sel) => {
    const canvas = document.querySelector(sel);
    if (!canvas || !canvas.width) return null;
    const d = canvas.getContext('2d').getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data;
    return [d[0], d[1], d[2]];
  }, selector);
  if (!rgb) return 0;
  for (let n = 1; n < 200; n += 1) if (near(rgb, frameColour(n))) return n;
  return 0;
}

// A preview-frame answer made by hand: the length (or `length`), the head, the JPEG bytes.
export function frameBytes(head, jpeg = Buffer.alloc(0), length) {
  const text = Buffer.from(typeof head === 'string' ? head : JSON.stringify(head));
  const n = Buffer.alloc(4);
  n.writeUInt32LE(length ?? text.length);
  return Buffer.concat([n, text, jpeg]).toString('base64');
}

export const released = (env) => fetch(`${env.host.url}test/launched`, { method: 'POST' });
