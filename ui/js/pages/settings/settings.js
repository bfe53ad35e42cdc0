// The Settings page: the navigation over the settings table, each row drawn
// by its kind (setting-row.js), and the page's own custom rows.
import { html } from '../../../vendor/preact-htm.js';
import { useConfirm } from '../../ui.js';
import { CUSTOM, Row } from './setting-row.js';
import { SettingsNavigation } from './settings-navigation.js';
import {
  PresetRow, NvidiaDlssInstall, ThemeRow, LauncherLayoutRow, LauncherSizeRow, CornerRow, VersionRow, ResetRow, SupportRow,
} from './settings-rows.js';
import { ProfilesBlock } from './graphics-profiles.js';
import { RadioStations } from './radio-stations.js';
import { OptimiseBlock } from './optimise.js';

// The Settings page's own rows.
const drawn = (Component) => ({ ask, compact }) => html`<${Component} ask=${ask} compact=${compact} />`;
Object.assign(CUSTOM, {
  preset: drawn(PresetRow),
  optimise: drawn(OptimiseBlock),
  nvidia_dlss_install: drawn(NvidiaDlssInstall),
  profiles: drawn(ProfilesBlock),
  theme: drawn(ThemeRow),
  launcher_layout: drawn(LauncherLayoutRow),
  launcher_size: drawn(LauncherSizeRow),
  corner: drawn(CornerRow),
  version: drawn(VersionRow),
  reset: drawn(ResetRow),
  support: drawn(SupportRow),
  radio: drawn(RadioStations),
});

export function SettingsPage() {
  const [ask, dialog] = useConfirm();
  return html`<${SettingsNavigation} Row=${Row} ask=${ask} />${dialog}`;
}
