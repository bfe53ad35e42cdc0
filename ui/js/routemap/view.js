// One shown route map: its view (centre and scale, easing to an aim), the
// ground on the GPU or the page's own pictures and the marks over them; its
// input is input.js. The component (../routemap.js) hands it props and data.
import { load, surfaceOf, surfaceNow, withSurface, readGround } from './data.js';
import { startGl, upload, forget, drawGround, colourOf } from './gl.js';
import { LOOKS, lookName, cssColour } from './looks.js';
import { wantPicture } from './paint.js';
import { screenOf, drawRoute, drawStops, drawEntries, drawEditorStops } from './marks.js';
import { listen } from './input.js';

const BUSY_MS = 150;

const lodOf = (mpp) => [0.7, 2.2, 3.5, 6].map((mark) => (mpp < mark ? 1 : 0)).join('');

export class MapView {
  constructor(box, groundCanvas, overlay, report) {
    Object.assign(this, { box, groundCanvas, overlay, report });
    this.props = { stops: null, entry: -1, editor: null };
    this.source = null;
    this.data = null;
    this.editorRoute = null;
    this.view = null;
    this.aim = null;
    this.animating = false;
    this.busy = false;
    this.drag = null;
    this.size = { W: 0, H: 0, dpr: 1 };
    this.gl = undefined;
    this.glLost = false;
    this.ground = { key: '', built: null, asking: null, failed: false, palette: null };
    this.pictures = { base: null, whole: null, job: null, spare: null };
    this.hoverEntry = null;
    this.hoverStop = null;
    this.reading = 0;
    this.stopped = false;
    listen(this);
  }

  // --- data -------------------------------------------------------------

  tryGl() {
    if (this.gl !== undefined) return;
    this.gl = startGl(this.groundCanvas);
  }

  glUsable() {
    return !!this.gl && !this.glLost;
  }

  setSource(map, date, trip, mode) {
    const key = [map, date, trip, mode].join('|');
    if (this.source && this.source.key === key) return;
    const before = this.source;
    this.source = { map, date, trip, mode, key };
    const token = ++this.reading;
    if (!before || before.map !== map || before.date !== date) this.forgetGround();
    if (!map) {
      this.data = null;
      this.report({ status: 'idle' });
      this.requestDraw();
      return;
    }
    this.tryGl();
    this.report({ status: 'reading' });
    if (!this.glUsable()) this.askSurface();
    load(map, date, trip, mode).then((data) => {
      if (this.stopped || token !== this.reading) return;
      this.data = data.error ? data : withSurface(data, surfaceNow(map, date));
      this.refit = true;
      this.reportData();
      this.requestDraw();
    });
  }

  // The surface for the page's own drawing; merged into the data shown when it comes.
  askSurface() {
    const { map, date } = this.source || {};
    if (!map) return;
    surfaceOf(map, date).then((surface) => {
      if (this.stopped || !surface || !this.data || this.data.error) return;
      if (!this.source || this.source.map !== map || this.source.date !== date) return;
      if (this.data.package === surface.package && this.data.layers === surface.layers) return;
      this.data = withSurface(this.data, surface);
      this.reportData();
      this.requestDraw();
    });
  }

  // The same map, date and trip asked again after a failed read ("Try again").
  retry() {
    const s = this.source;
    if (!s) return;
    this.source = null;
    this.setSource(s.map, s.date, s.trip, s.mode);
  }

  reportData() {
    const d = this.data;
    if (d.error) {
      this.report({ status: 'failed', error: d.error, unread: d.unread || '', credit: '', counts: null });
      return;
    }
    this.report({
      status: 'shown',
      error: '',
      unread: '',
      credit: d.credit || (d.package && d.package.credit) || '',
      counts: { roads: d.roads.length, stops: d.stops.length, entries: d.entries.length },
    });
  }

  setEditorTrip(map, date, trip) {
    const token = (this.editorToken = (this.editorToken || 0) + 1);
    if (!trip || !map) {
      this.editorRoute = null;
      this.requestDraw();
      return;
    }
    load(map, date, trip, 'route').then((data) => {
      if (this.stopped || token !== this.editorToken) return;
      this.editorRoute = data.error ? null : data;
      const points = this.editorRoute && this.editorRoute.route.some((line) => line.length >= 2);
      if (points && this.props.editor && this.props.editor.fit !== false) this.refit = true;
      this.requestDraw();
    });
  }

  // Called after every render of the component: the map is drawn again only
  // when what it shows changed (the cards, the entry, the editor's state), not
  // for every redraw of the page around it.
  setProps(props) {
    const shown = (p) => JSON.stringify([p.stops, p.entry, p.editor, typeof p.inset === 'function']);
    const changed = !this.props || shown(props) !== shown(this.props);
    this.props = props;
    if (changed) this.requestDraw();
  }

