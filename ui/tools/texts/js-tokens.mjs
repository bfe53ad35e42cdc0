// A small tokenizer of the page's scripts: enough of JavaScript to tell code
// from comments, strings, template literals (with their substitutions as
// tokens of their own) and regular expressions, so that the texts the page
// shows are found by where they stand, never by a pattern over raw lines.

const PUNCT_BEFORE_REGEX = new Set(['(', ',', '=', ':', '[', '!', '&', '|', '?', '{', '}', ';', '+', '-', '*', '%',
  '<', '>', '~', '^', '=>', '&&', '||', '??', '==', '===', '!=', '!==', '<=', '>=', '+=', '-=', '*=', '/=', '...']);
const KEYWORDS_BEFORE_REGEX = new Set(['return', 'typeof', 'case', 'do', 'else', 'in', 'of', 'new', 'delete', 'void',
  'throw', 'yield', 'await', 'instanceof']);
const PUNCTS = ['...', '===', '!==', '**=', '>>>', '<<=', '>>=', '&&=', '||=', '??=', '=>', '==', '!=', '<=', '>=',
  '&&', '||', '??', '?.', '++', '--', '+=', '-=', '*=', '/=', '%=', '&=', '|=', '^=', '**', '<<', '>>'];

const ESCAPES = { n: '\n', t: '\t', r: '\r', b: '\b', f: '\f', v: '\v', 0: '\0' };

// The value of a string literal's body (quotes removed).
export function jsUnescape(body) {
  let out = '';
  for (let i = 0; i < body.length; i += 1) {
    const c = body[i];
    if (c !== '\\') {
      out += c;
      continue;
    }
    const e = body[++i];
    if (e === undefined) break;
    if (e === '\n') continue;
    if (Object.hasOwn(ESCAPES, e)) out += ESCAPES[e];
    else if (e === 'x') {
      out += String.fromCharCode(parseInt(body.slice(i + 1, i + 3), 16));
      i += 2;
    } else if (e === 'u') {
      if (body[i + 1] === '{') {
        const close = body.indexOf('}', i);
        out += String.fromCodePoint(parseInt(body.slice(i + 2, close), 16));
        i = close;
      } else {
        out += String.fromCharCode(parseInt(body.slice(i + 1, i + 5), 16));
        i += 4;
      }
    } else out += e;
  }
  return out;
}

function lineAt(src, at) {
  let line = 1;
  for (let i = 0; i < at; i += 1) if (src.charCodeAt(i) === 10) line += 1;
  return line;
}

// Tokens: {kind: 'name'|'punct'|'string'|'template'|'regex'|'number', value, line};
// a template holds `quasis` (raw texts) and `exprs` (token lists).
export function tokenize(src) {
  let at = 0;
  let lineNo = 1;
  let counted = 0;
  const lineOf = (pos) => {
    for (; counted < pos; counted += 1) if (src.charCodeAt(counted) === 10) lineNo += 1;
    return lineNo;
  };

  function regexAllowed(tokens) {
    const last = tokens[tokens.length - 1];
    if (!last) return true;
    if (last.kind === 'punct') return PUNCT_BEFORE_REGEX.has(last.value);
    if (last.kind === 'name') return KEYWORDS_BEFORE_REGEX.has(last.value);
    return false;
  }

  function readString(quote) {
    const start = at;
    at += 1;
    while (at < src.length && src[at] !== quote) {
      if (src[at] === '\\') at += 1;
      else if (src[at] === '\n') throw new Error(`unclosed string at line ${lineAt(src, start)}`);
      at += 1;
    }
    at += 1;
    return src.slice(start + 1, at - 1);
  }

  function readTemplate() {
    const line = lineOf(at);
    at += 1;
    const quasis = [];
    const exprs = [];
    let chunk = '';
    while (at < src.length) {
      const c = src[at];
      if (c === '\\') {
        chunk += src.slice(at, at + 2);
        at += 2;
      } else if (c === '`') {
        at += 1;
        quasis.push(chunk);
        return { kind: 'template', quasis, exprs, line };
      } else if (c === '$' && src[at + 1] === '{') {
        quasis.push(chunk);
        chunk = '';
        at += 2;
        exprs.push(readTokens('}'));
      } else {
        chunk += c;
        at += 1;
      }
    }
    throw new Error(`unclosed template at line ${line}`);
  }

  function readRegex() {
    const start = at;
    at += 1;
    let inClass = false;
    while (at < src.length) {
      const c = src[at];
      if (c === '\\') at += 2;
      else if (c === '[') { inClass = true; at += 1; }
      else if (c === ']') { inClass = false; at += 1; }
      else if (c === '/' && !inClass) { at += 1; break; }
      else if (c === '\n') throw new Error(`unclosed regular expression at line ${lineAt(src, start)}`);
      else at += 1;
    }
    while (/[a-z]/.test(src[at] || '')) at += 1;
    return src.slice(start, at);
  }

  // Reads tokens until the closing character at depth zero (consumed), or the end.
  function readTokens(close) {
    const tokens = [];
    let depth = 0;
    while (at < src.length) {
      const c = src[at];
      const next = src[at + 1];
      if (c === '/' && next === '/') {
        const end = src.indexOf('\n', at);
        at = end < 0 ? src.length : end;
      } else if (c === '/' && next === '*') {
        const end = src.indexOf('*/', at + 2);
        at = end < 0 ? src.length : end + 2;
      } else if (/\s/.test(c)) {
        at += 1;
      } else if (c === '"' || c === "'") {
        const line = lineOf(at);
        const start = at;
        tokens.push({ kind: 'string', value: jsUnescape(readString(c)), line, start, end: at });
      } else if (c === '`') {
        tokens.push(readTemplate());
      } else if (c === '/' && regexAllowed(tokens)) {
        const line = lineOf(at);
        tokens.push({ kind: 'regex', value: readRegex(), line });
      } else if (/[A-Za-z_$\u0080-\uffff]/.test(c)) {
        const start = at;
        while (at < src.length && /[A-Za-z0-9_$\u0080-\uffff]/.test(src[at])) at += 1;
        tokens.push({ kind: 'name', value: src.slice(start, at), line: lineOf(start) });
      } else if (/[0-9]/.test(c) || (c === '.' && /[0-9]/.test(next || ''))) {
        const start = at;
        while (at < src.length && /[0-9A-Za-z_.]/.test(src[at])) at += 1;
        tokens.push({ kind: 'number', value: src.slice(start, at), line: lineOf(start) });
      } else {
        const line = lineOf(at);
        const long = PUNCTS.find((p) => src.startsWith(p, at));
        const value = long || c;
        at += value.length;
        if (value === close && depth === 0) return tokens;
        if (value === '{' || value === '(' || value === '[') depth += 1;
        if (value === '}' || value === ')' || value === ']') depth -= 1;
        tokens.push({ kind: 'punct', value, line });
      }
    }
    if (close) throw new Error(`missing "${close}"`);
    return tokens;
  }

  return readTokens(null);
}
