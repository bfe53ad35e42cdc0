// The Profile page: the drivers, and the chosen driver's personnel file with
// level, figures and recent drives.
import { html, useState } from '../../../vendor/preact-htm.js';
import { S, set, useStore, toast } from '../../store.js';
import { call } from '../../api.js';
import { t, en } from '../../i18n.js';
import { PageHead, Card, Empty, Button, Input, Notice, Segmented, Select, useConfirm } from '../../ui.js';
import { loadProfiles } from '../../data.js';
import { Tiles, RecentRuns, fixed, hoursMinutes, num } from './tiles.js';

// The summary holds at most the newest drives: the count at that cap reads "40+".
const LISTED = 40;
const SHOWN_RUNS = 50;

const list = (v) => (Array.isArray(v) ? v : []);
const text = (v) => (typeof v === 'string' ? v : '');
const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
const fail = (e) => toast(t(message(e)), 'error');

export async function select(name) {
  try {
    const config = await call('profile_select', { name });
    set({ config });
    const profile = await call('profile', { name });
    set({ profile: profile && typeof profile === 'object' ? profile : null });
  } catch (e) {
    fail(e);
  }
}

// The share of the way from the current level's start to the next level, 0 to 1.
export function levelShare(p) {
  const level = num(p.level);
  const start = 250 * (level - 1) ** 2;
  const share = (num(p.xp) - start) / Math.max(1, num(p.next_level_xp) - start);
  return Math.min(1, Math.max(0, Number.isFinite(share) ? share : 0));
}

export const runsText = (sessions) => (list(sessions).length >= LISTED ? `${LISTED}+` : String(list(sessions).length));

function Driver() {
  const [name, setName] = useState('');
  const [sex, setSex] = useState('M');
  const [ask, question] = useConfirm();
  const current = S.config ? text(S.config.profile) : '';
  const names = list(S.profiles).filter((n) => typeof n === 'string');
  const create = async () => {
    const wanted = name.trim();
    if (!wanted) return;
    try {
      await call('profile_create', { name: wanted, sex });
    } catch (e) {
      fail(e);
      return;
    }
    setName('');
    await select(wanted);
    loadProfiles();
    toast(t('Driver {name} created.', { name: wanted }), 'ok');
  };
  const remove = async () => {
    const yes = await ask({ title: en('Delete this driver?'), text: t('The personnel file of {name} is deleted with all its figures.', { name: current }), yes: 'Delete', danger: true });
    if (!yes) return;
    try {
      await call('profile_delete', { name: current });
    } catch (e) {
      fail(e);
      return;
    }
    toast(t('Personnel file of {name} deleted.', { name: current }), 'ok');
    const next = names.find((n) => n !== current);
    if (next) await select(next);
    loadProfiles();
  };
  return html`<${Card} title="Driver" class="driver-card">
    <div class="stack">
      <div class="row">
        <div class="grow profile-choice"><${Select} raw value=${current} placeholder="Choose a driver"
          options=${names.map((n) => [n, n])} onChange=${select} /></div>
        <${Button} kind="danger" icon="trash" label="Delete this driver" disabled=${!current} onClick=${remove} />
      </div>
      <div class="row wrap">
        <div class="new-driver-box"><${Input} class="new-driver" value=${name} placeholder="New driver's name" onInput=${setName}
          onKeyDown=${(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              create();
            }
          }} /></div>
        <${Segmented} value=${sex} options=${[['M', en('Male')], ['F', en('Female')]]} onChange=${setSex} />
        <${Button} kind="primary" icon="plus" label="Create" disabled=${!name.trim()} onClick=${create} />
      </div>
    </div>
    ${question}
  <//>`;
}

function Summary({ p }) {
  const name = text(p.name);
  const level = num(p.level);
  const left = Math.max(0, num(p.next_level_xp) - num(p.xp));
  const share = levelShare(p);
  const percent = (v) => `${fixed(v, 0)} %`;
  const tiles = [
    ['clock', en('hours driven'), hoursMinutes(num(p.hours) * 60)],
    ['route', en('distance'), t('{n} km', { n: fixed(p.km, 1) })],
    ['map', en('stops served'), num(p.stops)],
    ['history', en('early / late'), `${num(p.early)} / ${num(p.late)}`],
    ['ticket', en('tickets sold'), fixed(p.tickets, 0)],
    ['save', en('takings'), fixed(p.cash, 2)],
    ['alert', en('crashes'), num(p.crashes)],
    ['person', en('pedestrians hurt'), num(p.hurt)],
    ['bus', en('driving'), percent(p.rating_driving)],
    ['users', en('comfort'), percent(p.rating_comfort)],
    ['ticket', en('ticket selling'), percent(p.rating_tickets)],
    ['gamepad', en('runs'), runsText(p.sessions)],
  ];
  return html`<${Card} class="profile-card">
    <div class="stack">
      <div class="row">
        <span class="profile-badge">${name.slice(0, 1).toUpperCase()}</span>
        <div class="grow stack">
          <h2 class="profile-name">${name}${p.exists === false ? html` <span class="muted small no-file">${t('(no personnel file yet)')}</span>` : ''}</h2>
          <div class="profile-level">${t('Level {n}', { n: level })} - ${t('{xp} XP, {left} to level {next}', { xp: num(p.xp), left, next: level + 1 })}</div>
          <div class="progress level-bar"><span style=${{ width: `${(share * 100).toFixed(1)}%` }}></span></div>
        </div>
      </div>
      <${Tiles} tiles=${tiles} />
    </div>
  <//>
  <${RecentRuns} runs=${list(p.sessions).slice(0, SHOWN_RUNS)} bus />`;
}

export function ProfilePage() {
  useStore();
  const p = S.profile && typeof S.profile === 'object' ? S.profile : null;
  return html`<div class="profile-page stack">
    <${PageHead} title="Profile" text="The driver whose personnel file the game writes: hours, kilometres, punctuality, tickets." />
    ${S.errors.profiles && html`<${Notice} kind="danger">${t(S.errors.profiles)}<//>`}
    <${Driver} />
    ${p ? html`<${Summary} p=${p} />`
      : html`<${Card}><${Empty} icon="user" title="No driver yet" text="Create a driver to start a personnel file." /><//>`}
  </div>`;
}
