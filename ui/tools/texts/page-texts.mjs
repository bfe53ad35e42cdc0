// The texts the page shows, found in its scripts by where they stand:
//
// - the first argument of `t(...)` when it is a literal (a quoted string, or
//   a template literal without substitutions) or a choice between literals
//   (`cond ? 'A' : 'B'`, also chained), and the argument of the marker `en(...)`;
// - the second and third arguments of `plural(count, one, many)`;
// - in an htm template, the value of a prop that a kit component translates
//   (a `<${Button} label="Save">`, `title=${'Close'}`, or both branches of
//   `cond ? 'A' : 'B'`); which props each kit component translates is read
//   from the kit's own sources (a destructured prop the body hands to `t`),
//   and a literal default of such a prop is a text too.
//
// A text the page builds in any other way (a constant table, a row maker's
// argument, an option list) is marked with `en('...')` where it is written.
import { readFileSync, readdirSync } from 'node:fs';
import { join, relative } from 'node:path';
import { tokenize, jsUnescape } from './js-tokens.mjs';

// The kit's modules, whose exported components translate some of their props.
export const KIT = ['ui.js', 'button.js', 'dialog.js', 'select.js'];
// Select hands its props on whole to the list or the native element, which
// translate `placeholder`.
const FORWARDED = { Select: ['placeholder'] };

function scripts(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return scripts(path);
    return /\.m?js$/.test(entry.name) ? [path] : [];
  }).sort();
}

// A literal token's text, or undefined.
function literal(token) {
  if (!token) return undefined;
  if (token.kind === 'string') return token.value;
  if (token.kind === 'template' && token.exprs.length === 0) return jsUnescape(token.quasis[0]);
  return undefined;
}

// The arguments of a call whose "(" is at tokens[open], as token lists.
function callArgs(tokens, open) {
  const args = [];
  let current = [];
  let depth = 0;
  for (let i = open + 1; i < tokens.length; i += 1) {
    const tk = tokens[i];
    if (tk.kind === 'punct' && ['(', '[', '{'].includes(tk.value)) depth += 1;
    if (tk.kind === 'punct' && [')', ']', '}'].includes(tk.value)) {
      if (depth === 0) {
        if (current.length) args.push(current);
        return args;
      }
      depth -= 1;
    }
    if (tk.kind === 'punct' && tk.value === ',' && depth === 0) {
      args.push(current);
      current = [];
    } else current.push(tk);
  }
  return args;
}

const lone = (list) => (list && list.length === 1 ? literal(list[0]) : undefined);

// Literal texts of an expression that is a literal, or `cond ? 'A' : 'B'`.
function branchTexts(list) {
  const one = lone(list);
  if (one !== undefined) return [one];
  let depth = 0;
  let question = -1;
  let colon = -1;
  list.forEach((tk, i) => {
    if (tk.kind !== 'punct') return;
    if (['(', '[', '{'].includes(tk.value)) depth += 1;
    else if ([')', ']', '}'].includes(tk.value)) depth -= 1;
    else if (depth === 0 && tk.value === '?' && question < 0) question = i;
    else if (depth === 0 && tk.value === ':' && question >= 0 && colon < 0) colon = i;
  });
  if (question < 0 || colon < 0) return [];
  const yes = lone(list.slice(question + 1, colon));
  const no = branchTexts(list.slice(colon + 1));
  return yes === undefined || no.length === 0 ? [] : [yes, ...no];
}

// Every token list of the file: the top level and each substitution.
function* walk(tokens) {
  yield tokens;
  for (const tk of tokens) if (tk.kind === 'template') for (const e of tk.exprs) yield* walk(e);
}

// Which props each component of the kit translates.
export function kitProps(jsDir) {
  const props = {};
  for (const name of KIT) {
    const tokens = tokenize(readFileSync(join(jsDir, name), 'utf8'));
    for (let i = 0; i + 3 < tokens.length; i += 1) {
      if (!(tokens[i].value === 'function' && tokens[i + 1].kind === 'name' && tokens[i + 2].value === '('
        && tokens[i + 3].value === '{')) continue;
      const component = tokens[i + 1].value;
      // The destructured names and their literal defaults.
      const params = new Map();
      let j = i + 4;
      let depth = 0;
      for (; j < tokens.length; j += 1) {
        const tk = tokens[j];
        if (tk.kind === 'punct' && ['(', '[', '{'].includes(tk.value)) depth += 1;
        if (tk.kind === 'punct' && [')', ']', '}'].includes(tk.value)) {
          if (depth === 0) break;
          depth -= 1;
        }
        const prev = tokens[j - 1];
        if (depth === 0 && tk.kind === 'name' && (prev.value === '{' || prev.value === ',')) {
          const def = tokens[j + 1] && tokens[j + 1].value === '=' ? literal(tokens[j + 2]) : undefined;
          params.set(tk.value, def);
        }
      }
      // The body: from the next "{" to its match.
      while (j < tokens.length && tokens[j].value !== '{') j += 1;
      let end = j + 1;
      for (let d = 0; end < tokens.length; end += 1) {
        if (tokens[end].value === '{') d += 1;
        if (tokens[end].value === '}') {
          if (d === 0) break;
          d -= 1;
        }
      }
      const body = tokens.slice(j, end);
      const translated = new Map();
      for (const list of walk(body)) {
        for (let k = 0; k + 3 < list.length; k += 1) {
          const [f, open, arg, close] = list.slice(k, k + 4);
          if ((f.value === 't' || f.value === 'tr') && open.value === '(' && arg.kind === 'name'
            && close.value === ')' && params.has(arg.value)) translated.set(arg.value, params.get(arg.value));
        }
      }
      if (translated.size) props[component] = translated;
    }
  }
  for (const [component, names] of Object.entries(FORWARDED)) {
    props[component] = new Map([...(props[component] || []), ...names.map((n) => [n, undefined])]);
  }
  return props;
}

