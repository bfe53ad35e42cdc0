// The English reference against the code, and each catalog against the
// reference. `scripts/i18n` runs these; the page tests run `checkAll`.
import { readFileSync, readdirSync, writeFileSync, renameSync } from 'node:fs';
import { join } from 'node:path';
import { pageTexts } from './page-texts.mjs';
import { coreTexts } from './core-texts.mjs';
import { parseReference, writeReference, parseCatalog, sameHoles, quote } from './catalogs.mjs';

export const TEXTS_DIR = join('ruvo-launcher-core', 'texts');
export const REFERENCE = 'reference.txt';

// Every text of the code: Map text -> {where: [...], plural: one-form or undefined}.
export function codeTexts(top) {
  const page = pageTexts(top);
  const core = coreTexts(top);
  const found = new Map();
  const problems = [...page.problems, ...core.problems];
  for (const { text, where, plural } of [...page.texts, ...core.texts]) {
    if (text === '') continue;
    // A noun with "(s)" gives a language nothing to choose its form by.
    if (text.includes('(s)')) problems.push(`${where}: ${quote(text)} writes a count as "(s)"; use plural() on the page, "noun: {n}" in the program`);
    const entry = found.get(text) || { where: [], plural: undefined };
    entry.where.push(where);
    if (plural !== undefined) entry.plural = plural;
    found.set(text, entry);
  }
  return { found, problems };
}

function readReference(top) {
  const text = readFileSync(join(top, TEXTS_DIR, REFERENCE), 'utf8');
  const header = [];
  for (const line of text.split('\n')) {
    if (line.startsWith('_version')) break;
    header.push(line);
  }
  return { header, keys: parseReference(text) };
}

export function catalogCodes(top) {
  return readdirSync(join(top, TEXTS_DIR)).filter((n) => n.endsWith('.txt') && n !== REFERENCE)
    .map((n) => n.slice(0, -4)).sort();
}

// The plural categories a language's `plural()` asks for besides the English pair.
export function extraCategories(code) {
  let categories;
  try {
    categories = new Intl.PluralRules(code).resolvedOptions().pluralCategories;
  } catch {
    return [];
  }
  return categories.every((c) => c === 'one' || c === 'other') ? [] : categories;
}

const byText = (a, b) => (a < b ? -1 : a > b ? 1 : 0);

// Problems of the reference against the code: {missing: [[text, where]], unused: [text]}.
export function checkReference(top, code = codeTexts(top)) {
  const { keys } = readReference(top);
  const missing = [];
  for (const [text, { where }] of code.found) {
    if (!keys.has(text) || keys.get(text).en !== text) missing.push([text, where]);
  }
  const unused = [...keys.keys()].filter((k) => !code.found.has(k));
  return { missing: missing.sort((a, b) => byText(a[0], b[0])), unused: unused.sort(byText), problems: code.problems };
}

// Problems of one catalog against the reference.
export function checkCatalog(top, lang, code = codeTexts(top)) {
  const { keys } = readReference(top);
  const { entries, broken } = parseCatalog(readFileSync(join(top, TEXTS_DIR, `${lang}.txt`), 'utf8'));
  const forms = new Map();
  const extra = extraCategories(lang);
  for (const [text, { plural }] of code.found) {
    if (plural !== undefined) for (const c of extra) forms.set(`${text}#${c}`, text);
  }
  const seen = new Map();
  const problems = broken.map((n) => `${lang}.txt:${n}: not a comment and not "english": "translation"`);
  for (const { english, text, line } of entries) {
    const base = forms.get(english) || english;
    if (seen.has(english)) problems.push(`${lang}.txt:${line}: ${quote(english)} has an entry already on line ${seen.get(english)}`);
    seen.set(english, line);
    if (!keys.has(english) && !forms.has(english)) problems.push(`${lang}.txt:${line}: ${quote(english)} is no text of the reference: remove it`);
    else if (!sameHoles(base, text)) problems.push(`${lang}.txt:${line}: the holes of ${quote(text)} differ from those of ${quote(base)}`);
  }
  const missing = [...keys.keys(), ...forms.keys()].filter((k) => !seen.has(k));
  return { problems, missing };
}

export function checkAll(top) {
  const code = codeTexts(top);
  const lines = [];
  const ref = checkReference(top, code);
  for (const p of ref.problems) lines.push(p);
  if (ref.missing.length) {
    lines.push(`texts of the code missing from ${TEXTS_DIR}/${REFERENCE} (scripts/i18n update adds them):`);
    for (const [text, where] of ref.missing) lines.push(`  ${quote(text)}  (${where.join(', ')})`);
  }
  if (ref.unused.length) {
    lines.push(`texts of ${TEXTS_DIR}/${REFERENCE} no longer in the code (scripts/i18n update removes them):`);
    for (const text of ref.unused) lines.push(`  ${quote(text)}`);
  }
  for (const lang of catalogCodes(top)) {
    const cat = checkCatalog(top, lang, code);
    lines.push(...cat.problems);
    if (cat.missing.length) {
      lines.push(`texts without an entry in ${TEXTS_DIR}/${lang}.txt (scripts/i18n todo ${lang} lists them):`);
      for (const text of cat.missing) lines.push(`  ${quote(text)}`);
    }
  }
  return lines;
}

// The reference written anew from the code: every text with its "en" line;
// the lines a key carries for other codes are kept.
export function updateReference(top) {
  const code = codeTexts(top);
  const { header, keys } = readReference(top);
  const next = new Map();
  for (const text of [...code.found.keys()].sort(byText)) next.set(text, { ...(keys.get(text) || {}), en: text });
  const path = join(top, TEXTS_DIR, REFERENCE);
  writeFileSync(`${path}.new`, writeReference(header, next));
  renameSync(`${path}.new`, path);
  const added = [...next.keys()].filter((k) => !keys.has(k));
  const removed = [...keys.keys()].filter((k) => !next.has(k));
  return { added, removed, problems: code.problems };
}

// The catalog lines still to write for a language, English first and the
// translation left open.
export function todo(top, lang) {
  const code = codeTexts(top);
  let missing;
  try {
    missing = checkCatalog(top, lang, code).missing;
  } catch {
    missing = [...readReference(top).keys.keys()];
  }
  return missing.map((text) => `${quote(text)}: `);
}