  forgetGround() {
    this.ground = { key: `${Math.random()}`, built: null, asking: null, failed: false, palette: null };
    if (this.gl) forget(this.gl);
  }

  // --- view -------------------------------------------------------------

  fit() {
    const { W, H } = this.size;
    const route = (this.props.editor ? this.editorRoute && this.editorRoute.route : this.data.route) || [];
    let b = [Infinity, Infinity, -Infinity, -Infinity];
    for (const line of route) {
      for (let i = 0; i + 1 < line.length; i += 2) {
        b = [Math.min(b[0], line[i]), Math.min(b[1], line[i + 1]), Math.max(b[2], line[i]), Math.max(b[3], line[i + 1])];
      }
    }
    if (b[0] === Infinity) b = [this.data.lo[0], this.data.lo[1], this.data.hi[0], this.data.hi[1]];
    const withInset = typeof this.props.inset === 'function';
    const inset = (withInset && this.props.inset(this.box)) || {};
    const [l, t, r, bo] = ['l', 't', 'r', 'b'].map((k) => (Number.isFinite(inset[k]) ? inset[k] : 0));
    const fw = Math.max(W - l - r, W / 3);
    const fh = Math.max(H - t - bo, H / 3);
    const scale = Math.max((b[2] - b[0]) / Math.max(fw - (withInset ? 220 : 80), fw / 2),
      (b[3] - b[1]) / Math.max(fh - (withInset ? 90 : 60), fh / 2), 0.2);
    const ox = Math.min(l, W - fw) + fw / 2 - W / 2;
    const oy = Math.min(t, H - fh) + fh / 2 - H / 2;
    return { cx: (b[0] + b[2]) / 2 - ox * scale, cy: (b[1] + b[3]) / 2 + oy * scale, mpp: scale, zoom: null };
  }

  flyTo(aim) {
    if (!this.view) return;
    this.aim = aim;
    this.animating = true;
    this.lastStep = null;
    this.requestDraw();
  }

  focus(focus) {
    if (!this.view || !Number.isFinite(focus.x) || !Number.isFinite(focus.y)) return;
    const mpp = Number.isFinite(focus.mpp) ? focus.mpp : Math.min(this.view.mpp, 2.5);
    this.flyTo({ cx: focus.x, cy: focus.y, mpp, zoom: null });
  }

  moving() {
    return this.busy || this.animating || !!this.drag;
  }

  markMoving() {
    this.busy = true;
    this.requestDraw();
    clearTimeout(this.busyTimer);
    this.busyTimer = setTimeout(() => {
      if (this.drag) return;
      this.busy = false;
      this.requestDraw();
    }, BUSY_MS);
  }

  animate() {
    const { W, H } = this.size;
    const now = performance.now();
    const dt = Math.min(this.lastStep == null ? 16 : now - this.lastStep, 100);
    this.lastStep = now;
    const k = 1 - Math.exp(-dt / 1000 * 14);
    const v = this.view;
    const a = this.aim;
    v.mpp = Math.exp(Math.log(v.mpp) + (Math.log(a.mpp) - Math.log(v.mpp)) * k);
    const follow = () => {
      const z = a.zoom;
      v.cx = z.wx - (z.px - W / 2) * v.mpp;
      v.cy = z.wy + (z.py - H / 2) * v.mpp;
    };
    if (a.zoom) follow();
    else {
      v.cx += (a.cx - v.cx) * k;
      v.cy += (a.cy - v.cy) * k;
    }
    const near = Math.abs(Math.log(v.mpp / a.mpp)) < 0.002 &&
      (a.zoom || Math.hypot(a.cx - v.cx, a.cy - v.cy) / v.mpp < 0.3);
    if (near) {
      v.mpp = a.mpp;
      if (a.zoom) follow();
      else {
        v.cx = a.cx;
        v.cy = a.cy;
      }
      this.animating = false;
      this.lastStep = null;
    }
    this.markMoving();
  }

  // --- drawing ----------------------------------------------------------

  requestDraw() {
    if (this.stopped || this.drawPending) return;
    this.drawPending = true;
    const run = () => {
      cancelAnimationFrame(this.frame);
      clearTimeout(this.drawTimer);
      if (!this.drawPending) return;
      this.drawPending = false;
      this.draw();
    };
    this.frame = requestAnimationFrame(run);
    this.drawTimer = setTimeout(run, 100);
  }

  measure() {
    const W = this.box.clientWidth;
    const H = this.box.clientHeight;
    const dpr = window.devicePixelRatio || 1;
    this.size = { W, H, dpr };
    for (const canvas of [this.groundCanvas, this.overlay]) {
      const w = Math.round(W * dpr);
      const h = Math.round(H * dpr);
      if (canvas.width !== w || canvas.height !== h) {
        canvas.width = w;
        canvas.height = h;
      }
    }
    return W > 0 && H > 0;
  }

