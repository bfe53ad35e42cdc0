// The page's own picture of a map, for when there is no WebGL or the engine
// cannot build the ground: surface, layers and roads on a 2D canvas, drawn in
// slices of a few milliseconds so that a frame never waits for a whole city.
export const CHUNK = 1024;
export const CELL = 400;
export const SLICE = 8;
// How much larger than the box the picture of the shown part is drawn.
export const MARGIN = 1.5;

const prepared = new WeakMap();

const growBounds = (b, x, y) => {
  if (x < b[0]) b[0] = x;
  if (y < b[1]) b[1] = y;
  if (x > b[2]) b[2] = x;
  if (y > b[3]) b[3] = y;
};
const emptyBounds = () => [Infinity, Infinity, -Infinity, -Infinity];
const meets = (b, v, grow) => b[0] - grow <= v[2] && b[2] + grow >= v[0] && b[1] - grow <= v[3] && b[3] + grow >= v[1];

// A triangle list cut into chunks of CHUNK triangles, each with its bounds.
function chunks(list) {
  const out = [];
  const per = CHUNK * 6;
  for (let from = 0; from < list.length; from += per) {
    const to = Math.min(list.length, from + per);
    const bounds = emptyBounds();
    for (let i = from; i < to; i += 2) growBounds(bounds, list[i], list[i + 1]);
    out.push({ list, from, to, bounds });
  }
  return out;
}

// Lines (or rings) put into squares of CELL metres by their first point.
function cells(items) {
  const byKey = new Map();
  for (const item of items) {
    const key = `${Math.floor(item.p[0] / CELL)},${Math.floor(item.p[1] / CELL)}`;
    let cell = byKey.get(key);
    if (!cell) {
      cell = { items: [], bounds: emptyBounds() };
      byKey.set(key, cell);
    }
    cell.items.push(item);
    for (let i = 0; i + 1 < item.p.length; i += 2) growBounds(cell.bounds, item.p[i], item.p[i + 1]);
  }
  return [...byKey.values()];
}

// Built once per data set and kept with it.
export function prepare(data) {
  let p = prepared.get(data);
  if (p) return p;
  const groups = new Map();
  for (const road of data.roads || []) {
    const w = Math.round(road.w * 2) / 2;
    const key = `${road.main}|${w}`;
    if (!groups.has(key)) groups.set(key, { main: road.main, w, items: [] });
    groups.get(key).items.push(road);
  }
  p = {
    fills: data.package ? data.package.fills.map(chunks) : null,
    packageLines: data.package ? cells(data.package.lines) : [],
    land: data.layers ? data.layers.land.map(chunks) : null,
    paved: data.layers ? data.layers.paved.map(chunks) : null,
    houses: data.layers ? cells(data.layers.houses) : [],
    layerLines: data.layers ? cells(data.layers.lines) : [],
    roads: [...groups.values()].map((g) => ({ main: g.main, w: g.w, cells: cells(g.items) })),
  };
  prepared.set(data, p);
  return p;
}

function trianglePath(chunk) {
  const path = new Path2D();
  const { list, from, to } = chunk;
  for (let i = from; i + 5 < to; i += 6) {
    path.moveTo(list[i], list[i + 1]);
    path.lineTo(list[i + 2], list[i + 3]);
    path.lineTo(list[i + 4], list[i + 5]);
    path.closePath();
  }
  return path;
}

function linePath(items, ring, dx = 0, dy = 0) {
  const path = new Path2D();
  for (const { p } of items) {
    path.moveTo(p[0] + dx, p[1] + dy);
    for (let i = 2; i + 1 < p.length; i += 2) path.lineTo(p[i] + dx, p[i + 1] + dy);
    if (ring) path.closePath();
  }
  return path;
}

