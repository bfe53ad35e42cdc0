// What the Settings page shows: seven tabs of columns of rows, each row one
// setting of the settings object (or a heading, a note, a button, or a row
// drawn by a component of its own). Labels and help are English; they are the
// keys of the translation tables, translated where they are drawn.
import { t } from '../i18n.js';

// Conditions of the settings object `s` and the platform `p`.
const on = (v) => !!v;
export const mode = (s) => {
  const g = s ? s.graphics : undefined;
  if (g === 'enhanced_plus') return 'enhanced';
  return g == null ? 'vanilla_plus' : g;
};
export const classic = (s) => mode(s) === 'vanilla';
export const enhanced = (s) => mode(s) === 'enhanced';
export const traced = (s) => enhanced(s) && (on(s && s.ray_tracing) || (s && s.graphics) === 'enhanced_plus');
export const mobile = (s, p) => p === 'android' || p === 'ios';
export const windows = (s, p) => p === 'windows';
export const tripleOn = (s) => on(s && s.triple_screen);
export const vrOn = (s, p) => windows(s, p) && on(s && s.vr);
const list = (v) => (Array.isArray(v) ? v : []);
export const temporalOn = (s, p) => !!s && list(s.temporal_upscalers).includes(s.upscaler) && !tripleOn(s) && !vrOn(s, p);
export const generationOn = (s, p) => temporalOn(s, p) && list(s.frame_generators).includes(s.upscaler);
const not = (test) => (s, p) => !test(s, p);
const all = (...tests) => (s, p) => tests.every((test) => test(s, p));
const is = (key, value) => (s) => !!s && s[key] === value;
const notFalse = (key) => (s) => !s || s[key] !== false;
const keyOn = (key) => (s) => on(s && s[key]);

// An unset (or unreadable) reflection strength counts as full.
const reflections = (s) => {
  const v = s ? s.reflections : undefined;
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? n : 1;
};

// Formats: the text beside a slider's label.
const whole = (v) => String(Math.round(v));
export const pct = (v) => `${Math.round(v * 100)}%`;
export const deg = (v) => `${whole(v)}°`;
export const mm = (v) => `${whole(v)} mm`;
export const signed = (n, unit) => {
  const r = Math.round(n) || 0;
  return `${r >= 0 ? '+' : ''}${r}${unit}`;
};
export const ruvoPct = (v) => (Math.abs(v - 1) < 0.01 ? t('RUVO') : pct(v));
export const offMs = (v) => (v <= 0 ? t('Off') : `${whole(v)} ms`);
export const offPct100 = (v) => (v <= 0 ? t('Off') : `${whole(v)}%`);
export const pedal = (v) => {
  if (Math.abs(v - 1) < 0.01) return t('Normal');
  return `${t(v < 1 ? 'Softer' : 'Stronger')} x${v.toFixed(2)}`;
};
export const vibration = (v) => (v < 0.01 ? t('Off') : Math.abs(v - 1) < 0.01 ? t('Normal') : pct(v));

// Roundings: what a slider saves.
export const r2 = (v) => Math.round(v * 100) / 100;
export const r1 = (v) => Math.round(v * 10) / 10;
export const round = (v) => Math.round(v);
// Written with at most four decimals, so that no floating-point tail remains.
export const snap = (step) => (v) => Number((Math.round(v / step) * step).toFixed(4));
const below = (limit) => (v) => (v < limit ? 0 : Math.round(v));

// Row makers.
const select = (key, label, options, more) => ({ type: 'select', key, label, options, ...more });
const toggle = (key, label, more) => ({ type: 'toggle', key, label, ...more });
const slider = (key, label, [min, max, step, def], format, more) => ({ type: 'slider', key, label, min, max, step, def, format, ...more });
const section = (title, more) => ({ type: 'section', title, ...more });
const note = (text, more) => ({ type: 'note', text, ...more });
const button = (label, icon, more) => ({ type: 'button', label, icon, ...more });
const custom = (id, more) => ({ type: 'custom', id, ...more });
const when = (test) => ({ when: test });

export const vol = (key, label, def, test, max = 1) => slider(key, label, [0, max, 0.05, def], pct, { store: r2, ...(test ? when(test) : {}) });
export const trackSlider = (key, label) => slider(key, label, [0, 100, 1, 100], offPct100,
  { store: (v) => Math.min(100, Math.max(0, Math.round(v))) });

const opts = (...pairs) => pairs;

export const RESOLUTIONS = opts(['auto', 'Automatic'], ['1280x720', '1280 x 720'], ['1280x800', '1280 x 800 (Steam Deck)'],
  ['1366x768', '1366 x 768'], ['1600x900', '1600 x 900'], ['1920x1080', '1920 x 1080'], ['1920x1200', '1920 x 1200'],
  ['2560x1440', '2560 x 1440'], ['3840x2160', '3840 x 2160']);

const VIDEO_MEMORY = opts(['0', 'Automatic'], ['1000', '1 GB'], ['1500', '1.5 GB'], ['2000', '2 GB'], ['3000', '3 GB'],
  ['4000', '4 GB'], ['6000', '6 GB'], ['8000', '8 GB'], ['12000', '12 GB'], ['16000', '16 GB']);

const TEMPORAL = { dlss: 'NVIDIA DLSS (experimental)', fsr3: 'AMD FSR 3 (experimental)', metalfx: 'Apple MetalFX (experimental)' };
const labelled = (ids) => list(ids).filter((id) => typeof id === 'string' && Object.prototype.hasOwnProperty.call(TEMPORAL, id))
  .map((id) => [id, TEMPORAL[id]]);