  draw() {
    if (this.stopped || !this.measure()) return;
    const look = LOOKS[lookName()];
    this.look = look;
    const ctx = this.overlay.getContext('2d');
    const { W, H, dpr } = this.size;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.clearRect(0, 0, W, H);
    const data = this.data;
    if (!data || data.error) {
      if (this.glUsable()) drawGround({ ...this.gl, runs: [] }, { cx: 0, cy: 0, mpp: 1 }, this.size, look.land);
      return;
    }
    if (!this.view) {
      this.view = this.fit();
      this.aim = { ...this.view };
      this.refit = false;
    } else if (this.refit) {
      this.refit = false;
      this.flyTo(this.fit());
    }
    if (this.animating) this.animate();
    this.tryGl();
    const palette = this.ground.palette || {};
    const onGpu = this.glUsable() && !this.ground.failed;
    if (onGpu) {
      this.wantGround(look);
      drawGround(this.gl, this.view, this.size, cssColour(palette.land, look.land));
    }
    if (onGpu && this.ground.built) {
      // The ground shows through the cleared overlay.
    } else {
      wantPicture(this, look);
      ctx.fillStyle = look.land;
      ctx.fillRect(0, 0, W, H);
      for (const picture of [this.pictures.whole, this.pictures.base]) {
        if (picture && picture.map === this.source.map) this.blit(ctx, picture);
      }
    }
    const up = onGpu && !!this.ground.built;
    const colours = {
      route: up ? cssColour(palette.route, look.route) : look.route,
      edge: up ? cssColour(palette.route_edge, look.routeEdge) : look.routeEdge,
      card: up ? cssColour(palette.card, look.card) : look.card,
      cardText: up ? cssColour(palette.card_text, look.text) : look.text,
      shadow: look.cardShadow,
    };
    const at = screenOf(this.view, this.size);
    const editor = this.props.editor;
    const route = editor ? this.editorRoute && this.editorRoute.route : data.route;
    drawRoute(ctx, route, at, colours.edge, colours.route);
    const placed = [];
    this.shownCards = drawStops(ctx, editor && this.editorRoute ? this.editorRoute : data, at, this.size, look, colours, this.props.stops, placed);
    if (editor) drawEditorStops(ctx, data, at, this.size, look, colours, editor, this.hoverStop, this.view.mpp, placed);
    else drawEntries(ctx, data, at, this.size, look, this.hoverEntry, this.props.entry);
    if (this.animating) this.requestDraw();
  }

  blit(ctx, picture) {
    const s = picture.view.mpp / this.view.mpp;
    const [x, y] = screenOf(this.view, this.size)(picture.view.cx, picture.view.cy);
    const w = (picture.pw / picture.dpr) * s;
    const h = (picture.ph / picture.dpr) * s;
    ctx.drawImage(picture.canvas, x - w / 2, y - h / 2, w, h);
  }

  wantGround(look) {
    const g = this.ground;
    if (g.asking || g.failed || !this.source) return;
    const { W, H } = this.size;
    const { cx, cy, mpp } = this.view;
    const light = look.name === 'light';
    const lod = lodOf(mpp);
    const b = g.built;
    const fresh = b && b.light === light && b.lod === lod && Math.hypot(b.at[0] - cx, b.at[1] - cy) <= 0.35 * b.reach &&
      mpp / b.mpp <= 1.7 && b.mpp / mpp <= 1.7;
    const covers = b && b.light === light && Math.abs(b.at[0] - cx) + (W / 2) * mpp <= b.reach &&
      Math.abs(b.at[1] - cy) + (H / 2) * mpp <= b.reach;
    if (fresh || (this.moving() && covers)) return;
    const ask = { at: [cx, cy], reach: Math.max(500, Math.max(W, H) * mpp * 0.8), mpp, light, lod };
    g.asking = ask;
    const { map, date } = this.source;
    readGround(map, date, ask.at, ask.reach, mpp, light).then((ground) => {
      if (this.stopped || this.ground !== g) return;
      g.asking = null;
      if (!this.glUsable()) return;
      upload(this.gl, ground);
      g.built = ask;
      g.palette = ground.palette;
      this.requestDraw();
    }, () => {
      if (this.stopped || this.ground !== g) return;
      g.asking = null;
      g.failed = true;
      this.askSurface();
      this.requestDraw();
    });
  }

  // --- lifetime -------------------------------------------------------

  stop() {
    this.stopped = true;
    this.unlisten();
    cancelAnimationFrame(this.frame);
    clearTimeout(this.drawTimer);
    clearTimeout(this.busyTimer);
    if (this.pictures.job) this.pictures.job.run.stop();
  }
}

export { colourOf };
