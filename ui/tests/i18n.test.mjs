import { test, before, after, afterEach } from './suite.mjs';
import assert from 'node:assert/strict';
import { setup } from './harness.mjs';

let env;
before(async () => { env = await setup(); });
afterEach(async () => { await env?.closePages(); });
after(async () => { await env?.close(); });

// A desktop bridge whose `translations` answers one German table.
function germanBridge() {
  const table = {
    Hello: 'Hallo',
    'Shown as nothing': '',
    'Start at {time}': 'Start um {time}',
    '{} files in {}': '{} Dateien in {}',
    bus: 'Bus',
    buses: 'Busse',
    '{n} min ago': 'vor {n} Min.',
  };
  window.__KELVARA__ = {
    invoke: async (name, args) => {
      // With window.slowGerman set, the German table arrives after a later request's answer.
      if (window.slowGerman) await new Promise((r) => setTimeout(r, 50));
      if (name === 'call' && args.cmd === 'translations' && args.args.lang === 'de') return table;
      throw new Error('no such table');
    },
    listen: () => () => {},
  };
}

test('t fills named and positional holes after the lookup', async () => {
  const page = await env.open();
  const cases = [
    ['Start at {time}', { time: '09:00' }, 'Start at 09:00'],
    ['{a} and {b}', { a: 1 }, '1 and {b}'],
    ['{a} and {a}, {odd-name}', { a: 'x', 'odd-name': 'y' }, 'x and x, {odd-name}'],
    ['{} of {}', ['3'], '3 of {}'],
    ['{} of {}', [1, 2, 3], '1 of 2'],
    ['{} and {name}', ['x'], 'x and {name}'],
    ['{name} and {}', { name: '{}' }, '{} and {}'],
    ['Plain', undefined, 'Plain'],
    ['', undefined, ''],
  ];
  const got = await page.evaluate(async (list) => {
    const { t } = await import('/js/i18n.js');
    return list.map(([text, values]) => t(text, values));
  }, cases);
  assert.deepEqual(got, cases.map((c) => c[2]));
});

test('a language table is used whole, empty entries included; texts it lacks are collected', async () => {
  const page = await env.open('/test/blank.html', { bridge: 'none', init: germanBridge });
  const seen = await page.evaluate(async () => {
    const i18n = await import('/js/i18n.js');
    const english = i18n.t('Hello');
    await i18n.setLanguage('de');
    const out = {
      english,
      lang: [i18n.language, document.documentElement.lang],
      texts: [
        i18n.t('Hello'),
        i18n.t('Shown as nothing'),
        i18n.t('Start at {time}', { time: '9:00' }),
        i18n.t('{} files in {}', [3, 'Mods']),
        i18n.t('Not in the table'),
        i18n.t('hasOwnProperty'),
        i18n.plural(1, 'bus', 'buses'),
        i18n.plural(4, 'bus', 'buses'),
      ],
      missing: window.missingTexts(),
    };
    await i18n.setLanguage('fr');
    out.fallback = [i18n.language, i18n.t('Hello')];
    await i18n.setLanguage('');
    out.english = [out.english, i18n.language, document.documentElement.lang, i18n.t('Hello')];
    return out;
  });
  assert.deepEqual(seen, {
    english: ['Hello', 'en', 'en', 'Hello'],
    lang: ['de', 'de'],
    texts: ['Hallo', '', 'Start um 9:00', '3 Dateien in Mods', 'Not in the table', 'hasOwnProperty', '1 Bus', '4 Busse'],
    missing: ['Not in the table', 'hasOwnProperty'],
    fallback: ['fr', 'Hello'],
  });
});

test('plural takes a language\'s own forms from entries keyed by the English plural and the form', async () => {
  const page = await env.open('/test/blank.html', {
    bridge: 'none',
    init: () => {
      const tables = {
        ru: { bus: 'автобус', buses: 'автобусы', 'buses#one': 'автобус', 'buses#few': 'автобуса', 'buses#many': 'автобусов', 'buses#other': 'автобуса' },
        // Forms the language's rules never ask for are no harm; a missing form falls back to the nouns.
        de: { bus: 'Bus', buses: 'Busse', 'buses#few': 'nie' },
        pl: { bus: 'autobus', buses: 'autobusy', 'buses#few': 'autobusy' },
      };
      window.__KELVARA__ = {
        invoke: async (name, args) => tables[args.args.lang] || {},
        listen: () => () => {},
      };
    },
  });
  const seen = await page.evaluate(async () => {
    const i18n = await import('/js/i18n.js');
    const counts = [1, 2, 5, 11, 21, 22, 1.5];
    const out = {};
    for (const lang of ['ru', 'de', 'pl', 'xx-unknown']) {
      await i18n.setLanguage(lang);
      out[lang] = counts.map((n) => i18n.plural(n, 'bus', 'buses'));
    }
    return out;
  });
  assert.deepEqual(seen, {
    ru: ['1 автобус', '2 автобуса', '5 автобусов', '11 автобусов', '21 автобус', '22 автобуса', '1.5 автобуса'],
    de: ['1 Bus', '2 Busse', '5 Busse', '11 Busse', '21 Busse', '22 Busse', '1.5 Busse'],
    // Polish "many" has no entry: the English rule picks the plural noun.
    pl: ['1 autobus', '2 autobusy', '5 autobusy', '11 autobusy', '21 autobusy', '22 autobusy', '1.5 autobusy'],
    'xx-unknown': ['1 bus', '2 buses', '5 buses', '11 buses', '21 buses', '22 buses', '1.5 buses'],
  });
});

