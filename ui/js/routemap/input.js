// A shown route map's input: the pointer drags and clicks (an entry point, or
// a stop in the editor), hovering marks, the wheel zooms about the pointer;
// and what makes it draw again (a lost and restored GPU context, the box's
// size, the theme, the fonts, the screen's pixel ratio).
import { screenOf, nearest } from './marks.js';

// How far the wheel zooms in and out, in metres per pixel.
export const MIN_MPP = 0.15;
export const MAX_MPP = 200;

function pointAt(view, e) {
  const r = view.box.getBoundingClientRect();
  return [e.clientX - r.left, e.clientY - r.top];
}

function hover(view, px, py) {
  if (!view.data || view.data.error || !view.view) return;
  const at = screenOf(view.view, view.size);
  if (view.props.editor) {
    const stop = nearest(view.data.busstops, at, px, py, 11);
    const id = stop ? stop.id : null;
    if (id !== view.hoverStop) {
      view.hoverStop = id;
      view.box.style.cursor = id !== null ? 'pointer' : '';
      view.requestDraw();
    }
  } else {
    const entry = nearest(view.data.entries, at, px, py, 12);
    const index = entry ? entry.index : null;
    if (index !== view.hoverEntry) {
      view.hoverEntry = index;
      view.requestDraw();
    }
  }
}

// Listens to the pointer, the wheel, the GPU's context, the box's size, the
// theme, the fonts and the screen's pixel ratio; `view.unlisten` ends it.
export function listen(view) {
  const box = view.box;
  const on = (target, name, fn, options) => {
    target.addEventListener(name, fn, options);
    return () => target.removeEventListener(name, fn, options);
  };
  const down = (e) => {
    if (!view.view || (e.button !== undefined && e.button !== 0)) return;
    view.drag = { x: e.clientX, y: e.clientY, distance: 0, id: e.pointerId };
    view.animating = false;
    view.aim = { ...view.view, zoom: null };
    try {
      box.setPointerCapture(e.pointerId);
    } catch {
      // A pointer that is already gone cannot be captured.
    }
  };
  const move = (e) => {
    const d = view.drag;
    if (d && e.pointerId === d.id) {
      const dx = e.clientX - d.x;
      const dy = e.clientY - d.y;
      d.x = e.clientX;
      d.y = e.clientY;
      view.view.cx -= dx * view.view.mpp;
      view.view.cy += dy * view.view.mpp;
      view.aim = { ...view.view, zoom: null };
      d.distance += Math.abs(dx) + Math.abs(dy);
      view.markMoving();
      return;
    }
    if (!d) hover(view, ...pointAt(view, e));
  };
  const up = (e) => {
    const d = view.drag;
    if (!d || e.pointerId !== d.id) return;
    view.drag = null;
    if (d.distance > 0) {
      view.busy = false;
      view.requestDraw();
    }
    if (d.distance >= 5 || !view.data || view.data.error) return;
    const [px, py] = pointAt(view, e);
    const at = screenOf(view.view, view.size);
    const editor = view.props.editor;
    if (editor) {
      const stop = nearest(view.data.busstops, at, px, py, 11);
      if (stop && typeof editor.onStop === 'function') editor.onStop(stop.id, e);
    } else {
      const entry = nearest(view.data.entries, at, px, py, 12);
      if (entry && typeof view.props.onEntry === 'function') view.props.onEntry(entry.index);
    }
  };
  const leave = () => {
    if (view.hoverEntry !== null || view.hoverStop !== null) {
      view.hoverEntry = null;
      view.hoverStop = null;
      box.style.cursor = '';
      view.requestDraw();
    }
  };
  const wheel = (e) => {
    e.preventDefault();
    if (!view.view) return;
    const s = e.deltaMode === 1 || e.deltaMode === 2 ? 0.05 : 0.0025;
    const k = Math.exp(Math.max(-1, Math.min(1, e.deltaY * s)) * 0.6);
    const from = view.animating && view.aim && view.aim.zoom ? view.aim.mpp : view.view.mpp;
    const mpp = Math.max(MIN_MPP, Math.min(MAX_MPP, from * k));
    const [px, py] = pointAt(view, e);
    const { W, H } = view.size;
    const v = view.view;
    const zoom = { px, py, wx: v.cx + (px - W / 2) * v.mpp, wy: v.cy - (py - H / 2) * v.mpp };
    view.flyTo({ mpp, zoom });
  };
  const lost = (e) => {
    e.preventDefault();
    view.glLost = true;
    view.requestDraw();
  };
  const restored = () => {
    view.glLost = false;
    view.gl = undefined;
    view.forgetGround();
    view.requestDraw();
  };
  const redraw = () => view.requestDraw();
  const offs = [
    on(box, 'pointerdown', down), on(box, 'pointermove', move), on(box, 'pointerup', up),
    on(box, 'pointercancel', up), on(box, 'pointerleave', leave), on(box, 'wheel', wheel, { passive: false }),
    on(view.groundCanvas, 'webglcontextlost', lost), on(view.groundCanvas, 'webglcontextrestored', restored),
  ];
  const sized = new ResizeObserver(redraw);
  sized.observe(box);
  const theme = new MutationObserver(redraw);
  theme.observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
  document.fonts.ready.then(redraw);
  let ratio = null;
  const watchRatio = () => {
    if (view.stopped) return;
    ratio = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    ratio.addEventListener('change', onRatio, { once: true });
  };
  const onRatio = () => {
    redraw();
    watchRatio();
  };
  watchRatio();
  view.unlisten = () => {
    offs.forEach((off) => off());
    sized.disconnect();
    theme.disconnect();
    if (ratio) ratio.removeEventListener('change', onRatio);
  };
}
