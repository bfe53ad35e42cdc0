// The Plugins page: the engine's plugins in the game's plugins folders, each
// with its switch, what the last game reported and its settings form; the
// second tab browses the plugin catalog (plugins-catalog.js).
import { html, useState, useEffect } from '../../../vendor/preact-htm.js';
import { S, useStore, toast } from '../../store.js';
import { call } from '../../api.js';
import { t, en } from '../../i18n.js';
import { Button, Card, Spinner, Empty, Notice, Tag, Toggle, Tabs, PageHead, Icon, Input, Field, Slider, Select, Dialog } from '../../ui.js';
import { cached, reread } from '../../data.js';
import { list, text } from '../../data/names.js';
import { CatalogTab } from './plugins-catalog.js';

const KIND = { lua: 'Lua', rop: '.rop', rpl: 'RUVO' };
const STATE = {
  loaded: { tag: 'ok', text: en('Ran in the last game') },
  failed: { tag: 'danger', text: en('Did not load in the last game') },
  switched_off: { tag: 'warn', text: en('Stopped in the last game after errors') },
};
const MAX_TEXT = 256;

const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const has = (object, key) => Object.prototype.hasOwnProperty.call(object, key);

export function settingValue(setting, values) {
  const key = setting && typeof setting.key === 'string' ? setting.key : '';
  const saved = isObject(values) && has(values, key) ? values[key] : undefined;
  return saved == null ? (setting ? setting.default : undefined) : saved;
}

export const readPlugins = () => reread('plugins', 'plugins_status').catch(() => {});

const finite = (v, fallback) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);

function SettingControl({ setting, value, onChange }) {
  const label = text(setting.label) || text(setting.key);
  if (setting.type === 'bool') return html`<${Toggle} checked=${!!value} onChange=${onChange} label=${label} />`;
  if (setting.type === 'number') {
    let min = finite(setting.min, 0);
    let max = finite(setting.max, 100);
    // Bounds the wrong way round are read as meant the other way.
    if (min > max) [min, max] = [max, min];
    const step = finite(setting.step, 0) > 0 ? setting.step : 'any';
    const v = Math.min(max, Math.max(min, finite(Number(value), min)));
    return html`<${Slider} label=${label} value=${v} min=${min} max=${max} step=${step} onChange=${onChange} />`;
  }
  if (setting.type === 'choice') {
    const choices = list(setting.choices).map((c) => String(c));
    return html`<${Field} label=${label}><${Select} raw value=${value == null ? '' : String(value)} options=${choices} onChange=${onChange} /><//>`;
  }
  return html`<${Field} label=${label}>
    <${Input} value=${value == null ? '' : String(value).slice(0, MAX_TEXT)} maxLength=${MAX_TEXT}
      onInput=${(v) => onChange(v.slice(0, MAX_TEXT))} />
  <//>`;
}

function SettingsDialog({ plugin, onClose }) {
  const settings = list(plugin.settings).filter((s) => isObject(s) && typeof s.key === 'string');
  const [values, setValues] = useState(() => Object.fromEntries(settings.map((s) => [s.key, settingValue(s, plugin.values)])));
  const [saving, setSaving] = useState(false);
  const save = async () => {
    setSaving(true);
    try {
      await call('plugin_settings_save', { name: plugin.name, values });
    } catch (e) {
      toast(t(message(e)), 'error');
      setSaving(false);
      return;
    }
    toast(t('Saved'), 'ok');
    readPlugins();
    onClose();
  };
  return html`<${Dialog} title=${text(plugin.title) || plugin.name} modal onClose=${onClose} class="plugin-settings"
      footer=${html`<${Button} label="Cancel" onClick=${onClose} />
        <${Button} kind="primary" label="Save" disabled=${saving} onClick=${save} />`}>
    <div class="plugin-form">
      ${settings.map((s) => html`<${SettingControl} key=${s.key} setting=${s} value=${values[s.key]}
        onChange=${(v) => setValues((now) => ({ ...now, [s.key]: v }))} />`)}
    </div>
  <//>`;
}

