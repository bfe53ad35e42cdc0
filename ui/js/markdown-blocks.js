// Release notes read into blocks of lines: headings, paragraphs, lists,
// quotes and tables, with comments and rules left out. The spans of each
// block's lines are read by markdown.js.
import { isBlank } from './markdown.js';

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