const upscalers = (s) => [['default', 'Standard (Catmull-Rom)'], ['fsr1', 'AMD FSR 1'], ...labelled(s && s.temporal_upscalers)];
const frameGenerators = (s) => [['off', 'Off'], ...labelled(s && s.frame_generators)];
const upscalerHelp = (s) => {
  const known = labelled(s && s.temporal_upscalers).map(([id]) => id);
  if (known.length === 0) return 'Standard Catmull-Rom or AMD FSR 1; changes show at once';
  if (known.includes('metalfx')) return 'Standard Catmull-Rom or AMD FSR 1 change at once; Apple MetalFX takes the place of the anti-aliasing and the render scale, from the next start';
  return 'Standard Catmull-Rom or AMD FSR 1 change at once; NVIDIA DLSS or AMD FSR 3 take the place of the anti-aliasing and the render scale, on DirectX 12 or Vulkan, from the next start';
};

// A select value that is not a number never counts as heavy.
const atLeast = (limit) => (v) => {
  const n = Number(v);
  return String(v).trim() !== '' && Number.isFinite(n) && n >= limit;
};

export const GRAPHICS_PROFILE_KEYS = ['graphics', 'msaa', 'render_scale', 'upscaler', 'upscale_quality', 'frame_generation',
  'fsr_quality', 'fsr_sharpness', 'dlss_sharpness', 'anisotropy', 'shadow_size', 'ssao', 'shadows', 'shadow_casters',
  'detail_textures', 'night_brightness', 'led_glow', 'led_mips', 'shadow_blobs', 'lamp_shadows', 'reflections', 'road_glare',
  'traffic_headlights', 'clouds', 'cloud_quality', 'street_light', 'rain_quality', 'vehicle_smoke', 'puddles', 'windy_trees',
  'detailed_trees', 'road_snow', 'procedural_dirt', 'ray_tracing', 'rt_gi', 'light_shadows', 'cloud_shadows', 'light_glow',
  'volumetric_fog', 'vsync', 'max_fps', 'view_distance', 'max_obj_dist', 'min_obj_size', 'mirror_size', 'mirror_refresh',
  'mirror_quality', 'mirror_hud_every_frame', 'video_memory', 'texture_compression', 'gpu_texture_compression'];

const QUALITY = opts(['high', 'High'], ['low', 'Low'], ['off', 'Off']);

