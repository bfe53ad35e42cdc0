// The Servers page: the player's saved servers with their live status, the
// public list, and a server address typed in. Selecting a server connects
// nothing: it turns the duty into a join and opens Drive.
import { html, useState, useEffect, useRef, Component } from '../../../vendor/preact-htm.js';
import { S, set, useStore, toast, remembered, remember } from '../../store.js';
import { call } from '../../api.js';
import { t, plural, language, en } from '../../i18n.js';
import { Button, Card, Dialog, Empty, Field, Icon, Input, Notice, PageHead, Select, Spinner, Tabs, Tag } from '../../ui.js';
import { cached, mapName, written } from '../../data.js';
import { list, text } from '../../data/names.js';
import { serverJoinProtocol, serverJoinSettings, OFFICIAL_ALIAS } from './join-rules.js';
import { selectSession, sessionFull, listedMap, message, PLAYERS_NOTICE } from '../drive/join-session.js';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const REASK_MS = 15000;
const PROTOCOLS = ['auto', 'udp', 'websocket'];

// Pictures come only as PNG data carried in the answer itself.
export const isIcon = (v) => typeof v === 'string' && v.startsWith('data:image/png;base64,');
export const isOfficial = (entry) => !!entry && entry.address === OFFICIAL_ALIAS;
const addressOf = (entry) => text(entry && entry.address);
const protocolOf = (entry) => (PROTOCOLS.includes(entry && entry.protocol) ? entry.protocol : 'auto');

export function shownMap(path) {
  const plain = text(path).replace(/\\/g, '/');
  if (!plain) return '';
  const map = listedMap(plain);
  return mapName(map ? map.file : plain);
}

const players = (s) => {
  const n = Number(s.players) || 0;
  const max = Number(s.max_players) || 0;
  // 0 places means no limit.
  return max > 0 ? t('{n} of {players}', { n, players: plural(max, 'player', 'players') }) : plural(n, 'player', 'players');
};

// The saved list as read (or as last saved), and its readable entries with their places in it.
export const savedList = () => (Array.isArray(S.cache.servers) ? S.cache.servers : null);
const savedEntries = (saved) => list(saved).map((entry, at) => ({ entry, at })).filter(({ entry }) => isObject(entry) && addressOf(entry));

// ---- statuses: one request per address at a time; a quiet one keeps the card as it is.

const inFlight = new Set();
const record = (address) => (S.serverStatus && S.serverStatus[address]) || null;
const put = (address, change) => set((s) => ({ serverStatus: { ...s.serverStatus, [address]: { ...(s.serverStatus || {})[address], ...change } } }));

// Answers are shown a few cards a frame, so that a hundred servers answering
// at once never make one long task.
const BATCH = 8;
const answered = new Map();
let flushing = false;

function nextFrame(fn) {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    fn();
  };
  // A hidden window gets no animation frames; the timer still goes on.
  requestAnimationFrame(once);
  setTimeout(once, 100);
}

function flush() {
  const batch = [...answered].slice(0, BATCH);
  for (const [address] of batch) answered.delete(address);
  set((s) => {
    const next = { ...s.serverStatus };
    for (const [address, change] of batch) next[address] = { ...next[address], ...change };
    return { serverStatus: next };
  });
  if (answered.size > 0) nextFrame(flush);
  else flushing = false;
}

function answer(address, change) {
  answered.set(address, { ...(answered.get(address) || {}), ...change });
  if (flushing) return;
  flushing = true;
  nextFrame(flush);
}

export function askServer(address, { quiet = false } = {}) {
  if (!address) return;
  if (!quiet) put(address, { asking: true });
  if (inFlight.has(address)) return;
  inFlight.add(address);
  call('server_query', { address: address.trim() }).then(
    (status) => answer(address, { status: isObject(status) ? status : null, error: isObject(status) ? '' : t('the server gave no status'), asking: false }),
    (e) => answer(address, { status: null, error: message(e), asking: false }),
  ).finally(() => inFlight.delete(address));
}

export async function saveServers(next) {
  try {
    await written('servers', next, () => call('servers_save', { list: next }));
  } catch (e) {
    toast(t(message(e)), 'error');
  }
}

