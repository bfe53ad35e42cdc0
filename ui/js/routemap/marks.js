// What the route map draws over the ground: the route, the trip's stops with
// their cards, the timetable's stops in editor mode and the entry points.
// All in CSS pixels of the box.
import { plain } from '../i18n.js';

export const screenOf = (view, box) => (x, y) => [(x - view.cx) / view.mpp + box.W / 2, -(y - view.cy) / view.mpp + box.H / 2];

const within = (box, x, y, side, above = side) => x >= -side && x <= box.W + side && y >= -above && y <= box.H + above;

export function drawRoute(ctx, route, at, edge, colour) {
  if (!route || !route.length) return;
  const path = new Path2D();
  for (const line of route) {
    for (let i = 0; i + 1 < line.length; i += 2) {
      const [x, y] = at(line[i], line[i + 1]);
      if (i === 0) path.moveTo(x, y);
      else path.lineTo(x, y);
    }
  }
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  ctx.strokeStyle = edge;
  ctx.lineWidth = 7;
  ctx.stroke(path);
  ctx.strokeStyle = colour;
  ctx.lineWidth = 4.6;
  ctx.stroke(path);
}

function disc(ctx, x, y, r, colour) {
  ctx.beginPath();
  ctx.arc(x, y, r, 0, Math.PI * 2);
  ctx.fillStyle = colour;
  ctx.fill();
}

function ring(ctx, x, y, r, colour, width) {
  ctx.beginPath();
  ctx.arc(x, y, r, 0, Math.PI * 2);
  ctx.strokeStyle = colour;
  ctx.lineWidth = width;
  ctx.stroke();
}

function roundRect(ctx, x, y, w, h, r) {
  ctx.beginPath();
  ctx.roundRect(x, y, w, h, r);
}

const overlaps = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

// A card beside a point: right of it when it meets no placed card, else left,
// else none. Answers the rectangle used, or null.
function card(ctx, placed, x, y, gap, parts, colours) {
  ctx.font = '600 11.5px Inter, sans-serif';
  const textWidth = parts.reduce((sum, part) => sum + ctx.measureText(part.text).width, 0);
  const w = textWidth + 14;
  const h = 20;
  const right = { x: x + gap, y: y - h / 2, w, h };
  const left = { x: x - gap - w, y: y - h / 2, w, h };
  const spot = [right, left].find((r) => !placed.some((p) => overlaps(p, r)));
  if (!spot) return null;
  placed.push(spot);
  ctx.save();
  ctx.shadowColor = colours.shadow;
  ctx.shadowBlur = 6;
  roundRect(ctx, spot.x, spot.y, w, h, 7);
  ctx.fillStyle = colours.card;
  ctx.fill();
  ctx.restore();
  ctx.textBaseline = 'middle';
  let tx = spot.x + 7;
  for (const part of parts) {
    ctx.fillStyle = part.colour;
    ctx.fillText(part.text, tx, y);
    tx += ctx.measureText(part.text).width;
  }
  return spot;
}

// The trip's stops; `cards` are the duty's {time, name} by stop position.
// Answers where each card went.
export function drawStops(ctx, data, at, box, look, colours, cards, placed) {
  const stops = data.stops || [];
  const shown = [];
  const last = stops.reduce((m, s) => Math.max(m, s.k), -1);
  for (const stop of stops) {
    const [x, y] = at(stop.at[0], stop.at[1]);
    if (!within(box, x, y, 300, 30)) continue;
    const end = cards && (stop.k === 0 || stop.k === last);
    if (end) {
      disc(ctx, x, y, 7, '#ffffff');
      disc(ctx, x, y, 5, look.end);
      if (stop.k === 0) disc(ctx, x, y, 2.4, '#ffffff');
    } else {
      disc(ctx, x, y, 5.5, '#ffffff');
      disc(ctx, x, y, 3.6, colours.route);
    }
    const entry = cards && cards[stop.k];
    if (entry) {
      const spot = card(ctx, placed, x, y, 10, [
        { text: `${plain(String(entry.time ?? ''))}  `, colour: colours.route },
        { text: plain(String(entry.name ?? '')), colour: colours.cardText },
      ], colours);
      shown.push({ k: stop.k, side: spot ? (spot.x > x ? 'right' : 'left') : 'none' });
    }
  }
  return shown;
}

