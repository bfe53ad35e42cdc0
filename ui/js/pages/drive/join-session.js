// Turning the duty into a join and back, and the dialog in which a friend's
// session code is confirmed. Choosing connects nothing: the engine does that
// from the duty when the player starts.
import { html, useState, useEffect, useRef } from '../../../vendor/preact-htm.js';
import { S, set } from '../../store.js';
import { call } from '../../api.js';
import { t, en } from '../../i18n.js';
import { Button, Dialog, Field, Input, Notice, Spinner } from '../../ui.js';
import { choose, allowedBus, serverJoined } from '../../data.js';
import { list, text } from '../../data/names.js';

export const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
export const isSessionCode = (code) => /^ruvo-/i.test(String(code ?? ''));
export const serverMapPath = (status) => text(status && status.map).replace(/\\/g, '/');
// A listed map whose file is this path, letter case ignored.
export const listedMap = (path) => {
  const wanted = text(path).replace(/\\/g, '/').toLowerCase();
  return wanted ? list(S.maps).find((m) => m && text(m.file).replace(/\\/g, '/').toLowerCase() === wanted) || null : null;
};
export const sessionFull = (status) => !!status && Number(status.max_players) > 0 && Number(status.players) >= Number(status.max_players);

export const PLAYERS_NOTICE = en('Sessions and servers are run by players, not by Kelvara. The host receives your driver name, network address, chat and voice, and may keep logs.');

export function selectSession(connection, host, name) {
  const before = S.choice;
  if (!before || before.lan_mode !== 'join') set({ driveBeforeJoin: before ? { ...before } : null });
  const lanMap = serverMapPath(host);
  const record = serverJoined(host).lan_server;
  if (typeof name === 'string' && name !== '') record.name = name;
  const patch = {
    lan_mode: 'join',
    lan_addr: text(connection && connection.lan_addr),
    lan_ws_fallback: connection && typeof connection.lan_ws_fallback === 'string' ? connection.lan_ws_fallback : null,
    lan_map: lanMap,
    lan_server: record,
  };
  const map = listedMap(lanMap);
  if (map) patch.map = map.file;
  choose(patch);
  choose(allowedBus());
  set({ page: 'drive' });
}

export function cancelSession() {
  const kept = S.driveBeforeJoin;
  set({ driveBeforeJoin: null });
  choose({ lan_mode: 'off', lan_addr: '', lan_ws_fallback: null, lan_map: '', lan_server: null, ...(kept || {}) });
  // Another map fits the date to its years and another bus draws a fleet number: both come back as they were.
  if (kept) choose({ date: kept.date, number: kept.number });
}

export function JoinSessionDialog({ onClose }) {
  const c = S.choice || {};
  const [code, setCode] = useState(() => (c.lan_mode === 'join' && isSessionCode(text(c.lan_addr).trim()) ? text(c.lan_addr) : ''));
  const [checking, setChecking] = useState(false);
  // {error} | {unread, code, failure}
  const [result, setResult] = useState(null);
  const asked = useRef(0);
  // Closing drops every answer still under way.
  useEffect(() => () => { asked.current += 1; }, []);

  const edit = (value) => {
    asked.current += 1;
    setCode(value);
    setResult(null);
    setChecking(false);
  };

  const confirm = async () => {
    const typed = code.trim();
    if (!typed || checking) return;
    if (!isSessionCode(typed)) {
      setResult({ error: t('Paste the complete session code from your friend.') });
      return;
    }
    const mine = (asked.current += 1);
    const current = () => asked.current === mine;
    setChecking(true);
    setResult(null);
    let status;
    try {
      const check = await call('check_join', { text: typed });
      if (!current()) return;
      if (!check || check.ok !== true) {
        setChecking(false);
        setResult({ error: text(check && check.text) || t('Paste the complete session code from your friend.') });
        return;
      }
    } catch (e) {
      if (!current()) return;
      setChecking(false);
      setResult({ error: message(e) });
      return;
    }
    try {
      status = await call('server_query', { address: typed });
    } catch (e) {
      if (!current()) return;
      setChecking(false);
      // The code is valid: a session can work without its status gateway.
      setResult({ unread: true, code: typed, failure: message(e) });
      return;
    }
    if (!current()) return;
    setChecking(false);
    if (sessionFull(status)) {
      setResult({ error: t('The session is full. Ask your friend to make room, then confirm again.') });
      return;
    }
    selectSession({ lan_addr: typed, lan_ws_fallback: null }, status);
    onClose();
  };

  const withoutDetails = () => {
    selectSession({ lan_addr: result.code, lan_ws_fallback: null }, null);
    onClose();
  };

  return html`<${Dialog} title="Join friends" modal onClose=${onClose} class="join-dialog"
      footer=${html`<${Button} label="Cancel" onClick=${onClose} />
        <${Button} kind="primary" icon="search" label="Confirm session" disabled=${!code.trim() || checking} onClick=${confirm} />`}>
    <div class="stack">
      <p class="muted">${t('Confirm the session first, then choose your bus on the Drive page. The game has not connected yet.')}</p>
      <${Field} label="Session code" help="Paste the complete code from your friend. Leading and trailing spaces are removed.">
        <${Input} value=${code} placeholder="RUVO-XXXX-XXXX-..." onInput=${edit} aria-label=${t('Session code')}
          onKeyDown=${(e) => { if (e.key === 'Enter') { e.preventDefault(); confirm(); } }} />
      <//>
      ${checking && html`<div class="row muted join-checking"><${Spinner} /><span>${t('Checking the session...')}</span></div>`}
      ${result && result.error && html`<${Notice} kind="danger"><b>${t('Could not validate the code')}</b>
        <div class="selectable join-error">${result.error}</div><//>`}
      ${result && result.unread && html`<${Notice} kind="warn"><b>${t('Could not read the session details')}</b>
        <div>${t('Ask your friend to keep the game running and send the latest code. Retry, or continue without session details.')}</div>
        <details class="tech-details"><summary>${t('Technical details')}</summary><div class="selectable">${result.failure}</div></details>
        <div class="notice-actions"><${Button} small label="Choose a bus without session details" onClick=${withoutDetails} /></div><//>`}
      <${Notice} icon="users">${t(PLAYERS_NOTICE)}<//>
      <details class="tech-details"><summary>${t('First time here?')}</summary>
        <div>${t('Ask your friend to start a hosted duty and copy the session code.')}</div></details>
    </div>
  <//>`;
}
