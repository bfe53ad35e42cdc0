// Release notes: the reader of their Markdown (blocks, spans of a line, the
// picture rule), the version order, which notes open, hostile notes, and the
// "What's new" dialog in chromium through the page host.
import { test, before, after, afterEach } from './suite.mjs';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { setup, screenshots } from './harness.mjs';
import { until, started, modules } from './app.mjs';

let env;
before(async () => { env = await setup({ game: true }); });
afterEach(async () => {
  await env?.closePages();
  await env?.unscript();
});
after(async () => { await env?.close(); });

// Runs `fn(module, arg)` in a page on each case and answers the results.
async function inPage(module, fn, cases) {
  const page = await env.open('/test/blank.html');
  return page.evaluate(async ([path, body, args]) => {
    const m = await import(path);
    const run = new Function('m', 'arg', `return (${body})(m, arg);`);
    return args.map((arg) => run(m, arg));
  }, [module, String(fn), cases]);
}

const asset = 'https://github.com/user-attachments/assets/';
const privateHost = 'https://private-user-images.githubusercontent.com/';

test('blocks: headings, lists, quotes, tables, rules, comments and paragraphs', async () => {
  const cases = [
    ['# Title #\n###### Six\n####### seven\n#none\n# C#', [
      { kind: 'heading', level: 1, text: 'Title' }, { kind: 'heading', level: 6, text: 'Six' },
      { kind: 'paragraph', text: '####### seven #none' }, { kind: 'heading', level: 1, text: 'C#' }]],
    ['- a\n  - b\n\t\t* c\n          + d\n    more of d\n1. one\n2) two\nafter', [
      { kind: 'list', items: [{ depth: 0, text: 'a' }, { depth: 1, text: 'b' }, { depth: 2, text: 'c' },
        { depth: 3, text: 'd more of d' }, { depth: 0, text: 'one' }, { depth: 0, text: 'two' }] },
      { kind: 'paragraph', text: 'after' }]],
    ['> quoted\n>more\nlazy\n\n>  next', [{ kind: 'quote', text: 'quoted more lazy' }, { kind: 'quote', text: 'next' }]],
    ['| A | B | C |\n|:---|:---:|---:|\n| 1 | 2 |\n| x \\| y | `a|b` | 3 | 4 |\nplain', [
      { kind: 'table', headers: ['A', 'B', 'C'], align: ['left', 'center', 'right'],
        rows: [['1', '2', ''], ['x | y', '`a|b`', '3']] },
      { kind: 'paragraph', text: 'plain' }]],
    // Two cells under a header of three: no table, one paragraph.
    ['a | b | c\n--- | ---', [{ kind: 'paragraph', text: 'a | b | c --- | ---' }]],
    ['a\n* * *\nb <!-- hidden -->c\n<!--\nx\n-->\nd\n___', [
      { kind: 'paragraph', text: 'a' }, { kind: 'paragraph', text: 'b  c' }, { kind: 'paragraph', text: 'd' }]],
    ['one\r\ntwo\rthree', [{ kind: 'paragraph', text: 'one two three' }]],
    ['text\n## Head\n- item', [{ kind: 'paragraph', text: 'text' }, { kind: 'heading', level: 2, text: 'Head' },
      { kind: 'list', items: [{ depth: 0, text: 'item' }] }]],
    ['', []],
  ];
  const got = await inPage('/js/markdown-blocks.js', (m, text) => m.blocks(text), cases.map((c) => c[0]));
  cases.forEach(([text, want], i) => assert.deepEqual(got[i], want, JSON.stringify(text)));
});

