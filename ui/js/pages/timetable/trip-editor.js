// The trip being made on the map: its stops clicked one after another along
// the map's ways, its name, line and destination, and its save (added to the
// chosen tour when asked).
import { html, useState } from '../../../vendor/preact-htm.js';
import { set, toast } from '../../store.js';
import { call } from '../../api.js';
import { t, plural, en } from '../../i18n.js';
import { Button, Input, Notice } from '../../ui.js';
import { fileNameOk, autoName, indexOf, linkOf, brokenPair, chainMetres, nameKey } from './timetable-rules.js';
import { tt, upd, idOf, tourOf, addTrip, refreshTrips, currentDate, message } from './editor.js';

const FILE_NAME_TRIP = en('Type the trip\'s name (it becomes the file name, so no / \\ : * ? " < > |)');

export function startBuild(stops = []) {
  const s = tt();
  upd({
    build: { stops: stops.map(idOf), name: '', named: false, line: s.line || '', to: '', edit: null },
    sel: -1, stop: null, picker: false, preview: null,
  });
}

export function endBuild() {
  upd({ build: null });
}

const wayRefused = (a, b) => t('The map has no way from {a} to {b}: click a ringed stop.', { a, b });

// A stop clicked on the map or chosen in the stop search.
export function clickStop(raw) {
  const s = tt();
  const id = idOf(raw);
  if (s.build) {
    const chain = s.build.stops;
    const last = chain[chain.length - 1];
    if (chain.length > 0 && String(last) === String(id)) return;
    if (chain.length > 0) {
      const index = indexOf(s.data);
      if (!linkOf(index, last, id)) {
        toast(wayRefused(index.nameOf(last), index.nameOf(id)), 'error');
        return;
      }
    }
    s.build.stops = [...chain, id];
    set({});
    return;
  }
  upd({ stop: s.stop !== null && String(s.stop) === String(id) ? null : id, sel: -1 });
}

export function takeStopOff(at) {
  const s = tt();
  const chain = s.build.stops;
  const left = chain.filter((_, i) => i !== at);
  const index = indexOf(s.data);
  const broken = brokenPair(index, left);
  if (broken) {
    toast(t('The map has no way from {a} to {b}: take the stops off from the end.',
      { a: index.nameOf(broken[0]), b: index.nameOf(broken[1]) }), 'error');
    return;
  }
  s.build.stops = left;
  set({});
}

export function buildName(s = tt()) {
  const b = s.build;
  if (!b) return '';
  if (b.named) return b.name;
  const index = indexOf(s.data);
  return b.stops.length ? autoName(b.line, index.nameOf(b.stops[0]), index.nameOf(b.stops[b.stops.length - 1])) : '';
}

export async function saveBuild(addToTour) {
  const s = tt();
  const b = s.build;
  if (!b || s.busy) return;
  const name = buildName(s).trim();
  const index = indexOf(s.data);
  if (!fileNameOk(name)) {
    toast(t(FILE_NAME_TRIP), 'error');
    return;
  }
  if (b.stops.length < 2) {
    toast(t('A trip needs two stops at least.'), 'error');
    return;
  }
  if (index.tripsByName.has(nameKey(name))) {
    toast(t('A trip named {name} is there already', { name }), 'error');
    return;
  }
  const add = addToTour && !!tourOf(s);
  upd({ busy: true });
  try {
    await call('timetable_trip_save', {
      map: s.map, date: s.date || currentDate(),
      trip: { name, line: b.line.trim(), target_line: add ? s.line : null, terminus: b.to.trim(), stops: b.stops },
    });
  } catch (e) {
    upd({ busy: false });
    toast(t('Not saved: {e}', { e: message(e) }), 'error');
    return;
  }
  await refreshTrips();
  upd({ busy: false, build: null });
  toast(t('Trip {name} saved', { name }), 'ok');
  if (add) addTrip(name);
}

export function BuildPanel({ s }) {
  const b = s.build;
  const index = indexOf(s.data);
  const stops = b.stops;
  const last = stops[stops.length - 1];
  const metres = chainMetres(index, stops);
  const name = buildName(s);
  const taken = !!name.trim() && index.tripsByName.has(nameKey(name));
  const tour = tourOf(s);
  const [addIt, setAddIt] = useState(true);
  const ok = stops.length >= 2 && fileNameOk(name.trim()) && !taken;
  const onward = last !== undefined ? index.onward.get(String(last)) || [] : [];
  const help = stops.length === 0
    ? t('Click a stop on the map, or search for one by name. Depots are the amber squares.')
    : onward.length
      ? t('Click the next stop: the ringed ones are the stops the map has a way to from {name}.', { name: index.nameOf(last) })
      : t('The map has no way on from {name}: this is where the trip ends.', { name: index.nameOf(last) });
  const edited = (patch) => {
    Object.assign(b, patch);
    set({});
  };
  return html`<div class="tt-build">
    <div class="tt-panel-head">
      <div class="grow">
        <b>${b.edit ? t('Trip {name}, changed', { name: b.edit }) : t('New trip')}</b>
        <div class="tt-muted">${stops.length === 0 ? t('Click the first stop')
          : plural(stops.length, 'stop', 'stops')}${metres > 0 ? ` - ${t('{n} km', { n: (metres / 1000).toFixed(1) })}` : ''}</div>
      </div>
      <${Button} small kind="ghost" icon="x" title="Cancel the new trip" onClick=${endBuild} />
    </div>
    <div class="tt-help">${help}</div>
    <ol class="tt-chain">
      ${stops.map((id, i) => html`<li key=${`${i}:${id}`} class=${i === 0 || i === stops.length - 1 ? 'end' : ''}>
        <span class="tt-chain-n num">${i + 1}</span><span class="grow ellipsis">${index.nameOf(id)}</span>
        <${Button} small kind="ghost" icon="x" title="Take this stop off" onClick=${() => takeStopOff(i)} />
      </li>`)}
    </ol>
    ${stops.length >= 2 && html`<div class="tt-build-fields">
      <label class="tt-field"><span>${t('Line shown')}</span>
        <${Input} value=${b.line} placeholder="empty: a depot run" onInput=${(v) => edited({ line: v })} /></label>
      <label class="tt-field"><span>${t('Destination')}</span>
        <input class="input" value=${b.to} placeholder=${index.nameOf(last)} spellcheck=${false}
          onInput=${(e) => edited({ to: e.currentTarget.value })} /></label>
      <label class="tt-field"><span>${t('Name of the trip (its file)')}</span>
        <${Input} class=${ok ? 'tt-trip-name' : 'tt-trip-name bad'} value=${name} aria-invalid=${!ok}
          onInput=${(v) => edited({ name: v, named: true })} /></label>
      ${taken && html`<${Notice} kind="warn">${t('A trip named {name} is there already', { name: name.trim() })}</${Notice}>`}
      ${tour && html`<label class="tt-check"><input type="checkbox" checked=${addIt}
          onChange=${(e) => setAddIt(e.currentTarget.checked)} /> ${t('Add it to tour {n}', { n: tour.number })}</label>`}
    </div>`}
    <div class="row wrap tt-build-actions">
      <${Button} kind="primary" icon="save" label="Save the trip" disabled=${!ok || s.busy}
        onClick=${() => saveBuild(addIt)} />
      <${Button} kind="ghost" label="Take the last stop off" disabled=${stops.length === 0}
        onClick=${() => { b.stops = stops.slice(0, -1); set({}); }} />
    </div>
  </div>`;
}
