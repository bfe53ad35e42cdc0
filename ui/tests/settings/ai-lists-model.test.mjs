// The AI-lists editor's model alone, under Node with a scripted `call`:
// answers that arrive late, saves pressed twice, edits while a save runs, the
// message of a save, a date changed during edits, and the depot's numbering,
// a type replaced, weights and shares.
import { test } from '../suite.mjs';
import assert from 'node:assert/strict';
import {
  listsModel, dirty, shouldRead, newEntries, applyPick, shares, weightOf, EMPTY, readKey, isRail, groupKey, pickerRows,
} from '../../js/pages/settings/ai-lists-model.js';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

// A model over a plain state, with commands answered by `answers[cmd]`: a
// function of the arguments answering a value or a promise.
function scripted(answers) {
  let state = EMPTY();
  const sent = [];
  const toasts = [];
  const model = listsModel({
    call: (cmd, args) => {
      sent.push([cmd, JSON.parse(JSON.stringify(args))]);
      const answer = answers[cmd];
      if (!answer) return Promise.reject(new Error(`Command ${cmd} not found`));
      return Promise.resolve(answer(args));
    },
    get: () => state,
    up: (patch) => { state = { ...state, ...patch }; },
    toast: (text, kind) => toasts.push([kind, text]),
  });
  return { model, sent, toasts, get state() { return state; } };
}

// A promise settled from outside.
function gate() {
  let open;
  let fail;
  const promise = new Promise((resolve, reject) => { open = resolve; fail = reject; });
  return { promise, open, fail };
}

const GROUPS = [
  { name: 'Cars', depot: false, hof: null, vehicles: [{ file: 'Vehicles\\Car\\a.rvh', weight: 2 }], typgroups: [], random: true, modified: false },
  { name: 'Depot', depot: true, hof: 'Town', vehicles: [], typgroups: [{ file: 'Vehicles\\Bus\\b.bus', entries: [] }], random: false, modified: false },
];
const lists = (date, more = {}) => ({
  map: 'maps\\Town\\global.cfg', date, groups: GROUPS, defaults: GROUPS.map(({ random, modified, ...g }) => g), default_group: 'Cars',
  lines: [{ name: '1', tours: 1, groups: ['Depot'], rule: { line: '1', mode: 'only', factor: 1, types: [] }, map_rule: false }],
  edited: false, ...more,
});
const MAP = 'maps\\Town\\global.cfg';

test('reading: the answer of an older request is dropped, the latest one fills both copies', async () => {
  const first = gate();
  const h = scripted({ ai_lists: (args) => (args.date === '2000-01-01' ? first.promise : lists(args.date)) });
  h.model.read(MAP, '2000-01-01');
  assert.equal(h.state.loading, readKey(MAP, '2000-01-01'));
  await h.model.read(MAP, '2001-01-01');
  first.open(lists('2000-01-01', { edited: true }));
  await settle();
  assert.equal(h.state.loaded, readKey(MAP, '2001-01-01'));
  assert.equal(h.state.loading, null);
  assert.equal(h.state.data.date, '2001-01-01');
  assert.deepEqual(h.state.groups.map((g) => Object.keys(g).includes('random') || Object.keys(g).includes('modified')), [false, false]);
  assert.deepEqual(h.state.rules, [{ line: '1', mode: 'only', factor: 1, types: [] }]);
  assert.notEqual(h.state.groups[0], h.state.saved[0], 'the saved copy is a copy');
  assert.equal(dirty(h.state), false);

  // A failure of an older request is dropped too; the latest one's shows.
  const late = gate();
  const h2 = scripted({ ai_lists: (args) => (args.date === 'a' ? late.promise : Promise.reject(new Error('no such map'))) });
  h2.model.read(MAP, 'a');
  await h2.model.read(MAP, 'b');
  late.fail(new Error('older'));
  await settle();
  assert.equal(h2.state.error, 'no such map');
  assert.equal(h2.state.loaded, readKey(MAP, 'b'));
});

