// Release notes are a small subset of Markdown, read into plain data and
// drawn as elements (release-notes.js): nothing of a note is handed to the
// browser as HTML, a link opens through the program, and a picture comes only
// from the code host's attachment places, which the window's content-security
// policy allows as well. This module holds those address rules and reads the
// spans of one line; markdown-blocks.js reads the lines into blocks. Every
// line is read in one pass: no pattern that could backtrack over a long line.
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

export const isBlank = (c) => c === ' ' || c === '\t';
const isSpace = (c) => c === ' ' || c === '\t' || c === '\n' || c === '\f' || c === '\v';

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

export function read(line, links) {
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
