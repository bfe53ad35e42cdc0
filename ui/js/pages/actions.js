// The vocabulary of actions shared by the key and the controller editors: the
// names shown for the game's action identifiers, the names the engine gives in
// the player's language, and the catalogue of the buses' own script triggers.
import { useState, useEffect, useLayoutEffect, useRef } from '../../vendor/preact-htm.js';
import { call } from '../api.js';
import { t, language } from '../i18n.js';

export const KNOWN = {
  throttle: 'Throttle', brake: 'Brake', throttle_amplify: 'Throttle (full, kickdown)', clutch: 'Clutch',
  steering_left: 'Steer left', steering_right: 'Steer right', steering_neutral: 'Steering to centre',
  parking_brake_toggle: 'Parking brake', blinker_left_set: 'Indicator left', blinker_right_set: 'Indicator right',
  blinker_left_toggle: 'Indicator left (toggle)', blinker_right_toggle: 'Indicator right (toggle)',
  blinker_off: 'Indicators off', blinker_warn_toggle: 'Hazard lights', gear_up: 'Gear up (manual gearbox)',
  gear_down: 'Gear down (manual gearbox)', horn: 'Horn', kw_scheinwerfer_toggle: 'Headlights',
  kw_standlicht_toggle: 'Sidelights', kw_fernlicht_toggle: 'High beam', kw_m_enginestart: 'Starter',
  kw_wipermode_up: 'Wipers (next mode)', cp_batterietrennschalter_toggle: 'Battery / ignition', automatic_D: 'Gear D',
  automatic_N: 'Gear N (automatic gearbox)', automatic_R: 'Gear R (automatic gearbox)', kw_s_N: 'Gear N (manual gearbox)',
  kw_s_R: 'Gear R (manual gearbox)', bus_doorfront0: 'Front door (leaf 1)', bus_doorfront1: 'Front door (leaf 2)',
  bus_dooraft: 'Release rear doors', door_1: 'Door 1 (front), any bus', door_2: 'Door 2, any bus',
  door_3: 'Door 3, any bus', door_4: 'Door 4, any bus', doors_all: 'All doors, any bus',
  doors_release: 'Door release (passengers open), any bus', ticket_give: 'Sell the requested ticket',
  view_set_driver: "Driver's view", view_set_passenger: 'Passenger view', view_set_outside: 'Outside view',
  view_toggle_viewpoint: 'Next view', view_toggle_interior: 'Cabin and outside, one key',
  view_interiorcam_plus: 'Next interior camera', view_interiorcam_minus: 'Previous interior camera',
  view_reset_direction: 'Reset the view direction', view_reset_all_directions: 'Reset all view directions',
  head_tracking_recenter: 'Head tracking: centre again', view_look_left: 'Look left (hold)',
  view_look_right: 'Look right (hold)', view_look_up: 'Look up (hold)', view_look_down: 'Look down (hold)',
  vr_recenter: 'VR: Reset view', vr_toggle_desktop_mirror: 'VR: Monitor preview', vr_toggle_mode: 'VR: Switch VR / desktop',
  vr_toggle_navigator: 'VR: Toggle navigator', vr_position_navigator: 'VR: Position navigator', exit: 'Quit',
  pax_door_request: 'Passenger: request entry / exit', chat_open: 'Multiplayer: write in the chat',
  chat_toggle: 'Multiplayer: show / hide the chat', voice_nearby: 'Multiplayer voice: nearby players (hold)',
  voice_radio: 'Multiplayer voice: radio, whole session (hold)', sim_pause: 'Pause',
  open_menu: 'Open / close the main menu', open_menue: 'Open / close the quick menu (RUVO: Alt)',
  view_zoom_in: 'Zoom in', view_zoom_out: 'Zoom out', view_zoom_hold: 'Zoom while held',
  view_camera_keys_toggle: 'Free camera keys on/off (off: they work the bus)', radio_power: 'Radio: on / off',
  radio_next: 'Radio: next station', radio_previous: 'Radio: previous station', radio_volume_up: 'Radio: louder',
  radio_volume_down: 'Radio: quieter', screenshot: 'Screenshot', photo_mode: 'Photo mode', quicksave: 'Quicksave',
  clean_screen: 'Hide / show the whole interface', get_up: 'Get up from the seat (on foot)',
  toggel_mouse_ctrl: 'Toggle mouse steering', toggel_ctrler: 'Toggle game controllers',
};