test('inline: the first mark at the earliest place wins; links only to secure addresses; pictures by the rule', async () => {
  const txt = (text) => ({ kind: 'text', text });
  const cases = [
    ['plain words', [txt('plain words')]],
    ['**bold** and __also__', [{ kind: 'bold', text: 'bold' }, txt(' and '), { kind: 'bold', text: 'also' }]],
    ['*it* _it2_ a*b*c snake_case_word 2 * 3 * 4', [{ kind: 'italic', text: 'it' }, txt(' '), { kind: 'italic', text: 'it2' },
      txt(' a*b*c snake_case_word 2 * 3 * 4')]],
    ['`code *x*` after', [{ kind: 'code', text: 'code *x*' }, txt(' after')]],
    ['see [the site](https://example.com/a?b=1)', [txt('see '), { kind: 'link', text: 'the site', url: 'https://example.com/a?b=1' }]],
    ['[plain](http://example.com) [js](javascript:alert(1)) [blank](https://a.io/x y)', [txt('plain js) blank')]],
    [`![shot](${asset}abc)`, [{ kind: 'image', url: `${asset}abc`, alt: 'shot', width: null, height: null }]],
    ['![x](https://example.com/a.png)', [txt('![x](https://example.com/a.png)')]],
    [`<img src="${privateHost}1/a.png?jwt=x&amp;y=1" alt='A &lt;b&gt;' width=640 height="480">`,
      [{ kind: 'image', url: `${privateHost}1/a.png?jwt=x&y=1`, alt: 'A <b>', width: 640, height: 480 }]],
    [`<IMG SRC=${asset}a />`, [{ kind: 'image', url: `${asset}a`, alt: '', width: null, height: null }]],
    [`<img src="${asset}a" width="10001">`, [txt(`<img src="${asset}a" width="10001">`)]],
    [`<img src="${asset}a" width="0">`, [txt(`<img src="${asset}a" width="0">`)]],
    [`<img src="${asset}a" onerror="x()">`, [txt(`<img src="${asset}a" onerror="x()">`)]],
    [`<img src="${asset}a" alt=1 alt=2>`, [txt(`<img src="${asset}a" alt=1 alt=2>`)]],
    ['<b>not bold</b>', [txt('<b>not bold</b>')]],
    ['**a [l](https://x.io)** then', [{ kind: 'bold', text: 'a [l](https://x.io)' }, txt(' then')]],
    [`[![b](${asset}b)](https://x.io)`, [{ kind: 'link', text: `![b](${asset}b)`, url: 'https://x.io/' }]],
    ['unclosed **bold and `code and [link', [txt('unclosed **bold and `code and [link')]],
  ];
  const got = await inPage('/js/markdown.js', (m, text) => m.inline(text), cases.map((c) => c[0]));
  cases.forEach(([text, want], i) => assert.deepEqual(got[i], want, text));
});

test('the picture rule: secure addresses of the two attachment places, without user name, normalised', async () => {
  const cases = [
    [`${asset}abc`, `${asset}abc`],
    ['HTTPS://GitHub.com/user-attachments/assets/abc', `${asset}abc`],
    [`${privateHost}1/a.png`, `${privateHost}1/a.png`],
    [`${asset}../../evil`, null],
    [`${asset}%2e%2e/x`, null],
    ['https://github.com/other/assets/a', null],
    ['https://user@github.com/user-attachments/assets/a', null],
    ['https://user:pw@private-user-images.githubusercontent.com/a', null],
    ['https://private-user-images.githubusercontent.com.evil.com/a', null],
    ['https://github.com:8443/user-attachments/assets/a', null],
    ['http://github.com/user-attachments/assets/a', null],
    [`${asset}a b`, null],
    [`${asset}a"b`, null],
    [`${asset}a<b`, null],
    ['data:image/png;base64,AAAA', null],
    ['javascript:alert(1)', null],
  ];
  const got = await inPage('/js/markdown.js', (m, url) => m.imageUrl(url), cases.map((c) => c[0]));
  cases.forEach(([url, want], i) => assert.equal(got[i], want, url));
});

test('the picture places are among the image sources of the window\'s policy', async () => {
  const policy = (await fetch(`${env.host.url}index.html`)).headers.get('content-security-policy');
  const images = policy.split(';').map((d) => d.trim().split(/\s+/)).find((d) => d[0] === 'img-src').slice(1);
  const [places] = await inPage('/js/markdown.js', (m) => m.IMAGE_SOURCES, [null]);
  assert.equal(places.length, 2);
  for (const place of places) assert.ok(images.includes(place), `${place} in ${images.join(' ')}`);
});

test('versions: the order, pre-releases before their release, and which notes open', async () => {
  const order = [
    ['0.3.42', '0.3.9', 1], ['0.3.9', '0.3.42', -1], ['1.0', '1.0.0', 0], ['x', '0', 0],
    ['0.3.60-beta', '0.3.60', -1], ['0.3.60', '0.3.60-beta', 1], ['0.3.60-beta', '0.3.59', 1],
    ['0.3.60-beta.2', '0.3.60-beta.10', -1], ['0.3.60-beta', '0.3.60-rc', -1], ['0.3.60-beta', '0.3.60-beta', 0],
  ];
  const signs = await inPage('/js/changelog.js', (m, [a, b]) => Math.sign(m.compareVersions(a, b)), order);
  order.forEach(([a, b, want], i) => assert.equal(signs[i], want, `${a} vs ${b}`));

  const list = ['0.3.61', '0.3.60', '0.3.60-beta', '0.3.59', '0.3.58'];
  const fresh = [
    ['', '0.3.60', ['0.3.60']],
    ['0.3.58', '0.3.60', ['0.3.60', '0.3.60-beta', '0.3.59']],
    ['0.3.61', '0.3.59', ['0.3.59']],
    ['', '0.2.0', ['0.3.61']],
    ['0.3.60-beta', '0.3.60', ['0.3.60']],
  ];
  const got = await inPage('/js/changelog.js', (m, [l, seen, current]) => m.freshVersions(l, seen, current),
    fresh.map(([seen, current]) => [list, seen, current]));
  fresh.forEach(([seen, current, want], i) => assert.deepEqual(got[i], want, `${seen} / ${current}`));
});

