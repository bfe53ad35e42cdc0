// The duty's own inputs: a time of day and a date typed in one fixed form
// whatever the system's locale, stepped with the mouse wheel; a month to pick
// a day in; the player's notes on maps and buses; a trip's two ends.
import { html, useState, useEffect, useRef } from '../../../vendor/preact-htm.js';
import { call } from '../../api.js';
import { t, hhmm, language } from '../../i18n.js';
import { Button, Dialog } from '../../ui.js';

const text = (v) => (typeof v === 'string' ? v : '');
const pad = (n, width = 2) => String(n).padStart(width, '0');
const validMinutes = (m) => typeof m === 'number' && Number.isInteger(m) && m >= 0 && m < 1440;

// Only ASCII digits: a full-width digit is no digit here.
const TIME = /^[ \t]*([0-9]{1,2})(?:[:. ]?([0-9]{2}))?[ \t]*$/;
const DATE = /^[ \t]*([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})[ \t]*$/;

// The computer's time of day and date, in the duty's forms.
export function localNow() {
  const now = new Date();
  return {
    time: now.getHours() * 60 + now.getMinutes(),
    date: `${pad(now.getFullYear(), 4)}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`,
  };
}

export function readTime(typed) {
  const m = TIME.exec(text(typed));
  if (!m) return null;
  const hours = Number(m[1]);
  const minutes = m[2] === undefined ? 0 : Number(m[2]);
  return hours <= 23 && minutes <= 59 ? hours * 60 + minutes : null;
}

// Dates are reckoned in UTC, and a year below 100 stays that year.
function utcDate(y, m, d) {
  const date = new Date(0);
  date.setUTCFullYear(y, m - 1, d);
  return date;
}
const dateText = (date) => `${pad(date.getUTCFullYear(), 4)}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())}`;

export function readDate(typed) {
  const m = DATE.exec(text(typed));
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = utcDate(y, mo, d);
  // A day that would roll into the next month does not exist.
  if (date.getUTCFullYear() !== y || date.getUTCMonth() !== mo - 1 || date.getUTCDate() !== d) return null;
  return dateText(date);
}

export const stepTime = (minutes, by) => (((minutes + by) % 1440) + 1440) % 1440;

export function stepDate(value, days) {
  if (!/^[0-9]{4}-[0-9]{2}-[0-9]{2}$/.test(text(value)) || readDate(value) !== value) return null;
  const date = utcDate(Number(value.slice(0, 4)), Number(value.slice(5, 7)), Number(value.slice(8, 10)));
  date.setUTCDate(date.getUTCDate() + days);
  return dateText(date);
}

// A field read when it loses focus or on Enter (which leaves it); a value that
// does not read puts the field back to the value it had.
function TypedField({ shown, read, onChange, disabled, onWheel, placeholder, maxLength, title }) {
  const [typed, setTyped] = useState(shown);
  useEffect(() => setTyped(shown), [shown]);
  const take = () => {
    const value = read(typed);
    if (value === null) {
      setTyped(shown);
      return;
    }
    setTyped(value.shown);
    if (onChange) onChange(value.value);
  };
  return html`<input class="input duty-input num" type="text" spellcheck=${false} inputmode="numeric"
    value=${typed} placeholder=${placeholder} maxlength=${maxLength} title=${title} disabled=${disabled}
    onInput=${(e) => setTyped(e.currentTarget.value)} onBlur=${take}
    onKeyDown=${(e) => e.key === 'Enter' && e.currentTarget.blur()}
    onWheel=${(e) => {
      if (disabled) return;
      const delta = e.deltaY || e.deltaX;
      e.preventDefault();
      if (delta) onWheel(e, delta < 0 ? 1 : -1);
    }} />`;
}

export function TimeInput({ minutes, onChange, disabled }) {
  const shown = validMinutes(minutes) ? hhmm(minutes) : '';
  const read = (typed) => {
    const m = readTime(typed);
    return m === null ? null : { value: m, shown: hhmm(m) };
  };
  const wheel = (e, direction) => {
    const box = e.currentTarget.getBoundingClientRect();
    const hours = e.shiftKey || e.clientX - box.left < Math.min(box.width / 2, 34);
    if (onChange) onChange(stepTime(validMinutes(minutes) ? minutes : 0, direction * (hours ? 60 : 1)));
  };
  return html`<${TypedField} shown=${shown} read=${read} onChange=${onChange} disabled=${disabled} onWheel=${wheel}
    placeholder="09:00" maxLength=${5} title=${t('The mouse wheel turns the hours (left) or the minutes (right)')} />`;
}

export function DateInput({ value, onChange, disabled }) {
  const read = (typed) => {
    const d = readDate(typed);
    return d === null ? null : { value: d, shown: d };
  };
  const wheel = (e, direction) => {
    const next = stepDate(value, direction);
    if (next !== null && onChange) onChange(next);
  };
  return html`<${TypedField} shown=${text(value)} read=${read} onChange=${onChange} disabled=${disabled} onWheel=${wheel}
    placeholder="1989-05-30" maxLength=${10} />`;
}

function formatted(date, options) {
  try {
    return new Intl.DateTimeFormat(language, { ...options, timeZone: 'UTC' }).format(date);
  } catch {
    return new Intl.DateTimeFormat('en', { ...options, timeZone: 'UTC' }).format(date);
  }
}