test('saving: pressed twice while the first runs sends one save, and an edit meanwhile is refused', async () => {
  const saving = gate();
  const h = scripted({ ai_lists: (args) => lists(args.date), ai_lists_save: () => saving.promise });
  await h.model.read(MAP, '2000-01-01');
  assert.equal(h.model.change((s) => ({ rules: [...s.rules, { line: '2', mode: 'only', factor: 1, types: [] }] })), true);
  assert.equal(dirty(h.state), true);
  const one = h.model.save();
  const two = h.model.save();
  assert.equal(await two, false);
  assert.equal(h.model.change({ groups: [] }), false, 'an edit while saving is refused');
  assert.equal(h.state.groups.length, 2);
  saving.open({ groups: 0, rules: 0 });
  assert.equal(await one, true);
  await settle();
  assert.deepEqual(h.sent.filter(([cmd]) => cmd === 'ai_lists_save').length, 1);
  const [, args] = h.sent.find(([cmd]) => cmd === 'ai_lists_save');
  assert.deepEqual(Object.keys(args).sort(), ['date', 'groups', 'map', 'rules']);
  assert.equal(args.rules.length, 2);
  assert.deepEqual(h.toasts, [['ok', 'Saved: the map has its own lists again.']]);
  // The lists are read again after the save; nothing is dirty any more.
  assert.equal(h.sent.filter(([cmd]) => cmd === 'ai_lists').length, 2);
  assert.equal(h.state.busy, false);
  assert.equal(dirty(h.state), false);
});

test('the save message follows the counts; a failed save keeps the edits; reset says so', async () => {
  for (const [answer, message] of [
    [{ groups: 1, rules: 0 }, 'Saved. The next game you start uses these lists.'],
    [{ groups: 0, rules: 2 }, 'Saved. The next game you start uses these lists.'],
    [{ groups: 0, rules: 0 }, 'Saved: the map has its own lists again.'],
    [{}, 'Saved: the map has its own lists again.'],
  ]) {
    const h = scripted({ ai_lists: (args) => lists(args.date), ai_lists_save: () => answer });
    await h.model.read(MAP, '');
    await h.model.save();
    assert.deepEqual(h.toasts, [['ok', message]]);
  }
  const h = scripted({ ai_lists: (args) => lists(args.date), ai_lists_save: () => Promise.reject(new Error('disk full')) });
  await h.model.read(MAP, '');
  h.model.change((s) => ({ groups: s.groups.slice(1) }));
  assert.equal(await h.model.save(), false);
  assert.deepEqual(h.toasts, [['error', 'disk full']]);
  assert.equal(h.state.groups.length, 1, 'the edit stays');
  assert.equal(dirty(h.state), true);
  assert.equal(h.state.busy, false);
  assert.equal(h.model.change({ tab: 'depot' }), true, 'editing goes on after the failure');

  const r = scripted({ ai_lists: (args) => lists(args.date), ai_lists_reset: () => ({}) });
  await r.model.read(MAP, '');
  await r.model.reset();
  assert.deepEqual(r.toasts, [['ok', 'The map has its own lists again.']]);
  assert.deepEqual(r.sent.find(([cmd]) => cmd === 'ai_lists_reset')[1], { map: MAP });
});

test('a date changed during unsaved edits reads nothing; after Save or Discard the new date is read', async () => {
  for (const finish of ['save', 'discard']) {
    const h = scripted({ ai_lists: (args) => lists(args.date), ai_lists_save: () => ({ groups: 1, rules: 0 }) });
    await h.model.read(MAP, '2000-01-01');
    assert.equal(shouldRead(h.state, MAP, '2000-01-01'), false, 'read already');
    h.model.change((s) => ({ groups: s.groups.slice(1) }));
    assert.equal(shouldRead(h.state, MAP, '2005-06-07'), false, 'the edits hold the lists of their date');
    if (finish === 'save') {
      await h.model.save();
      await settle();
      assert.equal(h.sent.find(([cmd]) => cmd === 'ai_lists_save')[1].date, '2000-01-01', 'saved against the date it read');
    } else {
      h.model.discard();
    }
    assert.equal(dirty(h.state), false);
    assert.equal(shouldRead(h.state, MAP, '2005-06-07'), true, `after ${finish}`);
  }
  // Nothing is read while busy, nor without a map, nor while the same read is under way.
  const s = { ...EMPTY(), busy: true };
  assert.equal(shouldRead(s, MAP, ''), false);
  assert.equal(shouldRead(EMPTY(), null, ''), false);
  assert.equal(shouldRead({ ...EMPTY(), loading: readKey(MAP, 'x') }, MAP, 'x'), false);
  assert.equal(shouldRead({ ...EMPTY(), loading: readKey(MAP, 'x') }, MAP, 'y'), true);
});