// The join of a chosen server with its status: null when done, else the error to show.
export function joinServer(entry, status) {
  if (sessionFull(status)) return t('the session is full ({players})', { players: plural(Number(status.players) || 0, 'player', 'players') });
  const settings = serverJoinSettings(addressOf(entry), protocolOf(entry), status);
  if (settings.error) return t(settings.error);
  selectSession(settings, status, ownName(entry));
  return null;
}

function ServerIcon({ icon, size }) {
  return isIcon(icon) ? html`<img class="server-icon" src=${icon} alt="" width=${size} height=${size} />`
    : html`<span class="server-icon server-globe" style=${{ width: `${size}px`, height: `${size}px` }}><${Icon} name="globe" size=${Math.round(size * 0.55)} /></span>`;
}

// The name the player gave a saved server: none when it is only its address
// (a server saved without a name keeps its address there) or when the server
// is the official one, whose own name always stands.
export function ownName(entry) {
  const own = text(entry && entry.name).trim();
  return own && own !== addressOf(entry).trim() && !isOfficial(entry) ? own : '';
}

export function cardTitle(entry, status) {
  return ownName(entry) || (status && text(status.name)) || text(entry.name) || addressOf(entry);
}

// A card draws again only when its entry, its status record, the list, the maps or the language change.
class ServerCard extends Component {
  shouldComponentUpdate(next) {
    const p = this.props;
    return next.entry !== p.entry || next.r !== p.r || next.at !== p.at || next.saved !== p.saved || next.maps !== p.maps || next.language !== p.language;
  }

  render(props) {
    return html`<${CardBody} ...${props} />`;
  }
}

function CardBody({ entry, at, saved, r: kept }) {
  const address = addressOf(entry);
  const official = isOfficial(entry);
  const r = kept || {};
  const status = r.status || null;
  const auto = status ? ` (${serverJoinProtocol(address, 'auto', status) === 'udp' ? 'UDP' : 'WS'})` : '';
  const facts = status ? [shownMap(status.map), players(status), text(status.date), text(status.time), text(status.weather)].filter(Boolean).join(' - ') : '';
  const change = (protocol) => saveServers(saved.map((e, i) => (i === at ? { ...e, protocol } : e)));
  const remove = () => saveServers(saved.filter((e, i) => i !== at));
  const select = () => {
    const error = joinServer(entry, status);
    if (error) toast(error, 'error');
  };
  return html`<div class="server-card" data-address=${address}>
    <${ServerIcon} icon=${status && status.icon} size=${48} />
    <div class="grow stack server-text">
      <div class="row wrap">
        <b class="server-title">${cardTitle(entry, status)}</b>
        <${Tag} kind=${official ? 'accent' : ''}>${t(official ? 'Run by Kelvara' : 'Community server')}<//>
        ${status && status.password === true && html`<${Tag} kind="warn">${t('Password')}<//>`}
      </div>
      ${r.asking && html`<div class="row muted server-asking"><${Spinner} /><span>${t('Asking the server...')}</span></div>`}
      ${!r.asking && r.error && html`<div class="server-error">${t("Can't reach the server: {err}", { err: r.error })}</div>`}
      ${!r.asking && r.error && !official && html`<div class="muted selectable server-address">${address}</div>`}
      ${status && html`<div class="muted server-facts">${facts}</div>`}
      ${status && text(status.motd) && html`<div class="server-motd">${text(status.motd)}</div>`}
    </div>
    <div class="server-actions">
      <div class="server-protocol"><${Select} value=${protocolOf(entry)} raw
        options=${[['auto', `${t('Auto')}${auto}`], ['udp', t('UDP')], ['websocket', t('WebSocket')]]} onChange=${change} /></div>
      <${Button} icon="refresh" title="Refresh" onClick=${() => askServer(address)} />
      ${!official && html`<${Button} icon="trash" title="Remove" onClick=${remove} />`}
      <${Button} kind="primary" label="Select server" disabled=${!status} onClick=${select} />
    </div>
  </div>`;
}

function SavedServers() {
  const saved = savedList();
  const entries = savedEntries(saved);
  const error = isObject(S.cache.servers) && text(S.cache.servers.error);
  if (saved === null) {
    return error ? html`<${Notice} kind="danger">${error}<//>` : html`<div class="row muted"><${Spinner} /></div>`;
  }
  if (entries.length === 0) return html`<${Card}><${Empty} icon="globe" text="No servers yet. Add a server by the address its owner gives you." /><//>`;
  // Each card is its server's for as long as it is drawn: keyed by place, a
  // card under the pointer would become another server's when a read of the
  // list puts them in another order.
  const seen = new Map();
  const keyOf = (entry) => {
    const address = addressOf(entry);
    const n = (seen.get(address) || 0) + 1;
    seen.set(address, n);
    return `${n} ${address}`;
  };
  return html`<div class="server-list">
    ${entries.map(({ entry, at }) => html`<${ServerCard} key=${keyOf(entry)} entry=${entry} at=${at} saved=${saved} r=${record(addressOf(entry))} maps=${S.maps} language=${language} />`)}
  </div>`;
}