test('the language chosen last wins, even when an earlier table arrives after it', async () => {
  const page = await env.open('/test/blank.html', { bridge: 'none', init: germanBridge });
  const seen = await page.evaluate(async () => {
    const i18n = await import('/js/i18n.js');
    window.slowGerman = true;
    const german = i18n.setLanguage('de');
    window.slowGerman = false;
    await i18n.setLanguage('en');
    await german;
    return [i18n.language, document.documentElement.lang, i18n.t('Hello')];
  });
  assert.deepEqual(seen, ['en', 'en', 'Hello']);
});

test('a language whose table the command API cannot give shows English', async () => {
  const page = await env.open();
  const seen = await page.evaluate(async () => {
    const i18n = await import('/js/i18n.js');
    await i18n.setLanguage('de');
    return [i18n.language, document.documentElement.lang, i18n.t('Hello {name}', { name: 'Ana' })];
  });
  assert.deepEqual(seen, ['de', 'de', 'Hello Ana']);
});

test('formatters: plural, hhmm, bytes, ago, longDate', async () => {
  const page = await env.open();
  const seen = await page.evaluate(async () => {
    const f = await import('/js/i18n.js');
    const now = Date.now() / 1000;
    return {
      plural: [f.plural(0, 'bus', 'buses'), f.plural(1, 'bus', 'buses'), f.plural(2, 'bus', 'buses')],
      hhmm: [1439.6, 545, 0, 59.5, 1440 + 61, -1, '600'].map(f.hhmm),
      bytes: [0, null, undefined, 1, 1023, 1024, 1536, 1572864, 1024 ** 3 * 2.25, 1024 ** 4 * 3, 1024 ** 5].map(f.bytes),
      ago: [now - 10, now - 89, now - 100, now - 3599, now - 7200, now - 172799, Date.UTC(2020, 0, 15, 12) / 1000].map(f.ago),
      longDate: ['2024-03-05', '1999-12-31', 'someday', ''].map(f.longDate),
    };
  });
  assert.deepEqual(seen, {
    plural: ['0 buses', '1 bus', '2 buses'],
    hhmm: ['00:00', '09:05', '00:00', '01:00', '01:01', '23:59', '10:00'],
    bytes: ['0 B', '0 B', '0 B', '1 B', '1023 B', '1 KB', '2 KB', '1.5 MB', '2.3 GB', '3.0 TB', '1024.0 TB'],
    ago: ['just now', 'just now', '2 min ago', '60 min ago', '2 h ago', '48 h ago', 'Jan 15, 2020'],
    longDate: ['Tue, March 5, 2024', 'Fri, December 31, 1999', 'someday', ''],
  });
});

const DASHES = ['\u2010', '\u2011', '\u2012', '\u2013', '\u2014', '\u2015', '\u2212', '\u2E3A', '\u2E3B', '\uFE58', '\uFF0D', '\u00B7'];

test('every dash and the middle dot are shown as a plain hyphen, in text drawn at any time', async () => {
  const page = await env.open();
  const seen = await page.evaluate(async (dashes) => {
    const { plain, plainText } = await import('/js/i18n.js');
    const app = document.getElementById('app');
    const first = document.createElement('p');
    first.textContent = `Ring${dashes.join('')}Line`;
    app.append(first);
    plainText(app);
    const added = document.createElement('div');
    added.append('Haselmark \u2013 Nord', document.createElement('b'));
    added.lastChild.textContent = 'Linie 5 \u00B7 Bahnhof';
    app.append(added);
    const kept = document.createTextNode('a-b and a_b');
    app.append(kept);
    await new Promise((r) => setTimeout(r, 0));
    first.firstChild.data = 'changed \u2014 later';
    await new Promise((r) => setTimeout(r, 0));
    return {
      plain: [plain(`x${dashes.join('')}y`), plain(5), plain(null), plain('\u2009\u2016\u2E3C')],
      shown: [first.textContent, added.textContent, kept.data],
    };
  }, DASHES);
  assert.deepEqual(seen, {
    plain: [`x${'-'.repeat(DASHES.length)}y`, 5, null, '\u2009\u2016\u2E3C'],
    shown: ['changed - later', 'Haselmark - NordLinie 5 - Bahnhof', 'a-b and a_b'],
  });
});
