// The dialog that asks for one name, drawn alone on the kit's test page.
import { test, before, after, afterEach } from './suite.mjs';
import assert from 'node:assert/strict';
import { setup } from './harness.mjs';

let env;
before(async () => { env = await setup(); });
afterEach(async () => { await env?.closePages(); });
after(async () => { await env?.close(); });

// Opens the dialog with `props`; the caller's side logs every save and close,
// and closes the dialog on a save only when it `takes` the name.
async function dialog(props, takes = false) {
  const page = await env.open('/test/kit.html');
  await page.waitForFunction(() => window.fixtureReady);
  await page.evaluate(async ([p, taken]) => {
    const { NameDialog } = await import('/js/pages/player/depot.js');
    const { html, useState } = window.hooks;
    window.log = [];
    function Caller() {
      const [open, setOpen] = useState(true);
      return open && html`<${NameDialog} ...${p}
        onSave=${(name) => { window.log.push(['save', name]); if (taken) setOpen(false); }}
        onClose=${() => { window.log.push(['close']); setOpen(false); }} />`;
    }
    window.mount(() => html`<${Caller} />`);
  }, [props, takes]);
  await page.waitForSelector('.dialog input');
  return page;
}

const state = (page) => page.evaluate(() => {
  const input = document.querySelector('.dialog input');
  const save = [...document.querySelectorAll('.dialog-foot .btn')].find((b) => b.textContent.trim() === 'Save');
  return {
    open: !!input,
    text: input ? input.value : null,
    saveEnabled: save ? !save.disabled : null,
    focused: !!input && document.activeElement === input,
    log: window.log,
  };
});

test('Save stays off and Enter does nothing for blanks or the unchanged name; the typed name is saved without blanks', async () => {
  const page = await dialog({ title: 'Rename the depot', value: 'Nordhof' });
  assert.deepEqual(await state(page), { open: true, text: 'Nordhof', saveEnabled: false, focused: true, log: [] });
  assert.deepEqual(await page.evaluate(() => [document.querySelector('.dialog h2').textContent,
    document.querySelector('.field-label').textContent, document.querySelector('.dialog input').placeholder]),
  ['Rename the depot', 'Depot name', 'Zavov Uvezu-Zedada']);
  for (const typed of ['   ', ' Nordhof ', '']) {
    await page.fill('.dialog input', typed);
    await page.press('.dialog input', 'Enter');
    const s = await state(page);
    assert.deepEqual([s.text, s.saveEnabled, s.log], [typed, false, []], JSON.stringify(typed));
  }
  await page.fill('.dialog input', ' x ');
  await page.press('.dialog input', 'Enter');
  await page.click('.dialog-foot .btn.primary');
  // Refused by the caller: the dialog stays, with the text as typed.
  assert.deepEqual(await state(page), { open: true, text: ' x ', saveEnabled: true, focused: false, log: [['save', 'x'], ['save', 'x']] });
  await page.keyboard.press('Escape');
  assert.deepEqual((await state(page)).log.at(-1), ['close']);
});

test('a caller that takes the name closes the dialog; names with markup stay text', async () => {
  const page = await dialog({ title: '<i>New</i> profile', label: 'Profile name', placeholder: 'Name', value: '' }, true);
  assert.equal(await page.evaluate(() => document.querySelector('.dialog i')), null);
  assert.equal(await page.textContent('.dialog h2'), '<i>New</i> profile');
  await page.fill('.dialog input', '<b>Ann</b>');
  await page.click('.dialog-foot .btn.primary');
  assert.deepEqual(await state(page), { open: false, text: null, saveEnabled: null, focused: false, log: [['save', '<b>Ann</b>']] });
});