test('depot numbering: "12", "A7" and "30" give new buses 31, 32, 33; none gives 1', () => {
  const depot = { name: 'D', depot: true, typgroups: [
    { file: 'a.bus', entries: [{ number: '12' }, { number: 'A7' }] },
    { file: 'b.bus', entries: [{ number: ' 30 ' }, { number: '' }, { number: '-40' }, { number: '4.5' }] },
  ] };
  assert.deepEqual(newEntries(depot, 3), [31, 32, 33].map((n) => ({ number: String(n), registration: '', paint: '', from: null, to: null })));
  assert.deepEqual(newEntries({ typgroups: [] }, 1).map((e) => e.number), ['1']);
  assert.deepEqual(newEntries({ typgroups: [{ entries: [{ number: '99999999999999999999' }] }] }, 1).map((e) => e.number), ['100000000000000000000']);
});

test('picking: a replaced type loses its paints and keeps numbers and plates; a line type the depot lacks is added there', () => {
  const depot = { name: 'Depot', depot: true, hof: 'T', vehicles: [], typgroups: [
    { file: 'Vehicles\\Bus\\b.bus', entries: [{ number: '7', registration: 'AB 7', paint: 'Red', from: 20000101, to: null }] },
  ] };
  const other = { name: 'Yard', depot: true, typgroups: [{ file: 'Vehicles/BUS/c.bus', entries: [{ number: '3' }] }] };
  const state = {
    groups: [depot, other], rules: [{ line: '1', mode: 'only', factor: 1, types: [] }],
    data: { lines: [{ name: ' 1 ', groups: ['depot', 'YARD'] }] },
  };
  const replaced = applyPick(state, { kind: 'type', key: groupKey(depot), index: 0 }, ['Vehicles\\Bus\\c.bus']);
  assert.deepEqual(replaced.groups[0].typgroups[0], { file: 'Vehicles\\Bus\\c.bus', entries: [{ number: '7', registration: 'AB 7', paint: '', from: 20000101, to: null }] });
  assert.equal(state.groups[0].typgroups[0].entries[0].paint, 'Red', 'the state itself is left alone');

  const ruled = applyPick(state, { kind: 'rule', line: '1' }, ['Vehicles\\Bus\\c.bus', 'Vehicles\\Bus\\c.bus'], () => 'City C');
  assert.deepEqual(ruled.rules[0].types, ['Vehicles\\Bus\\c.bus']);
  assert.deepEqual(ruled.groups[0].typgroups[1].entries.map((e) => e.number), ['8', '9', '10']);
  assert.equal(ruled.groups[1].typgroups.length, 1, 'the yard has the type already');
  assert.deepEqual(ruled.messages, [{ type: 'City C', depot: 'Depot' }]);

  const added = applyPick({ groups: [{ name: 'Cars', vehicles: [{ file: 'a.rvh', weight: 3 }] }] }, { kind: 'add', key: 'c:cars' }, ['A.RVH', 'b.rvh', 'c.rvh']);
  assert.deepEqual(added.groups[0].vehicles, [{ file: 'a.rvh', weight: 3 }, { file: 'b.rvh', weight: 1 }, { file: 'c.rvh', weight: 1 }]);
});

test('weights and shares: all 0 give 0% each; "-5" and "abc" read 0', () => {
  assert.deepEqual(shares([{ weight: 0 }, { weight: 0 }]), [0, 0]);
  assert.deepEqual(shares([{ weight: 1 }, { weight: 3 }, { weight: -4 }]), [25, 75, 0]);
  assert.deepEqual(['-5', 'abc', '', '7', ' 12 ', '2.9', 'Infinity'].map(weightOf), [0, 0, 0, 7, 12, 2, 0]);
});

test('rail groups and the picker list: ".zug" groups left out; 300 rows at most; every word must match', () => {
  assert.equal(isRail({ name: 'Zug', vehicles: [{ file: 'a.ZUG' }, { file: 'b.zug ' }] }), true);
  assert.equal(isRail({ name: 'Mixed', vehicles: [{ file: 'a.zug' }, { file: 'b.bus' }] }), false);
  assert.equal(isRail({ name: 'Empty', vehicles: [] }), false);
  const lib = Array.from({ length: 400 }, (_, i) => ({ file: `v${i}.bus`, name: `City ${i}`, folder: i % 2 ? 'Brakel' : 'Other', kind: i % 3 ? 'bus' : 'ai' }));
  assert.deepEqual([pickerRows(lib, null, 'all', '').rows.length, pickerRows(lib, null, 'all', '').more], [300, true]);
  assert.deepEqual(pickerRows(lib, null, 'ai', 'CITY  brakel').rows.every((v) => v.kind === 'ai' && v.folder === 'Brakel'), true);
  assert.equal(pickerRows(lib, null, 'all', 'nothing').rows.length, 0);
});
