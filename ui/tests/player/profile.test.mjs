// The Profile page through the page host with the real driver commands over
// drive-history records written as the engine writes them: creating,
// choosing and deleting drivers, the level bar, the figures, the count of
// runs past the summary's cap, refused names, the keyboard and the phone.
import { test, before, after, afterEach } from '../suite.mjs';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { mkdirSync, writeFileSync, rmSync } from 'node:fs';
import { setup, screenshots } from '../harness.mjs';
import { until, started, modules, texts, newToast, pickItem } from '../app.mjs';

let env;
before(async () => { env = await setup({ drive: true }); });
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
});
after(async () => { await env?.close(); });

const now = Math.floor(Date.now() / 1000);
const record = (driver, more) => ({
  time: now - 3600, driver, map: 'maps\\Haselmark\\global.cfg', bus: 'Vehicles\\Brakel_LF\\lf10.bus', line: null, tour: null,
  seconds: 0, metres: 0, stops: 0, early: 0, late: 0, tickets: 0, cash: 0, crashes: 0, hurt: 0, jolts: 0,
  driving: 0, comfort: 0, ticketing: 0, ...more,
});

// Ada: exactly at the start of level 2; Bob: 1.999 hours; Cy: 41 drives.
function writeHistory() {
  const folder = join(env.host.home, '.kelvara', 'sessions');
  rmSync(folder, { recursive: true, force: true });
  mkdirSync(folder, { recursive: true });
  const records = [
    record('Ada', { metres: 25000 }),
    record('Bob <i>', { seconds: 7196.4, line: '12', tour: '3', stops: 9, early: 1, late: 2, tickets: 4, cash: 1e300, driving: 87.6 }),
    ...Array.from({ length: 41 }, (_, i) => record('Cy', { time: now - 7200 - i * 60, metres: -5 })),
  ];
  records.forEach((r, i) => writeFileSync(join(folder, `${String(i).padStart(3, '0')}.json`), JSON.stringify(r)));
}

// Chooses the driver before the page starts, as the page's own choice would.
const choose = async (name) => {
  const response = await fetch(`${env.host.url}invoke`, { method: 'POST', body: JSON.stringify({ name: 'call', args: { cmd: 'profile_select', args: { name } } }) });
  assert.ok(response.ok, await response.text());
};

async function open({ profile, viewport, bridge }) {
  await env.closePages();
  writeHistory();
  await choose(profile);
  const page = await env.open('/index.html', { init: [modules], viewport, bridge });
  await started(page);
  await page.evaluate(async (name) => {
    const { set, api } = await m();
    set({ page: 'profile', config: await api.call('profile_select', { name }) });
  }, profile);
  // A read of the start-up may still be under way: read until the chosen driver is the one shown.
  await until(page, async (name) => {
    const { S, loadProfiles } = await m();
    await loadProfiles();
    return S.profile?.name === name && document.querySelector('.profile-page .profile-card');
  }, profile);
  return page;
}
const tile = (page, label) => page.evaluate((l) => document.querySelector(`.profile-card .tile[data-label="${l}"] .tile-value`)?.textContent, label);
const barWidth = (page) => page.evaluate(() => document.querySelector('.level-bar span').style.width);
const pick = (page, label) => pickItem(page, '.profile-choice .select-button', label);
const shownName = (page, name) => until(page, (n) => document.querySelector('.profile-name')?.firstChild?.textContent === n, name);

test('drivers from the history: no personnel file yet, the level bar at a level start, hours, the runs past the cap', async () => {
  const page = await open({ profile: 'Ada' });
  await shownName(page, 'Ada');
  assert.deepEqual(await texts(page, '.profile-name .no-file'), ['(no personnel file yet)']);
  assert.deepEqual(await texts(page, '.profile-level'), ['Level 2 - 250 XP, 750 to level 3']);
  assert.equal(await barWidth(page), '0%');
  assert.deepEqual(await texts(page, '.profile-badge'), ['A']);

  await pick(page, 'Bob <i>');
  await shownName(page, 'Bob <i>');
  assert.equal((await page.evaluate(async () => (await m()).S.config.profile)), 'Bob <i>');
  assert.equal(await tile(page, 'hours driven'), '1 h 59 min');
  assert.equal(await tile(page, 'early / late'), '1 / 2');
  assert.equal(await tile(page, 'takings'), '1e+300');
  assert.equal(await tile(page, 'driving'), '88 %');
  assert.equal(await tile(page, 'runs'), '1');
  const row = await page.evaluate(() => [...document.querySelector('.runs-table tbody tr').cells].map((c) => c.textContent.trim().replace(/\s+/g, ' ')));
  assert.deepEqual(row, ['1 h ago', '12 / 3 Haselmark', 'Brakel LF 10', '1:59', '0.0 km', '9', '4', '0']);

  // The summary holds the 40 newest drives of 41: "40+" and 40 rows.
  await pick(page, 'Cy');
  await shownName(page, 'Cy');
  assert.equal(await tile(page, 'runs'), '40+');
  assert.equal(await page.evaluate(() => document.querySelectorAll('.runs-table tbody tr').length), 40);
  assert.equal(await tile(page, 'distance'), '-0.2 km');

  // Past the next level's threshold (a summary as a newer engine might answer it): full.
  await env.script('profile', [{ value: { name: 'Cy', exists: true, xp: 1200, level: 2, next_level_xp: 1000, sessions: [] } }]);
  await pick(page, 'Ada');
  await until(page, () => document.querySelector('.level-bar span').style.width === '100%');
  assert.deepEqual(await texts(page, '.profile-level'), ['Level 2 - 1200 XP, 0 to level 3']);
  assert.deepEqual(env.errors, []);
});