const GEARS = ['R', '1', '2', '3', '4', '5', '6', '7', '8', '9', '10'];
export const H_GEARS = GEARS.map((gear) => `kw_s_${gear}_fest`);

export const PAD_ACTION_GROUPS = [
  ['Driving', ['horn', 'parking_brake_toggle', 'kw_m_enginestart', 'cp_batterietrennschalter_toggle', 'throttle_amplify']],
  ['Gearbox', ['gear_up', 'gear_down', 'automatic_D', 'automatic_N', 'automatic_R', ...H_GEARS]],
  ['Lights and indicators', ['blinker_left_set', 'blinker_right_set', 'blinker_off', 'blinker_left_toggle',
    'blinker_right_toggle', 'blinker_warn_toggle', 'kw_scheinwerfer_toggle', 'kw_fernlicht_toggle', 'kw_wipermode_up']],
  ['Doors and tickets', ['doors_all', 'door_1', 'door_2', 'door_3', 'door_4', 'doors_release', 'bus_doorfront0',
    'bus_doorfront1', 'bus_dooraft', 'ticket_give', 'pax_door_request']],
  ['Views', ['view_look_left', 'view_look_right', 'view_look_up', 'view_look_down', 'view_reset_direction',
    'view_reset_all_directions', 'view_toggle_viewpoint', 'view_toggle_interior', 'view_set_driver', 'view_set_passenger',
    'view_set_outside', 'view_interiorcam_plus', 'view_interiorcam_minus', 'view_zoom_in', 'view_zoom_out',
    'view_zoom_hold', 'view_camera_keys_toggle', 'head_tracking_recenter']],
  ['The game', ['open_menu', 'sim_pause', 'screenshot', 'quicksave', 'voice_nearby', 'voice_radio', 'toggel_ctrler',
    'toggel_mouse_ctrl', 'radio_power', 'radio_next', 'radio_previous', 'radio_volume_up', 'radio_volume_down',
    'clean_screen', 'get_up']],
];

// Actions of the game's own group, never offered for the bus's list.
const GAME_ONLY_PREFIXES = ['vr_', 'chat_', 'view_', 'toggel_'];
const GAME_ONLY_NAMES = new Set(['door_1', 'door_2', 'door_3', 'door_4', 'doors_all', 'doors_release', 'gear_up',
  'gear_down', 'sim_pause', 'open_menu', 'screenshot', 'photo_mode', 'quicksave', 'exit', 'voice_radio',
  'pax_door_request', 'head_tracking_recenter']);
export const GAME_ONLY = (action) => typeof action === 'string'
  && (GAME_ONLY_PREFIXES.some((p) => action.startsWith(p)) || GAME_ONLY_NAMES.has(action));

const hasOwn = (object, key) => Object.prototype.hasOwnProperty.call(object, key);
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
export const isKnown = (action) => typeof action === 'string' && hasOwn(KNOWN, action);
const H_GEAR_OF = new Map(H_GEARS.map((action, i) => [action, GEARS[i]]));

// The name cache: names in one language, the actions asked for, a version.
const cache = { lang: null, names: new Map(), asked: new Set() };
export let actionNamesVersion = 0;
const listeners = new Set();

function current() {
  if (cache.lang !== language) {
    cache.lang = language;
    cache.names = new Map();
    cache.asked = new Set();
    actionNamesVersion += 1;
  }
  return cache;
}

export function addActionNames(names, lang) {
  if (!isObject(names) || lang !== language) return;
  const names$ = current().names;
  for (const [action, name] of Object.entries(names)) {
    if (typeof name === 'string' && name !== '') names$.set(action.toLowerCase(), name);
  }
  actionNamesVersion += 1;
  for (const redraw of [...listeners]) redraw();
}

const DROPPED = new Set(['cp', 'kw', 'bus', 'toggle', 'mouse', 'lod']);

export function humanize(action) {
  const text = String(action);
  const spaced = text.replace(/(\p{Ll})(\p{Lu})|(\d)(\D)|(\D)(\d)/gu, (pair, a, b, c, d, e, f) => `${a ?? c ?? e} ${b ?? d ?? f}`);
  const words = spaced.split(/[_\-\s./\\]+/)
    .filter((w) => w !== '' && !DROPPED.has(w.toLowerCase()))
    .map((w) => (/\p{Ll}/u.test(w) ? w.toLowerCase() : w));
  const joined = words.length > 0 ? words.join(' ') : text;
  return joined.charAt(0).toUpperCase() + joined.slice(1);
}