const graphicsMain = [
  select('graphics', 'Graphics', opts(['vanilla', 'Vanilla (as RUVO 2)'], ['vanilla_plus', 'Vanilla+'], ['enhanced', 'Enhanced']),
    { help: 'Vanilla draws the world as the original game, Vanilla+ adds modern touches, Enhanced adds modern lighting.' }),
  toggle('ray_tracing', 'Real-Time Ray Tracing', { ...when(enhanced), help: 'Traces light, shadows and reflections on graphics cards that can.' }),
  toggle('rt_gi', 'Ray-traced global illumination (experimental)', { ...when(traced), help: 'Light bounces off surfaces and brightens what is around them.' }),
  custom('preset'),
  custom('optimise'),
  select('msaa', 'Anti-aliasing', opts(['1', 'Off'], ['2', '2x MSAA'], ['4', '4x MSAA'], ['8', '8x MSAA']),
    { ...when(not(temporalOn)), heavy: (v, s) => String(v) === '8' && !traced(s), help: 'Smooths the jagged edges of objects.' }),
  select('upscaler', 'Upscaling', upscalers, { unknown: 'default', help: upscalerHelp }),
  custom('nvidia_dlss_install', when(windows)),
  select('upscale_quality', 'Upscaling quality', opts(['native', 'Native'], ['quality', 'Quality'], ['balanced', 'Balanced'],
    ['performance', 'Performance'], ['ultra_performance', 'Ultra performance']), { ...when(temporalOn), help: 'How much smaller than the screen the picture is drawn before it is upscaled.' }),
  select('frame_generation', 'Frame generation', frameGenerators, { ...when(generationOn), unknown: 'off', help: 'Adds a generated frame between two drawn ones.' }),
  select('fsr_quality', 'FSR quality', opts(['ultra', 'Ultra Quality (77%)'], ['quality', 'Quality (67%)'], ['balanced', 'Balanced (59%)'],
    ['performance', 'Performance (50%)'], ['auto', 'Automatic (keeps the frame rate)'], ['custom', 'Use render scale']), when(is('upscaler', 'fsr1'))),
  slider('fsr_sharpness', 'FSR sharpness', [0, 1, 0.05, 0.8], pct, { store: snap(0.05), ...when(is('upscaler', 'fsr1')) }),
  slider('dlss_sharpness', 'DLSS sharpness', [0, 1, 0.05, 0.25], pct, { store: snap(0.05), ...when(is('upscaler', 'dlss')) }),
  select('render_scale', 'Render scale', opts(['auto', 'Auto'], ['1', '100%'], ['0.85', '85%'], ['0.75', '75%'], ['0.67', '67%'], ['0.5', '50%']),
    { ...when(not(temporalOn)), help: 'Draws the picture smaller than the screen and scales it up, for more frames per second.' }),
  select('anisotropy', 'Anisotropic', opts(['1', 'Off'], ['2', '2x'], ['4', '4x'], ['8', '8x'], ['16', '16x']),
    { help: 'Keeps textures sharp on surfaces seen at a flat angle, such as the road ahead.' }),
  select('shadow_size', 'Shadow map', opts(['256', '256'], ['512', '512'], ['1024', '1024'], ['2048', '2048'], ['4096', '4096']),
    { ...when(not(classic)), help: 'Larger shadow maps give sharper shadows.' }),
  toggle('ssao', 'Ambient occlusion', { ...when(all(not(classic), not(traced))), help: 'Darkens corners and creases where little light reaches.' }),
  toggle('shadows', 'Sun shadows', when(all(not(classic), not(traced)))),
  select('shadow_casters', 'Shadows cast by', opts(['all', 'Every solid mesh'], ['ruvo', '[shadow] meshes, as RUVO']), when(not(classic))),
  toggle('detail_textures', 'Detail texturing up close', { ...when(not(classic)), help: 'Adds fine surface detail to textures seen from close by.' }),
  slider('night_brightness', 'Night brightness', [0, 3, 0.25, 0], (v) => (v < 0.01 ? t('Off') : `+${v.toFixed(2)}`), { store: snap(0.25), ...when(enhanced) }),
  slider('led_glow', 'LED glow', [0, 15, 1, 6], (v) => (v < 0.5 ? t('Off') : whole(v)), { store: round, ...when(enhanced) }),
  slider('led_mips', 'LED mip strength', [0, 4, 0.05, 1.3], (v) => (v < 0.005 ? t('Off') : v.toFixed(2)),
    { store: snap(0.05), ...when(enhanced), help: 'How strongly LED displays blur in the distance.' }),
  toggle('shadow_blobs', "RUVO's shadow meshes (under vehicles)"),
  slider('reflections', 'Reflective objects reflect', [0, 1, 0.05, 1], (v) => (v < 0.005 ? t('Off') : pct(v)), { store: snap(0.05), ...when(not(traced)) }),
  slider('road_glare', 'Road glare', [0, 2, 0.05, 1], pct, { store: snap(0.05), ...when(enhanced), help: 'How strongly wet and shiny roads reflect light.' }),
  slider('traffic_headlights', 'Traffic headlight brightness', [0, 2, 0.05, 1], pct, { store: snap(0.05) }),
  toggle('clouds', 'Clouds'),
  select('cloud_quality', 'Cloud quality', opts(['high', 'High'], ['low', 'Low']), when(all(enhanced, notFalse('clouds')))),
  select('street_light', 'Street light', opts(['auto', 'Auto'], ['on', 'On'], ['off', 'Off']),
    { ...when(all(enhanced, not(traced))), help: 'Whether street lamps light the road around them.' }),
  select('light_shadows', 'Light has shadows', opts(['off', 'Off'], ['street', 'Street lamps and vehicles'], ['all', 'Every light']), when(enhanced)),
  toggle('cloud_shadows', 'Cloud shadows and light shafts', when(enhanced)),
  toggle('light_glow', 'Glow of lights', when(enhanced)),
  toggle('volumetric_fog', 'Volumetric fog', { ...when(enhanced), help: 'Fog and haze that light beams shine through.' }),
  select('rain_quality', 'Rain quality', opts(['high', 'High'], ['medium', 'Medium'], ['low', 'Low'])),
  select('vehicle_smoke', 'Vehicle smoke', opts(['all', 'All vehicles'], ['player', 'Player only'], ['off', 'Off'])),
  select('puddles', 'Puddles', QUALITY, when((s) => !enhanced(s) && reflections(s) > 0.005)),
  select('puddles', 'Real-Time Reflections', QUALITY, when((s) => enhanced(s) && (traced(s) || reflections(s) > 0.005))),
  toggle('windy_trees', 'Windy trees'),
  toggle('detailed_trees', 'Detailed trees'),
  toggle('procedural_dirt', 'Road dirt on the vehicles', when(enhanced)),
  toggle('road_snow', 'Built-up snow on roads and roofs', when(not(classic))),
];

const graphicsDisplay = [
  toggle('fullscreen', 'Fullscreen'),
  select('resolution', 'Window size', RESOLUTIONS),
  toggle('vsync', 'V-sync', { help: 'Waits for the screen before each frame: no tearing, at most the screen\'s refresh rate.' }),
  toggle('sim_thread', 'Simulation on its own thread', { help: 'Runs the simulation beside the drawing, which helps on processors with several cores.' }),
  select('max_fps', 'Frame limit', opts(['0', 'Screen refresh rate'], ['30', '30 fps'], ['45', '45 fps'], ['60', '60 fps'],
    ['120', '120 fps'], ['144', '144 fps'], ['1000', 'Unlimited'])),
  select('graphics_api', 'Graphics API', opts(['auto', 'Automatic'], ['vulkan', 'Vulkan'], ['dx12', 'DirectX 12'],
    ['dx11', 'DirectX 11 (through ANGLE)'], ['gl', 'OpenGL'], ['angle', 'ANGLE (DirectX 11)']),
  { ...when(windows), help: 'The interface the game draws through; takes effect at the next start.' }),
  select('graphics_api', 'Graphics API', opts(['auto', 'Automatic'], ['vulkan', 'Vulkan'], ['gl', 'OpenGL']),
    { ...when((s, p) => p !== 'windows' && p !== 'macos'), help: 'The interface the game draws through; takes effect at the next start.' }),
  toggle('mx_graphics', 'dA Zizizoza (Experimental)'),
  section('World & memory'),
  select('view_distance', 'View distance', opts(['auto', 'Default (1200 m)'], ['300', '300 m'], ['600', '600 m'], ['900', '900 m'],
    ['1200', '1200 m'], ['1500', '1500 m'], ['2000', '2000 m'], ['2500', '2500 m']), { heavy: atLeast(2000) }),
  select('max_obj_dist', 'Object distance', opts(['auto', 'Automatic'], ['300', '300 m'], ['500', '500 m'], ['750', '750 m'],
    ['900', '900 m'], ['1500', '1500 m'], ['3000', '3000 m']), { heavy: atLeast(1500), help: 'How far away objects are still drawn.' }),
  select('min_obj_size', 'Small objects', opts(['0.005', 'All'], ['0.013', 'Normal'], ['0.02', 'Fewer (faster)'], ['0.03', 'Few (fastest)']),
    { help: 'Leaves out objects that look small on the screen.' }),
  select('mirror_size', 'Mirrors', opts(['0', 'Off'], ['128', 'Low (128)'], ['256', 'Normal (256)'], ['512', 'High (512)'], ['1024', 'Very high (1024)'])),
  select('mirror_refresh', 'Bus mirror refresh', opts(['off', 'None (frozen picture)'], ['eco', 'Economical'], ['full', 'Full'],
    ['every', 'Every frame (smoothest)']), { heavy: (v, s) => String(v) === 'every' && Number(s && s.mirror_size) !== 0 }),
  select('mirror_quality', 'Mirror quality', opts(['standard', 'Standard'], ['enhanced', 'As the picture (Enhanced)']), when(enhanced)),
  toggle('mirror_hud_every_frame', 'Mirror panels every frame'),
  toggle('mirror_shadows', 'Shadows in the mirrors'),
  toggle('mirror_particles', 'Smoke and spray in the mirrors'),
  select('video_memory', 'Video memory', VIDEO_MEMORY, { help: 'How much the game may keep on the graphics card; automatic takes nine tenths of the card\'s own memory.' }),
  toggle('texture_compression', 'Compress textures on loading', { help: 'Uses less video memory at a small cost in picture quality.' }),
  toggle('gpu_texture_compression', 'DXT/BC textures stay compressed on the GPU'),
  section('Profiles'),
  custom('profiles'),
];

