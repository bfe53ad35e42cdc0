// The interface texts: what scripts/i18n finds in the code, and the reference
// and catalogs checked against it (the check every change of a text must pass).
import { test } from './suite.mjs';
import assert from 'node:assert/strict';
import { join, dirname } from 'node:path';
import { mkdtempSync, mkdirSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { fileURLToPath } from 'node:url';
import { scriptTexts, KIT } from '../tools/texts/page-texts.mjs';
import { fileTexts } from '../tools/texts/core-texts.mjs';
import { checkAll, codeTexts } from '../tools/texts/check.mjs';
import { catalogEntry, quote, unquote, sameHoles } from '../tools/texts/catalogs.mjs';

const top = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const kit = { Button: new Map([['label', undefined], ['title', undefined]]) };
const page = (src) => scriptTexts(src, 'x.js', kit);
const core = (src) => fileTexts(src, 'x.cpp');

test('the page\'s texts are found where they stand, and only there', () => {
  const cases = [
    ["t('Save')", ['Save']],
    ['t(`Saved`, { n })', ['Saved']],
    ["t(on ? 'On' : off ? 'Off' : 'Auto')", ['On', 'Off', 'Auto']],
    ["t(name)", []],
    ["t(`${n} buses`)", []],
    ["x.t('member call')", []],
    ["plural(n, 'bus', 'buses')", ['bus', 'buses']],
    ["const ROWS = [['a', en('Alpha')]]", ['Alpha']],
    ["html`<${Button} label=\"Go\" title=${'Close'} kind=\"primary\" />`", ['Go', 'Close']],
    ["html`<${Button} label=${busy ? 'Starting' : 'Start'}><//>`", ['Starting', 'Start']],
    ["html`<${Other} label=\"Not kit\" /><button title=\"Native\">x</button>`", []],
    ["html`<div>${t('Inside')}</div>`", ['Inside']],
    ["// t('commented')\n/* t('also') */ const r = /t\\('regex'/; t('real')", ['real']],
    ["const s = 'it\\'s'; t('it\\'s')", ["it's"]],
  ];
  for (const [src, want] of cases) {
    const got = page(src);
    assert.deepEqual(got.problems, [], src);
    assert.deepEqual(got.texts.map((x) => x.text), want, src);
  }
  assert.equal(page("en(name)").problems.length, 1, 'a marker of no literal is reported');
  assert.equal(page("plural(n, one, 'many')").problems.length, 1);
});

test('the core\'s texts are the translated ones and the errors\' messages', () => {
  const cases = [
    ['return tr("ready");', ['ready']],
    ['x = lib::trf("Loaded {n} buses", {{"n", 2}});', ['Loaded {n} buses']],
    ['return ruvo_cfg::fail(fmt::format("the game {} cannot start: {}", a, b));', ['the game {} cannot start: {}']],
    ['return tl::unexpected(std::string("not found"));', ['not found']],
    ['e.context("reading " "the list");', ['reading the list']],
    ['Error("quote \\"x\\"\\n");', ['quote "x"\n']],
    ['return fail(fmt::format("{}: {}", a, b));', []],
    ['std::string tr(std::string_view english);', []],
    ['log_line(fmt::format("not for the player {}", x));', []],
    ['// tr("commented")\n#include "tr(\\"x\\")"\nconstexpr auto k = english("from the engine");', ['from the engine']],
    ['auto r = R"x(tr("raw"))x"; tr(R"(raw text)");', ['raw text']],
  ];
  for (const [src, want] of cases) {
    const got = core(src);
    assert.deepEqual(got.problems, [], src);
    assert.deepEqual(got.texts.map((x) => x.text), want, src);
  }
  assert.equal(core('tr("a " + name);').problems.length, 1, 'a built text is reported');
  for (const built of ['return fail("unknown command " + std::string(name));', 'e.context("reading " + path.string());',
    'return ruvo_cfg::fail(std::string("internal error: ") + e.what());']) {
    assert.deepEqual(core(built).texts, [], built);
    assert.equal(core(built).problems.length, 1, `a built message is reported: ${built}`);
  }
});

test('a count written as "(s)" is reported, on the page and in the program', () => {
  const tree = mkdtempSync(join(tmpdir(), 'texts-'));
  try {
    const js = join(tree, 'ui', 'js');
    mkdirSync(js, { recursive: true });
    for (const kitFile of KIT) writeFileSync(join(js, kitFile), '');
    writeFileSync(join(js, 'page.js'), "t('{n} line(s) put back'); plural(n, 'line', 'lines');");
    mkdirSync(join(tree, 'part', 'src'), { recursive: true });
    writeFileSync(join(tree, 'part', 'src', 'x.cpp'), 'fail(fmt::format("{} file(s) left out", n)); tr("files: {n}");');
    const { found, problems } = codeTexts(tree);
    assert.deepEqual([...found.keys()].sort(), ['files: {n}', 'line', 'lines', '{n} line(s) put back', '{} file(s) left out']);
    assert.deepEqual(problems.map((p) => p.split(':')[0]), ['ui/js/page.js', 'part/src/x.cpp']);
  } finally {
    rmSync(tree, { recursive: true, force: true });
  }
});

test('quoted texts are written as the program reads them', () => {
  for (const text of ['plain', 'a "quote"', 'back\\slash', 'line\nbreak\ttab', 'ü é 日本', '\u0001']) {
    assert.equal(unquote(quote(text)), text);
    assert.deepEqual(catalogEntry(`${quote(text)}: ${quote(text)}`), [text, text]);
  }
  assert.equal(catalogEntry('"a": "b" # comment'), undefined);
  assert.equal(sameHoles('{b} und {a} {a}', '{a} and {b}'), true);
  assert.equal(sameHoles('{:.1f} von {}', '{} of {:.1f}'), false);
  assert.equal(sameHoles('{n} Busse', '{n} buses'), true);
  assert.equal(sameHoles('Busse', '{n} buses'), false);
});

test('the reference holds exactly the texts of the code, and every catalog translates all of them', () => {
  assert.deepEqual(checkAll(top), []);
});
