import { test, before, after, afterEach } from './suite.mjs';
import assert from 'node:assert/strict';
import { setup } from './harness.mjs';
import { ICONS } from '../tools/icon-names.mjs';

let env;
before(async () => { env = await setup(); });
afterEach(async () => { await env?.closePages(); });
after(async () => { await env?.close(); });

async function kitPage(options) {
  const page = await env.open('/test/kit.html', options);
  await page.waitForFunction(() => window.fixtureReady);
  return page;
}

const NAMES = ['Épinal', 'Abc', 'Bog', 'Cld', 'Dim', 'Fox', 'Gnu', 'Hop', 'Ink', 'Jug', 'Kiwi', 'Lux', 'Mop'];

// Draws a select of the first `count` names (values v0, v1, ...) at the given place.
async function select(page, count, { value = 'v1', style = 'margin: 20px', always = false } = {}) {
  await page.evaluate(({ count, value, style, always }) => {
    const options = ['Épinal', 'Abc', 'Bog', 'Cld', 'Dim', 'Fox', 'Gnu', 'Hop', 'Ink', 'Jug', 'Kiwi', 'Lux', 'Mop']
      .slice(0, count).map((label, i) => [`v${i}`, label]);
    window.log = [];
    window.mount(() => null); // a fresh select, not the last one with its kept value
    window.mount(() => window.html`<div style=${style}><${window.LiveSelect} value=${value} options=${options} always=${always} raw /></div>`);
  }, { count, value, style, always });
}

const shown = (page) => page.$$eval('.select-item', (items) => items.map((i) => i.textContent));

test('select: 12 items are not searchable; 13 are, and typing "e" finds "É"', async () => {
  const page = await kitPage();
  await select(page, 12);
  await page.click('.select-button');
  assert.equal(await page.$('.select-search'), null);
  await page.keyboard.press('e');
  assert.deepEqual(await shown(page), NAMES.slice(0, 12));
  await page.keyboard.press('Escape');
  assert.equal(await page.$('.select-list'), null);

  await select(page, 13);
  await page.click('.select-button');
  assert.equal(await page.textContent('.select-search'), 'Type to search');
  await page.keyboard.press('e');
  assert.deepEqual(await shown(page), ['Épinal']);
  await page.keyboard.press('Backspace');
  await page.keyboard.type('O');
  assert.deepEqual(await shown(page), ['Bog', 'Fox', 'Hop', 'Mop']);
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  assert.equal(await page.$('.select-list'), null);
  assert.deepEqual(await page.evaluate(() => window.log), ['v5']);
  assert.equal(await page.textContent('.select-label'), 'Fox');
});

test('select: keys move the highlight within the list; picking the current item again changes nothing unless always', async () => {
  const page = await kitPage();
  await select(page, 5, { value: 'v2' });
  await page.focus('.select-button');
  await page.keyboard.press('Enter');
  assert.equal(await page.textContent('.select-item.hl'), 'Bog');
  await page.keyboard.press('End');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.textContent('.select-item.hl'), 'Dim');
  await page.keyboard.press('Home');
  await page.keyboard.press('ArrowUp');
  assert.equal(await page.textContent('.select-item.hl'), 'Épinal');
  await page.keyboard.press('Escape');
  await page.click('.select-button');
  await page.click('.select-item >> text=Bog');
  assert.deepEqual(await page.evaluate(() => window.log), []);

  await select(page, 5, { value: 'v2', always: true });
  await page.click('.select-button');
  await page.click('.select-item >> text=Bog');
  assert.deepEqual(await page.evaluate(() => window.log), ['v2']);
});

test('select: a value that is not an option is shown and kept; an empty one shows "Choose…"', async () => {
  const page = await kitPage();
  await select(page, 3, { value: '' });
  assert.equal(await page.textContent('.select-label'), 'Choose…');
  await page.click('.select-button');
  assert.deepEqual(await shown(page), ['Choose…', 'Épinal', 'Abc', 'Bog']);
  await page.keyboard.press('Escape');
  await select(page, 3, { value: 'gone.bus' });
  assert.equal(await page.textContent('.select-label'), 'gone.bus');
});

test('select: near the right edge the list aligns right, near the bottom it opens upwards', async () => {
  const page = await kitPage();
  const place = async (style) => {
    await select(page, 13, { style });
    await page.click('.select-button');
    const at = await page.evaluate(() => {
      const b = document.querySelector('.select-button').getBoundingClientRect();
      const l = document.querySelector('.select-list').getBoundingClientRect();
      return { right: Math.round(b.right - l.right), left: Math.round(l.left - b.left), above: l.bottom <= b.top, below: l.top >= b.bottom };
    });
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    return at;
  };
  const topLeft = await place('position: fixed; left: 20px; top: 20px; width: 160px');
  assert.deepEqual([topLeft.left, topLeft.below], [0, true]);
  const bottomRight = await place('position: fixed; right: 10px; bottom: 10px; width: 160px');
  assert.deepEqual([bottomRight.right, bottomRight.above], [0, true]);
});

