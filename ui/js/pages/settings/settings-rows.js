// The Settings page's own rows: those that do more than store one value.
import { html, useState, useEffect, useRef } from '../../../vendor/preact-htm.js';
import { S, toast, remember, useStore } from '../../store.js';
import { call } from '../../api.js';
import { t, en } from '../../i18n.js';
import { saveSettings, applyTheme, launcherLayout, launcherSize, LAUNCHER_LAYOUTS, LAUNCHER_SIZES, fitWindow } from '../../data.js';
import { themeChoice } from '../../data/settings.js';
import { UpdateRow } from '../../updates.js';
import { Button, Select } from '../../ui.js';
import { VersionsDialog } from './versions.js';
import { Name, same } from './setting-row.js';

// The addresses the rows open: the project's own pages and the vendor's.
export const SOURCE_URL = 'https://github.com/kelvara/launcher';
export const PRIVACY_URL = 'https://kelvara.org/privacy';
export const NGX_LICENSE_URL = 'https://github.com/NVIDIA/DLSS/blob/main/LICENSE.txt';
export const STREAMLINE_LICENSE_URL = 'https://github.com/NVIDIA-RTX/Streamline/blob/main/license.txt';
export const STREAMLINE_RELEASE_URL = 'https://github.com/NVIDIA-RTX/Streamline/releases/tag/v2.14.1';

const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const settingsNow = () => (isObject(S.settings) ? S.settings : {});

function openLink(url) {
  call('open_url', { url }).catch((e) => toast(t(message(e)), 'error'));
}

function ChoiceRow({ label, help, value, options, onChange }) {
  return html`<div class="setting-row">
    <${Name} label=${label} help=${help} />
    <div class="setting-control"><${Select} value=${value} options=${options} onChange=${onChange} /></div>
  </div>`;
}

// The first preset whose every setting agrees with the settings; "" for none.
export function presetOf(presets, settings) {
  const found = presets.find((p) => isObject(p.settings) && Object.entries(p.settings).every(([k, v]) => same(settings[k], v)));
  return found ? String(found.name) : '';
}

export function PresetRow() {
  useStore();
  const [presets, setPresets] = useState([]);
  useEffect(() => {
    let live = true;
    call('graphics_presets').then((answer) => {
      if (live && Array.isArray(answer)) setPresets(answer.filter((p) => isObject(p) && typeof p.name === 'string'));
    }, () => {});
    return () => { live = false; };
  }, []);
  const options = [...presets.map((p) => [p.name, p.name]), ['', 'Custom']];
  const pick = (name) => {
    const preset = presets.find((p) => p.name === name);
    if (name !== '' && preset && isObject(preset.settings)) saveSettings(preset.settings);
  };
  return html`<${ChoiceRow} label="Quality preset" value=${presetOf(presets, settingsNow())} options=${options} onChange=${pick} />`;
}

const THEMES = [['dark', en('Dark')], ['light', en('Light theme')], ['system', en('System')]];

export function ThemeRow() {
  useStore();
  // The data layer may rewrite the stored choice to follow the game's theme.
  const engine = settingsNow().ui_theme;
  const [value, setValue] = useState(themeChoice);
  useEffect(() => setValue(themeChoice()), [engine]);
  const pick = (choice) => {
    remember('theme', choice);
    setValue(choice);
    applyTheme().catch(() => {});
  };
  return html`<${ChoiceRow} label="Launcher theme" value=${value} options=${THEMES} onChange=${pick} />`;
}

export function LauncherLayoutRow() {
  const [value, setValue] = useState(launcherLayout);
  const pick = (choice) => {
    remember('launcher_layout', choice);
    setValue(choice);
    applyTheme().catch(() => {});
  };
  return html`<${ChoiceRow} label="Launcher layout" value=${value} options=${LAUNCHER_LAYOUTS} onChange=${pick} />`;
}

export function LauncherSizeRow({ compact }) {
  const [value, setValue] = useState(launcherSize);
  const pick = (choice) => {
    remember('launcher_size', choice);
    setValue(choice);
    fitWindow();
  };
  return html`<${ChoiceRow} label="Launcher size" help=${compact ? '' : en('Grows with the window; this sets how big it is')}
    value=${value} options=${LAUNCHER_SIZES} onChange=${pick} />`;
}

const CORNERS = [['top-left', en('Top left')], ['top-right', en('Top right')], ['bottom-left', en('Bottom left')], ['bottom-right', en('Bottom right')]];

export function CornerRow() {
  useStore();
  const stored = settingsNow().navigator_corner;
  const corner = CORNERS.some(([c]) => c === stored) ? stored : 'bottom-left';
  return html`<div class="setting-row">
    <${Name} label="Corner" />
    <div class="setting-control">
      <div class="corner-picture">
        ${CORNERS.map(([c, name]) => html`<button type="button" class=${`corner-spot${c === corner ? ' on' : ''}`} data-corner=${c}
          title=${t(name)} aria-label=${t(name)} aria-pressed=${c === corner ? 'true' : 'false'}
          onClick=${() => saveSettings({ navigator_corner: c })}></button>`)}
      </div>
    </div>
  </div>`;
}

