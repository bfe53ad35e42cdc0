// Keys as the game's keyboard file knows them: the browser's key codes mapped
// to DirectInput key codes, their names, and the stock bindings of RUVO 2.
import { t, en } from '../../i18n.js';

export const KEY_HOLD = 1;
export const KEY_SHIFT = 2;
export const KEY_CTRL = 4;
export const KEY_ALT = 8;
export const CHORD = KEY_SHIFT | KEY_CTRL | KEY_ALT;

const LETTERS = { Q: 16, W: 17, E: 18, R: 19, T: 20, Y: 21, U: 22, I: 23, O: 24, P: 25, A: 30, S: 31, D: 32, F: 33,
  G: 34, H: 35, J: 36, K: 37, L: 38, Z: 44, X: 45, C: 46, V: 47, B: 48, N: 49, M: 50 };
const NUMPAD = { 7: 71, 8: 72, 9: 73, 4: 75, 5: 76, 6: 77, 1: 79, 2: 80, 3: 81, 0: 82 };

// Browser key code -> DirectInput key code.
export const KEYS = {
  Escape: 1,
  ...Object.fromEntries([1, 2, 3, 4, 5, 6, 7, 8, 9, 0].map((d, i) => [`Digit${d}`, i + 2])),
  Minus: 12, Equal: 13, Backspace: 14, Tab: 15,
  ...Object.fromEntries(Object.entries(LETTERS).map(([l, c]) => [`Key${l}`, c])),
  BracketLeft: 26, BracketRight: 27, Enter: 28, ControlLeft: 29, ControlRight: 157,
  Semicolon: 39, Quote: 40, Backquote: 41, ShiftLeft: 42, ShiftRight: 54, Backslash: 43,
  Comma: 51, Period: 52, Slash: 53, NumpadMultiply: 55, AltLeft: 56, AltRight: 184, Space: 57, CapsLock: 58,
  ...Object.fromEntries([1, 2, 3, 4, 5, 6, 7, 8, 9, 10].map((n) => [`F${n}`, 58 + n])),
  F11: 87, F12: 88, F13: 100, F14: 101, F15: 102,
  NumLock: 69, ScrollLock: 70,
  ...Object.fromEntries(Object.entries(NUMPAD).map(([n, c]) => [`Numpad${n}`, c])),
  NumpadSubtract: 74, NumpadAdd: 78, NumpadDecimal: 83, NumpadEqual: 141, NumpadEnter: 156, NumpadDivide: 181,
  IntlBackslash: 86, PrintScreen: 183, Pause: 197, Home: 199, End: 207, PageUp: 201, PageDown: 209,
  ArrowUp: 200, ArrowDown: 208, ArrowLeft: 203, ArrowRight: 205, Insert: 210, Delete: 211,
  MetaLeft: 219, MetaRight: 220, ContextMenu: 221,
};

// Shift, Ctrl and Alt on either side, bound alone.
export const BOTH_SIDES = { Shift: 90, Ctrl: 91, Alt: 92 };
export const MOUSE_SCAN = { 3: 1004, 4: 1005 };
export const MODIFIER_CODES = new Set(['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight',
  'MetaLeft', 'MetaRight', 'OSLeft', 'OSRight']);

const SIGNS = { Period: '.', Comma: ',', Minus: '-', Equal: '=', Slash: '/', Semicolon: ';' };
const nameOfCode = (code) => {
  if (Object.prototype.hasOwnProperty.call(SIGNS, code)) return SIGNS[code];
  if (code === 'MetaLeft') return 'SuperLeft';
  if (code === 'MetaRight') return 'SuperRight';
  return code.replace(/^(Key|Digit)/, '').replace(/^Numpad/, 'Num').replace(/^Arrow/, '');
};

export const NAME_OF = new Map([
  ...Object.entries(KEYS).map(([code, dik]) => [dik, nameOfCode(code)]),
  [90, 'Shift'], [91, 'Ctrl'], [92, 'Alt'], [1004, en('Mouse 4')], [1005, en('Mouse 5')],
]);
const TRANSLATED = new Set([1004, 1005]);

const whole = (v) => (typeof v === 'number' && Number.isInteger(v) ? v : 0);

// The parts a key is written in: modifiers, then the key's name.
export function keyParts(binding) {
  const code = whole(binding && binding.scan_code);
  if (code === 0) return [];
  const modifier = whole(binding.modifier);
  const parts = [];
  if (modifier & KEY_SHIFT) parts.push('Shift');
  if (modifier & KEY_CTRL) parts.push('Ctrl');
  if (modifier & KEY_ALT) parts.push('Alt');
  const name = NAME_OF.get(code);
  parts.push(name === undefined ? t('scan {code}', { code }) : TRANSLATED.has(code) ? t(name) : name);
  return parts;
}

export function keyName(binding) {
  const parts = keyParts(binding);
  return parts.length > 0 ? parts.join('+') : t('(unbound)');
}