test('creating with Enter, deleting chooses the first other driver, a refused name, screenshots', async () => {
  const page = await open({ profile: 'Bob <i>' });
  await shownName(page, 'Bob <i>');
  assert.equal(await page.evaluate(() => document.querySelector('.driver-card .btn.primary').disabled), true);
  await page.fill('.new-driver', '  Dee ');
  await page.click('.driver-card [role="tab"]:has-text("Female")');
  await page.focus('.new-driver');
  assert.deepEqual(await newToast(page, () => page.keyboard.press('Enter')), ['Driver Dee created.', 'ok']);
  await shownName(page, 'Dee');
  assert.deepEqual(await texts(page, '.profile-name .no-file'), []);
  assert.equal(await page.evaluate(() => document.querySelector('.new-driver').value), '');
  await until(page, async () => (await m()).S.profiles.includes('Dee'));
  assert.equal(await page.evaluate(() => document.querySelector('.profile-choice .select-label').textContent), 'Dee');

  for (const theme of ['dark', 'light']) {
    await page.evaluate((th) => {
      document.documentElement.dataset.theme = th;
      return document.fonts.ready;
    }, theme);
    await page.screenshot({ path: join(screenshots(), `profile-${theme}.png`) });
  }

  await page.click('.driver-card .btn.danger');
  assert.deepEqual(await texts(page, '.dialog .confirm-text'), ['The personnel file of Dee is deleted with all its figures.']);
  assert.deepEqual(await newToast(page, () => page.click('.dialog .btn.danger')), ['Personnel file of Dee deleted.', 'ok']);
  await shownName(page, 'Ada');
  await until(page, async () => !(await m()).S.profiles.includes('Dee'));

  // A name with a slash: the program's refusal, and nothing changes.
  await page.fill('.new-driver', 'a/b');
  assert.deepEqual(await newToast(page, () => page.click('.driver-card .btn.primary')), ['the name must be a plain file name', 'error']);
  assert.equal(await page.evaluate(() => document.querySelector('.new-driver').value), 'a/b');
  await shownName(page, 'Ada');
});

test('no driver yet; the phone layout in both themes', async () => {
  await env.closePages();
  rmSync(join(env.host.home, '.kelvara', 'sessions'), { recursive: true, force: true });
  await choose('');
  let page = await env.open('/index.html', { init: [modules] });
  await started(page);
  // No driver chosen and none known: whatever read of the start-up comes last reads nothing.
  await page.evaluate(async () => {
    const { set, api } = await m();
    set({ page: 'profile', config: await api.call('profile_select', { name: '' }) });
  });
  await until(page, async () => {
    const { S, loadProfiles } = await m();
    await loadProfiles();
    return S.profile === null && document.querySelector('.profile-page .empty b');
  });
  assert.deepEqual(await texts(page, '.profile-page .empty b'), ['No driver yet'],
    JSON.stringify(await page.evaluate(async () => [(await m()).S.profiles, (await m()).S.profile, (await m()).S.config])));
  assert.equal(await page.evaluate(() => document.querySelector('.driver-card .btn.danger').disabled), true);
  assert.deepEqual(await texts(page, '.profile-page .notice'), []);
  // A command that fails says why.
  await env.script('profiles', [{ error: 'unknown command: profiles' }]);
  await page.evaluate(async () => (await m()).loadProfiles());
  await until(page, () => document.querySelector('.profile-page .notice.danger')?.textContent === 'unknown command: profiles');
  await env.unscript();

  page = await open({ profile: 'Bob <i>', viewport: { width: 400, height: 860 }, bridge: 'phone' });
  await shownName(page, 'Bob <i>');
  for (const theme of ['dark', 'light']) {
    await page.evaluate((th) => {
      document.documentElement.dataset.theme = th;
      return document.fonts.ready;
    }, theme);
    await page.screenshot({ path: join(screenshots(), `profile-phone-${theme}.png`) });
  }
});
