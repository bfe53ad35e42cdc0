// The day step and the custom-weather editor in chromium on the drive
// fixture: the server's clock, time, date and season, the world's toggles,
// the weather tiles and the airport, the editor's values and its save.
import { test, before, after, afterEach } from '../suite.mjs';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { setup, screenshots } from '../harness.mjs';
import { until, calls, seen } from '../app.mjs';

let env;
before(async () => { env = await setup({ drive: true }); });
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
});
after(async () => { await env?.close(); });

const open = async (options = {}) => {
  const page = await env.open('/test/drive-steps.html', options);
  await until(page, async () => window.booted && (await import('/js/store.js')).S.weather?.length > 0);
  return page;
};
// Sets the duty (and settings) and draws the day step.
const day = (page, patch = {}, settings = {}) => page.evaluate(async ([p, s]) => {
  const { S, set } = await import('/js/store.js');
  set({ choice: { ...S.choice, ...p }, settings: { ...S.settings, ...s } });
  window.show('day');
}, [patch, settings]);
const choice = (page) => page.evaluate(async () => (await import('/js/store.js')).S.choice);
const tiles = (page) => page.$$eval('.weather-tile', (l) => l.map((x) => [x.querySelector('b').textContent, x.classList.contains('on')]));
const slide = (page, key, value) => page.evaluate(([k, v]) => {
  const input = document.querySelector(`[data-key="${k}"] input`);
  input.value = String(v);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}, [key, value]);
const shown = (page, key) => page.textContent(`[data-key="${key}"] .slider-value`);

test('a joined server\'s clock and weather in place of time, date, season and the weather part', async () => {
  const page = await open();
  await day(page, { lan_mode: 'join', lan_addr: 'K7Q', lan_server: { asked: true, name: 'Night Club', time: '23:10', date: '2024-05-01', weather: '' } });
  await until(page, () => document.querySelector('.server-day'));
  assert.deepEqual(await page.$$eval('.facts dt, .facts dd', (l) => l.map((x) => x.textContent)),
    ['Date', '2024-05-01', 'Time', '23:10', 'Weather', "the map's (the server's)"]);
  assert.ok((await page.textContent('.server-day')).includes('Set by Night Club'));
  assert.equal(await page.locator('.day-weather').count(), 0);
  assert.equal(await page.locator('.duty-input').count(), 0);
  await day(page, { lan_server: { asked: true, name: '', time: '', weather: 'Rain' } });
  await until(page, () => !document.body.textContent.includes('Night Club'));
  assert.deepEqual(await page.$$eval('.facts dd', (l) => l.map((x) => x.textContent)), ['-', 'Rain']);
  assert.ok((await page.textContent('.server-day')).includes('Set by K7Q'));
});

test('time, date and season: the real clock disables its fields; any date set here means "By date"', async () => {
  const page = await open();
  await day(page, { lan_mode: 'off', time: 540, date: '1989-05-30', season: 'auto' }, { use_real_time: true, use_real_date: false });
  await until(page, () => document.querySelector('.duty-input'));
  const disabled = () => page.$$eval('.day-when input, .day-when button', (l) => l.filter((x) => x.disabled).map((x) => (x.tagName === 'INPUT' ? x.placeholder : x.title || x.textContent)));
  assert.deepEqual(await disabled(), ['09:00', 'Current time']);
  assert.ok((await page.textContent('.day-when')).includes("Follows the computer's clock (Settings)"));
  await day(page, {}, { use_real_time: false, use_real_date: true });
  await until(page, () => document.body.textContent.includes('Today (Settings)'));
  assert.deepEqual(await disabled(), ['1989-05-30', 'Choose a date', 'Current date']);

  await day(page, { date: '1989-05-30', season: 'auto', own_date: null }, { use_real_time: false, use_real_date: false });
  // An explicit season shows the phases; "Current date" goes back to "By date".
  await page.click('.day-when .segmented button:has-text("Winter")');
  await until(page, () => document.querySelector('.day-phase'));
  let c = await choice(page);
  assert.deepEqual([c.season, c.own_date], ['winter', '1989-05-30']);
  await page.click('button[title="Current date"]');
  await until(page, () => !document.querySelector('.day-phase'));
  c = await choice(page);
  const today = new Date().toISOString().slice(0, 10);
  assert.deepEqual([c.season, c.own_date, c.date], ['auto', null, today]);
  // A typed date and a picked date set "By date" too.
  await page.click('.day-when .segmented button:has-text("Summer")');
  await until(page, () => document.querySelector('.day-phase'));
  // The field takes the season's date after the redraw: typed before, it would be overwritten.
  await until(page, async () => document.querySelectorAll('.day-when .duty-input')[1].value === (await import('/js/store.js')).S.choice.date);
  await page.fill('.day-when .duty-input >> nth=1', '2021-2-3');
  await page.press('.day-when .duty-input >> nth=1', 'Enter');
  c = await choice(page);
  assert.deepEqual([c.season, c.own_date, c.date], ['auto', null, '2021-02-03']);
  await page.click('.day-when button:has-text("Choose a date")');
  await page.click('.date-day[data-date="2021-02-14"]');
  assert.equal((await choice(page)).date, '2021-02-14');
  await page.fill('.day-when .duty-input >> nth=0', '905');
  await page.press('.day-when .duty-input >> nth=0', 'Enter');
  assert.equal((await choice(page)).time, 545);
});