function PluginRow({ plugin, busy, onSwitch, onSettings }) {
  const title = text(plugin.title) || plugin.name;
  const on = plugin.enabled !== false;
  const state = on && typeof plugin.state === 'string' && has(STATE, plugin.state) ? STATE[plugin.state] : null;
  const kind = has(KIND, plugin.kind) ? t(KIND[plugin.kind]) : text(plugin.kind);
  const sub = [kind, plugin.catalog ? `v${text(plugin.catalog)}` : '', text(plugin.path)].filter(Boolean).join(' - ');
  const error = on && state ? text(plugin.error) : '';
  return html`<div class="plugin-row" data-name=${plugin.name}>
    <${Icon} name=${state && state.tag === 'danger' ? 'alert' : 'puzzle'} size=${20} />
    <div class="plugin-text">
      <span class=${on ? '' : 'muted'}><b>${title}</b></span>
      <span class="plugin-sub muted ellipsis" title=${text(plugin.path)}>${sub}</span>
      ${state && html`<span class="row wrap"><${Tag} kind=${state.tag}>${t(state.text)}<//>
        ${error && html`<span class="danger-text">${error}</span>`}</span>`}
    </div>
    <div class="plugin-tools">
      ${busy && html`<${Spinner} />`}
      ${list(plugin.settings).length > 0 && html`<${Button} small icon="sliders" label="Settings" onClick=${onSettings} />`}
      <${Toggle} checked=${on} disabled=${busy} onChange=${onSwitch} />
    </div>
  </div>`;
}

function InstalledTab({ status }) {
  const [busy, setBusy] = useState({});
  const [open, setOpen] = useState(null);
  const plugins = list(status && status.plugins).filter((p) => isObject(p) && typeof p.name === 'string');
  const dirs = list(status && status.dirs).filter((d) => typeof d === 'string');
  const flip = async (plugin, on) => {
    setBusy((b) => ({ ...b, [plugin.name]: true }));
    try {
      await call('plugin_set_enabled', { name: plugin.name, on });
      toast(t(on ? '{name} switched on' : '{name} switched off', { name: text(plugin.title) || plugin.name }), 'ok');
      await readPlugins();
    } catch (e) {
      toast(t(message(e)), 'error');
    } finally {
      setBusy((b) => ({ ...b, [plugin.name]: false }));
    }
  };
  const openFolder = () => call('open_path', { path: dirs[0] }).catch((e) => toast(t(message(e)), 'error'));
  const shown = open && plugins.find((p) => p.name === open);
  return html`<${Card} title="Installed" class="plugins-card"
      actions=${dirs.length > 0 && html`<${Button} small icon="folder" label="Plugins folder" onClick=${openFolder} />`}>
    ${!status && html`<${Spinner} />`}
    ${status && plugins.length === 0 && html`<${Empty} icon="puzzle" text="No plugin yet. Put a .lua file, a plugin folder or a .rop file into the plugins folder." />`}
    ${plugins.map((p) => html`<${PluginRow} key=${p.name} plugin=${p} busy=${!!busy[p.name]}
      onSwitch=${(v) => flip(p, v)} onSettings=${() => setOpen(p.name)} />`)}
    ${shown && html`<${SettingsDialog} plugin=${shown} onClose=${() => setOpen(null)} />`}
  <//>`;
}

export function PluginsPage() {
  useStore();
  const [tab, setTab] = useState('installed');
  useEffect(() => {
    cached('plugins', 'plugins_status');
  }, []);
  const status = S.cache.plugins;
  const failure = S.readError.plugins || (status && status.error) || '';
  return html`<div class="plugins-page">
    <${PageHead} title="Plugins" text="Lua and RUVO plugins in the game's plugins folders. One switched off here is left out of the next game; its files and settings stay." />
    ${S.settings && S.settings.disable_plugins === true && html`<${Notice} kind="warn">${t('Plugins are disabled in Settings, so none of them runs.')}<//>`}
    <${Tabs} value=${tab} options=${[['installed', 'Installed'], ['browse', 'Browse']]} onChange=${setTab} />
    ${failure && tab === 'installed' && html`<${Notice} kind="danger">${t(failure)}<//>`}
    ${tab === 'installed' ? html`<${InstalledTab} status=${status && !status.error ? status : (failure ? {} : null)} />` : html`<${CatalogTab} />`}
  </div>`;
}