// The attributes of the element that starts after quasis[q] ends with "<${",
// with the component's name in exprs[q]: yields [name, texts].
function* elementProps(template, q) {
  for (let k = q + 1; k < template.quasis.length; k += 1) {
    const raw = template.quasis[k];
    const end = raw.search(/\/?>/);
    const part = end < 0 ? raw : raw.slice(0, end);
    for (const m of part.matchAll(/([A-Za-z_][\w-]*)=(?:"([^"]*)"|'([^']*)')/g)) {
      yield [m[1], [m[2] !== undefined ? m[2] : m[3]]];
    }
    if (end >= 0) return;
    const dynamic = /([A-Za-z_][\w-]*)=$/.exec(part);
    if (dynamic && k < template.exprs.length) yield [dynamic[1], branchTexts(template.exprs[k])];
  }
}

// Every text of one script: {text, where, plural?}.
export function scriptTexts(source, file, kit) {
  const out = [];
  const problems = [];
  const add = (text, line, how) => out.push({ text, where: `${file}:${line}`, ...how });
  let tokens;
  try {
    tokens = tokenize(source);
  } catch (e) {
    return { texts: [], problems: [`${file}: cannot be read: ${e.message}`] };
  }
  for (const list of walk(tokens)) {
    for (let i = 0; i < list.length; i += 1) {
      const tk = list[i];
      const prev = list[i - 1];
      const member = prev && prev.kind === 'punct' && (prev.value === '.' || prev.value === '?.');
      if (tk.kind === 'name' && !member && list[i + 1] && list[i + 1].value === '(') {
        const isDefinition = prev && prev.value === 'function';
        if (isDefinition) continue;
        if (tk.value === 't') {
          for (const text of branchTexts(callArgs(list, i + 1)[0] || [])) add(text, tk.line);
        } else if (tk.value === 'en') {
          const args = callArgs(list, i + 1);
          const text = lone(args[0]);
          if (text === undefined || args.length !== 1) problems.push(`${file}:${tk.line}: en(...) takes one literal text`);
          else add(text, tk.line);
        } else if (tk.value === 'plural') {
          const args = callArgs(list, i + 1);
          const one = lone(args[1]);
          const many = lone(args[2]);
          if (args.length === 3 && one !== undefined && many !== undefined) {
            add(one, tk.line);
            add(many, tk.line, { plural: one });
          } else problems.push(`${file}:${tk.line}: plural(count, 'one', 'many') takes two literal nouns`);
        }
      }
      if (tk.kind === 'name' && tk.value === 'html' && list[i + 1] && list[i + 1].kind === 'template') {
        const template = list[i + 1];
        template.quasis.forEach((raw, q) => {
          if (!raw.endsWith('<') || q >= template.exprs.length) return;
          const nameTokens = template.exprs[q];
          if (nameTokens.length !== 1 || nameTokens[0].kind !== 'name') return;
          const translated = kit[nameTokens[0].value];
          if (!translated) return;
          for (const [prop, texts] of elementProps(template, q)) {
            if (translated.has(prop)) for (const text of texts) add(text, template.line);
          }
        });
      }
    }
  }
  return { texts: out, problems };
}

export function pageTexts(top) {
  const jsDir = join(top, 'ui', 'js');
  const kit = kitProps(jsDir);
  const texts = [];
  const problems = [];
  for (const [component, props] of Object.entries(kit)) {
    for (const [, def] of props) if (def !== undefined) texts.push({ text: def, where: `ui/js (${component})` });
  }
  for (const path of scripts(jsDir)) {
    const found = scriptTexts(readFileSync(path, 'utf8'), relative(top, path), kit);
    texts.push(...found.texts);
    problems.push(...found.problems);
  }
  return { texts, problems };
}
