// The reference and catalog files as the program reads them: quoted texts
// with backslash escapes, key lines with value lines per language code in the
// reference, "english": "translation" lines in a catalog.

export function quote(text) {
  let out = '"';
  for (const ch of text) {
    const code = ch.codePointAt(0);
    if (ch === '\\') out += '\\\\';
    else if (ch === '"') out += '\\"';
    else if (ch === '\n') out += '\\n';
    else if (ch === '\t') out += '\\t';
    else if (code < 0x20 || code === 0x7f) out += `\\u${code.toString(16).padStart(4, '0')}`;
    else out += ch;
  }
  return `${out}"`;
}

// The text of a quoted text, or undefined (the program's `unquote`).
export function unquote(raw) {
  const text = raw.trim();
  if (text.length < 2 || !text.startsWith('"') || !text.endsWith('"')) return undefined;
  const body = [...text.slice(1, -1)];
  let out = '';
  for (let i = 0; i < body.length; i += 1) {
    const c = body[i];
    if (c !== '\\' || i === body.length - 1) {
      out += c;
      continue;
    }
    const e = body[++i];
    if (e === '"' || e === '\\' || e === '/') out += e;
    else if (e === 'n') out += '\n';
    else if (e === 't') out += '\t';
    else if (e === 'u') {
      let digits = body.slice(i + 1, i + 5).join('');
      i += Math.min(4, body.length - i - 1);
      if (digits.startsWith('+')) digits = digits.slice(1);
      if (/^[0-9a-fA-F]+$/.test(digits)) {
        const cp = parseInt(digits, 16);
        if (cp < 0xd800 || cp > 0xdfff) out += String.fromCodePoint(cp);
      }
    } else out += `\\${e}`;
  }
  return out;
}

// The reference: its comment header, and per key the value lines {code: text}.
export function parseReference(text) {
  const keys = new Map();
  let key;
  for (const raw of text.split('\n')) {
    const line = raw.replace(/\r$/, '');
    if (line.startsWith('  ')) {
      const rest = line.slice(2);
      const split = rest.indexOf(': ');
      if (split < 0 || key === undefined) continue;
      const value = unquote(rest.slice(split + 2));
      if (value !== undefined) keys.get(key)[rest.slice(0, split).trim()] = value;
    } else if (line.endsWith(':')) {
      key = unquote(line.slice(0, -1));
      if (key !== undefined && !keys.has(key)) keys.set(key, {});
    } else if (line.trim() === '' || line.trim().startsWith('#')) {
      // comments keep the current key
    } else key = undefined;
  }
  return keys;
}

export function writeReference(header, keys) {
  const lines = [...header, '_version: 2'];
  for (const [key, values] of keys) {
    lines.push(`${quote(key)}:`);
    for (const [code, value] of Object.entries(values)) lines.push(`  ${code}: ${quote(value)}`);
  }
  return `${lines.join('\n')}\n`;
}

// One catalog line: [english, translation], or undefined (the program's reading).
export function catalogEntry(line) {
  if (line === '') return undefined;
  let end = -1;
  let escaped = false;
  for (let i = 1; i < line.length; i += 1) {
    if (line[i] === '\\') escaped = !escaped;
    else if (line[i] === '"' && !escaped) {
      end = i;
      break;
    } else escaped = false;
  }
  if (end < 0) return undefined;
  const english = unquote(line.slice(0, end + 1));
  const rest = line.slice(end + 1);
  if (english === undefined || !rest.startsWith(': ')) return undefined;
  const translated = unquote(rest.slice(2));
  return translated === undefined ? undefined : [english, translated];
}

// A catalog's entries with their line numbers, and the lines that are neither
// comments, blank nor entries.
export function parseCatalog(text) {
  const entries = [];
  const broken = [];
  text.split('\n').forEach((raw, i) => {
    const line = raw.replace(/\r$/, '');
    if (line.trim() === '' || line.trim().startsWith('#')) return;
    const entry = catalogEntry(line);
    if (entry) entries.push({ english: entry[0], text: entry[1], line: i + 1 });
    else broken.push(i + 1);
  });
  return { entries, broken };
}

// The holes of a text: named ones as a sorted set, positional and formatted
// ones ("{}", "{:.1f}") in their order, since they are filled in order.
export function holes(text) {
  const named = new Set();
  const positional = [];
  for (const m of text.matchAll(/\{([^{}]*)\}/g)) {
    if (/^[A-Za-z_][A-Za-z0-9_]*$/.test(m[1])) named.add(m[1]);
    else positional.push(m[0]);
  }
  return { named: [...named].sort().join(' '), positional: positional.join(' ') };
}

export function sameHoles(english, translated) {
  const a = holes(english);
  const b = holes(translated);
  return a.named === b.named && a.positional === b.positional;
}