const drivingKeys = [
  section('Touch controls', when(mobile)),
  select('touch_door_mode', 'Door buttons', opts(['standard', 'Standard (physical doors)'], ['direct', 'Direct RUVO triggers']), when(mobile)),
  slider('touch_pedal_length', 'Pedal length', [0.8, 1.6, 0.05, 1], pct, { store: r2, ...when(mobile) }),
  slider('touch_pedal_deadzone', 'Pedal rest zone (a finger at the foot presses nothing)', [0, 0.4, 0.01, 0.15], pct, { store: r2, ...when(mobile) }),
  section('Keyboard & mouse', when(mobile)),
  select('drive_keys', 'Driving keys', opts(['ruvo', 'Custom controls (Controls page)'], ['simple', 'W A S D + arrows'], ['wasd', 'W A S D only'],
    ['arrows', 'Arrow keys only'])),
  toggle('steering_linear', "Steering linearity (keys at RUVO's steady pace)"),
  toggle('old_steering', 'Old Steering (the wheel stays, turn it back yourself)'),
  toggle('red_steer_spd', "Dynamic steering (slower keys at speed, RUVO's redSteerSpd)"),
  slider('mouse_sens', 'Mouse steering sensitivity (O)', [0.1, 3, 0.05, 1], ruvoPct, { store: r2 }),
  slider('mouse_pedal_strength', 'Mouse pedal strength', [0.5, 2, 0.05, 1], ruvoPct, { store: r2 }),
  toggle('mouse_smooth', 'Smooth mouse steering (off: the wheel follows the cursor at once, as in RUVO)'),
  toggle('mouse_pedals', 'The mouse works the pedals'),
  toggle('mouse_hold', "Hold the cursor while the mouse steers (off: the system's crosshair, kept inside the window whose edges are the lock; Windows, Linux)"),
  toggle('mouse_right_off', 'A right click ends the mouse steering (as in RUVO)'),
  toggle('blinker_cancel', "Indicators cancel themselves (as the bus's script does)"),
  toggle('brake_hold', 'The keyboard brake stays on until the throttle (as in RUVO)'),
  slider('key_pedal_speed', 'Pedal keys speed (100 % = RUVO)', [0.25, 2, 0.05, 1], ruvoPct, { store: r2 }),
  toggle('auto_clutch', 'Automatic clutch (manual gearboxes)'),
  toggle('auto_shift', 'Automated manual gearbox (shifts a manual gearbox for you by the engine speed)'),
  button('Change the keys', 'keyboard', { controls: 0 }),
];

