// Release notes: a small subset of Markdown read into plain data (blocks of
// lines, spans of a line) and drawn as elements. Nothing of a note is handed
// to the browser as HTML, a link opens through the program, and a picture
// comes only from the code host's attachment places, which the window's
// content-security policy allows as well. Every line is read in one pass:
// no pattern that could backtrack over a long line.
import { html, useMemo } from '../vendor/preact-htm.js';
import { call } from './api.js';
import { toast } from './store.js';
import { t } from './i18n.js';

// Where release notes keep their pictures; the window's policy lists these too.
export const IMAGE_SOURCES = ['https://github.com/user-attachments/assets/', 'https://private-user-images.githubusercontent.com'];
const PLACES = IMAGE_SOURCES.map((source) => {
  const url = new URL(source);
  return { host: url.host, path: url.pathname };
});

const UNSAFE_IN_ADDRESS = /[\s"'<>]/;
const SECURE = 'https://';
const secure = (address) => typeof address === 'string' && address.slice(0, SECURE.length).toLowerCase() === SECURE;

function parsed(address) {
  try {
    return new URL(address);
  } catch {
    return null;
  }
}

// The normalised address of an allowed picture, else null.
export function imageUrl(address) {
  if (!secure(address) || UNSAFE_IN_ADDRESS.test(address)) return null;
  const url = parsed(address);
  if (!url || url.protocol !== 'https:' || url.username !== '' || url.password !== '') return null;
  return PLACES.some((p) => url.host === p.host && url.pathname.startsWith(p.path)) ? url.href : null;
}

function linkUrl(address) {
  if (!secure(address) || /\s/.test(address)) return null;
  const url = parsed(address);
  return url && url.protocol === 'https:' ? url.href : null;
}

export async function openLink(url) {
  try {
    await call('open_url', { url });
  } catch (e) {
    toast(t(e && typeof e.message === 'string' ? e.message : String(e)), 'error');
  }
}

// ---- Blocks -------------------------------------------------------------

const isBlank = (c) => c === ' ' || c === '\t';
const isSpace = (c) => c === ' ' || c === '\t' || c === '\n' || c === '\f' || c === '\v';

function withoutComments(text) {
  let out = '';
  let at = 0;
  for (;;) {
    const open = text.indexOf('<!--', at);
    if (open < 0) break;
    const close = text.indexOf('-->', open + 4);
    if (close < 0) break;
    out += `${text.slice(at, open)} `;
    at = close + 3;
  }
  return at === 0 ? text : out + text.slice(at);
}

function leading(line) {
  let i = 0;
  while (i < line.length && isBlank(line[i])) i += 1;
  return i;
}

function isRule(line) {
  let mark = '';
  let count = 0;
  for (const c of line) {
    if (isBlank(c)) continue;
    if (c !== '-' && c !== '*' && c !== '_') return false;
    if (mark === '') mark = c;
    else if (c !== mark) return false;
    count += 1;
  }
  return count >= 3;
}

// Cells split at bars outside backquotes; a backslash keeps a bar in its cell.
function cells(line) {
  const out = [];
  let cell = [];
  let from = 0;
  let code = false;
  for (let i = 0; i < line.length; i += 1) {
    const c = line[i];
    if (c === '\\' && line[i + 1] === '|') {
      cell.push(line.slice(from, i));
      from = i + 1;
      i += 1;
    } else if (c === '`') {
      code = !code;
    } else if (c === '|' && !code) {
      cell.push(line.slice(from, i));
      out.push(cell.join('').trim());
      cell = [];
      from = i + 1;
    }
  }
  cell.push(line.slice(from));
  out.push(cell.join('').trim());
  if (out.length > 1 && out[0] === '') out.shift();
  if (out.length > 1 && out[out.length - 1] === '') out.pop();
  return out;
}

function isAlignment(cell) {
  let i = cell[0] === ':' ? 1 : 0;
  const dashes = i;
  while (cell[i] === '-') i += 1;
  if (i - dashes < 3) return false;
  if (cell[i] === ':') i += 1;
  return i === cell.length;
}

const alignOf = (cell) => {
  const right = cell.endsWith(':');
  if (cell.startsWith(':') && right) return 'center';
  return right ? 'right' : 'left';
};

function heading(line) {
  let level = 0;
  while (level < 7 && line[level] === '#') level += 1;
  if (level < 1 || level > 6 || !isBlank(line[level] || '')) return null;
  let text = line.slice(level).trim();
  let end = text.length;
  while (end > 0 && text[end - 1] === '#') end -= 1;
  // Closing marks stand apart from the text ("C#" keeps its mark).
  if (end === 0 || isBlank(text[end - 1])) text = text.slice(0, end).trim();
  return { kind: 'heading', level, text };
}

function listItem(line, lead) {
  let at = lead;
  const c = line[at];
  if (c === '-' || c === '*' || c === '+') {
    at += 1;
  } else {
    while (line[at] >= '0' && line[at] <= '9') at += 1;
    if (at === lead || (line[at] !== '.' && line[at] !== ')')) return null;
    at += 1;
  }
  if (!isBlank(line[at] || '')) return null;
  let indent = 0;
  for (let i = 0; i < lead; i += 1) indent += line[i] === '\t' ? 2 : 1;
  return { depth: Math.min(3, Math.floor(indent / 2)), text: line.slice(at).trim() };
}

const fit = (row, n) => (row.length >= n ? row.slice(0, n) : [...row, ...Array(n - row.length).fill('')]);
const join = (a, b) => (a === '' ? b : b === '' ? a : `${a} ${b}`);

export function blocks(text) {
  const lines = withoutComments(String(text ?? '').replace(/\r\n?/g, '\n')).split('\n');
  const out = [];
  let open = null;
  for (let n = 0; n < lines.length; n += 1) {
    const line = lines[n];
    const lead = leading(line);
    if (lead === line.length) {
      open = null;
      continue;
    }
    if (open && open.kind === 'table' && line.includes('|')) {
      open.rows.push(fit(cells(line), open.headers.length));
      continue;
    }
    if (isRule(line)) {
      open = null;
      continue;
    }
    const next = lines[n + 1];
    if (next !== undefined && next.includes('|')) {
      const headers = cells(line);
      const marks = cells(next);
      if (marks.length === headers.length && marks.every(isAlignment)) {
        open = { kind: 'table', headers, align: marks.map(alignOf), rows: [] };
        out.push(open);
        n += 1;
        continue;
      }
    }
    const head = heading(line);
    if (head) {
      out.push(head);
      open = null;
      continue;
    }
    if (line[lead] === '>') {
      let rest = line.slice(lead + 1);
      if (rest[0] === ' ') rest = rest.slice(1);
      if (open && open.kind === 'quote') {
        open.text = join(open.text, rest.trim());
      } else {
        open = { kind: 'quote', text: rest.trim() };
        out.push(open);
      }
      continue;
    }
    const item = listItem(line, lead);
    if (item) {
      if (!open || open.kind !== 'list') {
        open = { kind: 'list', items: [] };
        out.push(open);
      }
      open.items.push(item);
      continue;
    }
    if (open && open.kind === 'list' && lead > 0) {
      const last = open.items[open.items.length - 1];
      last.text = join(last.text, line.trim());
      continue;
    }
    if (open && (open.kind === 'paragraph' || open.kind === 'quote')) {
      open.text = join(open.text, line.trim());
      continue;
    }
    open = { kind: 'paragraph', text: line.trim() };
    out.push(open);
  }
  return out;
}

// ---- Spans of a line ----------------------------------------------------

// The places of a mark in the line, found once; `next(from)` answers the
// first at or after `from`, moving forward through them.
function places(line, test) {
  let all = null;
  let at = 0;
  return (from) => {
    if (all === null) {
      all = [];
      for (let i = 0; i < line.length; i += 1) if (test(i)) all.push(i);
    }
    if (at > 0 && all[at - 1] >= from) {
      let lo = 0;
      let hi = at;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (all[mid] < from) lo = mid + 1;
        else hi = mid;
      }
      at = lo;
    }
    while (at < all.length && all[at] < from) at += 1;
    return at < all.length ? all[at] : -1;
  };
}

