// The bus as the engine draws it: one JPEG per request from the preview
// service, turned by dragging and zoomed with the wheel. One request carries
// everything that changed since the previous one; at most two are under way,
// so that one picture is drawn while the engine already makes the next.
import { html, useState, useEffect, useRef } from '../vendor/preact-htm.js';
import { call, on, onPhone, logLine } from './api.js';
import { t } from './i18n.js';
import { Icon } from './icons.js';
import { Spinner, Button } from './ui.js';

export const VIEWS = [
  ['outside', 'Outside view', 'bus'],
  ['passenger', 'Passenger view', 'users'],
  ['driver', "Driver's view", 'person'],
];

const PACE_MS = 1000 / 60;
const ZOOM_STEP = 1.08;

// The preview-frame answer: a little-endian length, that many bytes of JSON
// head, then a JPEG or nothing. Every length is checked before it is used.
export function readFrame(buffer) {
  if (!(buffer instanceof ArrayBuffer) || buffer.byteLength < 4) throw new Error('the preview answer is too short');
  const n = new DataView(buffer).getUint32(0, true);
  if (n > buffer.byteLength - 4) throw new Error('the preview answer is shorter than its head');
  const head = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(new Uint8Array(buffer, 4, n)));
  if (head === null || typeof head !== 'object' || Array.isArray(head)) throw new Error('the preview head is no object');
  const rest = buffer.byteLength - 4 - n;
  return { head, jpeg: rest > 0 ? new Uint8Array(buffer, 4 + n, rest) : null };
}

// The state a head reports.
export function stateOf(head) {
  if (head.failed === true || head.ok === false) return 'failed';
  if (head.picture === true && head.busy === true) return 'switching';
  if (head.picture === true) return 'ok';
  return 'loading';
}

const reason = (e) => String((e && e.message) || e || 'no reason given');

