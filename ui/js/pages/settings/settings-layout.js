// Where each row of the settings table goes: its token and id, the groups
// (sub-tabs) of each tab, the entries, visibility, favourites and the search
// text. Nothing here draws.
import { SETTINGS_TABS } from './settings-schema.js';
import { en } from '../../i18n.js';

const CUSTOM_LABELS = {
  profiles: en('Profiles'),
  preset: en('Quality preset'),
  optimise: 'Optimise for my PC',
  nvidia_dlss_install: en('NVIDIA DLSS runtime (optional)'),
  theme: en('Launcher theme'),
  launcher_layout: en('Launcher layout'),
  launcher_size: en('Launcher size'),
  corner: en('Corner'),
  version: en('Updates'),
  reset: en('Reset'),
  support: en('Support'),
  radio: en('Radio stations'),
};

const text = (v) => typeof v === 'string';

export function settingToken(row) {
  if (text(row.key)) return row.key;
  if (text(row.id) && row.id !== '') return `@${row.id}`;
  if (row.type === 'section') return `#${String(row.title).replace(/ /g, '_')}`;
  return row.label || row.text || '';
}

export const settingId = (tab, row) => `${tab.id}:${settingToken(row)}`;

export function settingLabel(row) {
  if (row.label) return row.label;
  if (row.type === 'custom' && Object.prototype.hasOwnProperty.call(CUSTOM_LABELS, row.id)) return CUSTOM_LABELS[row.id];
  if (row.type === 'section' && row.title) return row.title;
  return '';
}

export const isSettingControl = (row) => row.type !== 'section' && row.type !== 'note';

const GROUPS = {
  graphics: [
    ['display', en('Display'), 'fullscreen resolution vsync max_fps graphics_api mx_graphics sim_thread'],
    ['quality', en('Quality'), 'graphics @preset msaa upscaler @nvidia_dlss_install upscale_quality fsr_quality fsr_sharpness dlss_sharpness render_scale anisotropy detail_textures led_glow led_mips'],
    ['lighting', en('Lighting'), 'ray_tracing shadow_size ssao shadows shadow_casters night_brightness shadow_blobs reflections road_glare traffic_headlights street_light light_shadows light_glow puddles'],
    ['weather', en('Weather & effects'), 'clouds cloud_quality cloud_shadows rain_quality vehicle_smoke windy_trees detailed_trees road_snow'],
    ['mirrors', en('Mirrors'), 'mirror_*'],
    ['resources', en('World & memory'), '#World_&_memory view_distance max_obj_dist min_obj_size video_memory texture_compression gpu_texture_compression @optimise'],
    ['profiles', en('Profiles'), '#Profiles @profiles'],
  ],
  driving: [
    ['keyboard', en('Keyboard & mouse'), '#Keyboard_&_mouse drive_keys steering_linear old_steering red_steer_spd blinker_cancel brake_hold key_pedal_speed auto_clutch auto_shift'],
    ['mouse', en('Mouse'), 'mouse_*'],
    ['wheel', en('Wheel and pedals'), '#Wheel_and_pedals wheel_* cab_wheel_rotation pedal_* momentary_gears arrows_switch_cams ctrl_background'],
    ['gamepad', 'Gamepad', '#Gamepad pad_*'],
    ['feedback', 'Force feedback', '#Force_feedback ff_*'],
    ['touch', en('Touch controls'), '#Touch_controls touch_*'],
  ],
  camera: [
    ['view', en("Driver's view"), 'look_* right_stick_look hands_in_cab alt_view mirror_hud precision_zoom zoom_* flashlight_cursor'],
    ['seat', en('Seat position'), '#Seat_position seat_*'],
    ['movement', en('A head at rest'), '#A_head_at_rest head_idle* steer_look* head_movement driverview_smooth'],
    ['outside', en('Outside views'), 'camera_collision driver'],
    ['tracking', en('Head tracking'), '#Head_tracking #Rotation #Position head_tracking* tobii_edges'],
    ['triple', en('Triple screen'), '#Triple_screen triple_*'],
    ['vr', en('Virtual reality'), '#Virtual_reality vr*'],
  ],
  sound: [
    ['volume', en('Volume'), 'volume vol_* doppler ambient pax_voices'],
    ['radio', en('Radio stations'), 'radio_* @radio'],
    ['voice', en('Voice chat in multiplayer'), '#Voice_chat_in_multiplayer voice_*'],
  ],
  gameplay: [
    ['passengers', en('Passengers'), 'boarding standing_chance passenger_* character_models exact_fare pax_* auto_announce'],
    ['traffic', en('Traffic'), '#Traffic ai_*'],
    ['simulation', en('Simulation'), 'maintenance collision_* realistic_road_physics use_real_* time_* metar_sync get_up full_tank trip_summary'],
  ],
  general: [
    ['appearance', en('Interface'), '@theme @launcher_layout @launcher_size language machine_translation launcher_rest ui_* tooltips'],
    ['hud', en('Information on screen'), 'show_fps perf_overlay notes* chat* name_tags photo_mode'],
    ['online', en('Online'), 'discord_* disable_plugins presence hardware_id'],
    ['navigator', en('Navigator'), '#Navigator navigator nav_* @corner'],
    ['updates', en('Updates'), 'update_* @version'],
    ['support', en('Support & reset'), '#Reset #Support @reset @support'],
  ],
};

