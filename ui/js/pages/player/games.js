// The Running games page: one card per running game and per ended one, with
// its log, its stop and, for a multiplayer game, its lobby.
import { html, useState, useEffect } from '../../../vendor/preact-htm.js';
import { S, useStore, toast } from '../../store.js';
import { call } from '../../api.js';
import { t, plural, ago, en } from '../../i18n.js';
import { PageHead, Card, Empty, Button, Notice, Tag, useConfirm } from '../../ui.js';
import { busName, mapName, pollNow } from '../../data.js';
import { LogBox } from '../troubleshoot/content-test.js';

const CHAT_LINES = 6;
const LOG_LINES = 120;

const list = (v) => (Array.isArray(v) ? v : []);
const text = (v) => (typeof v === 'string' ? v : '');
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
const fail = (e) => toast(t(message(e)), 'error');
const texts = (v) => (typeof v === 'string' ? [v] : list(v).filter((x) => typeof x === 'string'));
const seconds = (v) => (Number.isFinite(Number(v)) && v !== null ? Number(v) : 0);

// What is worth telling about how a game ended; empty when nothing is.
export function ending(g) {
  if (g.running !== false) return '';
  if (g.killed === true) return t('killed - it did not end by itself, the run is not saved');
  if (g.exit_code === 0) return '';
  if (g.exit_code !== null && g.exit_code !== undefined) return t('exit code {code}', { code: g.exit_code });
  return '';
}

function stateText(g, told) {
  if (g.running === false) {
    const when = ago(g.ended != null ? seconds(g.ended) : seconds(g.started));
    return `${t('ended {when}', { when })}${told ? ` (${told})` : ''}`;
  }
  if (g.stopping === true) return t('stopping - saving the run...');
  return t('started {when}', { when: ago(seconds(g.started)) });
}

// A lesson is started with "--tutorial N" and nothing of the Drive page's
// duty, so its record's map, line, tour and bus are not what runs. The lesson,
// with its title when the tutorials were read; null for any other game.
export function lessonOf(g) {
  const args = list(g.args);
  const at = args.indexOf('--tutorial');
  if (at < 0 || typeof args[at + 1] !== 'string') return null;
  const number = args[at + 1];
  const known = list(S.cache && S.cache.tutorials).find((x) => isObject(x) && String(x.number) === number);
  return { number, title: known ? text(known.title) : '' };
}

// Marks like the engine's: " ERROR " and " WARN " with blanks around.
const logKind = (line) => (line.includes(' ERROR ') ? 'error' : line.includes(' WARN ') ? 'warn' : '');