export function drawEntries(ctx, data, at, box, look, hovered, chosen) {
  let label = null;
  for (const entry of data.entries || []) {
    const [x, y] = at(entry.at[0], entry.at[1]);
    if (!within(box, x, y, 20)) continue;
    disc(ctx, x, y, 5.5, '#ffffff');
    disc(ctx, x, y, 3.8, look.entry);
    if (hovered === entry.index) {
      ring(ctx, x, y, 7.5, '#8e8e93', 2);
      label = { x, y, name: entry.name };
    }
    if (chosen === entry.index) ring(ctx, x, y, 10, look.route, 2);
  }
  if (label) {
    ctx.font = '500 12px Inter, sans-serif';
    const text = plain(label.name);
    const w = ctx.measureText(text).width + 16;
    roundRect(ctx, label.x - w / 2, label.y - 34 - 11, w, 22, 8);
    ctx.fillStyle = 'rgba(28,30,33,0.94)';
    ctx.fill();
    ctx.fillStyle = '#ffffff';
    ctx.textBaseline = 'middle';
    ctx.textAlign = 'center';
    ctx.fillText(text, label.x, label.y - 34);
    ctx.textAlign = 'start';
  }
}

// The timetable's stops in editor mode, drawn from the lowest rank up.
export function drawEditorStops(ctx, data, at, box, look, colours, editor, hovered, mpp, placed) {
  const chain = (editor.chain || []).map(String);
  const reach = editor.reach ? new Set(editor.reach.map(String)) : null;
  const depots = new Set((editor.depots || []).map(String));
  const shown = [];
  for (const stop of data.busstops || []) {
    const [x, y] = at(stop.at[0], stop.at[1]);
    if (!within(box, x, y, 20)) continue;
    const id = String(stop.id);
    const under = hovered !== null && hovered !== undefined && String(hovered) === id;
    const rank = chain.includes(id) ? 4 : reach && reach.has(id) ? 3 : under ? 2 : depots.has(id) ? 1 : 0;
    shown.push({ stop, x, y, id, under, rank });
  }
  shown.sort((a, b) => a.rank - b.rank);
  const someReach = !!reach && reach.size > 0;
  for (const s of shown) {
    if (s.rank === 4) {
      disc(ctx, s.x, s.y, 9, colours.route);
      ring(ctx, s.x, s.y, 9, look.pin, 2);
      ctx.font = '600 10px Inter, sans-serif';
      ctx.fillStyle = '#ffffff';
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      ctx.fillText(String(chain.indexOf(s.id) + 1), s.x, s.y);
      ctx.textAlign = 'start';
      continue;
    }
    ctx.globalAlpha = someReach && s.rank < 3 && !s.under ? 0.55 : 1;
    if (depots.has(s.id)) {
      const side = s.under ? 11 : 9;
      roundRect(ctx, s.x - side / 2, s.y - side / 2, side, side, 2.5);
      ctx.fillStyle = look.entry;
      ctx.fill();
      ctx.strokeStyle = look.pin;
      ctx.lineWidth = 1.6;
      ctx.stroke();
    } else {
      const r = s.under ? 6 : mpp > 14 ? 2 : 3.4;
      disc(ctx, s.x, s.y, r, look.pin);
      ring(ctx, s.x, s.y, r, 'rgba(20,22,26,0.55)', 1);
    }
    ctx.globalAlpha = 1;
    if (s.rank === 3) ring(ctx, s.x, s.y, 9, colours.route, 2.4);
  }
  for (const s of [...shown].reverse()) {
    if (s.rank === 0 && !(mpp < 3.2)) continue;
    if (s.rank === 1 && !(mpp < 9)) continue;
    const strong = s.rank >= 3 || s.under;
    card(ctx, placed, s.x, s.y, 11, [{ text: plain(s.stop.name), colour: strong ? look.route : colours.cardText }], colours);
  }
}

// The entry point (or, in editor mode, the stop) nearest to a point, within `limit` pixels.
export function nearest(items, at, px, py, limit) {
  let best = null;
  let bestD = limit;
  for (const item of items || []) {
    const [x, y] = at(item.at[0], item.at[1]);
    const d = Math.hypot(x - px, y - py);
    if (d <= bestD) {
      bestD = d;
      best = item;
    }
  }
  return best;
}
