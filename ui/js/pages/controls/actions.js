// The vocabulary of actions shared by the key and the controller editors: the
// names shown for the game's action identifiers, the names the engine gives in
// the player's language, and the catalogue of the buses' own script triggers.
import { useState, useEffect, useLayoutEffect, useRef } from '../../../vendor/preact-htm.js';
import { call } from '../../api.js';
import { t, language, en } from '../../i18n.js';

export const KNOWN = {
  throttle: en('Throttle'), brake: en('Brake'), throttle_amplify: en('Throttle (full, kickdown)'), clutch: en('Clutch'),
  steering_left: en('Steer left'), steering_right: en('Steer right'), steering_neutral: en('Steering to centre'),
  parking_brake_toggle: en('Parking brake'), blinker_left_set: en('Indicator left'), blinker_right_set: en('Indicator right'),
  blinker_left_toggle: en('Indicator left (toggle)'), blinker_right_toggle: en('Indicator right (toggle)'),
  blinker_off: en('Indicators off'), blinker_warn_toggle: en('Hazard lights'), gear_up: en('Gear up (manual gearbox)'),
  gear_down: en('Gear down (manual gearbox)'), horn: en('Horn'), kw_scheinwerfer_toggle: en('Headlights'),
  kw_standlicht_toggle: en('Sidelights'), kw_fernlicht_toggle: en('High beam'), kw_m_enginestart: en('Starter'),
  kw_wipermode_up: en('Wipers (next mode)'), cp_batterietrennschalter_toggle: en('Battery / ignition'), automatic_D: en('Gear D'),
  automatic_N: en('Gear N (automatic gearbox)'), automatic_R: en('Gear R (automatic gearbox)'), kw_s_N: en('Gear N (manual gearbox)'),
  kw_s_R: en('Gear R (manual gearbox)'), bus_doorfront0: en('Front door (leaf 1)'), bus_doorfront1: en('Front door (leaf 2)'),
  bus_dooraft: en('Release rear doors'), door_1: en('Door 1 (front), any bus'), door_2: en('Door 2, any bus'),
  door_3: en('Door 3, any bus'), door_4: en('Door 4, any bus'), doors_all: en('All doors, any bus'),
  doors_release: en('Door release (passengers open), any bus'), ticket_give: en('Sell the requested ticket'),
  view_set_driver: en("Driver's view"), view_set_passenger: en('Passenger view'), view_set_outside: en('Outside view'),
  view_toggle_viewpoint: en('Next view'), view_toggle_interior: en('Cabin and outside, one key'),
  view_interiorcam_plus: en('Next interior camera'), view_interiorcam_minus: en('Previous interior camera'),
  view_reset_direction: en('Reset the view direction'), view_reset_all_directions: en('Reset all view directions'),
  head_tracking_recenter: en('Head tracking: centre again'), view_look_left: en('Look left (hold)'),
  view_look_right: en('Look right (hold)'), view_look_up: en('Look up (hold)'), view_look_down: en('Look down (hold)'),
  vr_recenter: en('VR: Reset view'), vr_toggle_desktop_mirror: en('VR: Monitor preview'), vr_toggle_mode: en('VR: Switch VR / desktop'),
  vr_toggle_navigator: en('VR: Toggle navigator'), vr_position_navigator: en('VR: Position navigator'), exit: en('Quit'),
  pax_door_request: en('Passenger: request entry / exit'), chat_open: en('Multiplayer: write in the chat'),
  chat_toggle: en('Multiplayer: show / hide the chat'), voice_nearby: en('Multiplayer voice: nearby players (hold)'),
  voice_radio: en('Multiplayer voice: radio, whole session (hold)'), sim_pause: en('Pause'),
  open_menu: en('Open / close the main menu'), open_menue: en('Open / close the quick menu (RUVO: Alt)'),
  view_zoom_in: en('Zoom in'), view_zoom_out: en('Zoom out'), view_zoom_hold: en('Zoom while held'),
  view_camera_keys_toggle: en('Free camera keys on/off (off: they work the bus)'), radio_power: en('Radio: on / off'),
  radio_next: en('Radio: next station'), radio_previous: en('Radio: previous station'), radio_volume_up: en('Radio: louder'),
  radio_volume_down: en('Radio: quieter'), screenshot: en('Screenshot'), photo_mode: en('Photo mode'), quicksave: en('Quicksave'),
  clean_screen: en('Hide / show the whole interface'), get_up: en('Get up from the seat (on foot)'),
  toggel_mouse_ctrl: en('Toggle mouse steering'), toggel_ctrler: en('Toggle game controllers'),
};

const GEARS = ['R', '1', '2', '3', '4', '5', '6', '7', '8', '9', '10'];
export const H_GEARS = GEARS.map((gear) => `kw_s_${gear}_fest`);

export const PAD_ACTION_GROUPS = [
  ['Driving', ['horn', 'parking_brake_toggle', 'kw_m_enginestart', 'cp_batterietrennschalter_toggle', 'throttle_amplify']],
  [en('Gearbox'), ['gear_up', 'gear_down', 'automatic_D', 'automatic_N', 'automatic_R', ...H_GEARS]],
  [en('Lights and indicators'), ['blinker_left_set', 'blinker_right_set', 'blinker_off', 'blinker_left_toggle',
    'blinker_right_toggle', 'blinker_warn_toggle', 'kw_scheinwerfer_toggle', 'kw_fernlicht_toggle', 'kw_wipermode_up']],
  [en('Doors and tickets'), ['doors_all', 'door_1', 'door_2', 'door_3', 'door_4', 'doors_release', 'bus_doorfront0',
    'bus_doorfront1', 'bus_dooraft', 'ticket_give', 'pax_door_request']],
  [en('Views'), ['view_look_left', 'view_look_right', 'view_look_up', 'view_look_down', 'view_reset_direction',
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
