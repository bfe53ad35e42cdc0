// Named sets of graphics settings the program keeps: saved from the current
// settings, loaded back (graphics keys only), deleted, imported and exported.
import { html, useState, useEffect, useRef } from '../../../vendor/preact-htm.js';
import { S } from '../../store.js';
import { call, onPhone } from '../../api.js';
import { t, en } from '../../i18n.js';
import { saveSettings } from '../../data.js';
import { Button, Select, Input } from '../../ui.js';
import { GRAPHICS_PROFILE_KEYS } from './settings-graphics.js';

const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

async function readProfiles() {
  try {
    const answer = await call('graphics_profiles');
    return isObject(answer) ? answer : {};
  } catch {
    return {};
  }
}

// What a load takes from a profile: window size, fullscreen and the
// graphics interface are never among these keys.
export function profilePatch(profile) {
  const patch = {};
  if (!isObject(profile)) return patch;
  for (const key of GRAPHICS_PROFILE_KEYS) if (Object.prototype.hasOwnProperty.call(profile, key)) patch[key] = profile[key];
  return patch;
}

export function ProfilesBlock() {
  const [names, setNames] = useState(null);
  const [selected, setSelected] = useState('');
  const [typed, setTyped] = useState('');
  const [note, setNote] = useState(null);
  const [busy, setBusy] = useState(false);
  const live = useRef(true);
  const chosen = useRef('');
  chosen.current = selected;

  const reread = async (wanted) => {
    const list = Object.keys(await readProfiles());
    if (!live.current) return;
    const before = chosen.current;
    const next = wanted != null && list.includes(wanted) ? wanted : list.includes(before) ? before : list.length ? list[0] : '';
    setNames(list);
    setSelected(next);
  };
  useEffect(() => {
    reread();
    return () => { live.current = false; };
  }, []);

  // One action at a time; whatever happens, the block ends not busy.
  const act = async (work) => {
    if (busy) return;
    setBusy(true);
    setNote(null);
    try {
      await work();
    } catch (e) {
      if (live.current) setNote({ text: message(e), kind: 'error', raw: true });
    } finally {
      if (live.current) setBusy(false);
    }
  };
  const say = (text, name, kind = 'ok') => live.current && setNote({ text: t(text, { name }), kind });

  const load = () => act(async () => {
    const name = selected;
    const profiles = await readProfiles();
    if (!Object.prototype.hasOwnProperty.call(profiles, name)) {
      say(en('"{name}" is gone.'), name, 'error');
      return;
    }
    await saveSettings(profilePatch(profiles[name]));
    say(en('Loaded "{name}".'), name);
  });
  const remove = () => act(async () => {
    const name = selected;
    try {
      await call('graphics_profile_delete', { name });
      say(en('Deleted "{name}".'), name);
    } finally {
      await reread();
    }
  });
  const save = () => act(async () => {
    const kept = await call('graphics_profile_save', { name: typed, settings: isObject(S.settings) ? S.settings : {} });
    const name = typeof kept === 'string' ? kept : typed;
    if (!live.current) return;
    setTyped(name);
    say(en('Saved "{name}".'), name);
    await reread(name);
  });
  const importOne = () => act(async () => {
    const name = await call('graphics_profile_import');
    if (name == null || !live.current) return;
    setTyped(String(name));
    await reread(String(name));
    say(en('Imported "{name}". Load it to apply these settings.'), String(name));
  });
  const exportOne = () => act(async () => {
    const name = selected;
    const answer = await call('graphics_profile_export', { name });
    if (answer == null) return;
    say(en('Exported "{name}".'), name);
  });

  const none = !names || names.length === 0;
  const pick = (name) => {
    setSelected(name);
    setTyped(name);
  };
  return html`<div class="profiles-block">
    <div class="profiles-group">
      <div class="field-label">${t('Saved profile')}</div>
      <div class="row wrap">
        <div class="profiles-select">
          <${Select} value=${none ? '' : selected} raw always disabled=${busy || none}
            options=${none ? [['', t('No saved profiles')]] : names.map((n) => [n, n])} onChange=${pick} />
        </div>
        <${Button} label="Load" disabled=${busy || none} onClick=${load} />
        <${Button} kind="danger" label="Delete" disabled=${busy || none} onClick=${remove} />
        ${!onPhone && html`<${Button} label="Import graphics profile" disabled=${busy} onClick=${importOne} />
          <${Button} label="Export graphics profile" disabled=${busy || none} onClick=${exportOne} />`}
      </div>
    </div>
    <div class="profiles-group">
      <div class="field-label">${t('Save current graphics settings')}</div>
      <div class="row wrap">
        <${Input} value=${typed} placeholder="Profile name" maxLength=${40} disabled=${busy} aria-label=${t('Profile name')}
          onInput=${setTyped} />
        <${Button} kind="primary" label="Save current graphics as profile" disabled=${busy} onClick=${save} />
      </div>
    </div>
    <p class="field-help">${t('Profiles only store graphics settings; window size and fullscreen are kept.')}</p>
    ${note && html`<div class=${`profiles-message ${note.kind}`} role="status">${note.text}</div>`}
  </div>`;
}