test('dialogs: Escape closes only the topmost; a mouse-down beside it closes it', async () => {
  const page = await kitPage();
  await page.evaluate(() => {
    const { Dialog } = window.kit;
    window.mount(() => window.html`
      <${Dialog} title="Lower" onClose=${() => window.log.push('lower')}>lower</${Dialog}>
      <${Dialog} title="Upper" onClose=${() => window.log.push('upper')}>upper</${Dialog}>`);
  });
  await page.keyboard.press('Escape');
  assert.deepEqual(await page.evaluate(() => window.log), ['upper']);
  await page.mouse.click(5, 5);
  await page.click('.dialog >> nth=1');
  assert.deepEqual(await page.evaluate(() => window.log), ['upper', 'upper']);
});

test('modal dialog: the rest is inert, Tab cycles inside it, focus returns to the opener', async () => {
  const page = await kitPage();
  await page.evaluate(() => {
    const { html, kit } = window;
    const { useState } = window.hooks;
    function Screen() {
      const [open, setOpen] = useState(false);
      return html`<div id="outside"><button id="opener" onClick=${() => setOpen(true)}>Open</button></div>
        ${open && html`<${kit.Dialog} title="Name" modal onClose=${() => setOpen(false)}
          footer=${html`<${kit.Button} label="Cancel" /><${kit.Button} kind="primary" label="Save" />`}>
          <${kit.Input} id="name" value="" /><button disabled>off</button></${kit.Dialog}>`}`;
    }
    window.mount(() => html`<${Screen} />`);
  });
  await page.click('#opener');
  const focused = () => page.evaluate(() => document.activeElement.id || document.activeElement.textContent || document.activeElement.title);
  assert.equal(await focused(), 'name');
  // The dialog lies in the page's top layer: the page beside it is inert (through its container).
  assert.equal(await page.evaluate(() => !!document.getElementById('outside').closest('[inert]')), true);
  const order = [];
  for (let i = 0; i < 4; i += 1) {
    await page.keyboard.press('Tab');
    order.push(await focused());
  }
  await page.keyboard.press('Shift+Tab');
  order.push(await focused());
  assert.deepEqual(order, ['Cancel', 'Save', 'Close', 'name', 'Close']);
  await page.keyboard.press('Escape');
  assert.equal(await page.$('.overlay'), null);
  assert.equal(await focused(), 'opener');
  assert.equal(await page.evaluate(() => !!document.getElementById('outside').closest('[inert]')), false);
});

test('select inside a dialog: Escape closes the list, not the dialog', async () => {
  const page = await kitPage();
  await page.evaluate(() => {
    const { html, kit } = window;
    window.mount(() => html`<${kit.Dialog} title="D" onClose=${() => window.log.push('closed')}>
      <${kit.Select} value="a" options=${[['a', 'A'], ['b', 'B']]} /></${kit.Dialog}>`);
  });
  await page.click('.select-button');
  await page.keyboard.press('Escape');
  assert.equal(await page.$('.select-list'), null);
  assert.deepEqual(await page.evaluate(() => window.log), []);
});

test('confirm: OK resolves true; Escape and a click beside the dialog resolve false', async () => {
  const page = await kitPage();
  await page.evaluate(() => {
    const { html, kit } = window;
    function Screen() {
      const [ask, dialog] = kit.useConfirm();
      window.ask = ask;
      return html`<div>${dialog}</div>`;
    }
    window.mount(() => html`<${Screen} />`);
  });
  const answer = async (act) => {
    const pending = page.evaluate(() => window.ask({ title: 'Remove mod', text: ['It goes.', 'Really.'], yes: 'Remove', danger: true }));
    await page.waitForSelector('.overlay');
    await act();
    return pending;
  };
  assert.equal(await answer(async () => {
    assert.deepEqual(await page.$$eval('.confirm-text', (p) => p.map((x) => x.textContent)), ['It goes.', 'Really.']);
    await page.click('.btn.danger');
  }), true);
  assert.equal(await answer(() => page.keyboard.press('Escape')), false);
  assert.equal(await answer(() => page.mouse.click(5, 5)), false);
  assert.equal(await answer(() => page.click('text=Cancel')), false);
  assert.equal(await page.$('.overlay'), null);
});

test('icons draw their glyph; an unknown name draws the fallback; a bare icon button is square', async () => {
  const page = await kitPage();
  const seen = await page.evaluate(async () => {
    const { SYMBOLS } = await import('/js/symbols.js');
    const { html, kit } = window;
    window.mount(() => html`<${kit.Icon} name="bus" /><${kit.Icon} name="no-such-icon" size=${31} />
      <${kit.Button} icon="plus" title="Add" /><${kit.Button} icon="plus" small /><${kit.Button} icon="plus" label="Add" />`);
    const paths = [...document.querySelectorAll('svg.icon path')].map((p) => p.getAttribute('d'));
    const buttons = [...document.querySelectorAll('.btn')].map((b) => [b.className, Math.round(b.getBoundingClientRect().width)]);
    return {
      names: Object.keys(SYMBOLS).length,
      bus: paths[0] === SYMBOLS.bus,
      unknown: paths[1] === SYMBOLS.info,
      size: document.querySelectorAll('svg.icon')[1].getAttribute('width'),
      hidden: document.querySelector('svg.icon').getAttribute('aria-hidden'),
      buttons: buttons.slice(0, 2),
      labelled: buttons[2][0],
    };
  });
  assert.deepEqual(seen, {
    names: Object.keys(ICONS).length,
    bus: true,
    unknown: true,
    size: '31',
    hidden: 'true',
    buttons: [['btn icon', 36], ['btn small icon', 30]],
    labelled: 'btn',
  });
});
