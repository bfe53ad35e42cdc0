// The start bar under every Drive layout: the duty summed up in two lines,
// the saved situations to continue, the step after this one and the start.
import { html, useState, useEffect, useRef } from '../../../vendor/preact-htm.js';
import { S, set, toast } from '../../store.js';
import { call } from '../../api.js';
import { t, plural, hhmm, longDate, language, en } from '../../i18n.js';
import { Icon, Button, useConfirm } from '../../ui.js';
import { start, askJoined, loadSituations, weatherName } from '../../data.js';
import { list, text, mapName, curMap, curLine, curTour, transportRefusal } from '../../data/names.js';
import { runningGames } from '../../data/poll.js';
import { curBus, noServerBus, serverFleetSelection } from '../../data/server.js';
import { Popover, besideButton } from '../../layer.js';
import { hms, depotRun, entryName } from './duty-helpers.js';
import { NameDialog } from '../player/depot.js';
import { currentTrip } from './drive-duty.js';
import { busTitle } from './bus-stage.js';

const ARMED_MS = 6000;
const joined = () => !!S.choice && S.choice.lan_mode === 'join';
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// Before a start: a joined session's details are asked again (the host may
// have changed them), and a bus or paint of the server's own needs the
// player's yes to its download. The start's extra arguments, or null when
// the player declines.
export async function joinConsent(ask, extra = {}) {
  const more = { ...extra };
  if (joined()) await askJoined({ refresh: true });
  if (serverFleetSelection(S.choice)) {
    const yes = await ask({
      title: en('Download server vehicle'),
      text: en('The selected bus or repaint may need files from this server. Matching local files are reused; other files are checked and cached for this session without replacing your installed mods. Continue?'),
      yes: en('Download and join'),
    });
    if (!yes) return null;
    more.__fleetApproved = true;
  }
  return more;
}

// Whether the duty can be started (before the bar's own busy state).
export function ready() {
  const c = S.choice;
  if (!c) return false;
  const map = curMap();
  const v = curBus();
  if (!c.map || !map || !v) return false;
  // A timetable duty waits for its lines: the list shown meanwhile may be the last date's.
  if (!c.free && (!S.lines || S.lines.loading || !curLine() || !curTour())) return false;
  if (noServerBus()) return false;
  return !transportRefusal(map, v);
}

function serviceText(trip) {
  const c = S.choice || {};
  if (c.free) return t('Free drive');
  const tour = curTour();
  const parts = [];
  if (text(c.line)) parts.push(`${t('Line')} ${c.line}`);
  if (tour && tour.number != null) parts.push(`${t('Tour')} ${tour.number}`);
  if (trip) parts.push(`${hms(trip.departure)} - ${hms(trip.arrival)}`);
  const km = trip && typeof trip.km === 'number' ? trip.km : 0;
  if (km > 0) parts.push(t('{n} km', { n: km.toFixed(1) }));
  return parts.join(' | ');
}

function placeText() {
  const c = S.choice || {};
  const server = isObject(c.lan_server) ? c.lan_server : null;
  const parts = [];
  if (joined()) {
    parts.push(`${text(server && server.time)} ${t('(the server\'s clock)')}`.trim());
    parts.push(text(server && server.weather) || t('the map\'s (the server\'s)'));
  } else {
    parts.push(`${hhmm(c.time)}, ${longDate(c.date)}`);
    parts.push(weatherName(c.weather));
  }
  const map = curMap();
  if (joined() && text(c.lan_map)) parts.push(mapName(c.lan_map));
  else if (map) parts.push(text(map.friendly) || text(map.name));
  const entry = map && Number.isInteger(c.entry) && c.entry >= 0 ? list(map.entry_points)[c.entry] : null;
  if (entry) parts.push(t('starting at {place}', { place: entryName(entry) }));
  return parts.filter(Boolean).join(' | ');
}

function Sign({ trip }) {
  const c = S.choice || {};
  if (trip && !depotRun(trip)) {
    return html`<div class="dest-sign"><b>${text(trip.line)}</b><span class="ellipsis">${text(trip.terminus)}</span></div>`;
  }
  return html`<div class="icon-sign"><${Icon} name=${c.free ? 'route' : 'bus'} size=${26} /></div>`;
}

function savedAt(seconds) {
  const d = new Date(Number(seconds) * 1000);
  if (Number.isNaN(d.getTime())) return '';
  try {
    return d.toLocaleString(language, { dateStyle: 'medium', timeStyle: 'short' });
  } catch {
    return d.toLocaleString();
  }
}