const GAME = 'debug_start_bench2 48/6, sim_pause 25, debug_window 1/2, open_mainmenue 1, exit 16/4, view_toggle_viewpoint 31, '
  + 'view_set_driver 59, view_set_passenger 60, view_set_outside 61, view_set_map 62, view_set_ego 87, view_set_schedule 210/1, '
  + 'view_set_ticketselling 199/1, view_reset_direction 46, view_reset_all_directions 57, view_interiorcam_minus 203, '
  + 'view_interiorcam_plus 205, view_toggle_informationdisplay 21/2, screenshot 25/6, toggel_ctrler 37, toggel_mouse_ctrl 24, '
  + 'open_menue 92, debug_threadcalc 88/4, scendes_grabmode 34, scendes_rotmode 19, scendes_set_x 45, scendes_set_y 44, '
  + 'scendes_set_z 21, scendes_enter 28, scendes_cancel 1, scendes_aitraffic_desel 90/3, scendes_aitraffic_deact 91/5, '
  + 'scendes_new 49, scendes_delete 211, scendes_nodechange_pri 67, scendes_rast_strg 91/4, ego_forward 17/1, quicksave 31/4';
const VEHICLES = 'throttle 72/1, brake 80/1, throttle_amplify 78/1, clutch 15/1, steering_left 75/1, steering_neutral 76/1, '
  + 'steering_right 77/1, ticket_give 20, change_give 20/4, parking_brake_toggle 52, blinker_left_set 71/1, '
  + 'blinker_right_set 73/1, blinker_off 83, blinker_warn_toggle 48, kw_scheinwerfer_toggle 38, kw_standlicht_toggle 38/2, '
  + 'kw_fernlicht_toggle 33, kw_m_enginestart 50, kw_wipermode_up 17, horn 35/1, cp_microphone 16/1, cp_fahrerlicht_toggle 7, '
  + 'cp_licht_untenrechts_toggle 8, cp_licht_oberdeck_toggle 9, cp_licht_unterdeck_toggle 10, kw_s_R 19, kw_s_N 49, kw_s_1 2, '
  + 'kw_s_2 3, kw_s_3 4, kw_s_4 5, kw_s_5 6, kw_s_6 7, automatic_R 19, automatic_N 49, automatic_1 2, automatic_2 3, '
  + 'automatic_D 32, bus_doorfront0 181, bus_doorfront1 55, bus_dooraft 74, bus_linie_plus 66, bus_linie_minus 63, '
  + 'bus_ziel_plus 65, bus_ziel_minus 64, bus_rollband_setL1 63, bus_rollband_setL2 64, bus_rollband_setL3 65, '
  + 'bus_rollband_setT 66, bus_rollband_up 201/1, bus_rollband_dn 209/1, bus_rollband_up_step 201, bus_rollband_dn_step 209, '
  + 'IBIS_eingabe 156/4, IBIS_1 79/4, IBIS_2 80/4, IBIS_3 81/4, IBIS_4 75/4, IBIS_5 76/4, IBIS_6 77/4, IBIS_7 71/4, '
  + 'IBIS_8 72/4, IBIS_9 73/4, IBIS_0 82/4, IBIS_loeschen 83/4, IBIS_setmode_linie_kurs 55/4, IBIS_setmode_route 181/4, '
  + 'IBIS_setmode_ziel 74/4, cashdesk_changer_8_00 7/6, cashdesk_changer_4_00 8/6, cashdesk_changer_1_50 9/6, '
  + 'cashdesk_changer_0_30 10/6, cashdesk_changer_0_15 11/6, cashdesk_changer_2_00 7/4, cashdesk_changer_1_00 8/4, '
  + 'cashdesk_changer_0_50 9/4, cashdesk_changer_0_10 10/4, cashdesk_changer_0_05 11/4, cp_wischer_intervall_toggle 17/2, '
  + 'cp_wischer_wascher_button 17/4, cp_batterietrennschalter_toggle 18, bus_20h-switch 70, cashdesk_changer_5_00 6/4, '
  + 'cashdesk_changer_15_00 6/6, bus_doorfront5 78, taster_nebelschluss 33/4, cp_schalter_kinderwagen 88, kw_s_plus 26, '
  + 'kw_s_minus 53, change_take 20/2';

const parse = (text) => text.split(', ').map((entry) => {
  const [action, key] = entry.split(' ');
  const [scan, modifier = '0'] = key.split('/');
  return Object.freeze({ action, scan_code: Number(scan), modifier: Number(modifier) });
});

// The keyboard file as RUVO 2 ships it.
export const STOCK = Object.freeze({ game: Object.freeze(parse(GAME)), vehicles: Object.freeze(parse(VEHICLES)) });

export const stockBindings = () => ({
  game: STOCK.game.map((b) => ({ ...b })),
  vehicles: STOCK.vehicles.map((b) => ({ ...b })),
});