// ---- public list

function PublicRow({ entry, onSelect }) {
  const saved = savedList();
  const address = addressOf(entry);
  const name = entry.covered === true ? '' : text(entry.name);
  const have = saved !== null && savedEntries(saved).some((s) => addressOf(s.entry) === address);
  const add = () => {
    const now = savedList();
    if (now === null || savedEntries(now).some((s) => addressOf(s.entry) === address)) return;
    saveServers([...now, { name, address }]);
    askServer(address);
  };
  const facts = [shownMap(entry.map), players(entry), text(entry.version)].filter(Boolean).join(' - ');
  return html`<div class="server-card public-row" data-address=${address}>
    <${ServerIcon} icon=${entry.icon} size=${40} />
    <div class="grow stack server-text">
      <div class="row wrap"><b class="server-title">${text(entry.name)}</b><${Tag}>${t('Community server')}<//></div>
      <div class="muted server-facts">${facts}</div>
      ${text(entry.motd) && html`<div class="server-motd">${text(entry.motd)}</div>`}
    </div>
    <div class="server-actions">
      <${Button} icon="plus" label="Add to my servers" disabled=${saved === null || have} onClick=${add} />
      <${Button} kind="primary" label="Select server" onClick=${() => onSelect(entry)} />
    </div>
  </div>`;
}

function PublicServers({ shown, setShown }) {
  const latest = useRef(0);
  const read = async () => {
    setShown((s) => ({ ...s, loading: true }));
    try {
      const answer = await call('public_servers');
      setShown({ list: list(answer).filter((e) => isObject(e) && addressOf(e)), error: '', loading: false });
    } catch (e) {
      setShown((s) => ({ ...s, error: message(e), loading: false }));
    }
  };
  const select = async (entry) => {
    const mine = (latest.current += 1);
    const address = addressOf(entry);
    let status;
    try {
      status = await call('server_query', { address: address.trim() });
    } catch (e) {
      if (latest.current === mine) toast(t("Can't reach the server: {err}", { err: message(e) }), 'error');
      return;
    }
    if (latest.current !== mine) return;
    const kept = savedEntries(savedList()).find((s) => addressOf(s.entry) === address);
    const error = joinServer(kept ? kept.entry : { name: entry.covered === true ? '' : text(entry.name), address }, status);
    if (error) toast(error, 'error');
  };
  useEffect(() => () => { latest.current += 1; }, []);
  return html`<${Card} title="Public servers" hint="Servers whose owners chose to list them. Names, messages and pictures are checked here before they are shown."
      actions=${html`<${Button} icon="refresh" label=${shown.list || shown.error ? 'Refresh' : 'Show the public list'} disabled=${shown.loading} onClick=${read} />`}>
    ${shown.loading && html`<div class="row muted"><${Spinner} /></div>`}
    ${!shown.loading && shown.error && html`<div class="server-error">${t('The public list could not be loaded: {err}', { err: shown.error })}</div>`}
    ${!shown.loading && shown.list && shown.list.length === 0 && html`<${Empty} icon="globe" text="No public servers right now." />`}
    ${shown.list && shown.list.length > 0 && html`<div class="server-list">
      ${shown.list.map((entry) => html`<${PublicRow} entry=${entry} onSelect=${select} />`)}
    </div>`}
  <//>`;
}

// ---- a server address typed in