function Lobby({ lan }) {
  const code = text(lan.code);
  const host = lan.role === 'host';
  const players = list(lan.players).filter(isObject);
  const chat = texts(lan.chat).slice(-CHAT_LINES);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(code);
      toast(t('Session code copied'), 'ok');
    } catch (e) {
      fail(e);
    }
  };
  const rejected = texts(lan.rejected).join(', ');
  let state = null;
  if (!host) {
    if (rejected) state = ['warn', t('Not connected: {why}', { why: rejected })];
    else if (lan.connected === true) state = ['ok', t('Connected to {host}', { host: text(lan.host_name) })];
    else state = ['warn', t('connecting...')];
  }
  const player = (p) => [
    text(p.name), busName(text(p.bus)),
    `${text(p.line)}${text(p.destination) ? ` → ${p.destination}` : ''}`,
    Number(p.passengers) > 0 ? plural(Number(p.passengers), 'passenger', 'passengers') : '',
    text(p.where),
  ].filter(Boolean).join(' - ');
  return html`<div class="lobby">
    ${host && code && html`<div class="section-title">${t('Session code')}</div>
      <div class="row wrap">
        <span class="lobby-code selectable">${code}</span>
        <span class="muted grow">${t('Drive')} → ${t('Join friends')}</span>
        <${Button} kind="primary" icon="copy" label="Copy code" onClick=${copy} />
      </div>`}
    ${state && html`<div class=${`lobby-state ${state[0]}`}>${state[1]}</div>`}
    ${players.length > 0 && html`<div class="section-title">${t('PLAYERS')}</div>
      ${players.map((p) => html`<div class="player-line">${player(p)}</div>`)}`}
    ${chat.length > 0 && html`<div class="section-title">${t('CHAT  (in the game: the chat key, see Controls)')}</div>
      ${chat.map((line) => html`<div class="chat-line">${line}</div>`)}`}
    ${texts(lan.warnings).map((w) => html`<${Notice} kind="warn">${w}<//>`)}
  </div>`;
}

function Game({ g }) {
  const [lines, setLines] = useState(null);
  const [stopping, setStopping] = useState(false);
  const [ask, question] = useConfirm();
  const running = g.running !== false;
  const told = ending(g);
  const shown = lines !== null;

  useEffect(() => {
    if (!shown) return undefined;
    let live = true;
    const read = async () => {
      try {
        const answer = await call('game_log', { pid: g.pid, lines: LOG_LINES });
        if (live) setLines(list(answer).map((l) => (typeof l === 'string' ? l : String(l))));
      } catch {
        // A failed reading changes nothing; the next one may succeed.
      }
    };
    const timer = setInterval(read, 2000);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [shown, g.pid]);

  const toggleLog = async () => {
    if (shown) {
      setLines(null);
      return;
    }
    setLines([]);
    try {
      setLines(list(await call('game_log', { pid: g.pid, lines: LOG_LINES })).map((l) => (typeof l === 'string' ? l : String(l))));
    } catch (e) {
      setLines([message(e)]);
    }
  };
  const openFolder = async () => {
    const log = text(g.log);
    const cut = Math.max(log.lastIndexOf('/'), log.lastIndexOf('\\'));
    try {
      await call('open_path', { path: cut >= 0 ? log.slice(0, cut) : log });
    } catch (e) {
      fail(e);
    }
  };
  const stop = async () => {
    const yes = await ask({ title: en('Stop this game?'), text: en('The game ends as if Escape and Quit were chosen; an unsaved session is lost.'), yes: 'Stop', danger: true });
    if (!yes) return;
    setStopping(true);
    try {
      const answer = await call('stop_game', { pid: g.pid });
      if (isObject(answer) && answer.ended_by_itself === false) {
        toast(t('Game {pid} did not end by itself and was killed - this run is not saved.', { pid: g.pid }), 'error');
      } else {
        toast(t('The game was stopped.'), 'ok');
      }
    } catch (e) {
      fail(e);
    }
    setStopping(false);
    pollNow();
  };

  const dot = running ? 'ok' : told ? 'danger' : '';
  const last = text(g.last_line);
  const lesson = lessonOf(g);
  const what = lesson
    ? html`<b>${t('Tutorial {n}', { n: lesson.number })}${lesson.title ? `: ${lesson.title}` : ''}</b>`
    : html`<b>${mapName(text(g.map))}</b>
      ${text(g.line) && html`<span class="line-badge">${g.line}</span>`}
      ${text(g.tour) && html`<${Tag}>${t('Tour')} ${g.tour}<//>`}`;
  const facts = [lesson ? '' : busName(text(g.bus)), text(g.profile) || '-', stateText(g, told), `PID ${g.pid}`].filter(Boolean);
  return html`<${Card} class="game-card">
    <div class="game-line1" data-pid=${g.pid}>
      <span class=${`dot${dot ? ` ${dot}` : ''}`}></span>
      ${what}
    </div>
    <div class=${`game-line2${told ? ' warn' : ' muted'}`}>${facts.join(' - ')}</div>
    ${last && html`<div class="muted small ellipsis game-last" title=${last}>${last}</div>`}
    ${isObject(g.lan_status) && html`<${Lobby} lan=${g.lan_status} />`}
    <div class="row wrap">
      <${Button} small icon="file" label=${shown ? 'Hide log' : 'Show log'} onClick=${toggleLog} />
      <${Button} small icon="folder" label="Show the log file" onClick=${openFolder} />
      ${running && html`<${Button} small kind="danger" icon="stop" label="Stop" disabled=${stopping || g.stopping === true} onClick=${stop} />`}
    </div>
    ${shown && html`<${LogBox} lines=${lines} mark=${logKind} />`}
    ${question}
  <//>`;
}

export function GamesPage() {
  useStore();
  const games = list(S.poll && S.poll.instances).filter(isObject);
  const ended = list(S.poll && S.poll.ended).filter(isObject)
    .map((g, i) => [g, i])
    .sort(([a, i], [b, j]) => seconds(b.ended) - seconds(a.ended) || i - j)
    .map(([g]) => g);
  return html`<div class="games-page stack">
    <${PageHead} title="Running games" text="Any number of games can run at once; each writes its own log." />
    ${games.length === 0
      ? html`<${Card}><${Empty} icon="gamepad" title="No game is running" text="Start one on the Drive page." /><//>`
      : games.map((g) => html`<${Game} key=${`run-${g.pid}-${g.started}`} g=${g} />`)}
    ${ended.length > 0 && html`<div class="section-title games-ended">${t('Ended')}</div>
      ${ended.map((g) => html`<${Game} key=${`end-${g.pid}-${g.started}`} g=${{ ...g, running: false }} />`)}`}
  </div>`;
}
