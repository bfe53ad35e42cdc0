// Release notes drawn: their blocks (markdown-blocks.js) and the spans of
// each line (markdown.js) as elements, never as HTML.
import { html, useMemo } from '../vendor/preact-htm.js';
import { blocks } from './markdown-blocks.js';
import { read, openLink } from './markdown.js';

function spansOf(text, links = true) {
  return read(text, links).map((p) => {
    if (p.kind === 'bold') return html`<b>${p.text}</b>`;
    if (p.kind === 'italic') return html`<em>${p.text}</em>`;
    if (p.kind === 'code') return html`<code>${p.text}</code>`;
    if (p.kind === 'link') {
      return html`<a href=${p.url} onClick=${(e) => {
        e.preventDefault();
        openLink(p.url);
      }}>${spansOf(p.text, false)}</a>`;
    }
    if (p.kind === 'image') {
      return html`<img src=${p.url} alt=${p.alt} width=${p.width ?? undefined} height=${p.height ?? undefined}
        loading="lazy" referrerpolicy="no-referrer" />`;
    }
    return p.text;
  });
}

const HEADINGS = { 1: 'h3', 2: 'h4', 3: 'h5' };

function drawBlock(b) {
  if (b.kind === 'heading') {
    const level = Math.min(3, b.level);
    return html`<${HEADINGS[level]} class=${`notes-h${level}`}>${spansOf(b.text)}<//>`;
  }
  if (b.kind === 'list') {
    return html`<ul class="notes-list">${b.items.map((item) => html`<li style=${{ marginLeft: `${item.depth * 16}px` }}>${spansOf(item.text)}</li>`)}</ul>`;
  }
  if (b.kind === 'quote') return html`<blockquote>${spansOf(b.text)}</blockquote>`;
  if (b.kind === 'table') {
    const cell = (tag, text, c) => html`<${tag} style=${{ textAlign: b.align[c] }}>${spansOf(text)}<//>`;
    return html`<div class="notes-table"><table class="table">
      <thead><tr>${b.headers.map((h, c) => cell('th', h, c))}</tr></thead>
      <tbody>${b.rows.map((row) => html`<tr>${row.map((text, c) => cell('td', text, c))}</tr>`)}</tbody>
    </table></div>`;
  }
  return html`<p>${spansOf(b.text)}</p>`;
}

// The blocks to draw: a first paragraph that only repeats the product and
// version already standing above the notes is left out.
export function shownBlocks(text, version) {
  const all = blocks(text);
  const first = all[0];
  if (version && first && first.kind === 'paragraph' && first.text.replaceAll('*', '').trim() === `Kelvara ${version}`) {
    return all.slice(1);
  }
  return all;
}

export function Notes({ text, version }) {
  const shown = useMemo(() => shownBlocks(text, version), [text, version]);
  return html`<div class="notes selectable">${shown.map(drawBlock)}</div>`;
}
