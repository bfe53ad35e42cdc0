// A game the player started ended by a crash or was disconnected: a dialog
// says what happened, gives a hint and offers the report, on the clipboard or
// as a prefilled issue of the project's tracker.
import { html } from '../vendor/preact-htm.js';
import { S, set, useStore, toast } from './store.js';
import { call, on } from './api.js';
import { t, en } from './i18n.js';
import { Button, Dialog } from './ui.js';
import { saveSettings } from './data.js';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const text = (v) => (typeof v === 'string' ? v : v == null ? '' : String(v));
const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));

// The issue address stays short enough for the code host to take it.
const BODY_LIMIT = 6500;

export function watchGameEnds() {
  on('game-crashed', (crash) => {
    if (isObject(crash)) set({ crash });
  });
  on('game-disconnected', (payload) => set({ disconnected: text(isObject(payload) ? payload.why : payload) }));
}

export function crashReport(crash) {
  return `Kelvara ${text(crash.version)} (${text(crash.os)})\n${text(crash.what)}\n\n${text(crash.tail)}`;
}

// A lone surrogate cannot be URI-encoded; it becomes the replacement character.
const wellFormed = (s) => s.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, '\uFFFD');
const encode = (s) => encodeURIComponent(wellFormed(s));

// The tail before the gap line describes the computer; after it ends the log.
function split(tail, gap) {
  const mark = gap ? `\n${gap}\n` : '';
  const at = mark ? tail.indexOf(mark) : -1;
  if (at < 0) return { computer: '', log: tail };
  return { computer: tail.slice(0, at), log: tail.slice(at + mark.length) };
}

const FENCE = '```';

export function issueAddress(repo, crash) {
  const what = text(crash.what);
  const title = `Crash: ${Array.from(what).slice(0, 80).join('')}`;
  const { computer, log } = split(text(crash.tail), text(crash.gap));
  const head = `Kelvara ${text(crash.version)} on ${text(crash.os)}\n\n${FENCE}\n${what}\n${FENCE}\n\n`
    + (computer ? `The computer:\n${FENCE}\n${computer}\n${FENCE}\n\n` : '')
    + `The end of the log:\n${FENCE}\n`;
  const foot = `\n${FENCE}`;
  // Last lines are added one at a time while the encoded body still fits;
  // each line is encoded once, and the lines before the last that fits never.
  const body = log.endsWith('\n') ? log.slice(0, -1) : log;
  const encodedHead = encode(head);
  const encodedFoot = encode(foot);
  let size = encodedHead.length + encodedFoot.length;
  const taken = [];
  let from = body.length + 1;
  while (from > 0) {
    const end = from - 1;
    const start = end === 0 ? 0 : body.lastIndexOf('\n', end - 1) + 1;
    const line = encode(body.slice(start, end));
    const grown = size + line.length + (taken.length > 0 ? 3 : 0);
    if (grown > BODY_LIMIT) break;
    size = grown;
    taken.push(line);
    from = start;
  }
  return `${repo}/issues/new?title=${encode(title)}&body=${encodedHead}${taken.reverse().join('%0A')}${encodedFoot}`;
}

async function copy(report) {
  await navigator.clipboard.writeText(report);
}

function hint(crash, windows) {
  if (crash.lost) {
    return windows
      ? en('The graphics driver stopped the game. Updating the graphics driver usually helps; you can also let the game draw with DirectX 12 instead of Vulkan (the button below, or Settings → Graphics API).')
      : en('The graphics driver stopped the game. Updating the graphics driver usually helps; Settings → Graphics API can switch to OpenGL.');
  }
  if (crash.vulkan) return en('The Vulkan graphics driver stopped while compiling shaders. Starting the game again will switch to OpenGL (or change it in Settings → Graphics API).');
  if (crash.silent) return en('The system closed the game while it was running, typically because the device ran out of memory (RAM). Lowering texture resolution or reducing AI traffic in Settings helps prevent memory exhaustion.');
  return en('Copy the report (the end of the game\'s log), or open a GitHub issue with it: it tells what went wrong on this computer.');
}

function CrashDialog({ crash }) {
  const close = () => set({ crash: null });
  const windows = !!S.boot && S.boot.platform === 'windows';
  const repo = S.update && typeof S.update.repo === 'string' ? S.update.repo : '';
  const report = crashReport(crash);
  const onGitHub = async () => {
    try {
      await copy(report);
    } catch {
      // The issue opens all the same; its body carries the report.
    }
    try {
      await call('open_url', { url: issueAddress(repo, crash) });
    } catch (e) {
      toast(t(message(e)), 'error');
    }
  };
  const copyReport = async () => {
    try {
      await copy(report);
    } catch (e) {
      toast(message(e), 'error');
      return;
    }
    toast(t('The report is copied: paste it into a GitHub issue or a message.'), 'ok');
  };
  const directX = async () => {
    if (!(await saveSettings({ graphics_api: 'dx12' }))) return;
    close();
    toast(t('The game draws with DirectX 12 from the next start (Settings → Graphics API to change it back).'), 'ok');
  };
  const footer = html`
    ${crash.silent
      ? html`<${Button} kind="ghost" icon="sliders" label="Settings" onClick=${() => set({ crash: null, page: 'settings' })} />`
      : repo && html`<${Button} kind="ghost" icon="external" label="Report on GitHub" onClick=${onGitHub} />`}
    ${crash.lost && windows && !(S.settings && S.settings.graphics_api === 'dx12')
      && html`<${Button} label="Use DirectX 12" onClick=${directX} />`}
    <${Button} kind="primary" icon="copy" label="Copy report" onClick=${copyReport} />
    <${Button} label="Close" onClick=${close} />`;
  return html`<${Dialog} title=${crash.silent ? 'The game was closed by the system' : 'The game closed on an error'}
      onClose=${close} footer=${footer} class="game-end">
    <pre class="crash-what selectable">${text(crash.what)}</pre>
    <p class="crash-hint">${t(hint(crash, windows))}</p>
  <//>`;
}

function DisconnectedDialog({ why }) {
  const close = () => set({ disconnected: null });
  return html`<${Dialog} title="Disconnected from the server" onClose=${close} class="game-end"
      footer=${html`<${Button} kind="primary" label="Close" onClick=${close} />`}>
    <p>${t('The server ended your game. Its message:')}</p>
    <p class="selectable"><b>${why}</b></p>
  <//>`;
}

export function GameEndDialogs() {
  useStore();
  if (typeof S.disconnected === 'string') return html`<${DisconnectedDialog} why=${S.disconnected} />`;
  if (isObject(S.crash)) return html`<${CrashDialog} crash=${S.crash} />`;
  return null;
}