// The steps of one picture: each yields, so that the job can stop for the
// next frame between them. `at` is {cx, cy, mpp}; the canvas is pw × ph
// device pixels at `dpr` device pixels per CSS pixel.
export function* pictureSteps(ctx, data, look, at, pw, ph, dpr) {
  const k = dpr / at.mpp;
  const px = at.mpp; // one CSS pixel in metres
  const view = [at.cx - pw / 2 / k, at.cy - ph / 2 / k, at.cx + pw / 2 / k, at.cy + ph / 2 / k];
  const grow = 4 * px;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.fillStyle = look.land;
  ctx.fillRect(0, 0, pw, ph);
  ctx.setTransform(k, 0, 0, -k, pw / 2 - at.cx * k, ph / 2 + at.cy * k);
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  yield;
  const p = prepare(data);
  const fill = function* (list, colour, seam) {
    ctx.fillStyle = colour;
    ctx.strokeStyle = colour;
    ctx.lineWidth = seam * px;
    for (const chunk of list) {
      if (!meets(chunk.bounds, view, grow)) continue;
      const path = trianglePath(chunk);
      ctx.fill(path);
      if (seam) ctx.stroke(path);
      yield;
    }
  };
  const stroke = function* (cellList, colour, widthM, ring = false, alpha = 1) {
    ctx.strokeStyle = colour;
    ctx.lineWidth = widthM;
    ctx.globalAlpha = alpha;
    for (const cell of cellList) {
      if (!meets(cell.bounds, view, grow + widthM)) continue;
      ctx.stroke(linePath(cell.items, ring));
      yield;
    }
    ctx.globalAlpha = 1;
  };

  if (p.fills) {
    const colors = look.name === 'light' ? data.package.colors : {};
    const own = (key, fallback) => (typeof colors[key] === 'string' && CSS.supports('color', colors[key]) ? colors[key] : fallback);
    const classColour = [own('water', look.water), own('green', look.park), own('built', look.built),
      own('grass', look.grass), own('forest', look.forest), own('sport', look.sport), own('farm', look.field)];
    for (const c of [2, 6, 3, 1, 4, 5, 0]) yield* fill(p.fills[c], classColour[c], 0.8);
    const lines = data.package.lines;
    const river = own('river', look.river);
    const of = (test) => cells(lines.filter(test));
    yield* stroke(of((l) => l.c === 0 && l.w >= 5), river, 6 * px);
    yield* stroke(of((l) => l.c === 0 && l.w < 5), river, 2.4 * px);
    const rails = of((l) => l.c === 1);
    yield* stroke(rails, own('rail_edge', look.rail), 3.4 * px);
    yield* stroke(rails, own('rail', look.railDash), 1.6 * px);
    yield* stroke(of((l) => l.c === 2), own('border', look.border), 1.2 * px, false, 0.7);
  }
  if (p.land) {
    const landColour = [look.grass, look.forest, look.field, look.paved, look.sand, look.water];
    for (const c of [0, 2, 4, 3, 1, 5]) yield* fill(p.land[c], landColour[c], 0.8);
    const near = at.mpp < 2.5;
    const pavedKinds = near ? [[1, look.footEdge, look.foot], [2, look.areaEdge, look.area], [0, look.roadEdge, look.road]]
      : [[2, null, look.area], [0, null, look.road]];
    for (const [kind, edge, top] of pavedKinds) {
      if (edge) {
        ctx.strokeStyle = edge;
        ctx.lineWidth = 2 * px;
        for (const chunk of p.paved[kind]) {
          if (!meets(chunk.bounds, view, grow)) continue;
          ctx.stroke(trianglePath(chunk));
          yield;
        }
      }
      yield* fill(p.paved[kind], top, 0);
    }
    const rails = p.layerLines.map((cell) => ({ ...cell, items: cell.items.filter((l) => l.c === 0) }));
    yield* stroke(rails, look.rail, Math.max(3.4 * px, 3.6));
    if (near) {
      ctx.setLineDash([9, 9]);
      yield* stroke(rails, look.railDash, Math.max(1.4 * px, 1.3));
      ctx.setLineDash([]);
    }
    const trams = p.layerLines.map((cell) => ({ ...cell, items: cell.items.filter((l) => l.c === 1) }));
    yield* stroke(trams, look.tram, 1.3 * px);
    if (at.mpp < 6) {
      ctx.fillStyle = look.shadow;
      for (const cell of p.houses) {
        if (!meets(cell.bounds, view, grow + 5)) continue;
        for (const house of cell.items) {
          const d = Math.min(house.h, 40) * 0.12;
          ctx.fill(linePath([house], true, d, -d));
        }
        yield;
      }
      ctx.fillStyle = look.roof;
      ctx.strokeStyle = look.roofEdge;
      ctx.lineWidth = 0.8 * px;
      for (const cell of p.houses) {
        if (!meets(cell.bounds, view, grow)) continue;
        const path = linePath(cell.items, true);
        ctx.fill(path);
        ctx.stroke(path);
        yield;
      }
    }
  }
  const paved = !!data.layers && at.mpp < 2.5;
  const passes = [[false, 'edge'], [true, 'edge'], [false, 'top'], [true, 'top']];
  for (const [main, part] of passes) {
    for (const group of p.roads) {
      if (group.main !== main) continue;
      const gold = main && !paved;
      const w = paved ? Math.max(group.w - 1.2, 1.5) : group.w;
      const least = part === 'edge' ? (main ? 3.4 : 2.6) : (main ? 2.2 : 1.4);
      const width = Math.max(part === 'edge' && !paved ? w + 1.2 : w, least * px);
      const colour = part === 'edge' ? (gold ? look.mainEdge : look.roadEdge) : (gold ? look.main : look.road);
      yield* stroke(group.cells, colour, width);
    }
  }
}

