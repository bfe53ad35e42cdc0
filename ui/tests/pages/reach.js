// Loaded into a test's page (the browser tests in chromium, the drive probe in
// the real window): whether every control of what is open over the page (a
// dialog, a drop-down list, a menu, a sheet) can be reached. Each control is
// scrolled into view inside it, and the point at its centre must belong to it:
// nothing of the page may lie over a control, and none may be off screen.
(() => {
  const CONTROLS = 'button, input:not([type="hidden"]), select, textarea, a[href], summary, [role="option"], [role="menuitem"], [role="tab"]';
  const LAYERS = '.overlay .dialog, .select-list, .popover, .sheet';
  const shown = (el) => el.getClientRects().length > 0;
  const words = (el) => (el.getAttribute('title') || el.getAttribute('aria-label') || el.textContent || '').replace(/\s+/g, ' ').trim();
  const name = (el) => {
    const said = words(el).slice(0, 40);
    return `${el.tagName.toLowerCase()}${[...el.classList].map((c) => `.${c}`).join('')}${said ? ` "${said}"` : ''}`;
  };
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  async function until(what, fn, ms = 20000) {
    const end = performance.now() + ms;
    for (;;) {
      const value = fn();
      if (value) return value;
      if (performance.now() > end) throw new Error(`waited in vain for ${what}`);
      await frame();
    }
  }

  // The layer's own animations (a sheet sliding in, a dialog fading in) have ended.
  async function settled(layer) {
    const moving = document.getAnimations().filter((a) => {
      const target = a.effect && a.effect.target;
      return target && (target.contains(layer) || layer.contains(target)) && a.effect.getTiming().iterations !== Infinity;
    });
    await Promise.all(moving.map((a) => a.finished.catch(() => {})));
    await frame();
  }

  // What is open over the page, the last opened last.
  const layers = () => [...document.querySelectorAll(LAYERS)].filter(shown);

  // "what at x,y under what" for each control of the layer that cannot be reached.
  function unreachable(layer) {
    const out = [];
    for (const el of layer.querySelectorAll(CONTROLS)) {
      if (!shown(el)) continue;
      el.scrollIntoView({ block: 'center', inline: 'center' });
      const r = el.getBoundingClientRect();
      if (r.width < 1 || r.height < 1) continue;
      const x = r.left + r.width / 2;
      const y = r.top + r.height / 2;
      const inside = x >= 0 && y >= 0 && x < window.innerWidth && y < window.innerHeight;
      const hit = inside ? document.elementFromPoint(x, y) : null;
      if (!hit || !layer.contains(hit)) out.push(`${name(el)} at ${Math.round(x)},${Math.round(y)} under ${hit ? name(hit) : 'the window\'s edge'}`);
    }
    return out;
  }

  // The first shown, enabled element that `how` names: {sel} (default
  // buttons) and optionally {text}, the element's whole text or title, or
  // {starts}, the start of its text.
  function find(how) {
    const all = [...document.querySelectorAll(how.sel || 'button')].filter((el) => shown(el) && !el.disabled && !el.closest('[inert]'));
    const text = (el) => el.textContent.replace(/\s+/g, ' ').trim();
    return all.find((el) => (!how.text || words(el) === how.text || text(el) === how.text)
      && (!how.starts || text(el).startsWith(how.starts))) || null;
  }

  // Escape closes the topmost dialog, list or sheet; a menu closes on a press beside it.
  async function close(layer) {
    if (layer.classList.contains('popover')) document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    else (document.activeElement || document.body).dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    await until('the layer to close', () => !layer.isConnected || !shown(layer));
    await frame();
  }

  // Opens each item's layer with its presses ({sel, text}, in order), checks
  // it and what its `then` items open from it, and closes it again. The
  // problems found, each led by the item's label.
  async function run(items) {
    const problems = [];
    for (const item of items) {
      // What the last press opens is the layer: a menu that an earlier press
      // opened may still be closing.
      let before = new Set();
      for (const how of [].concat(item.press)) {
        const el = await until(`${item.label}: ${how.sel || 'button'} ${how.text || ''}`, () => find(how));
        before = new Set(layers());
        el.click();
        await frame();
      }
      const layer = await until(`${item.label} to open`, () => layers().filter((l) => !before.has(l)).pop());
      // Placed, drawn, its first lists read and done moving in.
      await frame();
      await settled(layer);
      problems.push(...unreachable(layer).map((p) => `${item.label}: ${p}`));
      if (item.then) problems.push(...await run(item.then));
      await close(layer);
    }
    return problems;
  }

  // Every drop-down list of `scope` that is not inside an open layer, opened in turn.
  async function dropDowns(scope, label) {
    const buttons = [...document.querySelectorAll(`${scope} .select-button`)]
      .filter((b) => shown(b) && !b.disabled && !b.closest(LAYERS));
    const problems = [];
    for (const [i, b] of buttons.entries()) {
      b.scrollIntoView({ block: 'nearest' });
      await frame();
      problems.push(...await run([{ label: `${label} drop-down ${i + 1} "${words(b).slice(0, 30)}"`, press: { sel: `#${mark(b)}` } }]));
    }
    return problems;
  }
  let marks = 0;
  function mark(el) {
    if (!el.id) el.id = `reach-${(marks += 1)}`;
    return el.id;
  }

  window.reach = { run, dropDowns, unreachable, layers, until, frame };
})();