test('cars around, the four toggles and the cabin note; the phone host ends the cars at 120', async () => {
  const page = await open();
  await day(page, { lan_mode: 'off', traffic: 0, passengers: true, on_foot: false }, { units: 'us' });
  await until(page, () => document.querySelector('.cabin-option'));
  assert.equal(await page.getAttribute('.day-step > .slider-field input', 'max'), '300');
  assert.equal(await page.textContent('.day-step > .slider-field .slider-value'), 'None');
  assert.ok((await page.textContent('.cabin-option')).includes('Sets the cabin to 72°F when starting a drive.'));
  assert.deepEqual(await page.$$eval('.day-toggles > div', (l) => l.map((x) => [x.dataset.key, x.title])), [
    ['passengers', 'People wait at the stops and ride along'], ['schedule', 'Other buses of the timetable drive their lines'],
    ['autostart', 'Engine running, doors and lights set'], ['on_foot', 'Walk to the bus, or place one later from the menu']]);
  await page.click('[data-key="on_foot"] .toggle');
  await page.click('.cabin-option .toggle');
  const c = await choice(page);
  assert.deepEqual([c.on_foot, c.comfortable_cabin_on_start], [true, true]);
  await day(page, {}, { units: 'metric' });
  await until(page, () => document.querySelector('.cabin-option').textContent.includes('22°C'));
  await env.closePages();

  const phone = await open({ bridge: 'phone' });
  await day(phone, { lan_mode: 'off', traffic: 250 });
  await until(phone, () => document.querySelector('.day-step'));
  assert.equal(await phone.getAttribute('.day-step > .slider-field input', 'max'), '120');
  assert.equal(await phone.textContent('.day-step > .slider-field .slider-value'), '120');
});

test('the weather tiles in order, an unfitting chosen file, the airport code', async () => {
  const page = await open();
  await day(page, { lan_mode: 'off', date: '1989-05-30', season: 'auto', weather: 'Weather/Winter snow.rwt' });
  await until(page, () => document.body.textContent.includes('METAR of EDDB'));
  assert.deepEqual(await tiles(page), [
    ['Natural weather', false], ['Custom weather', false], ['Current weather', false], ['Weather cycle', false],
    ['Online weather', false], ['Autumn fog', false], ['Spring showers', false], ['Summer sun', false], ['Winter snow', true]]);
  assert.equal(await page.getAttribute('.weather-tile:has-text("Autumn fog")', 'title'), 'Grey and damp.');
  assert.ok((await page.textContent('.weather-tile:has-text("Autumn fog")')).includes('7 °C - dry - 300 m'));
  await page.click('.weather-tile:has-text("Natural weather")');
  await until(page, () => !document.body.textContent.includes('Winter snow'));
  await page.click('.day-weather .toggle-row:has-text("Show 1 weather file not fitting the season")');
  await until(page, () => document.body.textContent.includes('Winter snow'));

  // A weather of its own in another letter case keeps a tile of its own.
  await day(page, { weather: 'CYCLE' });
  await until(page, async () => document.querySelectorAll('.weather-tile.on').length === 1 && document.querySelector('.weather-tile.on').textContent.includes('Weather cycle'));
  assert.equal((await tiles(page)).filter(([, on]) => on).length, 1);

  await page.click('.weather-tile:has-text("Current weather")');
  assert.equal((await choice(page)).weather, 'metar:EDDB');
  await until(page, () => document.querySelector('.airport-code') && document.querySelector('.day-weather .select-button'));
  await page.fill('.airport-code', 'edd');
  assert.equal((await choice(page)).weather, 'metar:EDDB');
  await page.fill('.airport-code', 'eddf');
  assert.equal((await choice(page)).weather, 'metar:EDDF');
  await page.fill('.airport-code', 'ｅｄｄｍ');
  assert.equal((await choice(page)).weather, 'metar:EDDF');
  await page.click('.day-weather .select-button');
  assert.deepEqual(await page.$$eval('.select-list .select-item', (l) => l.map((x) => x.textContent)),
    ['EDDF', 'EDDB - Berlin Brandenburg', 'EDDH - Hamburg', 'EDDM - M\u00FCnchen']);
  await page.click('.select-list .select-item:has-text("Hamburg")');
  assert.equal((await choice(page)).weather, 'metar:EDDH');
});

