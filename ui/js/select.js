// The kit's drop-down list: a button that opens a floating list, searchable
// by typing when it is long. On the phone it is the system's own drop-down.
import { html, useState, useEffect, useLayoutEffect, useRef, useMemo } from '../vendor/preact-htm.js';
import { t } from './i18n.js';
import { onPhone } from './api.js';
import { Icon } from './icons.js';
import { TopLayer } from './layer.js';

// Longer lists are searched by typing.
const SEARCH_FROM = 13;

// Decomposed, combining accents removed, lower case: "É" is found by "e".
export const fold = (text) => String(text).normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();

function items(value, options, raw, placeholder) {
  const list = (options || []).map((option) => {
    const [v, label] = Array.isArray(option) ? option : [option, option];
    return { value: String(v), label: raw ? String(label) : t(String(label)) };
  });
  const current = value == null ? '' : String(value);
  // A value that is not among the options is still shown and kept.
  if (!list.some((item) => item.value === current)) {
    list.unshift({ value: current, label: current === '' ? (placeholder ? t(placeholder) : t('Choose…')) : current });
  }
  return list;
}

// Placed once per opening, from one reading of the button's rectangle.
function placement(button) {
  const r = button.getBoundingClientRect();
  const width = window.innerWidth;
  const height = window.innerHeight;
  const below = height - r.bottom - 12;
  const above = r.top - 12;
  const up = below < 220 && above > below;
  const roomRight = width - r.left - 12;
  const roomLeft = r.right - 12;
  const right = roomRight < 420 && roomLeft > roomRight;
  const style = {
    position: 'fixed',
    minWidth: `${r.width}px`,
    maxWidth: `${Math.max(r.width, Math.min(420, right ? roomLeft : roomRight))}px`,
    maxHeight: `${Math.max(0, Math.min(320, up ? above : below))}px`,
  };
  if (up) style.bottom = `${height - r.top + 4}px`;
  else style.top = `${r.bottom + 4}px`;
  if (right) style.right = `${width - r.right}px`;
  else style.left = `${r.left}px`;
  return { style, up, right };
}

function NativeSelect({ value, options, onChange, disabled, raw, placeholder, always }) {
  const list = items(value, options, raw, placeholder);
  const current = value == null ? '' : String(value);
  return html`<select class="select native" disabled=${disabled} value=${current}
      onChange=${(e) => {
        const picked = e.currentTarget.value;
        if ((picked !== current || always) && onChange) onChange(picked);
      }}>
    ${list.map((item) => html`<option value=${item.value}>${item.label}</option>`)}
  </select>`;
}

export function Select(props) {
  return onPhone ? html`<${NativeSelect} ...${props} />` : html`<${ListSelect} ...${props} />`;
}