const drivingControllers = [
  button('Set up a wheel or pedals', 'gamepad', { controls: 1 }),
  section('Wheel and pedals'),
  slider('wheel_range', 'Wheel rotation', [180, 1800, 30, 900], deg, { store: round, help: 'How far your wheel turns from lock to lock; set it as in the wheel\'s own software.' }),
  slider('wheel_lock', 'Full lock at', [0, 1800, 30, 0], (v) => (v < 45 ? t('RUVO') : deg(v)),
    { store: below(45), help: 'The wheel angle at which the bus\'s wheels reach full lock; RUVO uses the bus\'s own.' }),
  slider('cab_wheel_rotation', 'Cab wheel rotation', [0, 1800, 30, 0], (v) => (v < 90 ? t('Automatic') : deg(v)),
    { store: below(90), help: 'How far the steering wheel in the cab turns from lock to lock.' }),
  slider('pedal_throttle', 'Throttle pedal strength', [0.5, 2, 0.05, 1], pedal, { store: r2 }),
  slider('pedal_brake', 'Brake pedal strength', [0.5, 2, 0.05, 1], pedal, { store: r2 }),
  toggle('momentary_gears', 'H-pattern shifter: return to neutral when the gear is released'),
  toggle('arrows_switch_cams', 'Arrow keys switch the cameras with a wheel too (no glance)'),
  toggle('ctrl_background', 'Keep driving in the background', { help: 'Wheel, pedals and gamepad still work while another window has the focus.' }),
  section('Gamepad'),
  select('pad_type', 'Gamepad type', opts(['auto', 'Automatic'], ['xbox', 'Xbox'], ['ps4', 'PlayStation 4'], ['ps5', 'PlayStation 5'])),
  toggle('pad_buttons', 'Default gamepad buttons (indicators, doors, views, gears, menu, pause)'),
  slider('pad_steer_speed', 'Stick steering speed', [0.8, 5, 0.1, 2], (v) => `${v.toFixed(1)} s`, { store: r1, help: 'The time the wheel takes from the middle to full lock.' }),
  slider('pad_steer_smooth', 'Stick steering smoothing', [0, 300, 10, 120], offMs, { store: round }),
  slider('pad_deadzone', 'Stick dead zone', [0, 0.4, 0.01, 0.08], (v) => `${Math.round(v * 100)} %`, { store: r2, help: 'How far the stick moves before it counts.' }),
  toggle('pad_steer_linear', 'Stick steers like a wheel (a wheel seen as a gamepad)'),
  section('Force feedback'),
  toggle('ff_enabled', 'Force feedback and vibration'),
  toggle('ff_invert', 'Invert force feedback by default'),
  note('Wheels with a saved direction use their own setting under Controls → Game controllers.'),
  slider('ff_road_vib', 'Road texture vibration', [0, 4, 0.05, 1], vibration, { store: snap(0.05) }),
  slider('ff_engine_vib', 'Engine vibration', [0, 4, 0.05, 1], vibration, { store: snap(0.05) }),
  slider('ff_fade', 'Vibration fade-out', [0, 1.5, 0.05, 0.28], (v) => (v < 0.01 ? t('Off') : `${Math.round(v * 1000)} ms`),
    { store: r2, help: 'How long a vibration takes to die away.' }),
  button('Reset wheel settings', 'refresh', {
    patch: () => ({ wheel_range: 900, wheel_lock: 0, cab_wheel_rotation: 0, ff_invert: false, ff_enabled: true, ff_road_vib: 1, ff_engine_vib: 1, ff_fade: 0.28 }),
  }),
];

const seat = (key, label) => slider(key, label, [-0.6, 0.6, 0.01, 0], (v) => signed(v * 100, ' cm'), { store: r2 });
const fovKey = (s) => (tripleOn(s) && !on(s && s.vr) ? 'triple_fov_deg' : 'fov');

const cameraView = [
  section('Seat position'),
  seat('seat_y', 'Seat forward / back'),
  seat('seat_z', 'Seat up / down'),
  seat('seat_x', 'Seat right / left'),
  slider('seat_pitch_deg', 'Head pitch', [-45, 45, 1, 0], (v) => signed(v, '°'), { store: round }),
  button('Reset the seat position', 'refresh', { patch: () => ({ seat_x: 0, seat_y: 0, seat_z: 0, seat_pitch_deg: 0 }) }),
  slider(fovKey, 'Field of view', [0, 120, 1, 0], (v) => (v < 20 ? t('Default') : deg(v)),
    { store: below(20), help: 'How wide the driver sees; Default keeps the view of the bus.' }),
  slider('look_sens', 'Mouse look sensitivity', [0.1, 2, 0.05, 1], ruvoPct, { store: r2 }),
  toggle('right_stick_look', 'Right stick turns the view'),
  slider('look_smoothing_ms', 'Smooth the mouse look', [0, 200, 10, 0], offMs, { store: round }),
  section('A head at rest'),
  slider('head_idle', 'Head sway at a standstill', [0, 1, 0.05, 0], (v) => (v <= 0 ? t('Off') : pct(v)), { store: r2 }),
  slider('head_idle_pace', 'Sway pace', [0.5, 2, 0.05, 1], pct, { store: r2 }),
  toggle('steer_look', "Driver's view turns with the steering"),
  slider('steer_look_angle', 'Steering view angle', [0, 60, 1, 30], deg),
  slider('steer_look_response', 'Steering view response', [0.05, 1, 0.05, 0.25], (v) => `${Math.round(v * 1000)} ms`),
  toggle('head_movement', 'Head moves with the bus', { help: 'The driver\'s head sways as the bus brakes, accelerates and takes corners.' }),
  toggle('driverview_smooth', 'Camera glides between viewpoints'),
  toggle('hands_in_cab', "Driver's hands in the cab view"),
  toggle('driver_like_ruvo', 'Driver sits as in RUVO 2'),
  toggle('alt_view', 'Right mouse button turns the view, Shift+right zooms (off: right zooms as in RUVO, the wheel button turns)'),
  select('mirror_hud', 'Mirror panels on the screen', opts(['0', 'Off'], ['2', 'Left mirror'], ['1', 'Right mirror'], ['3', 'Left and right'],
    ['7', 'Left, right and front'])),
  toggle('precision_zoom', 'Precision mouse zoom (FOV curve instead of the linear way)'),
  slider('zoom_hold_amount', 'Zoom on a key', [0.2, 0.8, 0.05, 0.5], (v) => `${Number((1 / v).toFixed(2))}x`),
  toggle('zoom_hold_latch', 'Zoom key stays', { help: 'The zoom key switches the zoom on and off instead of zooming while it is held.' }),
  toggle('others_detail', "Draw other players' buses in less detail when far away"),
  toggle('flashlight_cursor', 'Flashlight follows the cursor'),
];