function AddressDialog({ onClose }) {
  const [address, setAddress] = useState('');
  const [name, setName] = useState('');
  const [protocol, setProtocol] = useState('auto');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const asked = useRef(0);
  useEffect(() => () => { asked.current += 1; }, []);
  const saved = savedList();
  const typed = address.trim();
  const empty = en("Type the server's address (an IP, a name or a link)");

  const edit = (value) => {
    asked.current += 1;
    setAddress(value);
    setBusy(false);
  };
  const save = () => {
    if (!typed) return setError(t(empty));
    const now = savedList();
    if (now === null) return undefined;
    if (savedEntries(now).some((s) => addressOf(s.entry) === typed)) return setError(t('That server is in the list already'));
    saveServers([...now, { name: name.trim() || typed, address: typed, protocol }]);
    askServer(typed);
    onClose();
    return undefined;
  };
  const select = async () => {
    if (busy) return;
    if (!typed) return setError(t(empty));
    const mine = (asked.current += 1);
    setBusy(true);
    setError('');
    let status;
    try {
      status = await call('server_query', { address: typed });
    } catch (e) {
      if (asked.current === mine) {
        setBusy(false);
        setError(message(e));
      }
      return undefined;
    }
    if (asked.current !== mine) return undefined;
    setBusy(false);
    const failure = joinServer({ address: typed, name: name.trim(), protocol }, status);
    if (failure) setError(failure);
    else onClose();
    return undefined;
  };
  return html`<${Dialog} title="Use a server address" modal onClose=${onClose} class="address-dialog"
      footer=${html`<${Button} label="Cancel" onClick=${onClose} />
        <${Button} label="Save to list" disabled=${busy || saved === null} onClick=${save} />
        <${Button} kind="primary" label="Select server" disabled=${busy || !typed} onClick=${select} />`}>
    <div class="stack" onKeyDown=${(e) => { if (e.key === 'Enter' && e.target.tagName === 'INPUT') { e.preventDefault(); select(); } }}>
      <${Field} label="Server address"><${Input} value=${address} placeholder="play.example.org:27015" onInput=${edit} aria-label=${t('Server address')} /><//>
      <${Field} label="Name (optional)"><${Input} value=${name} onInput=${setName} aria-label=${t('Name (optional)')} /><//>
      <${Field} label="Connection protocol"><${Select} value=${protocol} options=${[['auto', 'Auto'], ['udp', 'UDP'], ['websocket', 'WebSocket']]} onChange=${setProtocol} /><//>
      <p class="muted">${t('Select a server to prepare your bus, or save its address for later. No game starts yet.')}</p>
      ${busy && html`<div class="row muted"><${Spinner} /><span>${t('Asking the server...')}</span></div>`}
      ${error && html`<${Notice} kind="danger"><span class="address-error">${error}</span><//>`}
    </div>
  <//>`;
}

export function MultiplayerPage() {
  useStore();
  const [tab, setTab] = useState(() => (remembered('servers-tab', 'saved') === 'public' ? 'public' : 'saved'));
  const [typing, setTyping] = useState(false);
  const [shown, setShown] = useState({ list: null, error: '', loading: false });
  const saved = savedList();
  // Every address is asked when the page opens, and quietly again every 15 s
  // while the page is seen; an address that comes with a later read, when it comes.
  useEffect(() => {
    cached('servers', 'servers_get');
    for (const { entry } of savedEntries(savedList())) askServer(addressOf(entry));
    const timer = setInterval(() => {
      if (document.visibilityState !== 'visible') return;
      for (const { entry } of savedEntries(savedList())) askServer(addressOf(entry), { quiet: true });
    }, REASK_MS);
    return () => clearInterval(timer);
  }, []);
  useEffect(() => {
    for (const { entry } of savedEntries(saved)) if (!record(addressOf(entry))) askServer(addressOf(entry));
  }, [saved]);
  const pick = (value) => {
    setTab(value);
    remember('servers-tab', value);
  };
  return html`<div class="multiplayer-page stack">
    <${PageHead} title="Servers" text="Manage server addresses and lists. Select a server, then choose your bus on Drive."
      actions=${html`<${Button} icon="globe" label="Use a server address" onClick=${() => setTyping(true)} />`} />
    <${Notice} icon="users">${t(PLAYERS_NOTICE)}<//>
    <${Tabs} value=${tab} options=${[['saved', en('Saved servers')], ['public', 'Public servers']]} onChange=${pick} />
    ${tab === 'saved' ? html`<${SavedServers} />` : html`<${PublicServers} shown=${shown} setShown=${setShown} />`}
    ${typing && html`<${AddressDialog} onClose=${() => setTyping(false)} />`}
  </div>`;
}
