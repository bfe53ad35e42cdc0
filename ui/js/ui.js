// The kit every page is built from. Callers write English: labels, titles,
// hints, help, placeholders and dialog lines are translated here. Texts a page
// builds itself (values, names from the content) come as children, untouched.
import { html, useState, useEffect, useRef } from '../vendor/preact-htm.js';
import { t } from './i18n.js';
import { Icon } from './icons.js';
import { Button, classes, tr } from './button.js';

export { html, Icon, Button };

// Options come as [value, label] pairs; a bare value is its own label.
const pair = (option) => (Array.isArray(option) ? option : [option, option]);

export function Card({ title, hint, actions, children, class: extra, body = true }) {
  return html`<section class=${classes('card', extra)}>
    ${(title || actions) && html`<div class="card-head">
      <div class="grow">
        ${title && html`<h2>${t(title)}</h2>`}
        ${hint && html`<div class="card-hint">${t(hint)}</div>`}
      </div>
      ${actions && html`<div class="card-actions">${actions}</div>`}
    </div>`}
    ${body ? html`<div class="card-body">${children}</div>` : children}
  </section>`;
}

export function Field({ label, help, children }) {
  return html`<div class="field">
    ${label && html`<div class="field-label">${t(label)}</div>`}
    ${children}
    ${help && html`<div class="field-help">${t(help)}</div>`}
  </div>`;
}

export function Input({ value, onInput, placeholder, type = 'text', class: extra, ...rest }) {
  return html`<input ...${rest} class=${classes('input', extra)} type=${type} spellcheck=${false}
    value=${value == null ? '' : value} placeholder=${tr(placeholder)}
    onInput=${(e) => onInput && onInput(e.currentTarget.value)} />`;
}

export function Search({ value, onInput, placeholder = 'Search', autofocus }) {
  const input = useRef(null);
  useEffect(() => {
    if (autofocus && input.current) input.current.focus();
  }, []);
  return html`<div class="search">
    <${Icon} name="search" size=${16} />
    <input ref=${input} class="input" type="search" spellcheck=${false} value=${value == null ? '' : value}
      placeholder=${t(placeholder)} onInput=${(e) => onInput && onInput(e.currentTarget.value)} />
  </div>`;
}

export function Toggle({ checked, onChange, label, help, disabled }) {
  return html`<label class=${classes('toggle-row', disabled && 'disabled')}>
    <span class="toggle">
      <input type="checkbox" role="switch" checked=${!!checked} disabled=${disabled}
        onChange=${(e) => onChange && onChange(e.currentTarget.checked)} />
      <span class="toggle-track"><span class="toggle-knob"></span></span>
    </span>
    ${(label || help) && html`<span class="toggle-text">
      ${label && html`<b>${t(label)}</b>`}
      ${help && html`<span class="toggle-help">${t(help)}</span>`}
    </span>`}
  </label>`;
}

function Choices({ value, options, onChange, kind, full }) {
  return html`<div class=${classes(kind, full && 'full')} role="tablist">
    ${(options || []).map(pair).map(([v, label]) => html`<button type="button" role="tab"
        class=${classes(String(v) === String(value) && 'on')} aria-selected=${String(v) === String(value)}
        onClick=${() => onChange && onChange(v)}>${t(String(label))}</button>`)}
  </div>`;
}

export function Segmented({ value, options, onChange, full }) {
  return html`<${Choices} kind="segmented" value=${value} options=${options} onChange=${onChange} full=${full} />`;
}

export function Tabs({ value, options, onChange }) {
  return html`<${Choices} kind="tabs" value=${value} options=${options} onChange=${onChange} />`;
}

// Where the thumb's centre sits, so the fill ends under the 16 px thumb at both ends.
export function sliderFill(value, min, max) {
  const span = max - min;
  const f = span === 0 ? 1 : Math.min(1, Math.max(0, (value - min) / span));
  return `calc(8px + (100% - 16px) * ${f})`;
}

export function Slider({ label, value, min = 0, max = 100, step, onChange, format, help }) {
  const v = value == null ? Number(min) : Number(value);
  return html`<div class="slider-field">
    <div class="slider-head">
      ${label && html`<span class="slider-label">${t(label)}</span>`}
      <span class="slider-value num">${format ? format(v) : v}</span>
    </div>
    <input class="slider" type="range" min=${min} max=${max} step=${step} value=${v}
      style=${{ '--fill': sliderFill(v, Number(min), Number(max)) }}
      onInput=${(e) => onChange && onChange(Number(e.currentTarget.value))} />
    ${help && html`<div class="field-help">${t(help)}</div>`}
  </div>`;
}

export function Spinner() {
  return html`<span class="spinner" role="status"></span>`;
}

export function Empty({ icon = 'info', title, text, children }) {
  return html`<div class="empty">
    <span class="empty-icon"><${Icon} name=${icon} size=${36} /></span>
    ${title && html`<b>${t(title)}</b>`}
    ${text && html`<div class="empty-text">${t(text)}</div>`}
    ${children}
  </div>`;
}

export function Notice({ kind, icon, children }) {
  return html`<div class=${classes('notice', kind)}>
    <${Icon} name=${icon || (kind ? 'alert' : 'info')} size=${18} />
    <div class="notice-body">${children}</div>
  </div>`;
}

export function Tag({ kind, children }) {
  return html`<span class=${classes('tag', kind)}>${children}</span>`;
}

export function PageHead({ title, text, actions }) {
  return html`<div class="page-head">
    <div class="grow">
      ${title && html`<h1>${t(title)}</h1>`}
      ${text && html`<div class="page-head-text">${t(text)}</div>`}
    </div>
    ${actions && html`<div class="page-head-actions">${actions}</div>`}
  </div>`;
}

// A CSS string may not hold a bare quote, backslash or line break.
const cssUrl = (src) => `url("${String(src).replace(/["\\\n\r\f]/g, (c) => `\\${c.charCodeAt(0).toString(16)} `)}")`;

export function Picture({ src, icon = 'map', class: extra, children, style }) {
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    setFailed(false);
    if (!src) return undefined;
    let live = true;
    const probe = new Image();
    probe.onerror = () => live && setFailed(true);
    probe.src = src;
    return () => {
      live = false;
      probe.onerror = null;
    };
  }, [src]);
  const shown = src && !failed;
  const background = shown ? `background-image:${cssUrl(src)}` : '';
  const merged = typeof style === 'string' || style == null
    ? [style, background].filter(Boolean).join(';')
    : { ...style, ...(shown ? { backgroundImage: cssUrl(src) } : {}) };
  return html`<div class=${classes('picture', extra, !shown && 'placeholder')} style=${merged}>
    ${!shown && html`<span class="picture-icon"><${Icon} name=${icon} size=${28} /></span>`}
    ${children}
  </div>`;
}

export { Select } from './select.js';
export { Dialog, useConfirm } from './dialog.js';