const WORD = /[\p{L}\p{N}]/u;
function charAt(line, i) {
  if (i < 0 || i >= line.length) return '';
  const code = line.charCodeAt(i);
  if (code >= 0xdc00 && code <= 0xdfff && i > 0) return String.fromCodePoint(line.codePointAt(i - 1));
  return String.fromCodePoint(line.codePointAt(i));
}
const isWord = (c) => c !== '' && WORD.test(c);

function brackets(line) {
  const match = new Map();
  const stack = [];
  for (let i = 0; i < line.length; i += 1) {
    if (line[i] === '[') stack.push(i);
    else if (line[i] === ']' && stack.length > 0) match.set(stack.pop(), i);
  }
  return match;
}

function finders(line) {
  let matched = null;
  const at = (c) => places(line, (i) => line[i] === c);
  const pair = (c) => places(line, (i) => line[i] === c && line[i + 1] === c);
  return {
    gt: at('>'),
    paren: at(')'),
    tick: at('`'),
    stars: pair('*'),
    unders: pair('_'),
    starEnd: places(line, (i) => line[i] === '*' && !isBlank(line[i - 1] || ' ') && line[i - 1] !== '\n'
      && !isWord(charAt(line, i + 1)) && line[i + 1] !== '*'),
    underEnd: places(line, (i) => line[i] === '_' && !isBlank(line[i - 1] || ' ')
      && !isWord(charAt(line, i + 1)) && line[i + 1] !== '_'),
    close(i) {
      if (matched === null) matched = brackets(line);
      return matched.has(i) ? matched.get(i) : -1;
    },
  };
}