export function actionText(action) {
  const a = typeof action === 'string' ? action : String(action ?? '');
  if (H_GEAR_OF.has(a)) return t('Gear {gear} (H-pattern)', { gear: H_GEAR_OF.get(a) });
  if (isKnown(a)) return t(KNOWN[a]);
  const named = current().names.get(a.toLowerCase());
  return named !== undefined ? named : humanize(a);
}

// Redraws the component when names arrive; asks the engine for the names of
// the given actions it has not been asked for in this language.
export function useActionNames(actions) {
  const [, bump] = useState(0);
  useLayoutEffect(() => {
    const redraw = () => bump((n) => n + 1);
    listeners.add(redraw);
    return () => listeners.delete(redraw);
  }, []);
  const wanted = [...new Set((Array.isArray(actions) ? actions : [])
    .filter((a) => typeof a === 'string' && a !== '' && !isKnown(a)))].sort();
  const key = JSON.stringify(wanted);
  const lang = language;
  useEffect(() => {
    const names = current();
    const ask = wanted.filter((a) => !names.asked.has(a.toLowerCase()));
    if (ask.length === 0) return;
    for (const a of ask) names.asked.add(a.toLowerCase());
    call('keyboard_actions', { lang, actions: ask })
      .then((answer) => addActionNames(isObject(answer) ? answer.labels : null, lang))
      .catch(() => {
        // Asked again with the next change, unless the language moved on meanwhile.
        if (cache.lang === lang) for (const a of ask) cache.asked.delete(a.toLowerCase());
      });
  }, [key, lang]);
}

// The catalogue of the buses' own triggers: read once, then again while the
// engine still scans the buses' scripts (not while a game runs).
export function useKeyCatalog(vehicles, running) {
  const [state, setState] = useState({ catalog: null, failed: false, scan: null });
  const actions = useRef(vehicles);
  actions.current = vehicles;
  const stamp = useRef('');
  const had = useRef(false);
  useEffect(() => {
    let live = true;
    let timer = null;
    let failures = 0;
    const ask = async () => {
      const lang = language;
      let answer;
      try {
        answer = await call('keyboard_actions', {
          lang, vehicles: Array.isArray(actions.current) ? actions.current : [], catalog: true, scan: !running, have: stamp.current,
        });
      } catch {
        if (!live) return;
        if (!had.current) {
          setState((s) => ({ ...s, failed: true }));
          return;
        }
        failures += 1;
        if (failures <= 4) timer = setTimeout(ask, 3000 * failures);
        return;
      }
      if (!live) return;
      failures = 0;
      const a = isObject(answer) ? answer : {};
      const scan = isObject(a.scan) ? a.scan : null;
      if (Array.isArray(a.options)) {
        const options = a.options.filter((o) => isObject(o) && typeof o.action === 'string' && o.action !== '');
        const catalog = {
          options,
          bus_files: Array.isArray(a.bus_files) ? a.bus_files.map((f) => String(f)) : [],
          stamp: typeof a.stamp === 'string' ? a.stamp : '',
        };
        had.current = true;
        stamp.current = catalog.stamp;
        addActionNames(Object.fromEntries(options.filter((o) => typeof o.label === 'string').map((o) => [o.action, o.label])), lang);
        setState((s) => ({ catalog, failed: false, scan: scan || s.scan }));
      } else {
        setState((s) => ({ ...s, scan: scan || s.scan }));
      }
      if (scan && !scan.complete && !running) timer = setTimeout(ask, 1000);
    };
    ask();
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [running]);
  return state;
}

// Every action offered to controller buttons, once each, in the form met first.
export function padActions(bindings, devices) {
  const seen = new Set();
  const out = [];
  const add = (action) => {
    if (typeof action !== 'string' || action === '' || seen.has(action.toLowerCase())) return;
    seen.add(action.toLowerCase());
    out.push(action);
  };
  for (const [, actions] of PAD_ACTION_GROUPS) actions.forEach(add);
  const vehicles = isObject(bindings) && Array.isArray(bindings.vehicles) ? bindings.vehicles : [];
  for (const b of vehicles) if (isObject(b)) add(b.action);
  for (const device of Array.isArray(devices) ? devices : []) {
    for (const button of isObject(device) && Array.isArray(device.buttons) ? device.buttons : []) {
      if (Array.isArray(button)) add(button[0]);
    }
  }
  return out;
}