// The request loop of one shown preview; `show` receives {state, view, views},
// {state: 'unavailable'} when the game gave no answer in time (or could not
// be asked), and {asking} whenever requests start or stop being under way.
function previewLoop(box, canvas, show) {
  const pending = { force: true, dx: 0, dy: 0, zoom: 1, view: null, dragging: false, easing: false, more: false };
  let inFlight = 0;
  let sequence = 0;
  let newest = 0;
  let drawnNumber = 0;
  let lastSent = -Infinity;
  let ended = false;
  // What the loop waits for: 'idle' (a wake), 'slot' (an answer), 'frame'.
  let waiting = null;
  let resume = null;

  const go = () => {
    const r = resume;
    resume = null;
    waiting = null;
    if (r) r();
  };
  const wake = (force) => {
    if (force) pending.force = true;
    go();
  };
  const wait = (kind) => new Promise((resolve) => {
    waiting = kind;
    resume = resolve;
    if (kind === 'frame') requestAnimationFrame(() => { if (resume === resolve) go(); });
  });
  const wanted = () => pending.more || pending.force || pending.view !== null || pending.dx !== 0 ||
    pending.dy !== 0 || pending.zoom !== 1 || pending.dragging;
  let asking = false;
  const reportAsking = () => {
    if (asking === inFlight > 0 || ended) return;
    asking = inFlight > 0;
    show({ asking });
  };
  // Nothing more is asked by itself: a new look, a resize or "Try again" asks
  // again. The reason goes to the log; the player reads the page's words.
  const stopped = (state, text) => {
    if (ended) return;
    pending.more = false;
    logLine(`bus preview: ${text}`);
    show({ state });
  };

  async function draw(number, jpeg) {
    const picture = await createImageBitmap(new Blob([jpeg], { type: 'image/jpeg' }));
    // Two decodes can end out of order: only a picture newer than the one shown is drawn.
    if (ended || number <= drawnNumber) {
      picture.close();
      return;
    }
    if (canvas.width !== picture.width || canvas.height !== picture.height) {
      canvas.width = picture.width;
      canvas.height = picture.height;
    }
    canvas.getContext('2d').drawImage(picture, 0, 0);
    picture.close();
    drawnNumber = number;
  }

  async function answered(number, soft, buffer) {
    if (ended) return;
    let failed = false;
    let frame;
    try {
      frame = readFrame(buffer);
    } catch (e) {
      stopped('failed', `the answer could not be read: ${reason(e)}`);
      return;
    }
    try {
      const { head, jpeg } = frame;
      // The picture first, so that the state never shows an empty canvas.
      if (jpeg && number > drawnNumber) await draw(number, jpeg);
      if (ended) return;
      const state = stateOf(head);
      failed = state === 'failed';
      show({
        state,
        view: typeof head.view === 'string' ? head.view : 'outside',
        views: Array.isArray(head.views) ? head.views.filter((v) => typeof v === 'string') : [],
      });
      pending.easing = head.moving === true;
      pending.more = !failed && (head.busy === true || head.moving === true || head.picture !== true);
      if (soft && !pending.more && !pending.dragging && number === newest) pending.force = true;
    } catch (e) {
      stopped('failed', `the picture could not be read: ${reason(e)}`);
      return;
    }
    if (failed && !ended) {
      pending.more = false;
      show({ state: 'failed' });
    }
  }

  function send() {
    const soft = pending.dragging || pending.easing;
    const ratio = window.devicePixelRatio || 1;
    const k = Math.min(ratio, onPhone && soft ? 1.25 : 2);
    const width = box.clientWidth || 640;
    const height = box.clientWidth ? box.clientHeight || 360 : 360;
    const args = {
      w: Math.round(width * k),
      h: Math.round(height * k),
      force: pending.force,
      dx: pending.dx,
      dy: pending.dy,
      zoom: pending.zoom,
      quality: soft ? 70 : 90,
      view: pending.view,
      soft,
    };
    const number = ++sequence;
    newest = number;
    inFlight += 1;
    reportAsking();
    lastSent = performance.now();
    Object.assign(pending, { force: false, dx: 0, dy: 0, zoom: 1, view: null });
    call('preview_frame', args)
      .then((buffer) => answered(number, soft, buffer), (e) => stopped('unavailable', `no frame: ${reason(e)}`))
      .finally(() => {
        inFlight -= 1;
        reportAsking();
        if (ended) return;
        if (waiting === 'slot' || pending.more || pending.force) go();
      });
  }

  async function run() {
    while (!ended) {
      if (document.hidden) {
        await wait('idle');
        continue;
      }
      if (inFlight >= 2) {
        await wait('slot');
        continue;
      }
      while (!ended && !document.hidden && performance.now() - lastSent < PACE_MS - 2) await wait('frame');
      if (ended || document.hidden) continue;
      send();
      await wait(wanted() ? 'frame' : 'idle');
    }
  }

  let down = null;
  const onDown = (e) => {
    if (e.button !== undefined && e.button !== 0) return;
    down = { x: e.clientX, y: e.clientY, id: e.pointerId };
    pending.dragging = true;
    try {
      box.setPointerCapture(e.pointerId);
    } catch {
      // A pointer that is already gone cannot be captured.
    }
  };
  const onMove = (e) => {
    if (!down || e.pointerId !== down.id) return;
    pending.dx += e.clientX - down.x;
    pending.dy += e.clientY - down.y;
    down.x = e.clientX;
    down.y = e.clientY;
    wake(false);
  };
  const onUp = (e) => {
    if (!down || e.pointerId !== down.id) return;
    down = null;
    pending.dragging = false;
    wake(true);
  };
  const onWheel = (e) => {
    e.preventDefault();
    if (e.deltaY > 0) pending.zoom *= ZOOM_STEP;
    else if (e.deltaY < 0) pending.zoom /= ZOOM_STEP;
    wake(false);
  };
  const onVisible = () => {
    if (!document.hidden) wake(true);
  };
  box.addEventListener('pointerdown', onDown);
  box.addEventListener('pointermove', onMove);
  box.addEventListener('pointerup', onUp);
  box.addEventListener('pointercancel', onUp);
  box.addEventListener('wheel', onWheel, { passive: false });
  document.addEventListener('visibilitychange', onVisible);
  // The observer also reports the first size, which the first request already has.
  let seenSize = `${box.clientWidth}x${box.clientHeight}`;
  const sized = new ResizeObserver((entries) => {
    const rect = entries[entries.length - 1].contentRect;
    const size = `${Math.round(rect.width)}x${Math.round(rect.height)}`;
    if (size === seenSize) return;
    seenSize = size;
    if (rect.width > 0) wake(true);
  });
  sized.observe(box);
  const unlisten = on('games-ended', () => wake(true));
  run();

  return {
    wake,
    choose(view) {
      pending.view = view;
      wake(true);
    },
    stop() {
      ended = true;
      go();
      sized.disconnect();
      unlisten();
      document.removeEventListener('visibilitychange', onVisible);
      box.removeEventListener('pointerdown', onDown);
      box.removeEventListener('pointermove', onMove);
      box.removeEventListener('pointerup', onUp);
      box.removeEventListener('pointercancel', onUp);
      box.removeEventListener('wheel', onWheel);
    },
  };
}

