// The texts of the program (the C++ sources) that reach the player, found by
// where they stand:
//
// - the first argument of a translating call: `tr`, `trf`, `tr_said`,
//   `tr_holes`, `translate` (the libraries' hook into `tr`) and the marker
//   `english`;
// - the message of an error: the first argument of `fail`, `Error`,
//   `.context` and `unexpected`, given as a literal, `std::string(literal)` or
//   `fmt::format(literal, ...)`.
//
// A literal is one string literal or several adjacent ones (joined). Texts
// without a letter ("{}: {}") are no texts. Only the program's sources count
// (`<component>/src`, `launcher/`), never tests, fixtures, benchmarks or fuzz
// targets. A translating call whose text is built (a literal followed by
// anything but "," or ")") is reported, so that it gets changed into a form
// that can be seen.
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';

const TRANSLATING = new Set(['tr', 'trf', 'tr_said', 'tr_holes', 'translate', 'english']);
const ERRORS = new Set(['fail', 'Error', 'context', 'unexpected']);
const SKIP_DIRS = new Set(['tests', 'testing', 'bench', 'fuzz', 'build', 'node_modules', 'ui', 'scripts', 'cmake', '.git']);

function sources(dir, top) {
  const out = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) {
      if (!SKIP_DIRS.has(entry.name) && !entry.name.endsWith('-tests')) out.push(...sources(path, top));
    } else if (/\.(cpp|hpp)$/.test(entry.name)) out.push(path);
  }
  return out.sort();
}

const CXX_ESCAPES = { n: '\n', t: '\t', r: '\r', 0: '\0', a: '\x07', b: '\b', f: '\f', v: '\v' };

function cxxUnescape(body) {
  let out = '';
  for (let i = 0; i < body.length; i += 1) {
    if (body[i] !== '\\') {
      out += body[i];
      continue;
    }
    const e = body[++i];
    if (Object.hasOwn(CXX_ESCAPES, e)) out += CXX_ESCAPES[e];
    else if (e === 'x') {
      const m = /^[0-9a-fA-F]+/.exec(body.slice(i + 1));
      out += String.fromCharCode(parseInt(m[0], 16));
      i += m[0].length;
    } else if (e === 'u') {
      out += String.fromCodePoint(parseInt(body.slice(i + 1, i + 5), 16));
      i += 4;
    } else out += e;
  }
  return out;
}