const headOn = keyOn('head_tracking');
const cameraOutside = [
  toggle('camera_collision', 'Camera collisions (outside view)', { help: 'The outside camera stops at walls and objects instead of passing through.' }),
  toggle('driver', 'Driver at the wheel (outside views)'),
  section('Head tracking'),
  toggle('head_tracking', 'Head tracking (native TrackIR / OpenTrack)'),
  select('head_tracking_source', 'Head tracking with', opts(['auto', 'Automatic'], ['tobii', 'Tobii eye tracker'], ['opentrack', 'opentrack (UDP 4242)']), when(headOn)),
  toggle('tobii_edges', "Look further at the screen's edges (Tobii)", when(all(headOn, (s) => s.head_tracking_source !== 'opentrack'))),
  section('Rotation'),
  trackSlider('head_tracking_yaw_sens', 'Yaw sensitivity (left / right)'),
  trackSlider('head_tracking_pitch_sens', 'Pitch sensitivity (up / down)'),
  trackSlider('head_tracking_roll_sens', 'Roll sensitivity'),
  toggle('head_tracking_invert_yaw', 'Invert yaw'),
  toggle('head_tracking_invert_pitch', 'Invert pitch'),
  toggle('head_tracking_invert_roll', 'Invert roll'),
  section('Position'),
  trackSlider('head_tracking_x_sens', 'X sensitivity (left / right)'),
  trackSlider('head_tracking_y_sens', 'Y sensitivity (up / down)'),
  trackSlider('head_tracking_z_sens', 'Z sensitivity (forward / back)'),
  toggle('head_tracking_invert_x', 'Invert X'),
  toggle('head_tracking_invert_y', 'Invert Y'),
  toggle('head_tracking_invert_z', 'Invert Z'),
  button('Reset head-tracking axes', 'refresh', {
    patch: () => Object.fromEntries(['yaw', 'pitch', 'roll', 'x', 'y', 'z'].flatMap((axis) => [
      [`head_tracking_${axis}_sens`, 15], [`head_tracking_invert_${axis}`, false]])),
  }),
  section('Triple screen'),
  toggle('triple_screen', 'Three screen projections'),
  toggle('triple_span', 'Span three monitors at startup'),
  toggle('triple_hud_center', 'HUD on centre screen'),
  note('Three equal screens in a horizontal row. OpenXR takes priority.', when(tripleOn)),
  slider('triple_width_mm', 'Visible width of one panel', [200, 2000, 10, 600], mm, when(tripleOn)),
  slider('triple_distance_mm', 'Eye to centre screen', [200, 3000, 10, 650], mm, { also: { triple_fov_deg: 0 }, ...when(tripleOn) }),
  slider('triple_bezel_mm', 'Both frames at each join', [0, 100, 1, 0], mm, when(tripleOn)),
  slider('triple_left_angle_deg', 'Left screen inward angle', [0, 90, 1, 45], deg, when(tripleOn)),
  slider('triple_right_angle_deg', 'Right screen inward angle', [0, 90, 1, 45], deg, when(tripleOn)),
  slider('triple_eye_height_mm', 'Eye above screen centre', [-500, 500, 1, 0], mm, when(tripleOn)),
  section('Virtual reality', when(windows)),
  toggle('vr', 'Use OpenXR headset', when(windows)),
  select('vr_scale', 'Eye resolution', opts(['0.5', '50%'], ['0.65', '65%'], ['0.8', '80%'], ['1', '100%']), when(vrOn)),
  select('vr_head_smoothing_ms', 'Head tracking smoothing', opts(['0', 'Off'], ['5', '5 ms'], ['10', '10 ms'], ['20', '20 ms'], ['30', '30 ms']), when(vrOn)),
  select('vr_mirror_rate', 'Bus mirror refresh', opts(['0', 'Off'], ['8', '8/s'], ['16', '16/s'], ['24', '24/s'], ['32', '32/s'], ['48', '48/s'],
    ['60', '60/s'], ['90', '90/s'], ['120', '120/s'], ['180', '180/s'], ['240', '240/s'], ['360', '360/s'], ['-1', 'Every frame']), when(vrOn)),
  note('The rate is shared by all bus mirrors. Higher rates can reduce game FPS.', when(vrOn)),
  toggle('vr_desktop_mirror', 'Show headset picture on monitor', when(vrOn)),
  button('Change the VR keys', 'keyboard', { controls: 0, ...when(vrOn) }),
];

const voiceOn = keyOn('voice_enabled');
const soundVolume = [
  vol('volume', 'Volume', 0.6),
  vol('vol_ai', 'Traffic', 1),
  vol('vol_scenery', 'Surroundings', 1),
  toggle('doppler', 'Doppler effect', { help: 'Sounds rise and fall in pitch as their source passes by.' }),
  toggle('ambient', 'Ambience (places, weather, nature, town)'),
  vol('vol_ambient', 'Ambience volume', 0.8),
  select('pax_voices', 'Passenger voices', opts(['all', 'Greetings and tickets'], ['tickets', 'Only the ticket asked for'], ['off', 'Silent'])),
  vol('radio_speaker', 'Radio: small speaker', 0),
  vol('radio_hiss', 'Radio: FM hiss', 0),
  vol('radio_dropouts', 'Radio: signal dropouts', 0),
  section('Voice chat in multiplayer'),
  toggle('voice_enabled', 'Voice chat'),
  select('voice_mode', 'Microphone', opts(['ptt', 'Push to talk'], ['open', 'Open microphone (nearby)']), when(voiceOn)),
  slider('voice_mic_gain', 'Microphone gain', [0, 4, 0.1, 1], pct, { store: r1, ...when(voiceOn) }),
  slider('voice_threshold_db', 'Open microphone: speech threshold', [-80, -10, 1, -45], (v) => `${whole(v)} dB`,
    { store: round, ...when(all(voiceOn, is('voice_mode', 'open'))), help: 'Sounds quieter than this do not open the microphone.' }),
  vol('voice_volume', 'Voices: volume', 1, voiceOn, 2),
  vol('voice_volume_nearby', 'Voices: nearby players', 1, voiceOn, 2),
  vol('voice_volume_radio', 'Voices: radio', 1, voiceOn, 2),
  slider('voice_range', 'Nearby voice range when you host', [10, 300, 5, 75], (v) => `${whole(v)} m`, { store: round, ...when(voiceOn) }),
  toggle('voice_talker_list', 'Show who is talking', when(voiceOn)),
  toggle('voice_all_off', "Everybody else's voice chat off", when(voiceOn)),
];