export function VersionRow() {
  useStore();
  const [choosing, setChoosing] = useState(false);
  const boot = isObject(S.boot) ? S.boot : {};
  const version = typeof boot.version === 'string' ? boot.version : '';
  return html`<${UpdateRow} />
    <div class="version-line row">
      <span class="grow muted">${t('This is Kelvara {version}', { version })}</span>
      ${boot.versions && html`<${Button} small label="Choose a version…" onClick=${() => setChoosing(true)} />`}
      <${Button} kind="ghost" small onClick=${() => openLink(SOURCE_URL)}>${SOURCE_URL.replace(/^[a-z]+:\/\//, '')}<//>
      <${Button} kind="ghost" small label="Privacy" onClick=${() => openLink(PRIVACY_URL)} />
    </div>
    ${choosing && html`<${VersionsDialog} onClose=${() => setChoosing(false)} />`}`;
}

export function ResetRow({ ask }) {
  const press = async () => {
    const yes = await ask({
      title: en('Reset every setting?'),
      text: en('Graphics, sound, controllers and game settings go back to how they came. The language, the drivers, the key bindings and the game folder stay.'),
      yes: en('Reset'),
      danger: true,
    });
    if (!yes) return;
    let defaults;
    try {
      defaults = await call('settings_defaults');
    } catch (e) {
      toast(t(message(e)), 'error');
      return;
    }
    const whole = { ...(isObject(defaults) ? defaults : {}) };
    const language = settingsNow().language;
    if (language !== undefined) whole.language = language;
    if (await saveSettings(whole, true)) toast(t('Every setting is back to how it came.'), 'ok');
  };
  return html`<${Button} kind="danger" label="Reset all settings..." onClick=${press} />`;
}

export function SupportRow() {
  const [busy, setBusy] = useState(false);
  const live = useRef(true);
  useEffect(() => () => { live.current = false; }, []);
  const press = async () => {
    setBusy(true);
    try {
      const path = await call('support_package');
      toast(t('Support package saved: {path}', { path: String(path) }), 'ok', 10000);
    } catch (e) {
      toast(t(message(e)), 'error');
    } finally {
      if (live.current) setBusy(false);
    }
  };
  return html`<${Button} icon="download" label=${busy ? 'Writing the support package…' : 'Support package'} disabled=${busy} onClick=${press} />`;
}

const DLSS_CONSENT = en("I have read and agree to NVIDIA's applicable Streamline and RTX/NGX license terms. The launcher will download the SDK directly from NVIDIA and install the four verified DLSS DLLs plus notices.");

export function NvidiaDlssInstall() {
  const [status, setStatus] = useState(null);
  const [problem, setProblem] = useState('');
  const [agreed, setAgreed] = useState(false);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    let live = true;
    call('nvidia_dlss_status').then((answer) => live && setStatus(isObject(answer) ? answer : {}),
      (e) => live && setProblem(message(e)));
    return () => { live = false; };
  }, []);
  if (status && !status.installed && (!status.rtx || !status.supported)) return null;
  const install = async () => {
    setBusy(true);
    setProblem('');
    try {
      const answer = await call('nvidia_dlss_install', { acceptedTerms: true });
      if (!isObject(answer) || !answer.installed) {
        setProblem(t('The NVIDIA runtime was not found after installation'));
        setBusy(false);
        return;
      }
      toast(t('NVIDIA DLSS installed. Restarting the launcher to refresh available upscalers.'), 'ok');
      window.location.reload();
    } catch (e) {
      setProblem(message(e));
      setBusy(false);
    }
  };
  const line = !status ? en('Checking NVIDIA DLSS files…')
    : status.installed ? en('NVIDIA DLSS runtime is installed.') : en('DLSS files are not installed. The game works without them.');
  return html`<div class="dlss-block">
    <${Name} label="NVIDIA DLSS runtime (optional)"
      help=${en('Not included with Kelvara. Installs NVIDIA\'s own DLLs only after your approval. Windows, NVIDIA RTX and a game restart required.')} />
    <div class="dlss-status muted">${t(line)}</div>
    <div class="row">
      <${Button} kind="ghost" small label="NVIDIA RTX/NGX license" onClick=${() => openLink(NGX_LICENSE_URL)} />
      <${Button} kind="ghost" small label="Streamline MIT license" onClick=${() => openLink(STREAMLINE_LICENSE_URL)} />
    </div>
    <${Button} kind="ghost" small label="View official NVIDIA SDK 2.14.1" onClick=${() => openLink(STREAMLINE_RELEASE_URL)} />
    ${status && !status.installed && html`<label class="dlss-consent">
        <input type="checkbox" checked=${agreed} onChange=${(e) => setAgreed(e.currentTarget.checked)} />
        <span>${t(DLSS_CONSENT)}</span>
      </label>
      <${Button} kind="primary" label=${busy ? 'Downloading and verifying NVIDIA DLSS…' : 'Install NVIDIA DLSS'}
        disabled=${!agreed || busy || !status.supported || !status.rtx} onClick=${install} />`}
    ${problem && html`<div class="dlss-problem">${problem}</div>`}
  </div>`;
}