const hostile = [
  '<script>alert(1)</script> <iframe src="https://evil.example"></iframe> <svg onload=alert(1)>',
  '<img src=x onerror=alert(1)> <img src="https://github.com/user-attachments/assets/a" width="99999">',
  '[click](javascript:alert(1)) [data](data:text/html;base64,PHNjcmlwdD4=) [mail](mailto:a@b.c)',
  '![who](https://user:pw@github.com/user-attachments/assets/a) ![far](https://evil.example/a.png)',
  '**unclosed *marks `here [and there',
  '*'.repeat(1 << 20),
  `${'[!'.repeat(50000)}${'_a'.repeat(50000)}${'<img '.repeat(20000)}`,
  '| a | b |\n|---|---|\n| <b>c</b> | [d](https://ok.example) |',
].join('\n\n');
const ALLOWED = ['a', 'b', 'blockquote', 'code', 'div', 'em', 'h3', 'h4', 'h5', 'img', 'li', 'p', 'table', 'tbody', 'td',
  'th', 'thead', 'tr', 'ul'];

test('hostile notes give text and the reader\'s own elements only; a long line of marks is read in one pass', async () => {
  const page = await env.open('/test/kit.html', { init: modules });
  await page.waitForFunction(() => window.fixtureReady);
  await page.evaluate(async (text) => {
    const { Notes } = await import('/js/release-notes.js');
    window.mount(() => window.html`<${Notes} text=${text} />`);
  }, hostile);
  await page.waitForSelector('.notes table');
  const seen = await page.evaluate(() => {
    const all = [...document.querySelectorAll('.notes *')];
    return {
      tags: [...new Set(all.map((el) => el.tagName.toLowerCase()))].sort(),
      handlers: all.flatMap((el) => [...el.attributes].map((a) => a.name).filter((n) => n.startsWith('on'))),
      links: [...document.querySelectorAll('.notes a')].map((a) => a.getAttribute('href')),
      images: document.querySelectorAll('.notes img').length,
      text: ['<script>alert(1)</script>', 'click) data mail', '<img src=x onerror=alert(1)>', '![far](https://evil.example/a.png)',
        '<b>c</b>'].filter((bit) => !document.querySelector('.notes').textContent.includes(bit)),
    };
  });
  assert.deepEqual(seen.handlers, []);
  assert.deepEqual(seen.links, ['https://ok.example/']);
  assert.equal(seen.images, 0);
  assert.deepEqual(seen.text, []);
  assert.deepEqual(seen.tags.filter((tag) => !ALLOWED.includes(tag)), []);
  // A megabyte of asterisks after a letter: bold spans and text, nothing else.
  const kinds = await page.evaluate(async () => {
    const { inline } = await import('/js/markdown.js');
    return [...new Set(inline(`x${'*'.repeat(1 << 20)}y`).map((p) => p.kind))].sort();
  });
  assert.deepEqual(kinds, ['bold', 'text']);
});

// A picture for the notes: a band of colour, 64 x 12 pixels.
function band() {
  const crc = (bytes) => {
    let c = ~0;
    for (const b of bytes) {
      c ^= b;
      for (let k = 0; k < 8; k += 1) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
    }
    return ~c >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), body.length + 4);
    return out;
  };
  const [w, h] = [64, 12];
  const header = Buffer.alloc(13);
  header.writeUInt32BE(w, 0);
  header.writeUInt32BE(h, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.alloc((w * 3 + 1) * h);
  for (let y = 0; y < h; y += 1) {
    for (let x = 0; x < w; x += 1) rows.set([232, 160 - x, 48 + x * 2], y * (w * 3 + 1) + 1 + x * 3);
  }
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}
const png = band();
const NOTES = `**Kelvara 0.3.60**

## Buses
- New paint editor with \`--preview\` support
  - works with *every* bus
- Faster start ([details](https://example.org/notes))

| Change | Before | After |
|:---|:---:|---:|
| Start | 4.1 s | 1.3 s |
| Scan | 9 s | 2 s |

<img src="https://github.com/user-attachments/assets/menu-shot" alt="The new menu" width="320" height="60">

> Thanks to everyone who tested the beta.`;