// Runs `steps` in slices of SLICE ms, the first at once after the current
// task, each later one on the next animation frame or after 100 ms.
export function runSliced(steps, done) {
  let stopped = false;
  let frame = 0;
  let timer = 0;
  const slice = () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
    if (stopped) return;
    const began = performance.now();
    for (;;) {
      const step = steps.next();
      if (step.done) {
        stopped = true;
        done();
        return;
      }
      if (performance.now() - began >= SLICE) break;
    }
    frame = requestAnimationFrame(slice);
    timer = setTimeout(slice, 100);
  };
  timer = setTimeout(slice, 0);
  return {
    stop() {
      stopped = true;
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    },
    get running() { return !stopped; },
  };
}

// A shown map's own pictures, one job of slices at a time: the shown part
// with a margin around the box (a drag shows more of it at once) and, once
// that is current, the whole map at a coarse scale, which is drawn under it.
export function wantPicture(view, look) {
  const { W, H, dpr } = view.size;
  const data = view.data;
  const p = view.pictures;
  const key = `${data.id}|${look.name}|${W}x${H}@${dpr}`;
  const v = view.view;
  if (p.base && p.base.key === key && p.base.view.cx === v.cx && p.base.view.cy === v.cy && p.base.view.mpp === v.mpp) {
    wantWhole(view, look);
    return;
  }
  if (p.job && (p.job.key !== key || p.job.view.mpp !== v.mpp)) {
    p.job.run.stop();
    p.job = null;
  }
  if (view.moving() || p.job) return;
  const canvas = p.spare || document.createElement('canvas');
  p.spare = null;
  const pw = Math.ceil(W * MARGIN * dpr);
  const ph = Math.ceil(H * MARGIN * dpr);
  startJob(view, canvas, { ...v }, pw, ph, dpr, key, look, (picture) => {
    if (p.base && p.base !== p.whole) p.spare = p.base.canvas;
    p.base = picture;
  });
}

function wantWhole(view, look) {
  const p = view.pictures;
  const data = view.data;
  const key = `${data.id}|${look.name}`;
  if ((p.whole && p.whole.key === key) || p.job) return;
  const ew = data.hi[0] - data.lo[0];
  const eh = data.hi[1] - data.lo[1];
  const scale = (Math.max(ew, eh, 1) * 1.2) / 1600;
  const pw = Math.ceil((ew * 1.2) / scale) + 2;
  const ph = Math.ceil((eh * 1.2) / scale) + 2;
  const at = { cx: (data.lo[0] + data.hi[0]) / 2, cy: (data.lo[1] + data.hi[1]) / 2, mpp: scale };
  startJob(view, document.createElement('canvas'), at, pw, ph, 1, key, look, (picture) => {
    p.whole = picture;
  });
}

function startJob(view, canvas, at, pw, ph, dpr, key, look, done) {
  canvas.width = pw;
  canvas.height = ph;
  const steps = pictureSteps(canvas.getContext('2d'), view.data, look, at, pw, ph, dpr);
  const map = view.source.map;
  const job = { key, view: at };
  job.run = runSliced(steps, () => {
    if (view.pictures.job === job) view.pictures.job = null;
    done({ canvas, key, view: at, pw, ph, dpr, map });
    view.requestDraw();
  });
  view.pictures.job = job;
}