const ENTITIES = { amp: '&', quot: '"', apos: "'", '#39': "'", '#34': '"', lt: '<', gt: '>' };
const decode = (value) => value.replace(/&(amp|quot|apos|#39|#34|lt|gt);/g, (_, name) => ENTITIES[name]);
const ATTRIBUTES = ['src', 'alt', 'width', 'height'];

// The attributes of an image tag between `from` and `to`, null when any is not allowed.
function attributes(line, from, to) {
  const found = {};
  let p = from;
  for (;;) {
    while (p < to && isSpace(line[p])) p += 1;
    if (p >= to) return found;
    if (line[p] === '/' && p + 1 === to) return found;
    let name = '';
    while (p < to && /[A-Za-z-]/.test(line[p])) name += line[p++];
    name = name.toLowerCase();
    if (!ATTRIBUTES.includes(name) || Object.prototype.hasOwnProperty.call(found, name)) return null;
    while (p < to && isSpace(line[p])) p += 1;
    if (line[p] !== '=') return null;
    p += 1;
    while (p < to && isSpace(line[p])) p += 1;
    let value;
    if (line[p] === '"' || line[p] === "'") {
      const end = line.indexOf(line[p], p + 1);
      if (end < 0 || end >= to) return null;
      value = line.slice(p + 1, end);
      p = end + 1;
    } else {
      const start = p;
      while (p < to && !isSpace(line[p]) && line[p] !== '"' && line[p] !== "'") p += 1;
      if (p === start) return null;
      value = line.slice(start, p);
    }
    found[name] = decode(value);
  }
}

function size(value) {
  if (value === undefined) return null;
  if (!/^[0-9]{1,6}$/.test(value)) return undefined;
  const n = Number(value);
  return n >= 1 && n <= 10000 ? n : undefined;
}

function htmlImage(line, i, find) {
  if (line.slice(i, i + 4).toLowerCase() !== '<img') return null;
  const after = line[i + 4];
  if (after === undefined || !(isSpace(after) || after === '/' || after === '>')) return null;
  const end = find.gt(i + 4);
  if (end < 0) return null;
  const asText = { end: end + 1, span: { kind: 'text', text: line.slice(i, end + 1) } };
  const a = attributes(line, i + 4, end);
  if (!a) return asText;
  const url = imageUrl(a.src);
  const width = size(a.width);
  const height = size(a.height);
  if (!url || width === undefined || height === undefined) return asText;
  return { end: end + 1, span: { kind: 'image', url, alt: a.alt ?? '', width, height } };
}

// "[text](address)" from `i`: its text and address and where it ends.
function bracketed(line, i, find) {
  const close = find.close(i);
  if (close < 0 || line[close + 1] !== '(') return null;
  const end = find.paren(close + 2);
  if (end < 0) return null;
  return { text: line.slice(i + 1, close), address: line.slice(close + 2, end), end: end + 1 };
}

function markdownImage(line, i, find) {
  if (line[i + 1] !== '[') return null;
  const mark = bracketed(line, i + 1, find);
  if (!mark) return null;
  const url = imageUrl(mark.address);
  if (!url) return { end: mark.end, span: { kind: 'text', text: line.slice(i, mark.end) } };
  return { end: mark.end, span: { kind: 'image', url, alt: mark.text, width: null, height: null } };
}

function bold(line, i, find) {
  const c = line[i];
  if (line[i + 1] !== c) return null;
  const end = (c === '*' ? find.stars : find.unders)(i + 3);
  if (end < 0) return null;
  return { end: end + 2, span: { kind: 'bold', text: line.slice(i + 2, end) } };
}

function italic(line, i, find) {
  const c = line[i];
  const before = charAt(line, i - 1);
  const after = line[i + 1];
  if (after === undefined || isSpace(after) || after === c || isWord(before) || before === c) return null;
  const end = (c === '*' ? find.starEnd : find.underEnd)(i + 2);
  if (end < 0) return null;
  return { end: end + 1, span: { kind: 'italic', text: line.slice(i + 1, end) } };
}

function code(line, i, find) {
  const end = find.tick(i + 2);
  if (end < 0 || line[i + 1] === '`') return null;
  return { end: end + 1, span: { kind: 'code', text: line.slice(i + 1, end) } };
}

function link(line, i, find) {
  const mark = bracketed(line, i, find);
  if (!mark) return null;
  const url = linkUrl(mark.address);
  return { end: mark.end, span: url ? { kind: 'link', text: mark.text, url } : { kind: 'text', text: mark.text } };
}

function read(line, links) {
  const spans = [];
  const find = finders(line);
  const text = (s) => {
    if (s === '') return;
    const last = spans[spans.length - 1];
    if (last && last.kind === 'text') last.text += s;
    else spans.push({ kind: 'text', text: s });
  };
  let from = 0;
  let i = 0;
  while (i < line.length) {
    const c = line[i];
    let found = null;
    if (c === '<') found = htmlImage(line, i, find);
    else if (c === '!') found = markdownImage(line, i, find);
    else if (c === '*' || c === '_') found = bold(line, i, find) || italic(line, i, find);
    else if (c === '`') found = code(line, i, find);
    else if (c === '[' && links) found = link(line, i, find);
    if (!found) {
      i += 1;
      continue;
    }
    text(line.slice(from, i));
    if (found.span.kind === 'text') text(found.span.text);
    else spans.push(found.span);
    i = found.end;
    from = i;
  }
  text(line.slice(from));
  return spans;
}

export function inline(line) {
  return read(String(line ?? ''), true);
}

// ---- Drawing ------------------------------------------------------------

function spansOf(text, links = true) {
  return read(text, links).map((p) => {
    if (p.kind === 'bold') return html`<b>${p.text}</b>`;
    if (p.kind === 'italic') return html`<em>${p.text}</em>`;
    if (p.kind === 'code') return html`<code>${p.text}</code>`;
    if (p.kind === 'link') {
      return html`<a href=${p.url} onClick=${(e) => {
        e.preventDefault();
        openLink(p.url);
      }}>${spansOf(p.text, false)}</a>`;
    }
    if (p.kind === 'image') {
      return html`<img src=${p.url} alt=${p.alt} width=${p.width ?? undefined} height=${p.height ?? undefined}
        loading="lazy" referrerpolicy="no-referrer" />`;
    }
    return p.text;
  });
}

const HEADINGS = { 1: 'h3', 2: 'h4', 3: 'h5' };

function drawBlock(b) {
  if (b.kind === 'heading') {
    const level = Math.min(3, b.level);
    return html`<${HEADINGS[level]} class=${`notes-h${level}`}>${spansOf(b.text)}<//>`;
  }
  if (b.kind === 'list') {
    return html`<ul class="notes-list">${b.items.map((item) => html`<li style=${{ marginLeft: `${item.depth * 16}px` }}>${spansOf(item.text)}</li>`)}</ul>`;
  }
  if (b.kind === 'quote') return html`<blockquote>${spansOf(b.text)}</blockquote>`;
  if (b.kind === 'table') {
    const cell = (tag, text, c) => html`<${tag} style=${{ textAlign: b.align[c] }}>${spansOf(text)}<//>`;
    return html`<div class="notes-table"><table class="table">
      <thead><tr>${b.headers.map((h, c) => cell('th', h, c))}</tr></thead>
      <tbody>${b.rows.map((row) => html`<tr>${row.map((text, c) => cell('td', text, c))}</tr>`)}</tbody>
    </table></div>`;
  }
  return html`<p>${spansOf(b.text)}</p>`;
}

// The blocks to draw: a first paragraph that only repeats the product and
// version already standing above the notes is left out.
export function shownBlocks(text, version) {
  const all = blocks(text);
  const first = all[0];
  if (version && first && first.kind === 'paragraph' && first.text.replaceAll('*', '').trim() === `Kelvara ${version}`) {
    return all.slice(1);
  }
  return all;
}

export function Notes({ text, version }) {
  const shown = useMemo(() => shownBlocks(text, version), [text, version]);
  return html`<div class="notes selectable">${shown.map(drawBlock)}</div>`;
}
