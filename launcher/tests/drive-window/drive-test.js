// Added to the real window's page by the drive probe: prepares a drive on the
// drive fixture through the page's elements, as a player would (the map and
// the bus in their pickers, a free drive, 14:30, a weather file), then tells
// the test where the start button is, so that the test clicks it for real.
// Afterwards it shows the four Drive layouts one after the other, each until
// the test has photographed it, and opens the page's dialogs in it to see
// that each of their controls can be reached. Every step waits for what it needs (90 s at
// most) and says how far it got through the probe's `probe_say`.
(() => {
  if (window.top !== window || !/^\/(index\.html)?$/.test(location.pathname)) return;
  const MAP = 'Oberau';
  const BUS = 'line2.bus';
  const WEATHER = ['Summer sun', 'Spring showers', 'Autumn fog', 'Winter snow'];
  const LAYOUTS = [['bigmap', 'Big Map'], ['control', 'Control Room'], ['classicplus', 'Classic+'], ['classic', 'Classic']];
  // The Drive page's four dialogs (window.reach: ui/tests/pages/reach.js), as each layout offers
  // them: Classic+ shows the bus on a tab of its own, Classic the day too.
  const DAY = { label: 'Day & weather', press: { text: 'Day & weather' } };
  const MAP_PICKER = { label: 'Choose a map', press: { sel: 'button.map-row' } };
  const DIALOGS = {
    bigmap: [DAY, MAP_PICKER,
      { label: 'Choose a bus', press: { sel: 'button[title="Change bus"]' } },
      { label: 'Vehicle settings & details', press: { sel: 'button[title="Vehicle settings & details"]' } }],
    classicplus: [DAY, MAP_PICKER],
    classic: [{ ...MAP_PICKER, press: [{ sel: '[data-step="duty"]' }, MAP_PICKER.press] }],
  };
  DIALOGS.control = DIALOGS.bigmap;

  const invoke = (cmd, args) => window.__KELVARA__.invoke('call', { cmd, args });
  const say = (line) => invoke('probe_say', { line });
  const heard = (word) => invoke('probe_heard', { word });
  const pause = (ms) => new Promise((done) => setTimeout(done, ms));
  const $ = (selector, root = document) => root.querySelector(selector);
  const $$ = (selector, root = document) => [...root.querySelectorAll(selector)];
  const words = (el) => (el ? el.textContent.replace(/\s+/g, ' ').trim() : '');
  const withText = (selector, text) => $$(selector).find((el) => words(el) === text) || null;

  // The check's answer once it has one (tried again every 100 ms); the step fails after the limit.
  async function until(what, check, limit = 90000) {
    const end = Date.now() + limit;
    for (;;) {
      let got = null;
      try {
        got = await check();
      } catch {
        got = null;
      }
      if (got) return got;
      if (Date.now() > end) throw new Error(`waited in vain for ${what}`);
      await pause(100);
    }
  }
  // Tries the action until its effect shows (an action done before the page
  // was ready for it is simply done again).
  async function doUntil(what, act, shown, limit = 90000) {
    const end = Date.now() + limit;
    for (;;) {
      try {
        await act();
      } catch {
        // the elements were not there yet
      }
      const effect = await until(what, shown, 3000).catch(() => null);
      if (effect) return effect;
      if (Date.now() > end) throw new Error(`waited in vain for ${what}`);
    }
  }
  // Types into a text field as the keyboard would: the text, then leaving the field.
  async function type(input, value) {
    input.focus();
    input.value = value;
    input.dispatchEvent(new Event('input', { bubbles: true }));
    await pause(200);
    input.dispatchEvent(new FocusEvent('blur'));
  }
  const pickItem = (label) => {
    const item = $$('.select-list .select-item').find((el) => words(el).startsWith(label));
    item.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
  };
  const startLines = () => [words($('.start-bar .start-line1')), words($('.start-bar .start-line2'))];

  async function prepare() {
    await until('the Drive page', () => $('.drive-page .start-bar') && $('button.map-row'));
    await say('drive page');

    await doUntil('the map picker', () => $('button.map-row').click(), () => $$('.map-picker .map-tile').length > 0);
    await doUntil(`the map ${MAP}`, () => {
      const tile = $$('.map-picker .map-tile').find((b) => words($('b', b)).startsWith(MAP));
      if (tile) tile.click();
    }, () => !$('.map-picker') && words($('.map-row b')).startsWith(MAP)).catch((e) => {
      throw new Error(`${e.message} (maps: ${$$('.map-picker .map-tile b').map(words).join(', ')}; chosen: ${words($('.map-row b'))})`);
    });
    await say(`map ${words($('.map-row b'))}`);

    await doUntil('a free drive', () => withText('.duty-step .segmented button', 'Free drive').click(),
      () => words($('.start-bar .start-button')) === 'Start driving');
    await say('free drive');

    await doUntil('the bus picker', () => $('.bigmap-thumb button[title="Change bus"]').click(), () => $('.bus-picker .picker-list'));
    await doUntil('the bus in the list', async () => {
      await type($('.bus-picker .search input'), 'Line 2');
    }, () => $(`.bus-picker .picker-row[data-file$="${BUS}"]`));
    await doUntil('the bus chosen', () => $(`.bus-picker .picker-row[data-file$="${BUS}"]`).click(),
      () => $('.bus-picker .picker-row.chosen') && $('.bus-picker .picker-row.chosen').dataset.file.endsWith(BUS));
    await doUntil('the bus taken', () => withText('.bus-picker .btn', 'Take this bus').click(),
      () => !$('.bus-picker') && startLines()[0].startsWith('Line 2 |'));
    await say('bus Line 2');

    await doUntil('14:30', () => type($('.day-compact input.duty-input'), '14:30'), () => startLines()[1].startsWith('14:30,'));
    await say('time 14:30');

    let weather = '';
    await doUntil('a weather file', async () => {
      if (!$('.day-compact .select.open')) $('.day-compact .select-button').click();
      const names = await until('the weather list', () => $$('.select-list .select-item').map(words).filter((w) => WEATHER.includes(w)));
      weather = names[0];
      pickItem(weather);
    }, () => weather && startLines()[1].includes(` | ${weather} | `));
    await say(`weather ${weather}`);

    await until('the start button', () => {
      const b = $('.start-bar .start-button');
      return b && !b.disabled && words(b) === 'Start driving' && startLines()[0] === 'Line 2 | Free drive'
        && startLines()[1].includes(` | ${weather} | ${MAP}`);
    });
  }

  // The start button's middle in the page's pixels, with the page's size.
  async function whereToClick() {
    await until('the window at its size', () => heard('sized'));
    // The page fits its zoom shortly after the window's size changes.
    let last = '';
    return until('the start button to keep its place', async () => {
      await pause(500);
      const r = $('.start-bar .start-button').getBoundingClientRect();
      const place = { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2), width: innerWidth, height: innerHeight };
      const now = JSON.stringify(place);
      const same = now === last;
      last = now;
      return same && place;
    });
  }

  async function startForReal() {
    let trusted = null;
    document.addEventListener('click', (e) => {
      if (e.target instanceof Element && e.target.closest('.start-bar .start-button')) trusted = e.isTrusted;
    }, true);
    const place = await whereToClick();
    await say(`click ${JSON.stringify(place)}`);
    await until('the click', () => trusted !== null);
    await say(`clicked ${trusted ? 'for real' : 'by a script'}`);
    const toast = await until('"The game is starting…"', () => $$('.toast-text').map(words).find((w) => w.startsWith('The game is starting')));
    await say(`toast ${toast}`);
  }

  async function layouts() {
    for (const [id, label] of LAYOUTS) {
      await doUntil('the settings', () => $('.nav-item[data-page="settings"]').click(), () => $('.settings-category[data-category="general"]'));
      await doUntil('the interface settings', () => $('.settings-category[data-category="general"]').click(),
        () => $('[data-setting-key="general:@launcher_layout"] .select-button'));
      await doUntil(`the layout ${label}`, () => {
        const row = $('[data-setting-key="general:@launcher_layout"]');
        if (!$('.select.open', row)) $('.select-button', row).click();
        pickItem(`${label}:`);
      }, () => words($('[data-setting-key="general:@launcher_layout"] .select-label')).startsWith(`${label}:`));
      await doUntil('the Drive page', () => $('.nav-item[data-page="drive"]').click(), () => $(`.drive-layout.${id} .start-bar`));
      // The map's ground and the bus preview come a moment later.
      await pause(2000);
      await say(`layout ${id}`);
      await until(`the picture of ${id}`, () => heard(`shot-${id}`), 120000);
      // Each of the Drive page's dialogs opened in the layout, every control of it within reach.
      const problems = await window.reach.run(DIALOGS[id]);
      await say(`reach ${id} ${problems.length > 0 ? problems.join('; ') : 'ok'}`);
    }
  }

  const run = async () => {
    try {
      await say('started');
      await prepare();
      await startForReal();
      await layouts();
      await say('done');
    } catch (e) {
      await say(`failed: ${e && e.message}`);
    }
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', run, { once: true });
  else run();
})();