// 1 January 2024 was a Monday: the week's names start from it.
const weekdays = () => Array.from({ length: 7 }, (_, i) => formatted(utcDate(2024, 1, 1 + i), { weekday: 'short' }));

export function DatePicker({ value, onPick, onClose }) {
  const chosen = readDate(value);
  const [month, setMonth] = useState(() => {
    const from = chosen || localNow().date;
    return { y: Number(from.slice(0, 4)), m: Number(from.slice(5, 7)) };
  });
  const first = utcDate(month.y, month.m, 1);
  const blanks = (first.getUTCDay() + 6) % 7;
  const days = new Date(utcDate(month.y, month.m + 1, 1).getTime() - 86400000).getUTCDate();
  const today = localNow().date;
  const move = (by) => {
    const d = utcDate(month.y, month.m + by, 1);
    setMonth({ y: d.getUTCFullYear(), m: d.getUTCMonth() + 1 });
  };
  const cells = [];
  for (let i = 0; i < blanks; i += 1) cells.push(html`<span class="date-blank"></span>`);
  for (let d = 1; d <= days; d += 1) {
    const day = dateText(utcDate(month.y, month.m, d));
    const cls = ['date-day', day === chosen && 'chosen', day === today && day !== chosen && 'today'].filter(Boolean).join(' ');
    cells.push(html`<button type="button" class=${cls} data-date=${day} onClick=${() => onPick && onPick(day)}>${d}</button>`);
  }
  return html`<${Dialog} title="Choose a date" onClose=${onClose} modal class="date-dialog">
    <div class="date-head">
      <${Button} kind="ghost" icon="left" title="Previous month" onClick=${() => move(-1)} />
      <b class="date-month grow">${formatted(first, { month: 'long', year: 'numeric' })}</b>
      <${Button} kind="ghost" icon="right" title="Next month" onClick=${() => move(1)} />
    </div>
    <div class="date-grid">
      ${weekdays().map((w) => html`<span class="date-weekday">${w}</span>`)}
      ${cells}
    </div>
  <//>`;
}

// ---- the player's notes ----------------------------------------------------

// One table for every note field while the page lives; typed notes win over
// a read that was under way while they were typed.
const notes = { table: {}, typed: {}, loaded: false, reading: null, fields: new Set() };

export const noteKey = (kind, file) => `${kind}:${text(file).replace(/\\/g, '/').toLowerCase()}`;

function redrawNotes() {
  for (const redraw of [...notes.fields]) redraw();
}

function readNotes() {
  if (notes.loaded || notes.reading) return;
  notes.reading = call('notes_get').then((answer) => {
    const read = answer && typeof answer === 'object' && !Array.isArray(answer) ? answer : {};
    const table = {};
    for (const [key, value] of Object.entries(read)) if (typeof value === 'string') table[key] = value;
    notes.table = { ...table, ...notes.typed };
    notes.loaded = true;
  }, () => {
    // The next note field to appear asks again.
  }).finally(() => {
    notes.reading = null;
    redrawNotes();
  });
}

function saveNote(key, value) {
  call('notes_save', { key, text: value }).catch(() => {});
}

export function Notes({ kind, file }) {
  const [, bump] = useState(0);
  const [opened, setOpened] = useState(false);
  const pending = useRef(null);
  const key = text(file) ? noteKey(kind, file) : '';
  useEffect(() => {
    const redraw = () => bump((n) => n + 1);
    notes.fields.add(redraw);
    readNotes();
    return () => notes.fields.delete(redraw);
  }, []);
  // Another file's empty note starts closed again.
  useEffect(() => setOpened(false), [key]);
  // A save still waiting is sent when the field goes away or shows another file.
  useEffect(() => () => {
    const wait = pending.current;
    pending.current = null;
    if (wait) {
      clearTimeout(wait.timer);
      saveNote(wait.key, wait.value);
    }
  }, [key]);
  if (!key) return null;
  const value = text(notes.table[key]);
  const type = (typed) => {
    setOpened(true);
    notes.table = { ...notes.table, [key]: typed };
    notes.typed[key] = typed;
    redrawNotes();
    if (pending.current) clearTimeout(pending.current.timer);
    const wait = { key, value: typed, timer: 0 };
    wait.timer = setTimeout(() => {
      if (pending.current === wait) pending.current = null;
      saveNote(wait.key, wait.value);
    }, 600);
    pending.current = wait;
  };
  if (!value && !opened) {
    return html`<${Button} kind="ghost" small icon="edit" label="Add a note" onClick=${() => setOpened(true)} />`;
  }
  return html`<textarea class="input notes-field" rows="3" spellcheck=${false} value=${value}
    placeholder=${t('Your own note, kept on this computer')} onInput=${(e) => type(e.currentTarget.value)}></textarea>`;
}

export function TripEnds({ trip, stack }) {
  const from = text(trip && trip.from);
  const to = text(trip && trip.terminus);
  if (stack) return html`<span class="trip-ends stacked"><span>${from}</span><span>${to}</span></span>`;
  return html`<span class="trip-ends">${from} → ${to}</span>`;
}