const versions = {
  current: '0.3.60',
  blocked: null,
  list: [
    { version: '0.3.61-beta', date: '2024-06-02', size: 91e6, page: 'https://github.com/kelvara/launcher/releases/tag/v0.3.61-beta', notes: 'Beta only.', beta: true },
    { version: '0.3.60', date: '2024-05-20', size: 90e6, page: 'https://github.com/kelvara/launcher/releases/tag/v0.3.60', notes: NOTES, current: true },
    { version: '0.3.59', date: '2024-05-01', size: 89e6, page: 'https://github.com/kelvara/launcher/releases/tag/v0.3.59', notes: 'Fixes.', latest: false },
    { version: '0.3.58', date: '2024-04-11', size: 88e6, page: '', notes: 'Older.' },
  ],
};

test('"What\'s new": fresh entries open, tags, the repeated title left out; closing stores the version seen', async () => {
  await env.script('versions', [{ value: versions }]);
  await env.script('update_status', [{ value: { state: 'up_to_date', current: '0.3.60', allowed: true, repo: 'https://github.com/kelvara/launcher' } }]);
  await env.script('update_check', [{ value: { state: 'up_to_date', current: '0.3.60', allowed: true, repo: 'https://github.com/kelvara/launcher' } }]);
  for (const theme of ['dark', 'light']) {
    const page = await env.open('/index.html', {
      init: [modules, () => localStorage.setItem('changelog-seen', '0.3.58')],
      viewport: { width: 1280, height: 900 },
    });
    await page.route('https://github.com/user-attachments/assets/**', (route) => route.fulfill({ body: png, contentType: 'image/png' }));
    await started(page);
    await page.evaluate(async () => (await m()).set({ changelog: true }));
    await page.waitForSelector('.changelog .release');
    const seen = await page.evaluate(() => [...document.querySelectorAll('.release')].map((el) => ({
      head: [...el.querySelector('summary').children].map((c) => c.textContent).join(' '),
      open: el.open,
      firstBlock: el.querySelector('.notes > *')?.textContent ?? null,
    })));
    assert.deepEqual(seen.map((e) => [e.head, e.open]), [
      ['Kelvara 0.3.61-beta Jun 2, 2024 Beta', false],
      ['Kelvara 0.3.60 May 20, 2024 New Installed', true],
      ['Kelvara 0.3.59 May 1, 2024 New', true],
      ['Kelvara 0.3.58 Apr 11, 2024', false],
    ]);
    assert.equal(seen[1].firstBlock, 'Buses');
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.release .notes > *')].map((el) => el.tagName)),
      ['H4', 'UL', 'DIV', 'P', 'BLOCKQUOTE', 'P']);
    await until(page, () => document.querySelector('.release img')?.complete);
    await page.evaluate((wanted) => { document.documentElement.dataset.theme = wanted; }, theme);
    await page.screenshot({ path: join(screenshots(), `whats-new-${theme}.png`) });
    await page.click('.changelog .dialog-foot .btn.primary');
    await until(page, () => !document.querySelector('.changelog'));
    assert.equal(await page.evaluate(() => localStorage.getItem('changelog-seen')), '0.3.60');
    await env.closePages();
  }
});

test('"What\'s new": a failed read offers to try again; an empty list says so', async () => {
  await env.script('versions', [{ error: 'the release listing did not answer' }, { value: { current: '0.3.60', list: [] } }]);
  const page = await env.open('/index.html', { init: [modules, () => localStorage.setItem('changelog-seen', '0.3.1')] });
  await started(page);
  await page.evaluate(async () => (await m()).set({ changelog: true }));
  await page.waitForSelector('.changelog .notice.danger');
  assert.equal(await page.textContent('.changelog .notice'), 'The list of versions could not be read.the release listing did not answerTry again');
  await page.click('.changelog .notice .btn');
  await page.waitForSelector('.changelog .empty');
  assert.equal(await page.textContent('.changelog .empty b'), 'No release to choose from');
  await page.keyboard.press('Escape');
  await until(page, () => !document.querySelector('.changelog'));
  assert.equal(await page.evaluate(() => localStorage.getItem('changelog-seen')), '0.3.1');
});
