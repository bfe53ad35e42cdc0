// The buses' internet radio stations: edited in place, saved a moment after
// the last keystroke, one save after another for the whole page.
import { html, useState, useEffect, useRef } from '../../../vendor/preact-htm.js';
import { toast } from '../../store.js';
import { call } from '../../api.js';
import { t } from '../../i18n.js';
import { Button, Input } from '../../ui.js';

const QUIET_MS = 400;
const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));

// Every editor's saves queue here, so that an older list never lands after a newer one.
let chain = Promise.resolve();

function queueSave(list) {
  const run = chain.then(() => call('radio_stations_save', { list }));
  chain = run.then(() => {}, () => {});
  return run.catch((e) => toast(t(message(e)), 'error'));
}

const text = (v) => (typeof v === 'string' ? v : v == null ? '' : String(v));
const asStation = (s) => (s !== null && typeof s === 'object' ? { name: text(s.name), address: text(s.address) } : { name: '', address: '' });

// The number a radio's station button plays, or '' for a station without an address.
export function stationNumbers(list) {
  let n = 0;
  return list.map((s) => (text(s.address).split('|')[0].trim() === '' ? '' : String(++n)));
}

export function RadioStations() {
  const [list, setList] = useState(null);
  const pending = useRef(null);
  const timer = useRef(null);

  const flush = () => {
    clearTimeout(timer.current);
    timer.current = null;
    const next = pending.current;
    pending.current = null;
    if (next) queueSave(next);
  };
  useEffect(() => {
    let live = true;
    chain.then(() => call('radio_stations')).then(
      (answer) => live && setList(Array.isArray(answer) ? answer.map(asStation) : []),
      (e) => {
        if (!live) return;
        setList([]);
        toast(t(message(e)), 'error');
      });
    window.addEventListener('pagehide', flush);
    return () => {
      live = false;
      window.removeEventListener('pagehide', flush);
      flush();
    };
  }, []);
  if (!list) return null;

  const edit = (next) => {
    setList(next);
    pending.current = next;
    clearTimeout(timer.current);
    timer.current = setTimeout(flush, QUIET_MS);
  };
  const change = (i, field, value) => edit(list.map((s, j) => (j === i ? { ...s, [field]: value } : s)));
  const remove = (i) => {
    const next = list.filter((_, j) => j !== i);
    setList(next);
    pending.current = next;
    flush();
  };
  const numbers = stationNumbers(list);
  return html`<div class="radio-stations">
    ${list.map((s, i) => html`<div class="radio-station">
      <span class="radio-number num">${numbers[i]}</span>
      <${Input} class="radio-name" value=${s.name} placeholder="Name" aria-label=${t('Name')}
        onInput=${(v) => change(i, 'name', v)} onBlur=${flush} />
      <${Input} class="radio-address" value=${s.address} placeholder="Address" aria-label=${t('Address')}
        onInput=${(v) => change(i, 'address', v)} onBlur=${flush} />
      <${Button} kind="ghost" small icon="x" title="Remove this station" onClick=${() => remove(i)} />
    </div>`)}
    <${Button} small icon="plus" label="Add a station" onClick=${() => setList([...list, { name: '', address: '' }])} />
  </div>`;
}
