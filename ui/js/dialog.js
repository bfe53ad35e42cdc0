// Dialogs over the page, drawn in its top layer, and the confirm question built on them.
import { html, useEffect, useLayoutEffect, useRef, useState } from '../vendor/preact-htm.js';
import { t, en } from './i18n.js';
import { Button } from './button.js';
import { TopLayer } from './layer.js';

const USABLE = 'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), a[href], summary';

const usable = (root) => [...root.querySelectorAll(USABLE)].filter((el) => el.getClientRects().length > 0);
const topmost = (overlay) => {
  const all = document.querySelectorAll('.overlay');
  return all.length > 0 && all[all.length - 1] === overlay;
};

// Everything beside the dialog's branch of the document becomes inert; the
// marks set here are the only ones taken away again.
function makeInert(overlay) {
  const marked = [];
  for (let node = overlay; node && node !== document.body && node.parentElement; node = node.parentElement) {
    for (const sibling of node.parentElement.children) {
      if (sibling === node || sibling.inert) continue;
      sibling.inert = true;
      marked.push(sibling);
    }
  }
  return marked;
}

export function Dialog({ title, onClose, children, footer, wide, modal = false, class: extra }) {
  const overlay = useRef(null);
  const box = useRef(null);
  const close = useRef(onClose);
  close.current = onClose;

  // Listening from the moment the dialog is in the document: a key pressed at once counts.
  useLayoutEffect(() => {
    const onKey = (e) => {
      if (e.key !== 'Escape' || !close.current || !topmost(overlay.current)) return;
      e.preventDefault();
      close.current();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);

  useLayoutEffect(() => {
    if (!modal) return undefined;
    const before = document.activeElement;
    const marked = makeInert(overlay.current);
    const first = box.current.querySelector('input:not([disabled]), textarea:not([disabled])') || usable(box.current)[0];
    if (first) first.focus();
    const onTab = (e) => {
      if (e.key !== 'Tab' || !topmost(overlay.current)) return;
      const controls = usable(box.current);
      if (controls.length === 0) return;
      e.preventDefault();
      const at = controls.indexOf(document.activeElement);
      const next = at < 0 ? (e.shiftKey ? controls.length - 1 : 0) : (at + (e.shiftKey ? -1 : 1) + controls.length) % controls.length;
      controls[next].focus();
    };
    const onFocus = (e) => {
      if (!topmost(overlay.current) || box.current.contains(e.target)) return;
      const controls = usable(box.current);
      if (controls.length > 0) controls[0].focus();
    };
    document.addEventListener('keydown', onTab, true);
    document.addEventListener('focusin', onFocus);
    return () => {
      document.removeEventListener('keydown', onTab, true);
      document.removeEventListener('focusin', onFocus);
      for (const el of marked) el.inert = false;
      if (before && before.isConnected && typeof before.focus === 'function') before.focus();
    };
  }, [modal]);

  return html`<${TopLayer}><div ref=${overlay} class="overlay"
      onMouseDown=${(e) => e.target === overlay.current && close.current && close.current()}>
    <div ref=${box} class=${['dialog', wide && 'wide', extra].filter(Boolean).join(' ')} role="dialog"
        aria-modal=${modal ? 'true' : undefined}>
      <div class="dialog-head">
        <h2>${title && t(title)}</h2>
        ${onClose && html`<${Button} kind="ghost" icon="x" title="Close" onClick=${() => close.current()} />`}
      </div>
      <div class="dialog-body">${children}</div>
      ${footer && html`<div class="dialog-foot">${footer}</div>`}
    </div>
  </div><//>`;
}

export function useConfirm() {
  const [question, setQuestion] = useState(null);
  const waiting = useRef(null);

  const settle = (answer) => {
    const resolve = waiting.current;
    waiting.current = null;
    setQuestion(null);
    if (resolve) resolve(answer);
  };

  const ask = (q) => new Promise((resolve) => {
    // A new question answers the one still open with no.
    if (waiting.current) waiting.current(false);
    waiting.current = resolve;
    setQuestion({ ...q });
  });

  // A page that goes away leaves no question hanging.
  useEffect(() => () => {
    const resolve = waiting.current;
    waiting.current = null;
    if (resolve) resolve(false);
  }, []);

  const texts = question ? [].concat(question.text == null ? [] : question.text) : [];
  const dialog = question && html`<${Dialog} title=${question.title} modal onClose=${() => settle(false)}
      footer=${html`<${Button} label="Cancel" onClick=${() => settle(false)} />
        <${Button} kind=${question.danger ? 'danger' : 'primary'} label=${question.yes || en('OK')} onClick=${() => settle(true)} />`}>
    ${texts.map((text) => html`<p class="confirm-text">${t(text)}</p>`)}
  <//>`;
  return [ask, dialog];
}
