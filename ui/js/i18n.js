// Pages write English; the text is looked up in the player's language at the
// edge. Holes are filled after the lookup, so a sentence is translated whole.
import { call } from './api.js';

let table = {};
const missing = new Set();
let asked = 0;

export let language = 'en';

const hasOwn = (object, key) => Object.prototype.hasOwnProperty.call(object, key);

export async function setLanguage(code) {
  const wanted = code || 'en';
  const ask = ++asked;
  let next = {};
  if (wanted !== 'en') {
    try {
      const answer = await call('translations', { lang: wanted });
      if (answer && typeof answer === 'object' && !Array.isArray(answer)) next = answer;
    } catch {
      // No table: the page goes on in English.
    }
  }
  // A later choice of language wins over an answer that arrives late.
  if (ask !== asked) return;
  table = next;
  language = wanted;
  document.documentElement.lang = wanted;
}

// Marks an English text that is kept as data (a table, a row maker's argument,
// an option list) and translated later, where it is drawn: the text as it is.
export const en = (text) => text;

export function t(text, values) {
  if (typeof text !== 'string') return text;
  const known = hasOwn(table, text) && typeof table[text] === 'string';
  if (language !== 'en' && text !== '' && !known) missing.add(text);
  let out = known ? table[text] : text;
  if (Array.isArray(values)) {
    let next = 0;
    out = out.replace(/\{\}/g, (hole) => (next < values.length ? String(values[next++]) : hole));
  } else if (values && typeof values === 'object') {
    out = out.replace(/\{([A-Za-z0-9_]+)\}/g, (hole, name) => (hasOwn(values, name) ? String(values[name]) : hole));
  }
  return out;
}

// A language with more forms than English (Russian: one, few, many, other)
// gives each form its own entry, keyed by the English plural, "#" and the
// form's name as Intl.PluralRules calls it ("buses#few"); a language whose
// forms are English's own (one, other) needs only the two nouns.
let rules = null;

function pluralForm(count) {
  if (!rules || rules.language !== language) {
    let select = null;
    try {
      const r = new Intl.PluralRules(language);
      select = (n) => r.select(n);
    } catch {
      // A code the browser does not know: the English rule.
    }
    rules = { language, select };
  }
  return rules.select ? rules.select(count) : null;
}

export function plural(count, one, many) {
  const form = language === 'en' ? null : pluralForm(count);
  const key = form ? `${many}#${form}` : null;
  if (key && hasOwn(table, key) && typeof table[key] === 'string') return `${count} ${table[key]}`;
  return `${count} ${t(count === 1 ? one : many)}`;
}

export function hhmm(minutes) {
  const whole = ((Math.round(Number(minutes)) % 1440) + 1440) % 1440;
  const two = (n) => String(n).padStart(2, '0');
  return `${two(Math.floor(whole / 60))}:${two(whole % 60)}`;
}

function dateText(date, options) {
  try {
    return date.toLocaleDateString(language, options);
  } catch {
    // A code the browser does not know as a locale.
    return date.toLocaleDateString(undefined, options);
  }
}

export function longDate(text) {
  const date = new Date(`${text}T12:00:00`);
  if (typeof text !== 'string' || Number.isNaN(date.getTime())) return text;
  return dateText(date, { weekday: 'short', day: 'numeric', month: 'long', year: 'numeric' });
}

const UNITS = [en('{n} B'), en('{n} KB'), en('{n} MB'), en('{n} GB'), en('{n} TB')];

export function bytes(size) {
  const n = Number(size);
  if (!n) return t(UNITS[0], { n: 0 });
  let unit = 0;
  while (unit < UNITS.length - 1 && Math.abs(n) >= 1024 ** (unit + 1)) unit += 1;
  const value = n / 1024 ** unit;
  return t(UNITS[unit], { n: unit < 2 ? Math.round(value) : value.toFixed(1) });
}

export function ago(seconds) {
  const age = Date.now() / 1000 - Number(seconds);
  if (age < 90) return t('just now');
  if (age < 3600) return t('{n} min ago', { n: Math.round(age / 60) });
  if (age < 172800) return t('{n} h ago', { n: Math.round(age / 3600) });
  return dateText(new Date(Number(seconds) * 1000), { day: 'numeric', month: 'short', year: 'numeric' });
}

// Every dash character and the middle dot are shown as a plain hyphen.
const DASHES = /[\u2010-\u2015\u2212\u2E3A\u2E3B\uFE58\uFF0D\u00B7]/g;
export const HAS_DASH = /[\u2010-\u2015\u2212\u2E3A\u2E3B\uFE58\uFF0D\u00B7]/;

export function plain(value) {
  return typeof value === 'string' ? value.replace(DASHES, '-') : value;
}

function plainNode(node) {
  if (HAS_DASH.test(node.data)) node.data = node.data.replace(DASHES, '-');
}

function plainTree(root) {
  if (root.nodeType === Node.TEXT_NODE) {
    plainNode(root);
    return;
  }
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) plainNode(node);
}

export function plainText(element) {
  plainTree(element);
  const observer = new MutationObserver((records) => {
    for (const record of records) {
      if (record.type === 'characterData') plainNode(record.target);
      else for (const node of record.addedNodes) plainTree(node);
    }
  });
  observer.observe(element, { childList: true, subtree: true, characterData: true });
  return observer;
}

window.missingTexts = () => [...missing].sort();