const soundRadio = [
  note("A radio's station button n plays the n-th station, a cassette player the first; Shift+R steps through them. An address is an MP3, AAC or Ogg stream or an .m3u/.pls playlist."),
  custom('radio'),
];

const gameplayPassengers = [
  select('boarding', 'Boarding', opts(['auto', 'Pay and take the ticket'], ['pay', 'The driver sells the ticket'], ['walk', 'Just walk in'])),
  toggle('rear_door_boarding', 'Rear door boarding'),
  select('pax_entry_doors', 'Entry doors', opts(['as_bus', 'As the bus says'], ['first', 'Front door only'], ['first_two', 'First two doors'], ['last', 'Rear door only'])),
  toggle('pax_board_when_stopped', 'Passengers wait for open doors'),
  toggle('pax_no_ticket', 'Pay without a ticket'),
  slider('pax_late_tolerance_min', 'Accepted lateness', [0, 30, 1, 5], (v) => `${v} min`, { help: 'How late a bus may be before waiting passengers complain.' }),
  select('pax_free_drive', 'Stops fill up in free drive', opts(['auto', 'Auto'], ['on', 'Always'], ['off', 'Only for due trips'])),
  select('standing_chance', 'Standing passengers', opts(['0', 'Never'], ['5', '5%'], ['10', '10%'], ['25', '25%'], ['50', '50%'], ['100', 'Always']),
    { help: 'How often a passenger stands although a seat is free.' }),
  select('passenger_animation', 'Passenger animations', opts(['original', 'Original RUVO'], ['enhanced', 'Natural (procedural)'])),
  select('character_models', 'Character models', opts(['original', 'Original'], ['improved', 'High quality (improved)'])),
  toggle('exact_fare', 'Passengers pay the exact fare'),
  toggle('pax_bad_driving', 'Passengers react to bad driving'),
  toggle('passenger_connections', 'Passenger connections between lines', { help: 'Passengers change between lines at shared stops.' }),
  slider('passenger_transfer_percent', 'Connection chance', [0, 100, 5, 20], (v) => `${v}%`, when(keyOn('passenger_connections'))),
  toggle('passenger_mass', 'Passengers add weight to the bus'),
  slider('passenger_weight_kg', 'Passenger weight', [40, 120, 5, 75], (v) => `${v} kg`, when(keyOn('passenger_mass'))),
  toggle('passenger_hailing', 'Passengers signal approaching buses'),
  toggle('passenger_full_bus_reaction', 'Passengers react to full buses'),
  toggle('pax_short_rides_stand', 'Short rides stand by a door'),
  toggle('ibis_auto_stop', 'IBIS stop follows the duty', { help: 'The IBIS moves on to the next stop of the duty by itself.' }),
  toggle('auto_announce', 'Arrival announcements at the stop'),
  slider('pax_density', 'How many passengers', [0, 2, 0.1, 1], pct, { store: r2 }),
  toggle('get_up', 'Ability to get up (Ctrl+Shift+G)'),
  toggle('full_tank', 'Start with a full tank'),
  toggle('trip_summary', 'Trip summary', { help: 'Shows punctuality, passengers and takings at the end of each trip.' }),
  section('Traffic'),
  select('ai_unsched_factor', 'Random traffic', opts(['25', '25%'], ['50', '50%'], ['75', '75%'], ['100', '100%'], ['150', '150%'], ['200', '200%'])),
  slider('ai_reaction', 'AI reaction time', [25, 200, 5, 100], offPct100, { store: snap(5), help: 'How quickly other road users react, where 100% is normal.' }),
  select('ai_max_scheduled', 'Timetable vehicles', opts(['0', 'All'], ['10', 'At most 10'], ['25', 'At most 25'], ['50', 'At most 50'])),
  select('ai_max_parked', 'Parked cars', opts(['-1', 'None'], ['0', 'Every space'], ['35', 'At most 35'], ['100', 'At most 100'], ['250', 'At most 250'])),
  select('ai_max_humans', 'People at once', opts(['50', '50'], ['100', '100'], ['200', '200'], ['400', '400'], ['720', '720'], ['1000', '1000'])),
  toggle('ai_wait_timed_stops_only', 'Timetable buses ahead of time wait only at timed stops'),
];

const gameplaySimulation = [
  select('maintenance', 'Maintenance', opts(['0', 'Infinite (no wear)'], ['1', 'Very bad'], ['2', 'Bad'], ['3', 'Normal'], ['4', 'Good']),
    { help: 'How well the depot keeps the buses; worse upkeep means more faults.' }),
  toggle('collision_vehicles', 'Collisions with vehicles'),
  toggle('collision_objects', 'Collisions with objects (walls, poles)'),
  toggle('collision_pedestrians', 'Collisions with people'),
  toggle('realistic_road_physics', 'Realistic road physics', { help: 'Bumps, slopes and the road surface act on the bus.' }),
  toggle('use_real_time', 'Start at the real time'),
  toggle('use_real_date', "Start on today's date"),
  toggle('use_real_year', "Keep today's year, even outside the map's years", when(keyOn('use_real_date'))),
  toggle('time_sync', 'Sync the clock with the real time (locks the time)'),
  toggle('metar_sync', 'Sync the weather with METAR (locks the weather)', { help: 'Takes the weather from the current report of the map\'s nearest airport.' }),
  select('time_speed', 'Time speed (not in multiplayer or with the real-time sync)', opts(['1', 'Real time'], ['2', 'x2'], ['4', 'x4'], ['8', 'x8'], ['15', 'x15'], ['30', 'x30'])),
];

