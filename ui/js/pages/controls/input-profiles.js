// The card of controls profiles: named sets of every key and controller
// setting, one in use, one the default, and one per bus when wished.
import { html, useState, useEffect } from '../../../vendor/preact-htm.js';
import { set, useStore, toast } from '../../store.js';
import { call } from '../../api.js';
import { t, en } from '../../i18n.js';
import { busName } from '../../data.js';
import { Card, Select, Button, Toggle, Tag, useConfirm } from '../../ui.js';
import { NameDialog } from '../player/depot.js';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
const text = (v) => (typeof v === 'string' && v !== '' ? v : null);
const busKey = (bus) => String(bus).trim().replace(/\\/g, '/').toLowerCase();

function listingOf(answer) {
  const a = isObject(answer) ? answer : {};
  return {
    profiles: (Array.isArray(a.profiles) ? a.profiles : []).filter((n) => typeof n === 'string'),
    active: text(a.active),
    default: text(a.default),
    buses: isObject(a.buses) ? a.buses : {},
  };
}

// After a switch the key and controller files are read again.
function reloadInputs() {
  set((s) => {
    const { keys, ...cache } = s.cache;
    return { cache, controlsProfileStamp: (s.controlsProfileStamp || 0) + 1 };
  });
}

export function InputProfiles() {
  const store = useStore();
  const [listing, setListing] = useState(null);
  const [naming, setNaming] = useState(null);
  const [ask, confirmDialog] = useConfirm();

  const read = async () => {
    let answer = null;
    try {
      answer = await call('input_profiles');
    } catch {
      // Read as no profiles and no buses.
    }
    setListing(listingOf(answer));
  };
  useEffect(() => {
    read();
  }, []);

  const run = async (cmd, args, done, { reload = false } = {}) => {
    try {
      await call(cmd, args);
    } catch (e) {
      toast(t(message(e)), 'error');
      return false;
    }
    if (done) toast(done, 'ok');
    await read();
    if (reload) reloadInputs();
    return true;
  };
  const inUse = (name) => t('Profile {name} in use', { name });

  if (!listing) return null;
  const { profiles, active, buses } = listing;
  const bus = isObject(store.choice) && typeof store.choice.bus === 'string' && store.choice.bus !== '' ? store.choice.bus : null;

  const remove = async () => {
    const yes = await ask({ title: en('Delete this profile?'), text: active, yes: 'Delete', danger: true });
    if (!yes) return;
    const others = profiles.filter((n) => n !== active);
    const target = listing.default && listing.default !== active && others.includes(listing.default) ? listing.default : others[0];
    if (target === undefined) return;
    try {
      await call('input_profile_switch', { name: target });
      await call('input_profile_delete', { name: active });
      toast(inUse(target), 'ok');
    } catch (e) {
      toast(t(message(e)), 'error');
    }
    reloadInputs();
    await read();
  };

  const dialog = naming && html`<${NameDialog} title=${naming.title} label="Profile name" placeholder="" value=${naming.value}
    suggested=${!naming.rename} onClose=${() => setNaming(null)}
    onSave=${async (name) => {
      const ok = naming.rename
        ? await run('input_profile_rename', { old: active, new: name })
        : await run('input_profile_create', { name }, inUse(name), { reload: true });
      if (ok) setNaming(null);
    }} />`;

  return html`<${Card} title="Profile" class="input-profiles"
      hint="A profile keeps every key and every controller setting. Before each drive the launcher switches to the bus's own profile, or to the default one.">
    <div class="row wrap">
      ${profiles.length > 0 && html`<div class="profile-select"><${Select} raw value=${active || ''} options=${profiles}
        onChange=${(name) => name !== active && run('input_profile_switch', { name }, inUse(name), { reload: true })} /></div>`}
      <${Button} icon="copy" label="Duplicate" onClick=${() => setNaming({ title: 'Duplicate', value: `${active || ''} 2` })} />
      ${active && html`<${Button} icon="edit" title="Rename the profile" onClick=${() => setNaming({ title: 'Rename the profile', value: active, rename: true })} />`}
      ${active && profiles.length > 1 && html`<${Button} kind="ghost" icon="trash" title="Delete" onClick=${remove} />`}
    </div>
    ${active && html`<div class="stack profile-switches">
      <${Toggle} label="Default for every bus" checked=${listing.default === active}
        onChange=${(on) => run('input_profile_default', { name: on ? active : null })} />
      ${bus && html`<${Toggle} label=${t('Use for {bus}', { bus: busName(bus) })} checked=${buses[busKey(bus)] === active}
        onChange=${(on) => run('input_profile_assign', { bus, name: on ? active : null })} />`}
    </div>`}
    ${Object.keys(buses).length > 0 && html`<div class="row wrap profile-buses">
      ${Object.entries(buses).map(([key, name]) => html`<${Tag}>${busName(key)}: ${String(name)}<//>`)}
    </div>`}
    ${dialog}
    ${confirmDialog}
  <//>`;
}
