// Polling the program: every second while an install runs, every 20 seconds
// while a game runs and the window has no focus, else every 4 seconds, and at
// once after games ended. Mods dropped or picked are inspected and installed.
import { S, set, toast } from '../store.js';
import { call, on } from '../api.js';
import { t } from '../i18n.js';
import { list, text } from './names.js';
import { loadContent, loadProfiles, loadDepot } from './content.js';
import { followClock, loadSituations } from './choose.js';
import { reloadSettings } from './settings.js';
import { rereadUntil } from './reads.js';

const ENDED = ['done', 'failed', 'cancelled'];
export const jobRunning = (job) => !!job && !!job.state && !ENDED.includes(job.state);
export const runningGames = (poll = S.poll) => list(poll && poll.instances).filter((i) => i && i.running !== false).length;

let last = null;
let inFlight = false;
let lastBegan = -Infinity;
let focused = typeof document.hasFocus === 'function' ? document.hasFocus() : true;

const same = (a, b) => JSON.stringify([a.stamp, a.jobs, a.instances, a.ended]) === JSON.stringify([b.stamp, b.jobs, b.instances, b.ended]);

// The program's job messages are phrases ("installed X - it is in the lists
// now"); a message on its own starts as a sentence.
const sentence = (phrase) => (phrase ? phrase.charAt(0).toLocaleUpperCase() + phrase.slice(1) : '');

function take(answer) {
  const before = last;
  last = answer;
  const started = list(answer.started).filter((n) => typeof n === 'string');
  if (!before || !same(before, answer) || started.length > 0) set({ poll: answer });
  for (const name of started) toast(t('Installing {name}…', { name }), 'info');
  const contentChanged = !!before && !!before.stamp && answer.stamp !== before.stamp;
  // The program keeps its ended jobs: those of a page's first answer ended
  // before this page was loaded and were told then.
  const doneBefore = new Set(list(before ? before.jobs : answer.jobs).filter((j) => j && !jobRunning(j)).map((j) => j.id));
  const finished = list(answer.jobs).filter((j) => j && !jobRunning(j) && !doneBefore.has(j.id));
  for (const job of finished) {
    if (job.state === 'done') toast(sentence(text(job.message)) || t('{name} installed', { name: text(job.name) }), 'ok');
    else if (job.state === 'failed') toast(`${text(job.name)}: ${text(job.message)}`, 'error');
  }
  if (!contentChanged && finished.length === 0) return;
  if (S.boot && S.boot.root) loadContent();
  const good = finished.filter((j) => j.state === 'done').map((j) => j.id);
  if (good.length > 0) set((s) => ({ settling: [...s.settling, ...good] }));
  // Reading the mods list takes seconds on a big content folder.
  rereadUntil('mods', 'mods_status').then(() => {
    if (good.length > 0) set((s) => ({ settling: s.settling.filter((id) => !good.includes(id)) }));
  });
}

export async function pollNow() {
  if (inFlight) return;
  inFlight = true;
  lastBegan = performance.now();
  try {
    const answer = await call('poll');
    if (answer && typeof answer === 'object' && !Array.isArray(answer)) take(answer);
  } catch {
    // Silent: the next tick tries again.
  } finally {
    inFlight = false;
  }
}

// Polls go by the time since the last poll began, checked every tick, so a
// late tick neither skips an interval nor polls twice; half a tick of slack
// keeps a tick that comes a little early from waiting a whole second more.
function tick() {
  followClock();
  const poll = last || S.poll;
  let interval = 4000;
  if (list(poll && poll.jobs).some(jobRunning)) interval = 1000;
  else if (runningGames(poll) > 0 && !focused) interval = 20000;
  if (performance.now() - lastBegan >= interval - 500) pollNow();
}

let polling = false;

export function startPolling() {
  if (polling) return;
  polling = true;
  pollNow();
  setInterval(tick, 1000);
  on('games-ended', () => {
    set({ gameStarted: false });
    pollNow();
    loadProfiles();
    loadSituations();
    loadDepot();
    reloadSettings();
  });
  window.addEventListener('focus', () => {
    focused = true;
    reloadSettings();
    pollNow();
  });
  window.addEventListener('blur', () => {
    focused = false;
  });
}

const lastComponent = (path) => {
  const parts = String(path).split(/[\\/]/).filter(Boolean);
  return parts.length > 0 ? parts[parts.length - 1] : String(path);
};

export async function installMod(path) {
  let mode = S.modMode || 'auto';
  set({ modPath: path, modInfo: null });
  const inspected = call('mod_inspect', { path }).then((info) => {
    const inPlace = !!info && info.fits === false && !!info.in_place_ok && mode === 'extract';
    if (inPlace) mode = 'inplace';
    if (S.modPath !== path) return;
    set(inPlace ? { modInfo: info, modMode: 'inplace' } : { modInfo: info });
  }, (e) => {
    if (S.modPath === path) set({ modInfo: { error: e && typeof e.message === 'string' ? e.message : String(e) } });
  });
  // An archive too big to unpack must be used in place: its inspection
  // decides the mode before the install is asked for.
  if (mode === 'extract') await inspected;
  try {
    await call('mod_install', { path, mode });
  } catch (e) {
    toast(t(e && typeof e.message === 'string' ? e.message : String(e)), 'error');
    return;
  }
  toast(t('Installing {name}…', { name: lastComponent(path) }), 'info');
  pollNow();
}
