// The play-mode bar over the Drive page (and the phone's list): driving alone
// or hosting, the code of a hosted session once the engine has one, the
// friend's session to confirm, and the selected join with its way back.
import { html, useState, useEffect } from '../../../vendor/preact-htm.js';
import { S, useStore, toast } from '../../store.js';
import { call } from '../../api.js';
import { t, en } from '../../i18n.js';
import { Button, Icon, Input, Notice } from '../../ui.js';
import { choose, mapName, askJoined } from '../../data.js';
import { list, text } from '../../data/names.js';
import { JoinSessionDialog, cancelSession, listedMap, message } from './join-session.js';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// Every layout asks for the joined server's status when the join changes.
export function useJoinedAsk() {
  const c = S.choice || {};
  useEffect(() => {
    if (c.lan_mode === 'join') askJoined();
  }, [c.lan_mode, c.lan_addr]);
}

// The LAN statuses of the running games, read from either shape the engine
// writes: role "host", "client" or "none", with `code`, `tunnel`, `error`.
function lanStatuses(poll = S.poll) {
  return list(poll && poll.instances)
    .filter((i) => isObject(i) && i.running !== false && isObject(i.lan_status))
    .map((i) => i.lan_status);
}

// {session, failure}: the hosted session (its code once there is one), and why
// no session could be opened, which counts only while no hosted session has a code.
export function hosting(poll = S.poll) {
  const statuses = lanStatuses(poll);
  const hosts = statuses.filter((s) => s.role === 'host');
  const session = hosts.find((s) => text(s.code)) || hosts[0] || null;
  const coded = hosts.some((s) => text(s.code));
  const failed = coded ? null : statuses.find((s) => s.role === 'none' && text(s.error));
  return { session, code: session ? text(session.code) : '', tunnel: !!session && session.tunnel === true, failure: failed ? text(failed.error) : '' };
}

const MODES = [
  { value: 'off', label: en('Solo driving'), icon: 'user', tip: en('Drive on your own without creating a room.') },
  { value: 'host', label: en('Invite friends'), icon: 'users', tip: en('Host your selected map, bus and duty. Share the code after starting.') },
];

export function chooseMode(mode) {
  const c = S.choice;
  if (!c || c.lan_mode === mode) return;
  choose({ lan_mode: mode });
  // The tunnel program is fetched now, so that it is ready when the hosted game starts.
  if (mode === 'host') {
    call('prepare_tunnel').catch(() => toast(t('Internet preparation could not be started. You can still set up a LAN game.'), 'error'));
  }
}

function Joined({ c }) {
  const server = isObject(c.lan_server) ? c.lan_server : {};
  const lanMap = text(c.lan_map).replace(/\\/g, '/');
  const foreign = lanMap && !listedMap(lanMap);
  return html`<div class="drive-mode joined">
    <${Notice} icon="users">
      <b class="drive-mode-server">${text(server.name) || t('Choose a bus and start')}</b>
      <div>${t('The session is selected, not connected yet. Choose your bus and press Join and drive.')}</div>
      ${foreign && html`<div class="muted drive-mode-map">${t('The server plays {}, which is not installed here: it is fetched from the server on joining.', [mapName(lanMap)])}</div>`}
    <//>
    <${Button} label="Cancel" onClick=${cancelSession} />
  </div>`;
}

async function copyCode(code) {
  try {
    await navigator.clipboard.writeText(code);
    toast(t('Session code copied'));
  } catch (e) {
    toast(message(e), 'error');
  }
}

export function DriveMode() {
  useStore();
  const [joining, setJoining] = useState(false);
  const c = S.choice;
  if (!c) return null;
  if (c.lan_mode === 'join') return html`<${Joined} c=${c} />`;
  const host = c.lan_mode === 'host';
  const { session, code, tunnel, failure } = hosting();
  return html`<div class="drive-mode">
    <div class="drive-mode-bar">
      <b class="drive-mode-title">${t('Play mode')}</b>
      <div class="segmented drive-mode-choice" role="radiogroup" aria-label=${t('Play mode')}>
        ${MODES.map((m) => html`<button type="button" role="radio" aria-checked=${c.lan_mode === m.value} title=${t(m.tip)}
            class=${c.lan_mode === m.value ? 'on' : ''} onClick=${() => chooseMode(m.value)}>
          <${Icon} name=${m.icon} size=${16} /><span>${t(m.label)}</span></button>`)}
      </div>
      <span class="drive-mode-divider"></span>
      <${Button} onClick=${() => setJoining(true)}>
        <${Icon} name="users" size=${17} /><span>${t('Join friends')}</span><${Icon} name="right" size=${15} />
      <//>
      ${host && html`<label class="drive-mode-buses" title=${t('The buses your players may drive, separated by ; : their folders such as Brakel_DX4, or a bus file such as Vehicles/Brakel_DX4/Brakel_DX2.bus. A player who drives another bus is sent away and told the list. Empty: every bus.')}>
        <span>${t('Buses of this session')}</span>
        <${Input} value=${text(c.session_buses)} placeholder="every bus" aria-label=${t('Buses of this session')}
          onInput=${(v) => choose({ session_buses: v })} />
      </label>`}
    </div>
    ${code && html`<div class="drive-mode-session">
      <${Icon} name="users" size=${18} />
      <b>${t('Running hosted session')}</b>
      <span class="drive-mode-code selectable num" title=${code}>${code}</span>
      <span class="muted">${tunnel ? t('Friends can join from anywhere') : t('Getting ready for friends on the internet...')}</span>
      <${Button} small icon="copy" label="Copy code" onClick=${() => copyCode(code)} />
    </div>`}
    ${host && failure && html`<${Notice} kind="danger"><b>${t('The game could not open a session')}</b>
      <div>${t('Another program may use the port, or a firewall or antivirus blocks it. Close the game and start the duty again.')}</div>
      <details class="tech-details"><summary>${t('Technical details')}</summary><div class="selectable">${failure}</div></details><//>`}
    ${host && !code && !failure && html`<div class="muted drive-mode-wait">${t('Start your hosted duty first. A session code appears only after the game starts.')}</div>`}
    ${(host || session) && html`<${Notice}>${t('As the host, your game receives your players\' driver names, network addresses, chat and voice. You are responsible for what you keep of it, such as logs and bans.')}<//>`}
    ${joining && html`<${JoinSessionDialog} onClose=${() => setJoining(false)} />`}
  </div>`;
}