function ListSelect({ value, options, onChange, disabled, raw, placeholder, always }) {
  const list = items(value, options, raw, placeholder);
  const current = value == null ? '' : String(value);
  const button = useRef(null);
  const panel = useRef(null);
  const [open, setOpen] = useState(null);
  const [query, setQuery] = useState('');
  const [highlight, setHighlight] = useState(0);
  const searchable = list.length >= SEARCH_FROM;
  const shown = useMemo(
    () => (searchable && query ? list.filter((item) => fold(item.label).includes(fold(query))) : list),
    [list.map((item) => item.value + '\u0000' + item.label).join('\u0001'), searchable, query],
  );
  const currentItem = list.find((item) => item.value === current);

  const close = () => {
    setOpen(null);
    setQuery('');
  };
  const openList = () => {
    if (disabled || !button.current) return;
    setQuery('');
    setHighlight(Math.max(0, list.findIndex((item) => item.value === current)));
    setOpen(placement(button.current));
  };
  const pick = (item) => {
    close();
    if (button.current) button.current.focus();
    if (item && (item.value !== current || always) && onChange) onChange(item.value);
  };

  // The state the window's listeners read, fresh at every draw.
  const live = useRef({});
  live.current = { shown, highlight, query, searchable, pick, close };

  // Listening from the moment the list is drawn: a key pressed at once counts.
  useLayoutEffect(() => {
    if (!open) return undefined;
    const inside = (node) => (button.current && button.current.contains(node)) || (panel.current && panel.current.contains(node));
    const onDown = (e) => {
      if (!inside(e.target)) live.current.close();
    };
    const onScroll = (e) => {
      if (!(panel.current && e.target instanceof Node && panel.current.contains(e.target))) live.current.close();
    };
    const onResize = () => live.current.close();
    const onKey = (e) => {
      const s = live.current;
      const last = s.shown.length - 1;
      const move = (to) => {
        e.preventDefault();
        setHighlight(Math.max(0, Math.min(last, to)));
      };
      switch (e.key) {
        case 'ArrowDown': return move(s.highlight + 1);
        case 'ArrowUp': return move(s.highlight - 1);
        case 'Home': return move(0);
        case 'End': return move(last);
        case 'Tab': return s.close();
        case 'Enter':
          e.preventDefault();
          e.stopPropagation();
          return s.pick(s.shown[s.highlight]);
        case 'Escape':
          // The list takes Escape: it never reaches a dialog behind it.
          e.preventDefault();
          e.stopImmediatePropagation();
          if (s.searchable && s.query) {
            setQuery('');
            setHighlight(0);
          } else {
            s.close();
            if (button.current) button.current.focus();
          }
          return undefined;
        case 'Backspace':
          if (!s.searchable) return undefined;
          e.preventDefault();
          setQuery(s.query.slice(0, -1));
          setHighlight(0);
          return undefined;
        default:
          break;
      }
      const printable = [...e.key].length === 1 && !e.ctrlKey && !e.metaKey && (!e.altKey || e.getModifierState('AltGraph'));
      if (!printable) return undefined;
      if (e.key === ' ' && !(s.searchable && s.query)) {
        e.preventDefault();
        return s.pick(s.shown[s.highlight]);
      }
      if (!s.searchable) return undefined;
      e.preventDefault();
      setQuery(s.query + e.key);
      setHighlight(0);
      return undefined;
    };
    document.addEventListener('mousedown', onDown, true);
    window.addEventListener('scroll', onScroll, true);
    window.addEventListener('resize', onResize);
    window.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('mousedown', onDown, true);
      window.removeEventListener('scroll', onScroll, true);
      window.removeEventListener('resize', onResize);
      window.removeEventListener('keydown', onKey, true);
    };
  }, [open]);

  useEffect(() => {
    if (!open || !panel.current) return;
    const row = panel.current.querySelector('.select-item.hl');
    if (row) row.scrollIntoView({ block: 'nearest' });
  }, [open, highlight, query]);

  const onButtonKey = (e) => {
    if (open) return;
    if (e.key === 'Enter' || e.key === ' ' || e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      openList();
    }
  };
  // A button acts on Space when the key comes up; the list has dealt with it by then.
  const onButtonKeyUp = (e) => {
    if (e.key === ' ') e.preventDefault();
  };

  const label = currentItem ? currentItem.label : '';
  return html`<div class=${'select' + (open ? ' open' : '')}>
    <button ref=${button} type="button" class="select-button" disabled=${disabled} title=${label}
        aria-haspopup="listbox" aria-expanded=${!!open}
        onClick=${() => (open ? close() : openList())} onKeyDown=${onButtonKey} onKeyUp=${onButtonKeyUp}>
      <span class="select-label ellipsis">${label}</span>
      <${Icon} name="down" size=${18} />
    </button>
    ${open && html`<${TopLayer}><div ref=${panel} class=${'select-list' + (open.up ? ' up' : '') + (open.right ? ' right' : '')}
        role="listbox" style=${open.style}>
      ${searchable && html`<div class=${'select-search' + (query ? '' : ' empty')}>${query || t('Type to search')}</div>`}
      ${shown.map((item, i) => html`<div role="option" aria-selected=${item.value === current}
          class=${'select-item' + (i === highlight ? ' hl' : '') + (item.value === current ? ' current' : '')}
          onMouseMove=${() => i !== highlight && setHighlight(i)}
          onMouseDown=${(e) => {
            e.preventDefault();
            pick(item);
          }}>${item.label}</div>`)}
    </div><//>`}
  </div>`;
}