const DEFAULT_GROUP = { graphics: 'quality', driving: 'keyboard', camera: 'view', sound: 'volume', gameplay: 'passengers', general: 'appearance' };

// Buttons no pattern claims, by what they open or reset.
const BUTTON_GROUPS = { 'Reset wheel settings': 'wheel', 'Reset the seat position': 'seat', 'Reset head-tracking axes': 'tracking', 'Change the VR keys': 'vr' };

const matches = (pattern, token) => (pattern.endsWith('*') ? token.startsWith(pattern.slice(0, -1)) : token === pattern);

export function settingsGroups(tab) {
  const list = GROUPS[tab.id];
  const cols = Array.isArray(tab.cols) ? tab.cols : [];
  if (!list) return cols.map((col, i) => ({ id: String(i), label: col.title, rows: [...col.rows] })).filter((g) => g.rows.length > 0);
  const groups = list.map(([id, label, patterns]) => ({ id, label, patterns: patterns.split(' '), rows: [] }));
  const byId = (id) => groups.find((g) => g.id === id);
  const fallback = byId(DEFAULT_GROUP[tab.id]) || groups[0];
  for (const col of cols) {
    let previous = groups.find((g) => g.label === col.title) || fallback;
    for (const row of col.rows) {
      const token = settingToken(row);
      let target = groups.find((g) => g.patterns.some((p) => matches(p, token)));
      if (!target && row.type === 'button') {
        if (row.controls === 1) target = byId('wheel');
        else if (Object.prototype.hasOwnProperty.call(BUTTON_GROUPS, row.label)) target = byId(BUTTON_GROUPS[row.label]);
      }
      if (!target) target = row.type === 'note' || row.type === 'section' ? previous : fallback;
      target.rows.push(row);
      previous = target;
    }
  }
  return groups.filter((g) => g.rows.length > 0).map(({ id, label, rows }) => ({ id, label, rows }));
}

export const allGroups = Object.fromEntries(SETTINGS_TABS.map((tab) => [tab.id, settingsGroups(tab)]));

export const entries = SETTINGS_TABS.flatMap((tab) => allGroups[tab.id].flatMap((group) => group.rows.map((row, i) => ({
  tab, group, row, id: settingId(tab, row), key: `${tab.id}:${group.id}:${i}`,
}))));

export function isSettingVisible(row, settings, platform, { onPhone = platform === 'android', desktop = true } = {}) {
  if (row.type === 'custom' && row.id === 'launcher_layout' && onPhone) return false;
  if (row.type === 'custom' && row.id === 'launcher_size' && !desktop) return false;
  // The AI-lists editor is not offered on phones.
  if (row.page === 'ailists' && onPhone) return false;
  if (typeof row.when !== 'function') return true;
  return !!row.when(settings || {}, platform);
}

export const FAVOURITES_KEY = 'settings-favourites';
export const DEFAULT_FAVOURITES = ['graphics:resolution', 'graphics:max_fps', 'sound:volume', 'driving:wheel_range'];

// Stored text to a set of setting ids; anything unreadable is no favourite.
export function readFavourites(stored) {
  let value;
  try {
    value = JSON.parse(stored);
  } catch {
    return new Set();
  }
  return new Set(Array.isArray(value) ? value.filter(text) : []);
}

// Decomposed, the combining marks U+0300 to U+036F removed, lower case.
export const fold = (value) => String(value).normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();

export const queryWords = (query) => fold(query).split(/\s+/).filter((w) => w !== '');

export const helpOf = (row, settings) => {
  const help = typeof row.help === 'function' ? row.help(settings || {}) : row.help;
  return text(help) ? help : '';
};

// The folded text a search looks in: label, help, tab and group in English,
// then their translations, then the key.
export function haystack(entry, settings, translate) {
  const parts = [settingLabel(entry.row), helpOf(entry.row, settings), entry.tab.label, entry.group.label];
  const own = parts.filter((p) => p !== '');
  const words = [...own, ...own.map((p) => translate(p))];
  if (text(entry.row.key)) words.push(entry.row.key);
  return fold(words.join(' '));
}

export const matchesQuery = (hay, words) => words.every((w) => hay.includes(w));