test('the weather editor: shown values, the dew point, "Done" sends the whole record; failures', async () => {
  const values = { visibility_m: 49950, brightness: 1, wind_dir: 90, wind_speed: 2.5, temp_c: 20, humidity: 50, pressure: 1013,
    cloud_cover: 0, cloud_base_m: 800, precip: 0, precip_intensity: 0, road_wetness: 0, snow_cover: false, snow_on_road: false, own_field: 'kept' };
  await env.script('custom_weather', [{ value: values }, { error: 'That weather file cannot be read' }]);
  const page = await open();
  await day(page, { lan_mode: 'off', weather: 'Weather/Summer sun.rwt' });
  await page.click('button:has-text("Edit selected weather as custom")');
  await until(page, () => document.querySelector('.weather-values'));
  assert.deepEqual(calls(await seen(env, 'custom_weather'), 'custom_weather').at(-1), { weather: 'Weather/Summer sun.rwt' });
  assert.equal(await shown(page, 'visibility_m'), 'Unlimited');
  assert.equal(await shown(page, 'cloud_cover'), 'Clear sky');
  assert.equal(await shown(page, 'humidity'), '50 % | dew point 9 °C');
  assert.equal(await shown(page, 'brightness'), '100 %');
  for (const [v, want] of [[950, '950 m'], [1500, '1.5 km']]) {
    await slide(page, 'visibility_m', v);
    assert.equal(await shown(page, 'visibility_m'), want);
  }
  await slide(page, 'temp_c', 25);
  await env.script('custom_weather_text', [{ error: 'the values could not be written' }, { real: true }]);
  await env.invocations();
  await page.click('.dialog-foot button:has-text("Done")');
  await until(page, async () => (await import('/js/store.js')).S.toasts.some((m) => m.text === 'the values could not be written'));
  assert.equal(await page.locator('.weather-editor').count(), 1);
  assert.equal(await shown(page, 'visibility_m'), '1.5 km');
  await page.click('.dialog-foot button:has-text("Done")');
  await until(page, () => !document.querySelector('.weather-editor'));
  const sent = calls(await seen(env, 'custom_weather_text', 2), 'custom_weather_text');
  assert.deepEqual(sent.at(-1), { custom: { ...values, visibility_m: 1500, temp_c: 25 } });
  const weather = (await choice(page)).weather;
  assert.match(weather, /^custom:/);
  // The custom tile is chosen; opening it again fails: a message and no dialog.
  await until(page, () => document.querySelector('.weather-tile.on')?.textContent.includes('Custom weather'));
  await page.click('.weather-tile:has-text("Custom weather")');
  await until(page, async () => (await import('/js/store.js')).S.toasts.some((m) => m.text === 'That weather file cannot be read'));
  assert.equal(await page.locator('.weather-editor').count(), 0);
});

test('screenshots of the day step and the weather editor, dark and light', async () => {
  await env.script('custom_weather', [{ real: true }]);
  const page = await open();
  const dir = screenshots();
  for (const theme of ['dark', 'light']) {
    await page.evaluate((th) => { document.documentElement.dataset.theme = th; }, theme);
    await day(page, { lan_mode: 'off', season: 'summer', weather: 'metar:EDDB' });
    await until(page, () => document.querySelector('.airport-code'));
    await page.screenshot({ path: join(dir, `day-step-${theme}.png`), fullPage: true });
    await page.click('.weather-tile:has-text("Custom weather")');
    await until(page, () => document.querySelector('.weather-values'));
    await page.screenshot({ path: join(dir, `weather-editor-${theme}.png`) });
    await page.click('.dialog-foot button:has-text("Cancel")');
    await until(page, () => !document.querySelector('.weather-editor'));
  }
});