const keepAway = (e) => e.stopPropagation();

export function BusPreview({ look, class: extra }) {
  const box = useRef(null);
  const canvas = useRef(null);
  const loop = useRef(null);
  const [shown, setShown] = useState({ state: 'loading', view: 'outside', views: [], asking: false });
  // Bumped by "Try again": the look goes out again.
  const [tries, setTries] = useState(0);
  const [looking, setLooking] = useState(false);

  useEffect(() => {
    loop.current = previewLoop(box.current, canvas.current, (next) => setShown((before) => ({ ...before, ...next })));
    return () => {
      loop.current.stop();
      loop.current = null;
    };
  }, []);

  const lookText = look && look.bus ? JSON.stringify(look) : '';
  useEffect(() => {
    if (!lookText) {
      if (tries > 0 && loop.current) loop.current.wake(true);
      return undefined;
    }
    let live = true;
    setLooking(true);
    call('preview_look', JSON.parse(lookText)).then(() => {
      if (!live) return;
      setLooking(false);
      if (loop.current) loop.current.wake(true);
    }, (e) => {
      if (!live) return;
      setLooking(false);
      logLine(`bus preview: the look was not taken: ${reason(e)}`);
      setShown((before) => ({ ...before, state: 'unavailable' }));
    });
    return () => {
      live = false;
    };
  }, [lookText, tries]);

  const retry = () => {
    setShown((before) => ({ ...before, state: 'loading' }));
    setTries((n) => n + 1);
  };

  const { state, view, views, asking } = shown;
  const hidden = state === 'loading' || state === 'failed' || state === 'unavailable';
  // A spinner turns only while a request is under way.
  const waiting = asking || looking;
  return html`<div ref=${box} class=${['bus-preview', `is-${state}`, extra].filter(Boolean).join(' ')}>
    <canvas ref=${canvas} class="bus-preview-canvas" style=${{ visibility: hidden ? 'hidden' : 'visible' }}></canvas>
    ${state === 'loading' && html`<div class="bus-preview-overlay">${waiting && html`<${Spinner} />`}<span>${t('Preparing the preview…')}</span></div>`}
    ${state === 'switching' && waiting && html`<div class="bus-preview-corner"><${Spinner} /></div>`}
    ${state === 'failed' && html`<div class="bus-preview-overlay"><${Icon} name="bus" size=${36} />
      <span>${t('No preview of this bus')}</span></div>`}
    ${state === 'unavailable' && html`<div class="bus-preview-overlay"><${Icon} name="bus" size=${36} />
      <span class="bus-preview-long">${t('The preview is not available. The game may not be answering.')}</span>
      <span class="bus-preview-short">${t('Preview not available')}</span>
      <div onPointerDown=${keepAway} onPointerMove=${keepAway} onPointerUp=${keepAway} onWheel=${keepAway}>
        <${Button} small icon="refresh" label="Try again" title="Try again" onClick=${retry} /></div></div>`}
    ${state === 'ok' && html`<div class="bus-preview-hint">${t('Drag to turn, scroll to zoom')}</div>`}
    ${state !== 'failed' && state !== 'unavailable' && views.length >= 2 && html`<div class="bus-preview-views"
        onPointerDown=${keepAway} onPointerMove=${keepAway} onPointerUp=${keepAway} onWheel=${keepAway}>
      ${VIEWS.map(([id, label, icon]) => html`<button type="button" class=${view === id ? 'on' : ''}
          aria-pressed=${view === id} disabled=${!views.includes(id)} title=${t(label)} data-view=${id}
          onClick=${() => loop.current && loop.current.choose(id)}>
        <${Icon} name=${icon} size=${16} /><span>${t(label)}</span>
      </button>`)}
    </div>`}
  </div>`;
}