function Continue({ onStart, busy }) {
  const [open, setOpen] = useState(null);
  const [renaming, setRenaming] = useState(null);
  const [ask, confirmDialog] = useConfirm();
  const box = useRef(null);
  const c = S.choice || {};
  const situations = list(S.situations).filter(isObject);
  // The dialog stays open until the rename is done, so a refused one keeps the name as typed.
  const rename = async (name) => {
    const s = renaming;
    let done = false;
    try {
      done = (await call('rename_situation', { map: c.map, file: s.file, name })) !== false;
      if (!done) toast(t('Nothing found'), 'error');
    } catch (e) {
      toast(t(e && typeof e.message === 'string' ? e.message : String(e)), 'error');
    }
    if (done) setRenaming((now) => (now === s ? null : now));
    loadSituations();
  };
  const dialogs = html`${confirmDialog}${renaming && html`<${NameDialog} title="Rename the save" label="Name" placeholder=""
    value=${text(renaming.name)} onClose=${() => setRenaming(null)} onSave=${rename} />`}`;
  if (situations.length === 0 || joined()) return dialogs;
  const choose = (s) => {
    setOpen(null);
    if (!busy) onStart({ situation: s.file });
  };
  const remove = async (s) => {
    const yes = await ask({ title: en('Delete the save'), text: t('Delete "{name}"? It cannot be brought back.', { name: t(text(s.name)) }), yes: 'Delete', danger: true });
    if (!yes) return;
    try {
      await call('delete_situation', { map: c.map, file: s.file });
    } catch (e) {
      toast(t(e && typeof e.message === 'string' ? e.message : String(e)), 'error');
    }
    loadSituations();
  };
  return html`<div class="continue" ref=${box}>
    <${Button} big icon="history" label="Continue" onClick=${() => setOpen(open ? null : besideButton(box.current, { above: true }))} />
    ${open && html`<${Popover} class="continue-menu" role="menu" anchor=${box} style=${open} onClose=${() => setOpen(null)}>${situations.map((s) => html`<div class="continue-entry">
      <div class="continue-pick" role="menuitem" tabindex="0" onClick=${() => choose(s)}
          onKeyDown=${(e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); choose(s); } }}>
        <${Icon} name="play" size=${16} /><span class="grow ellipsis">${t(text(s.name))}</span><span class="muted">${savedAt(s.saved)}</span>
      </div>
      ${s.slot ? html`<${Button} small icon="edit" title="Rename the save" onClick=${() => { setOpen(null); setRenaming(s); }} />` : null}
      <${Button} small icon="trash" title="Delete" onClick=${() => { setOpen(null); remove(s); }} />
    </div>`)}<//>`}
    ${dialogs}
  </div>`;
}

export function StartBar({ step, go, steps }) {
  const [busy, setBusy] = useState(false);
  const [armed, setArmed] = useState(0);
  const running = useRef(false);
  // A game just started counts as running until the next poll tells (6 s at most),
  // so that a second click at once is a second start only when meant as one.
  const launched = useRef(null);
  const [ask, confirmDialog] = useConfirm();
  const c = S.choice || {};
  const v = curBus();
  const map = curMap();
  const cur = currentTrip();
  const trip = cur ? cur.trip : null;
  const gamesNow = () => {
    const l = launched.current;
    const pending = !!l && l.poll === S.poll && Date.now() - l.at < ARMED_MS;
    return Math.max(runningGames(S.poll), pending ? 1 : 0);
  };
  const games = gamesNow();
  useEffect(() => { loadSituations(); }, []);
  useEffect(() => {
    if (!armed) return undefined;
    const lapse = setTimeout(() => setArmed(0), Math.max(0, armed + ARMED_MS - Date.now()));
    return () => clearTimeout(lapse);
  }, [armed]);
  const isArmed = armed > 0 && Date.now() - armed < ARMED_MS;

  const go2 = async (extra = {}) => {
    // Two quick clicks start one game: the guard is set before anything waits.
    if (running.current) return;
    if (gamesNow() > 0 && !isArmed) {
      setArmed(Date.now());
      toast(t('A game is running already (its window may be behind this one - see Running games). Click again to start another one anyway.'), 'error');
      return;
    }
    running.current = true;
    setArmed(0);
    setBusy(true);
    try {
      const more = await joinConsent(ask, extra);
      if (!more) return;
      const poll = S.poll;
      if (await start(more)) launched.current = { poll, at: Date.now() };
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const service = serviceText(trip);
  const first = [busTitle(v) || t('No bus is installed.'), service].filter(Boolean).join(' | ');
  const second = placeText();
  const refusal = map && v ? transportRefusal(map, v) : null;
  const packs = v ? list(v.missing_packs).filter((p) => typeof p === 'string') : [];
  const label = busy ? en('Starting…') : isArmed && games > 0 ? en('Start another game')
    : c.lan_mode === 'join' ? en('Join and drive') : c.lan_mode === 'host' ? en('Host and drive')
      : c.free ? en('Start driving') : en('Start the duty');
  const at = steps ? steps.findIndex(([id]) => id === step) : -1;
  const next = at >= 0 && at + 1 < steps.length ? steps[at + 1] : null;
  return html`<div class="start-bar">
    <${Sign} trip=${trip} />
    <div class="start-text">
      <div class="start-line1 ellipsis" title=${first}>${first}</div>
      <div class="start-line2 ellipsis muted" title=${second}>${second}</div>
      ${refusal && html`<div class="start-warn ellipsis" title=${refusal}>${refusal}</div>`}
      ${packs.length > 0 && html`<div class="start-warn ellipsis">${t('Parts of this bus come from packs that are not installed: {packs}', { packs: packs.join(', ') })}</div>`}
    </div>
    <div class="start-actions">
      ${games > 0 && html`<button type="button" class="link" onClick=${() => set({ page: 'games' })}>${plural(games, 'game running', 'games running')}</button>`}
      <${Continue} onStart=${go2} busy=${busy} />
      ${next && html`<button type="button" class="btn big next-step" onClick=${() => go(next[0])}>
        <span>${t('Next:')} ${t(next[1])}</span><${Icon} name="right" size=${17} /></button>`}
      <button type="button" class="btn primary big start-button" disabled=${!ready() || busy} onClick=${() => go2()}>
        <${Icon} name="play" size=${17} /><span>${t(label)}</span></button>
    </div>
    ${confirmDialog}
  </div>`;
}