const discordOn = is('discord_status', true);
const notesOn = notFalse('notes');
const languages = (s, boot) => list(boot && boot.languages).filter((l) => l && typeof l.code === 'string')
  .map((l) => [l.code, typeof l.name === 'string' ? l.name : l.code]);

const generalInterface = [
  custom('theme'),
  custom('launcher_layout'),
  custom('launcher_size'),
  select('language', 'Language', languages, { raw: true }),
  toggle('machine_translation', 'Translate the remaining texts automatically (offline, downloads 620 MB once)'),
  toggle('launcher_rest', 'The launcher rests while a game runs (gives the graphics card to the game)'),
  toggle('discord_status', 'Discord Rich Presence', { help: 'Shows what you drive in your Discord status.' }),
  toggle('discord_map', 'Discord: the map', when(discordOn)),
  toggle('discord_bus', 'Discord: the bus', when(discordOn)),
  toggle('discord_line', 'Discord: the line and tour', when(discordOn)),
  toggle('discord_stop', 'Discord: the next stop and the delay', when(discordOn)),
  toggle('discord_players', 'Discord: multiplayer and the number of players', when(discordOn)),
  toggle('discord_buttons', 'Discord: buttons to the website and the community', when(discordOn)),
  toggle('disable_plugins', 'Disable plugins', { help: 'Starts the game without any of its plugins.' }),
  slider('ui_scale', 'Game interface size', [0.5, 2, 0.05, 1], pct, { store: r2 }),
  toggle('ui_scale_window', 'Interface grows with the window'),
  slider('ui_opacity', 'Interface opacity', [0.2, 1, 0.05, 0.85], pct, { store: r2 }),
  toggle('tooltips', 'Name of the button under the mouse'),
  toggle('show_fps', 'Frame rate in the corner'),
  select('perf_overlay', 'Performance details', opts(['off', 'Off'], ['compact', 'Compact'], ['detailed', 'Detailed'])),
  toggle('notes', 'Notes in the top-left corner'),
  toggle('notes_driving', 'Notes: why the bus does not move', when(notesOn)),
  toggle('notes_script', "Notes: the bus's own messages", when(notesOn)),
  toggle('notes_trip', 'Notes: the end of a trip', when(notesOn)),
  toggle('notes_tickets', 'Notes: tickets and change', when(notesOn)),
  toggle('chat', 'Chat in online games'),
  slider('chat_size', 'Chat size', [0.5, 3, 0.1, 1], pct, { store: r1 }),
  toggle('name_tags', "Other players' names above their buses"),
  select('photo_mode', 'Photo mode', opts(['simple', 'Simple'], ['advanced', 'Advanced (for photographers)'])),
  section('Navigator'),
  toggle('navigator', 'Navigator (Shift+N: map, schedule, off)'),
  toggle('nav_dynamic_arrows', 'Dynamic route arrows'),
  toggle('nav_map_arrows', 'Map-placed route arrows'),
  toggle('nav_ai', 'AI vehicles on the map'),
  toggle('nav_ai_cars', 'Cars on the map too', when(notFalse('nav_ai'))),
  toggle('nav_surface', 'Map surface under the roads'),
  toggle('nav_classic_2d', 'Classic 2D navigator (lightweight)'),
  toggle('nav_3d', '3D buildings on the map'),
  toggle('nav_widget', 'Navigator as a widget (drag it anywhere, size it at its corner)'),
  slider('nav_size', 'Navigator size', [0.6, 2, 0.05, 1], (v) => `${Math.round(v * 100)} %`),
  custom('corner'),
];

const generalUpdates = [
  toggle('update_check', 'Look for updates when the launcher starts'),
  select('update_channel', 'Update channel', opts(['stable', 'Stable'], ['beta', 'Beta (for testers)']),
    { recheckUpdates: true, help: 'Beta versions come earlier and may have faults.' }),
  toggle('update_auto', 'Install updates without asking'),
  toggle('update_notify', 'Tell me about a new version during a session'),
  toggle('presence', 'Count me in the website\'s "playing now" (anonymous)'),
  toggle('hardware_id', 'Send servers an identifier for bans', { help: 'Lets server owners keep out a banned player even under a new name.' }),
  custom('version'),
  section('Reset'),
  custom('reset'),
  section('Support'),
  custom('support'),
];

export const SETTINGS_TABS = [
  { id: 'graphics', label: 'Graphics', cols: [{ title: 'Graphics', rows: graphicsMain }, { title: 'Display', rows: graphicsDisplay }] },
  { id: 'driving', label: 'Driving', cols: [{ title: 'Keyboard & mouse', rows: drivingKeys }, { title: 'Game controllers', rows: drivingControllers }] },
  { id: 'camera', label: 'Camera', cols: [{ title: "Driver's view", rows: cameraView }, { title: 'Outside views', rows: cameraOutside }] },
  { id: 'sound', label: 'Sound', cols: [{ title: 'Volume', rows: soundVolume }, { title: 'Radio stations', rows: soundRadio }] },
  { id: 'gameplay', label: 'Gameplay', cols: [{ title: 'Passengers', rows: gameplayPassengers }, { title: 'Simulation', rows: gameplaySimulation }] },
  { id: 'general', label: 'General', cols: [{ title: 'Interface & online', rows: generalInterface }, { title: 'Updates', rows: generalUpdates }] },
  { id: 'ailists', label: 'AI Lists', cols: [], page: 'ailists', when: not(mobile) },
];