// Tokens of C++: names, punctuation and string literals (adjacent ones joined);
// comments, character literals and numbers are dropped or kept as opaque.
export function cxxTokens(src) {
  const tokens = [];
  let at = 0;
  let line = 1;
  const advance = (to) => {
    for (; at < to; at += 1) if (src.charCodeAt(at) === 10) line += 1;
  };
  while (at < src.length) {
    const c = src[at];
    const rest2 = src.slice(at, at + 2);
    if (rest2 === '//') {
      const end = src.indexOf('\n', at);
      advance(end < 0 ? src.length : end);
    } else if (rest2 === '/*') {
      const end = src.indexOf('*/', at + 2);
      advance(end < 0 ? src.length : end + 2);
    } else if (c === '#' && /(^|\n)[ \t]*$/.test(src.slice(Math.max(0, at - 80), at))) {
      // A preprocessor line (an #include's <...> or "..." is no text).
      let end = at;
      do {
        end = src.indexOf('\n', end + 1);
      } while (end > 0 && src[end - 1] === '\\');
      advance(end < 0 ? src.length : end);
    } else if (/\s/.test(c)) {
      advance(at + 1);
    } else if (/[A-Za-z_]/.test(c)) {
      const m = /^[A-Za-z_0-9]+/.exec(src.slice(at, at + 200));
      const word = m[0];
      const after = src[at + word.length];
      if (after === '"' && /^(u8|u|U|L)?R$/.test(word)) {
        // A raw string: R"delim( ... )delim".
        const open = src.indexOf('(', at + word.length);
        const delim = src.slice(at + word.length + 1, open);
        const close = src.indexOf(`)${delim}"`, open);
        const startLine = line;
        pushString(src.slice(open + 1, close), startLine);
        advance(close + delim.length + 2);
      } else if (after === '"' && /^(u8|u|U|L)$/.test(word)) {
        advance(at + word.length);
      } else {
        tokens.push({ kind: 'name', value: word, line });
        advance(at + word.length);
      }
    } else if (c === '"') {
      let end = at + 1;
      while (src[end] !== '"') end += src[end] === '\\' ? 2 : 1;
      const startLine = line;
      pushString(cxxUnescape(src.slice(at + 1, end)), startLine);
      advance(end + 1);
    } else if (c === "'" && !/[0-9A-Fa-f]/.test(src[at - 1] || '')) {
      let end = at + 1;
      while (src[end] !== "'") end += src[end] === '\\' ? 2 : 1;
      tokens.push({ kind: 'char', value: src.slice(at, end + 1), line });
      advance(end + 1);
    } else if (/[0-9]/.test(c)) {
      const m = /^[0-9A-Za-z_.']+/.exec(src.slice(at, at + 100));
      tokens.push({ kind: 'number', value: m[0], line });
      advance(at + m[0].length);
    } else {
      const two = ['::', '->', '&&', '||', '==', '!=', '<=', '>=', '<<', '>>'].find((p) => src.startsWith(p, at));
      tokens.push({ kind: 'punct', value: two || c, line });
      advance(at + (two || c).length);
    }
  }
  return tokens;

  function pushString(value, startLine) {
    const last = tokens[tokens.length - 1];
    if (last && last.kind === 'string') last.value += value;
    else tokens.push({ kind: 'string', value, line: startLine });
  }
}

const hasLetter = (text) => /\p{L}/u.test(text);

// The literal message at tokens[i]: a string, std::string("..."), fmt::format("...", ...).
function messageAt(tokens, i) {
  const tk = tokens[i];
  if (!tk) return undefined;
  if (tk.kind === 'string') return { text: tk.value, next: tokens[i + 1] };
  const seq = (names) => names.every((n, k) => tokens[i + k] && tokens[i + k].value === n);
  for (const prefix of [['std', '::', 'string', '('], ['fmt', '::', 'format', '('], ['format', '(']]) {
    const at = i + prefix.length;
    if (seq(prefix) && tokens[at] && tokens[at].kind === 'string') {
      // What follows std::string("...") tells whether the message is built on.
      const closed = prefix[2] === 'string' && tokens[at + 1] && tokens[at + 1].value === ')';
      return { text: tokens[at].value, next: closed ? tokens[at + 2] : undefined };
    }
  }
  return undefined;
}

export function fileTexts(source, file) {
  const tokens = cxxTokens(source);
  const texts = [];
  const problems = [];
  for (let i = 0; i + 2 < tokens.length; i += 1) {
    const tk = tokens[i];
    if (tk.kind !== 'name' || tokens[i + 1].value !== '(') continue;
    const prev = tokens[i - 1];
    // A declaration or definition (`std::string tr(std::string_view english)`) has a type before it.
    const declared = prev && (prev.kind === 'name' && !['return', 'case', 'else'].includes(prev.value));
    if (declared) continue;
    if (TRANSLATING.has(tk.value)) {
      const arg = tokens[i + 2];
      if (arg.kind !== 'string') continue;
      const after = tokens[i + 3];
      if (!after || (after.value !== ',' && after.value !== ')')) {
        problems.push(`${file}:${arg.line}: ${tk.value}(...) builds its text; pass the whole English text as one literal`);
        continue;
      }
      if (hasLetter(arg.value)) texts.push({ text: arg.value, where: `${file}:${arg.line}` });
    } else if (ERRORS.has(tk.value)) {
      const member = prev && (prev.value === '.' || prev.value === '->');
      if (tk.value === 'context' && !member) continue;
      const found = messageAt(tokens, i + 2);
      if (!found || !hasLetter(found.text)) continue;
      if (found.next && found.next.value === '+') {
        problems.push(`${file}:${tk.line}: ${tk.value}(...) builds its message; write the whole sentence with holes (fmt::format)`);
        continue;
      }
      texts.push({ text: found.text, where: `${file}:${tk.line}` });
    }
  }
  return { texts, problems };
}

export function coreTexts(top) {
  const texts = [];
  const problems = [];
  for (const entry of readdirSync(top, { withFileTypes: true })) {
    if (!entry.isDirectory() || SKIP_DIRS.has(entry.name) || entry.name.startsWith('.')) continue;
    const dir = join(top, entry.name);
    let roots = [];
    if (entry.name === 'launcher') roots = [dir];
    else {
      try {
        if (statSync(join(dir, 'src')).isDirectory()) roots = [join(dir, 'src')];
      } catch {
        roots = [];
      }
    }
    for (const root of roots) {
      for (const path of sources(root, top)) {
        const found = fileTexts(readFileSync(path, 'utf8'), relative(top, path));
        texts.push(...found.texts);
        problems.push(...found.problems);
      }
    }
  }
  return { texts, problems };
}
