// The page's top layer: dialogs, sheets, menus and drop-down lists are drawn
// into one host at the end of the body, whatever component opens them. A
// panel that is positioned, transformed or clipped (Big Map's floating panels
// are all three) would otherwise become their containing block or stacking
// context: a dialog opened from it would be clipped by it, covered by its
// neighbours or placed against it instead of the window.
import { html, render, Component, useLayoutEffect, useRef, useState } from '../vendor/preact-htm.js';

export const LAYER_ID = 'top-layer';

// The one host, made when it is first needed; later opened layers come later
// in it, so the last one opened is drawn on top and is the topmost dialog.
export function layerHost() {
  let host = document.getElementById(LAYER_ID);
  if (!host) {
    host = document.createElement('div');
    host.id = LAYER_ID;
    document.body.appendChild(host);
  }
  return host;
}

// Draws its children into a box of its own in the host for as long as it is
// drawn itself. The children are a separate tree: their DOM events do not
// bubble through the component that opened them, so whoever asks "is this
// click inside?" asks the layer's own elements.
//
// The layer's tree has no parent in the page's: what throws while drawing in
// it is handed to the component that opened the layer, which throws it again
// where the page's error boundaries see it.
class Forward extends Component {
  componentDidCatch(error) {
    // Handled here (drawing nothing more) so that the layer's own queue of redraws goes on.
    this.setState({ failed: true });
    this.props.onError(error);
  }

  render({ children }, { failed }) {
    return failed ? null : children;
  }
}

export function TopLayer({ children }) {
  const [failed, setFailed] = useState(null);
  if (failed) throw failed;
  const box = useRef(null);
  // Made at the first draw, so that a layer opened from inside another one
  // (a question over a dialog) lies after it in the host.
  if (!box.current) {
    box.current = document.createElement('div');
    box.current.className = 'layer';
    layerHost().appendChild(box.current);
  }
  useLayoutEffect(() => {
    render(html`<${Forward} onError=${(error) => setFailed(() => error)}>${children}<//>`, box.current);
  });
  useLayoutEffect(() => () => {
    render(null, box.current);
    box.current.remove();
  }, []);
  return null;
}

// Where a menu or panel opened from `button` lies: against the window, under
// the button (or above it with `above`), aligned to the button's right edge,
// its height cut to the room on that side. Read once per opening.
export function besideButton(button, { above = false, gap = 6 } = {}) {
  const r = button.getBoundingClientRect();
  const style = { position: 'fixed', right: `${Math.max(0, window.innerWidth - r.right)}px` };
  if (above) {
    style.bottom = `${Math.max(0, window.innerHeight - r.top + gap)}px`;
    style.maxHeight = `${Math.max(120, r.top - gap - 12)}px`;
  } else {
    style.top = `${r.bottom + gap}px`;
    style.maxHeight = `${Math.max(120, window.innerHeight - r.bottom - gap - 12)}px`;
  }
  return style;
}

// A menu or small panel in the top layer, at `style` (from `besideButton`).
// A mouse press outside it and outside `anchor` (the element that opened it,
// whose own click toggles it), a scroll that moves the anchor and a resize of
// the window close it: it is placed once and would otherwise float away from
// its button.
export function Popover({ anchor, style, onClose, class: extra, role, children }) {
  const panel = useRef(null);
  const close = useRef(onClose);
  close.current = onClose;
  useLayoutEffect(() => {
    const inside = (node) => node instanceof Node && [anchor && anchor.current, panel.current].some((el) => el && el.contains(node));
    const away = (e) => {
      if (!inside(e.target)) close.current();
    };
    // Only a scroll that moves the anchor moves away from the panel.
    const scrolled = (e) => {
      const at = anchor && anchor.current;
      const moved = !(e.target instanceof Node) || e.target === document || (at && e.target.contains(at));
      if (moved) close.current();
    };
    const resized = () => close.current();
    document.addEventListener('mousedown', away, true);
    window.addEventListener('scroll', scrolled, true);
    window.addEventListener('resize', resized);
    return () => {
      document.removeEventListener('mousedown', away, true);
      window.removeEventListener('scroll', scrolled, true);
      window.removeEventListener('resize', resized);
    };
  }, []);
  return html`<${TopLayer}><div ref=${panel} class=${['popover', extra].filter(Boolean).join(' ')} role=${role} style=${style}>${children}</div><//>`;
}
