// What the Settings page shows: seven tabs of columns of rows, each row one
// setting of the settings object (or a heading, a note, a button, or a row
// drawn by a component of its own). Labels and help are English; they are the
// keys of the translation tables, translated where they are drawn.
import { t, en } from '../../i18n.js';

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
export const mm = (v) => t('{n} mm', { n: whole(v) });
export const signed = (n, unit) => {
  const r = Math.round(n) || 0;
  return `${r >= 0 ? '+' : ''}${r}${unit}`;
};
export const ruvoPct = (v) => (Math.abs(v - 1) < 0.01 ? t('RUVO') : pct(v));
export const offMs = (v) => (v <= 0 ? t('Off') : t('{n} ms', { n: whole(v) }));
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

export const RESOLUTIONS = opts(['auto', 'Automatic'], ['1280x720', en('1280 x 720')], ['1280x800', en('1280 x 800 (Steam Deck)')],
  ['1366x768', en('1366 x 768')], ['1600x900', en('1600 x 900')], ['1920x1080', en('1920 x 1080')], ['1920x1200', en('1920 x 1200')],
  ['2560x1440', en('2560 x 1440')], ['3840x2160', en('3840 x 2160')]);

const VIDEO_MEMORY = opts(['0', 'Automatic'], ['1000', en('1 GB')], ['1500', en('1.5 GB')], ['2000', en('2 GB')], ['3000', en('3 GB')],
  ['4000', en('4 GB')], ['6000', en('6 GB')], ['8000', en('8 GB')], ['12000', en('12 GB')], ['16000', en('16 GB')]);

const TEMPORAL = { dlss: en('NVIDIA DLSS (experimental)'), fsr3: en('AMD FSR 3 (experimental)'), metalfx: en('Apple MetalFX (experimental)') };
const labelled = (ids) => list(ids).filter((id) => typeof id === 'string' && Object.prototype.hasOwnProperty.call(TEMPORAL, id))
  .map((id) => [id, TEMPORAL[id]]);
const upscalers = (s) => [['default', en('Standard (Catmull-Rom)')], ['fsr1', en('AMD FSR 1')], ...labelled(s && s.temporal_upscalers)];
const frameGenerators = (s) => [['off', 'Off'], ...labelled(s && s.frame_generators)];
const upscalerHelp = (s) => {
  const known = labelled(s && s.temporal_upscalers).map(([id]) => id);
  if (known.length === 0) return en('Standard Catmull-Rom or AMD FSR 1; changes show at once');
  if (known.includes('metalfx')) return en('Standard Catmull-Rom or AMD FSR 1 change at once; Apple MetalFX takes the place of the anti-aliasing and the render scale, from the next start');
  return en('Standard Catmull-Rom or AMD FSR 1 change at once; NVIDIA DLSS or AMD FSR 3 take the place of the anti-aliasing and the render scale, on DirectX 12 or Vulkan, from the next start');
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

const QUALITY = opts(['high', en('High')], ['low', en('Low')], ['off', 'Off']);

const graphicsMain = [
  select('graphics', en('Graphics'), opts(['vanilla', en('Vanilla (as RUVO 2)')], ['vanilla_plus', en('Vanilla+')], ['enhanced', en('Enhanced')]),
    { help: en('Vanilla draws the world as the original game, Vanilla+ adds modern touches, Enhanced adds modern lighting.') }),
  toggle('ray_tracing', en('Real-Time Ray Tracing'), { ...when(enhanced), help: en('Traces light, shadows and reflections on graphics cards that can.') }),
  toggle('rt_gi', en('Ray-traced global illumination (experimental)'), { ...when(traced), help: en('Light bounces off surfaces and brightens what is around them.') }),
  custom('preset'),
  custom('optimise'),
  select('msaa', en('Anti-aliasing'), opts(['1', 'Off'], ['2', en('2x MSAA')], ['4', en('4x MSAA')], ['8', en('8x MSAA')]),
    { ...when(not(temporalOn)), heavy: (v, s) => String(v) === '8' && !traced(s), help: en('Smooths the jagged edges of objects.') }),
  select('upscaler', en('Upscaling'), upscalers, { unknown: 'default', help: upscalerHelp }),
  custom('nvidia_dlss_install', when(windows)),
  select('upscale_quality', en('Upscaling quality'), opts(['native', en('Native')], ['quality', en('Quality')], ['balanced', en('Balanced')],
    ['performance', en('Performance')], ['ultra_performance', en('Ultra performance')]), { ...when(temporalOn), help: en('How much smaller than the screen the picture is drawn before it is upscaled.') }),
  select('frame_generation', en('Frame generation'), frameGenerators, { ...when(generationOn), unknown: 'off', help: en('Adds a generated frame between two drawn ones.') }),
  select('fsr_quality', en('FSR quality'), opts(['ultra', en('Ultra Quality (77%)')], ['quality', en('Quality (67%)')], ['balanced', en('Balanced (59%)')],
    ['performance', en('Performance (50%)')], ['auto', en('Automatic (keeps the frame rate)')], ['custom', en('Use render scale')]), when(is('upscaler', 'fsr1'))),
  slider('fsr_sharpness', en('FSR sharpness'), [0, 1, 0.05, 0.8], pct, { store: snap(0.05), ...when(is('upscaler', 'fsr1')) }),
  slider('dlss_sharpness', en('DLSS sharpness'), [0, 1, 0.05, 0.25], pct, { store: snap(0.05), ...when(is('upscaler', 'dlss')) }),
  select('render_scale', en('Render scale'), opts(['auto', 'Auto'], ['1', '100%'], ['0.85', '85%'], ['0.75', '75%'], ['0.67', '67%'], ['0.5', '50%']),
    { ...when(not(temporalOn)), help: en('Draws the picture smaller than the screen and scales it up, for more frames per second.') }),
  select('anisotropy', en('Anisotropic'), opts(['1', 'Off'], ['2', en('2x')], ['4', en('4x')], ['8', en('8x')], ['16', en('16x')]),
    { help: en('Keeps textures sharp on surfaces seen at a flat angle, such as the road ahead.') }),
  select('shadow_size', en('Shadow map'), opts(['256', '256'], ['512', '512'], ['1024', '1024'], ['2048', '2048'], ['4096', '4096']),
    { ...when(not(classic)), help: en('Larger shadow maps give sharper shadows.') }),
  toggle('ssao', en('Ambient occlusion'), { ...when(all(not(classic), not(traced))), help: en('Darkens corners and creases where little light reaches.') }),
  toggle('shadows', en('Sun shadows'), when(all(not(classic), not(traced)))),
  select('shadow_casters', en('Shadows cast by'), opts(['all', en('Every solid mesh')], ['ruvo', en('[shadow] meshes, as RUVO')]), when(not(classic))),
  toggle('detail_textures', en('Detail texturing up close'), { ...when(not(classic)), help: en('Adds fine surface detail to textures seen from close by.') }),
  slider('night_brightness', en('Night brightness'), [0, 3, 0.25, 0], (v) => (v < 0.01 ? t('Off') : `+${v.toFixed(2)}`), { store: snap(0.25), ...when(enhanced) }),
  slider('led_glow', en('LED glow'), [0, 15, 1, 6], (v) => (v < 0.5 ? t('Off') : whole(v)), { store: round, ...when(enhanced) }),
  slider('led_mips', en('LED mip strength'), [0, 4, 0.05, 1.3], (v) => (v < 0.005 ? t('Off') : v.toFixed(2)),
    { store: snap(0.05), ...when(enhanced), help: en('How strongly LED displays blur in the distance.') }),
  toggle('shadow_blobs', en("RUVO's shadow meshes (under vehicles)")),
  slider('reflections', en('Reflective objects reflect'), [0, 1, 0.05, 1], (v) => (v < 0.005 ? t('Off') : pct(v)), { store: snap(0.05), ...when(not(traced)) }),
  slider('road_glare', en('Road glare'), [0, 2, 0.05, 1], pct, { store: snap(0.05), ...when(enhanced), help: en('How strongly wet and shiny roads reflect light.') }),
  slider('traffic_headlights', en('Traffic headlight brightness'), [0, 2, 0.05, 1], pct, { store: snap(0.05) }),
  toggle('clouds', en('Clouds')),
  select('cloud_quality', en('Cloud quality'), opts(['high', en('High')], ['low', en('Low')]), when(all(enhanced, notFalse('clouds')))),
  select('street_light', en('Street light'), opts(['auto', 'Auto'], ['on', 'On'], ['off', 'Off']),
    { ...when(all(enhanced, not(traced))), help: en('Whether street lamps light the road around them.') }),
  select('light_shadows', en('Light has shadows'), opts(['off', 'Off'], ['street', en('Street lamps and vehicles')], ['all', en('Every light')]), when(enhanced)),
  toggle('cloud_shadows', en('Cloud shadows and light shafts'), when(enhanced)),
  toggle('light_glow', en('Glow of lights'), when(enhanced)),
  toggle('volumetric_fog', en('Volumetric fog'), { ...when(enhanced), help: en('Fog and haze that light beams shine through.') }),
  select('rain_quality', en('Rain quality'), opts(['high', en('High')], ['medium', en('Medium')], ['low', en('Low')])),
  select('vehicle_smoke', en('Vehicle smoke'), opts(['all', en('All vehicles')], ['player', en('Player only')], ['off', 'Off'])),
  select('puddles', en('Puddles'), QUALITY, when((s) => !enhanced(s) && reflections(s) > 0.005)),
  select('puddles', en('Real-Time Reflections'), QUALITY, when((s) => enhanced(s) && (traced(s) || reflections(s) > 0.005))),
  toggle('windy_trees', en('Windy trees')),
  toggle('detailed_trees', en('Detailed trees')),
  toggle('procedural_dirt', en('Road dirt on the vehicles'), when(enhanced)),
  toggle('road_snow', en('Built-up snow on roads and roofs'), when(not(classic))),
];

const graphicsDisplay = [
  toggle('fullscreen', en('Fullscreen')),
  select('resolution', en('Window size'), RESOLUTIONS),
  toggle('vsync', en('V-sync'), { help: en('Waits for the screen before each frame: no tearing, at most the screen\'s refresh rate.') }),
  toggle('sim_thread', en('Simulation on its own thread'), { help: en('Runs the simulation beside the drawing, which helps on processors with several cores.') }),
  select('max_fps', en('Frame limit'), opts(['0', en('Screen refresh rate')], ['30', en('30 fps')], ['45', en('45 fps')], ['60', en('60 fps')],
    ['120', en('120 fps')], ['144', en('144 fps')], ['1000', 'Unlimited'])),
  select('graphics_api', en('Graphics API'), opts(['auto', 'Automatic'], ['vulkan', en('Vulkan')], ['dx12', en('DirectX 12')],
    ['dx11', en('DirectX 11 (through ANGLE)')], ['gl', en('OpenGL')], ['angle', en('ANGLE (DirectX 11)')]),
  { ...when(windows), help: en('The interface the game draws through; takes effect at the next start.') }),
  select('graphics_api', en('Graphics API'), opts(['auto', 'Automatic'], ['vulkan', en('Vulkan')], ['gl', en('OpenGL')]),
    { ...when((s, p) => p !== 'windows' && p !== 'macos'), help: en('The interface the game draws through; takes effect at the next start.') }),
  toggle('mx_graphics', en('dA Zizizoza (Experimental)')),
  section(en('World & memory')),
  select('view_distance', en('View distance'), opts(['auto', en('Default (1200 m)')], ['300', en('300 m')], ['600', en('600 m')], ['900', en('900 m')],
    ['1200', en('1200 m')], ['1500', en('1500 m')], ['2000', en('2000 m')], ['2500', en('2500 m')]), { heavy: atLeast(2000) }),
  select('max_obj_dist', en('Object distance'), opts(['auto', 'Automatic'], ['300', en('300 m')], ['500', en('500 m')], ['750', en('750 m')],
    ['900', en('900 m')], ['1500', en('1500 m')], ['3000', en('3000 m')]), { heavy: atLeast(1500), help: en('How far away objects are still drawn.') }),
  select('min_obj_size', en('Small objects'), opts(['0.005', en('All')], ['0.013', 'Normal'], ['0.02', en('Fewer (faster)')], ['0.03', en('Few (fastest)')]),
    { help: en('Leaves out objects that look small on the screen.') }),
  select('mirror_size', en('Mirrors'), opts(['0', 'Off'], ['128', en('Low (128)')], ['256', en('Normal (256)')], ['512', en('High (512)')], ['1024', en('Very high (1024)')])),
  select('mirror_refresh', en('Bus mirror refresh'), opts(['off', en('None (frozen picture)')], ['eco', en('Economical')], ['full', en('Full')],
    ['every', en('Every frame (smoothest)')]), { heavy: (v, s) => String(v) === 'every' && Number(s && s.mirror_size) !== 0 }),
  select('mirror_quality', en('Mirror quality'), opts(['standard', 'Standard'], ['enhanced', en('As the picture (Enhanced)')]), when(enhanced)),
  toggle('mirror_hud_every_frame', en('Mirror panels every frame')),
  toggle('mirror_shadows', en('Shadows in the mirrors')),
  toggle('mirror_particles', en('Smoke and spray in the mirrors')),
  select('video_memory', en('Video memory'), VIDEO_MEMORY, { help: en('How much the game may keep on the graphics card; automatic takes nine tenths of the card\'s own memory.') }),
  toggle('texture_compression', en('Compress textures on loading'), { help: en('Uses less video memory at a small cost in picture quality.') }),
  toggle('gpu_texture_compression', en('DXT/BC textures stay compressed on the GPU')),
  section(en('Profiles')),
  custom('profiles'),
];

const drivingKeys = [
  section(en('Touch controls'), when(mobile)),
  select('touch_door_mode', en('Door buttons'), opts(['standard', en('Standard (physical doors)')], ['direct', en('Direct RUVO triggers')]), when(mobile)),
  slider('touch_pedal_length', en('Pedal length'), [0.8, 1.6, 0.05, 1], pct, { store: r2, ...when(mobile) }),
  slider('touch_pedal_deadzone', en('Pedal rest zone (a finger at the foot presses nothing)'), [0, 0.4, 0.01, 0.15], pct, { store: r2, ...when(mobile) }),
  section(en('Keyboard & mouse'), when(mobile)),
  select('drive_keys', en('Driving keys'), opts(['ruvo', en('Custom controls (Controls page)')], ['simple', en('W A S D + arrows')], ['wasd', en('W A S D only')],
    ['arrows', en('Arrow keys only')])),
  toggle('steering_linear', en("Steering linearity (keys at RUVO's steady pace)")),
  toggle('old_steering', en('Old Steering (the wheel stays, turn it back yourself)')),
  toggle('red_steer_spd', en("Dynamic steering (slower keys at speed, RUVO's redSteerSpd)")),
  slider('mouse_sens', en('Mouse steering sensitivity (O)'), [0.1, 3, 0.05, 1], ruvoPct, { store: r2 }),
  slider('mouse_pedal_strength', en('Mouse pedal strength'), [0.5, 2, 0.05, 1], ruvoPct, { store: r2 }),
  toggle('mouse_smooth', en('Smooth mouse steering (off: the wheel follows the cursor at once, as in RUVO)')),
  toggle('mouse_pedals', en('The mouse works the pedals')),
  toggle('mouse_hold', en("Hold the cursor while the mouse steers (off: the system's crosshair, kept inside the window whose edges are the lock; Windows, Linux)")),
  toggle('mouse_right_off', en('A right click ends the mouse steering (as in RUVO)')),
  toggle('blinker_cancel', en("Indicators cancel themselves (as the bus's script does)")),
  toggle('brake_hold', en('The keyboard brake stays on until the throttle (as in RUVO)')),
  slider('key_pedal_speed', en('Pedal keys speed (100 % = RUVO)'), [0.25, 2, 0.05, 1], ruvoPct, { store: r2 }),
  toggle('auto_clutch', en('Automatic clutch (manual gearboxes)')),
  toggle('auto_shift', en('Automated manual gearbox (shifts a manual gearbox for you by the engine speed)')),
  button(en('Change the keys'), 'keyboard', { controls: 0 }),
];

const drivingControllers = [
  button(en('Set up a wheel or pedals'), 'gamepad', { controls: 1 }),
  section(en('Wheel and pedals')),
  slider('wheel_range', en('Wheel rotation'), [180, 1800, 30, 900], deg, { store: round, help: en('How far your wheel turns from lock to lock; set it as in the wheel\'s own software.') }),
  slider('wheel_lock', en('Full lock at'), [0, 1800, 30, 0], (v) => (v < 45 ? t('RUVO') : deg(v)),
    { store: below(45), help: en('The wheel angle at which the bus\'s wheels reach full lock; RUVO uses the bus\'s own.') }),
  slider('cab_wheel_rotation', en('Cab wheel rotation'), [0, 1800, 30, 0], (v) => (v < 90 ? t('Automatic') : deg(v)),
    { store: below(90), help: en('How far the steering wheel in the cab turns from lock to lock.') }),
  slider('pedal_throttle', en('Throttle pedal strength'), [0.5, 2, 0.05, 1], pedal, { store: r2 }),
  slider('pedal_brake', en('Brake pedal strength'), [0.5, 2, 0.05, 1], pedal, { store: r2 }),
  toggle('momentary_gears', en('H-pattern shifter: return to neutral when the gear is released')),
  toggle('arrows_switch_cams', en('Arrow keys switch the cameras with a wheel too (no glance)')),
  toggle('ctrl_background', en('Keep driving in the background'), { help: en('Wheel, pedals and gamepad still work while another window has the focus.') }),
  section('Gamepad'),
  select('pad_type', en('Gamepad type'), opts(['auto', 'Automatic'], ['xbox', en('Xbox')], ['ps4', en('PlayStation 4')], ['ps5', en('PlayStation 5')])),
  toggle('pad_buttons', en('Default gamepad buttons (indicators, doors, views, gears, menu, pause)')),
  slider('pad_steer_speed', en('Stick steering speed'), [0.8, 5, 0.1, 2], (v) => t('{n} s', { n: v.toFixed(1) }), { store: r1, help: en('The time the wheel takes from the middle to full lock.') }),
  slider('pad_steer_smooth', en('Stick steering smoothing'), [0, 300, 10, 120], offMs, { store: round }),
  slider('pad_deadzone', en('Stick dead zone'), [0, 0.4, 0.01, 0.08], (v) => `${Math.round(v * 100)} %`, { store: r2, help: en('How far the stick moves before it counts.') }),
  toggle('pad_steer_linear', en('Stick steers like a wheel (a wheel seen as a gamepad)')),
  section('Force feedback'),
  toggle('ff_enabled', en('Force feedback and vibration')),
  toggle('ff_invert', en('Invert force feedback by default')),
  note(en('Wheels with a saved direction use their own setting under Controls → Game controllers.')),
  slider('ff_road_vib', en('Road texture vibration'), [0, 4, 0.05, 1], vibration, { store: snap(0.05) }),
  slider('ff_engine_vib', en('Engine vibration'), [0, 4, 0.05, 1], vibration, { store: snap(0.05) }),
  slider('ff_fade', en('Vibration fade-out'), [0, 1.5, 0.05, 0.28], (v) => (v < 0.01 ? t('Off') : t('{n} ms', { n: Math.round(v * 1000) })),
    { store: r2, help: en('How long a vibration takes to die away.') }),
  button(en('Reset wheel settings'), 'refresh', {
    patch: () => ({ wheel_range: 900, wheel_lock: 0, cab_wheel_rotation: 0, ff_invert: false, ff_enabled: true, ff_road_vib: 1, ff_engine_vib: 1, ff_fade: 0.28 }),
  }),
];

const seat = (key, label) => slider(key, label, [-0.6, 0.6, 0.01, 0], (v) => signed(v * 100, ' cm'), { store: r2 });
const fovKey = (s) => (tripleOn(s) && !on(s && s.vr) ? 'triple_fov_deg' : 'fov');

const cameraView = [
  section(en('Seat position')),
  seat('seat_y', en('Seat forward / back')),
  seat('seat_z', en('Seat up / down')),
  seat('seat_x', en('Seat right / left')),
  slider('seat_pitch_deg', en('Head pitch'), [-45, 45, 1, 0], (v) => signed(v, '°'), { store: round }),
  button(en('Reset the seat position'), 'refresh', { patch: () => ({ seat_x: 0, seat_y: 0, seat_z: 0, seat_pitch_deg: 0 }) }),
  slider(fovKey, en('Field of view'), [0, 120, 1, 0], (v) => (v < 20 ? t('Default') : deg(v)),
    { store: below(20), help: en('How wide the driver sees; Default keeps the view of the bus.') }),
  slider('look_sens', en('Mouse look sensitivity'), [0.1, 2, 0.05, 1], ruvoPct, { store: r2 }),
  toggle('right_stick_look', en('Right stick turns the view')),
  slider('look_smoothing_ms', en('Smooth the mouse look'), [0, 200, 10, 0], offMs, { store: round }),
  section(en('A head at rest')),
  slider('head_idle', en('Head sway at a standstill'), [0, 1, 0.05, 0], (v) => (v <= 0 ? t('Off') : pct(v)), { store: r2 }),
  slider('head_idle_pace', en('Sway pace'), [0.5, 2, 0.05, 1], pct, { store: r2 }),
  toggle('steer_look', en("Driver's view turns with the steering")),
  slider('steer_look_angle', en('Steering view angle'), [0, 60, 1, 30], deg),
  slider('steer_look_response', en('Steering view response'), [0.05, 1, 0.05, 0.25], (v) => t('{n} ms', { n: Math.round(v * 1000) })),
  toggle('head_movement', en('Head moves with the bus'), { help: en('The driver\'s head sways as the bus brakes, accelerates and takes corners.') }),
  toggle('driverview_smooth', en('Camera glides between viewpoints')),
  toggle('hands_in_cab', en("Driver's hands in the cab view")),
  toggle('driver_like_ruvo', en('Driver sits as in RUVO 2')),
  toggle('alt_view', en('Right mouse button turns the view, Shift+right zooms (off: right zooms as in RUVO, the wheel button turns)')),
  select('mirror_hud', en('Mirror panels on the screen'), opts(['0', 'Off'], ['2', en('Left mirror')], ['1', en('Right mirror')], ['3', en('Left and right')],
    ['7', en('Left, right and front')])),
  toggle('precision_zoom', en('Precision mouse zoom (FOV curve instead of the linear way)')),
  slider('zoom_hold_amount', en('Zoom on a key'), [0.2, 0.8, 0.05, 0.5], (v) => `${Number((1 / v).toFixed(2))}x`),
  toggle('zoom_hold_latch', en('Zoom key stays'), { help: en('The zoom key switches the zoom on and off instead of zooming while it is held.') }),
  toggle('others_detail', en("Draw other players' buses in less detail when far away")),
  toggle('flashlight_cursor', en('Flashlight follows the cursor')),
];

const headOn = keyOn('head_tracking');
const cameraOutside = [
  toggle('camera_collision', en('Camera collisions (outside view)'), { help: en('The outside camera stops at walls and objects instead of passing through.') }),
  toggle('driver', en('Driver at the wheel (outside views)')),
  section(en('Head tracking')),
  toggle('head_tracking', en('Head tracking (native TrackIR / OpenTrack)')),
  select('head_tracking_source', en('Head tracking with'), opts(['auto', 'Automatic'], ['tobii', en('Tobii eye tracker')], ['opentrack', en('opentrack (UDP 4242)')]), when(headOn)),
  toggle('tobii_edges', en("Look further at the screen's edges (Tobii)"), when(all(headOn, (s) => s.head_tracking_source !== 'opentrack'))),
  section(en('Rotation')),
  trackSlider('head_tracking_yaw_sens', en('Yaw sensitivity (left / right)')),
  trackSlider('head_tracking_pitch_sens', en('Pitch sensitivity (up / down)')),
  trackSlider('head_tracking_roll_sens', en('Roll sensitivity')),
  toggle('head_tracking_invert_yaw', en('Invert yaw')),
  toggle('head_tracking_invert_pitch', en('Invert pitch')),
  toggle('head_tracking_invert_roll', en('Invert roll')),
  section(en('Position')),
  trackSlider('head_tracking_x_sens', en('X sensitivity (left / right)')),
  trackSlider('head_tracking_y_sens', en('Y sensitivity (up / down)')),
  trackSlider('head_tracking_z_sens', en('Z sensitivity (forward / back)')),
  toggle('head_tracking_invert_x', en('Invert X')),
  toggle('head_tracking_invert_y', en('Invert Y')),
  toggle('head_tracking_invert_z', en('Invert Z')),
  button(en('Reset head-tracking axes'), 'refresh', {
    patch: () => Object.fromEntries(['yaw', 'pitch', 'roll', 'x', 'y', 'z'].flatMap((axis) => [
      [`head_tracking_${axis}_sens`, 15], [`head_tracking_invert_${axis}`, false]])),
  }),
  section(en('Triple screen')),
  toggle('triple_screen', en('Three screen projections')),
  toggle('triple_span', en('Span three monitors at startup')),
  toggle('triple_hud_center', en('HUD on centre screen')),
  note(en('Three equal screens in a horizontal row. OpenXR takes priority.'), when(tripleOn)),
  slider('triple_width_mm', en('Visible width of one panel'), [200, 2000, 10, 600], mm, when(tripleOn)),
  slider('triple_distance_mm', en('Eye to centre screen'), [200, 3000, 10, 650], mm, { also: { triple_fov_deg: 0 }, ...when(tripleOn) }),
  slider('triple_bezel_mm', en('Both frames at each join'), [0, 100, 1, 0], mm, when(tripleOn)),
  slider('triple_left_angle_deg', en('Left screen inward angle'), [0, 90, 1, 45], deg, when(tripleOn)),
  slider('triple_right_angle_deg', en('Right screen inward angle'), [0, 90, 1, 45], deg, when(tripleOn)),
  slider('triple_eye_height_mm', en('Eye above screen centre'), [-500, 500, 1, 0], mm, when(tripleOn)),
  section(en('Virtual reality'), when(windows)),
  toggle('vr', en('Use OpenXR headset'), when(windows)),
  select('vr_scale', en('Eye resolution'), opts(['0.5', '50%'], ['0.65', '65%'], ['0.8', '80%'], ['1', '100%']), when(vrOn)),
  select('vr_head_smoothing_ms', en('Head tracking smoothing'), opts(['0', 'Off'], ['5', en('5 ms')], ['10', en('10 ms')], ['20', en('20 ms')], ['30', en('30 ms')]), when(vrOn)),
  select('vr_mirror_rate', en('Bus mirror refresh'), opts(['0', 'Off'], ['8', en('8/s')], ['16', en('16/s')], ['24', en('24/s')], ['32', en('32/s')], ['48', en('48/s')],
    ['60', en('60/s')], ['90', en('90/s')], ['120', en('120/s')], ['180', en('180/s')], ['240', en('240/s')], ['360', en('360/s')], ['-1', en('Every frame')]), when(vrOn)),
  note(en('The rate is shared by all bus mirrors. Higher rates can reduce game FPS.'), when(vrOn)),
  toggle('vr_desktop_mirror', en('Show headset picture on monitor'), when(vrOn)),
  button(en('Change the VR keys'), 'keyboard', { controls: 0, ...when(vrOn) }),
];

const voiceOn = keyOn('voice_enabled');
const soundVolume = [
  vol('volume', en('Volume'), 0.6),
  vol('vol_ai', en('Traffic'), 1),
  vol('vol_scenery', en('Surroundings'), 1),
  toggle('doppler', en('Doppler effect'), { help: en('Sounds rise and fall in pitch as their source passes by.') }),
  toggle('ambient', en('Ambience (places, weather, nature, town)')),
  vol('vol_ambient', en('Ambience volume'), 0.8),
  select('pax_voices', en('Passenger voices'), opts(['all', en('Greetings and tickets')], ['tickets', en('Only the ticket asked for')], ['off', en('Silent')])),
  vol('radio_speaker', en('Radio: small speaker'), 0),
  vol('radio_hiss', en('Radio: FM hiss'), 0),
  vol('radio_dropouts', en('Radio: signal dropouts'), 0),
  section(en('Voice chat in multiplayer')),
  toggle('voice_enabled', en('Voice chat')),
  select('voice_mode', en('Microphone'), opts(['ptt', en('Push to talk')], ['open', en('Open microphone (nearby)')]), when(voiceOn)),
  slider('voice_mic_gain', en('Microphone gain'), [0, 4, 0.1, 1], pct, { store: r1, ...when(voiceOn) }),
  slider('voice_threshold_db', en('Open microphone: speech threshold'), [-80, -10, 1, -45], (v) => `${whole(v)} dB`,
    { store: round, ...when(all(voiceOn, is('voice_mode', 'open'))), help: en('Sounds quieter than this do not open the microphone.') }),
  vol('voice_volume', en('Voices: volume'), 1, voiceOn, 2),
  vol('voice_volume_nearby', en('Voices: nearby players'), 1, voiceOn, 2),
  vol('voice_volume_radio', en('Voices: radio'), 1, voiceOn, 2),
  slider('voice_range', en('Nearby voice range when you host'), [10, 300, 5, 75], (v) => t('{n} m', { n: whole(v) }), { store: round, ...when(voiceOn) }),
  toggle('voice_talker_list', en('Show who is talking'), when(voiceOn)),
  toggle('voice_all_off', en("Everybody else's voice chat off"), when(voiceOn)),
];

const soundRadio = [
  note(en("A radio's station button n plays the n-th station, a cassette player the first; Shift+R steps through them. An address is an MP3, AAC or Ogg stream or an .m3u/.pls playlist.")),
  custom('radio'),
];

const gameplayPassengers = [
  select('boarding', en('Boarding'), opts(['auto', en('Pay and take the ticket')], ['pay', en('The driver sells the ticket')], ['walk', en('Just walk in')])),
  toggle('rear_door_boarding', en('Rear door boarding')),
  select('pax_entry_doors', en('Entry doors'), opts(['as_bus', en('As the bus says')], ['first', en('Front door only')], ['first_two', en('First two doors')], ['last', en('Rear door only')])),
  toggle('pax_board_when_stopped', en('Passengers wait for open doors')),
  toggle('pax_no_ticket', en('Pay without a ticket')),
  slider('pax_late_tolerance_min', en('Accepted lateness'), [0, 30, 1, 5], (v) => t('{n} min', { n: v }), { help: en('How late a bus may be before waiting passengers complain.') }),
  select('pax_free_drive', en('Stops fill up in free drive'), opts(['auto', 'Auto'], ['on', en('Always')], ['off', en('Only for due trips')])),
  select('standing_chance', en('Standing passengers'), opts(['0', en('Never')], ['5', '5%'], ['10', '10%'], ['25', '25%'], ['50', '50%'], ['100', en('Always')]),
    { help: en('How often a passenger stands although a seat is free.') }),
  select('passenger_animation', en('Passenger animations'), opts(['original', en('Original RUVO')], ['enhanced', en('Natural (procedural)')])),
  select('character_models', en('Character models'), opts(['original', en('Original')], ['improved', en('High quality (improved)')])),
  toggle('exact_fare', en('Passengers pay the exact fare')),
  toggle('pax_bad_driving', en('Passengers react to bad driving')),
  toggle('passenger_connections', en('Passenger connections between lines'), { help: en('Passengers change between lines at shared stops.') }),
  slider('passenger_transfer_percent', en('Connection chance'), [0, 100, 5, 20], (v) => `${v}%`, when(keyOn('passenger_connections'))),
  toggle('passenger_mass', en('Passengers add weight to the bus')),
  slider('passenger_weight_kg', en('Passenger weight'), [40, 120, 5, 75], (v) => t('{n} kg', { n: v }), when(keyOn('passenger_mass'))),
  toggle('passenger_hailing', en('Passengers signal approaching buses')),
  toggle('passenger_full_bus_reaction', en('Passengers react to full buses')),
  toggle('pax_short_rides_stand', en('Short rides stand by a door')),
  toggle('ibis_auto_stop', en('IBIS stop follows the duty'), { help: en('The IBIS moves on to the next stop of the duty by itself.') }),
  toggle('auto_announce', en('Arrival announcements at the stop')),
  slider('pax_density', en('How many passengers'), [0, 2, 0.1, 1], pct, { store: r2 }),
  toggle('get_up', en('Ability to get up (Ctrl+Shift+G)')),
  toggle('full_tank', en('Start with a full tank')),
  toggle('trip_summary', en('Trip summary'), { help: en('Shows punctuality, passengers and takings at the end of each trip.') }),
  section(en('Traffic')),
  select('ai_unsched_factor', 'Random traffic', opts(['25', '25%'], ['50', '50%'], ['75', '75%'], ['100', '100%'], ['150', '150%'], ['200', '200%'])),
  slider('ai_reaction', en('AI reaction time'), [25, 200, 5, 100], offPct100, { store: snap(5), help: en('How quickly other road users react, where 100% is normal.') }),
  select('ai_max_scheduled', en('Timetable vehicles'), opts(['0', en('All')], ['10', en('At most 10')], ['25', en('At most 25')], ['50', en('At most 50')])),
  select('ai_max_parked', en('Parked cars'), opts(['-1', 'None'], ['0', en('Every space')], ['35', en('At most 35')], ['100', en('At most 100')], ['250', en('At most 250')])),
  select('ai_max_humans', en('People at once'), opts(['50', '50'], ['100', '100'], ['200', '200'], ['400', '400'], ['720', '720'], ['1000', '1000'])),
  toggle('ai_wait_timed_stops_only', en('Timetable buses ahead of time wait only at timed stops')),
];

const gameplaySimulation = [
  select('maintenance', en('Maintenance'), opts(['0', en('Infinite (no wear)')], ['1', en('Very bad')], ['2', en('Bad')], ['3', 'Normal'], ['4', en('Good')]),
    { help: en('How well the depot keeps the buses; worse upkeep means more faults.') }),
  toggle('collision_vehicles', en('Collisions with vehicles')),
  toggle('collision_objects', en('Collisions with objects (walls, poles)')),
  toggle('collision_pedestrians', en('Collisions with people')),
  toggle('realistic_road_physics', en('Realistic road physics'), { help: en('Bumps, slopes and the road surface act on the bus.') }),
  toggle('use_real_time', en('Start at the real time')),
  toggle('use_real_date', en("Start on today's date")),
  toggle('use_real_year', en("Keep today's year, even outside the map's years"), when(keyOn('use_real_date'))),
  toggle('time_sync', en('Sync the clock with the real time (locks the time)')),
  toggle('metar_sync', en('Sync the weather with METAR (locks the weather)'), { help: en('Takes the weather from the current report of the map\'s nearest airport.') }),
  select('time_speed', en('Time speed (not in multiplayer or with the real-time sync)'), opts(['1', en('Real time')], ['2', en('x2')], ['4', en('x4')], ['8', en('x8')], ['15', en('x15')], ['30', en('x30')])),
];

const discordOn = is('discord_status', true);
const notesOn = notFalse('notes');
const languages = (s, boot) => list(boot && boot.languages).filter((l) => l && typeof l.code === 'string')
  .map((l) => [l.code, typeof l.name === 'string' ? l.name : l.code]);

const generalInterface = [
  custom('theme'),
  custom('launcher_layout'),
  custom('launcher_size'),
  select('language', en('Language'), languages, { raw: true }),
  toggle('machine_translation', en('Translate the remaining texts automatically (offline, downloads 620 MB once)')),
  toggle('launcher_rest', en('The launcher rests while a game runs (gives the graphics card to the game)')),
  toggle('discord_status', en('Discord Rich Presence'), { help: en('Shows what you drive in your Discord status.') }),
  toggle('discord_map', en('Discord: the map'), when(discordOn)),
  toggle('discord_bus', en('Discord: the bus'), when(discordOn)),
  toggle('discord_line', en('Discord: the line and tour'), when(discordOn)),
  toggle('discord_stop', en('Discord: the next stop and the delay'), when(discordOn)),
  toggle('discord_players', en('Discord: multiplayer and the number of players'), when(discordOn)),
  toggle('discord_buttons', en('Discord: buttons to the website and the community'), when(discordOn)),
  toggle('disable_plugins', en('Disable plugins'), { help: en('Starts the game without any of its plugins.') }),
  slider('ui_scale', en('Game interface size'), [0.5, 2, 0.05, 1], pct, { store: r2 }),
  toggle('ui_scale_window', en('Interface grows with the window')),
  slider('ui_opacity', en('Interface opacity'), [0.2, 1, 0.05, 0.85], pct, { store: r2 }),
  toggle('tooltips', en('Name of the button under the mouse')),
  toggle('show_fps', en('Frame rate in the corner')),
  select('perf_overlay', en('Performance details'), opts(['off', 'Off'], ['compact', en('Compact')], ['detailed', en('Detailed')])),
  toggle('notes', en('Notes in the top-left corner')),
  toggle('notes_driving', en('Notes: why the bus does not move'), when(notesOn)),
  toggle('notes_script', en("Notes: the bus's own messages"), when(notesOn)),
  toggle('notes_trip', en('Notes: the end of a trip'), when(notesOn)),
  toggle('notes_tickets', en('Notes: tickets and change'), when(notesOn)),
  toggle('chat', en('Chat in online games')),
  slider('chat_size', en('Chat size'), [0.5, 3, 0.1, 1], pct, { store: r1 }),
  toggle('name_tags', en("Other players' names above their buses")),
  select('photo_mode', en('Photo mode'), opts(['simple', en('Simple')], ['advanced', en('Advanced (for photographers)')])),
  section(en('Navigator')),
  toggle('navigator', en('Navigator (Shift+N: map, schedule, off)')),
  toggle('nav_dynamic_arrows', en('Dynamic route arrows')),
  toggle('nav_map_arrows', en('Map-placed route arrows')),
  toggle('nav_ai', en('AI vehicles on the map')),
  toggle('nav_ai_cars', en('Cars on the map too'), when(notFalse('nav_ai'))),
  toggle('nav_surface', en('Map surface under the roads')),
  toggle('nav_classic_2d', en('Classic 2D navigator (lightweight)')),
  toggle('nav_3d', en('3D buildings on the map')),
  toggle('nav_widget', en('Navigator as a widget (drag it anywhere, size it at its corner)')),
  slider('nav_size', en('Navigator size'), [0.6, 2, 0.05, 1], (v) => `${Math.round(v * 100)} %`),
  custom('corner'),
];

const generalUpdates = [
  toggle('update_check', en('Look for updates when the launcher starts')),
  select('update_channel', en('Update channel'), opts(['stable', en('Stable')], ['beta', en('Beta (for testers)')]),
    { recheckUpdates: true, help: en('Beta versions come earlier and may have faults.') }),
  toggle('update_auto', en('Install updates without asking')),
  toggle('update_notify', en('Tell me about a new version during a session')),
  toggle('presence', en('Count me in the website\'s "playing now" (anonymous)')),
  toggle('hardware_id', en('Send servers an identifier for bans'), { help: en('Lets server owners keep out a banned player even under a new name.') }),
  custom('version'),
  section(en('Reset')),
  custom('reset'),
  section(en('Support')),
  custom('support'),
];

export const SETTINGS_TABS = [
  { id: 'graphics', label: en('Graphics'), cols: [{ title: en('Graphics'), rows: graphicsMain }, { title: en('Display'), rows: graphicsDisplay }] },
  { id: 'driving', label: en('Driving'), cols: [{ title: en('Keyboard & mouse'), rows: drivingKeys }, { title: en('Game controllers'), rows: drivingControllers }] },
  { id: 'camera', label: en('Camera'), cols: [{ title: en("Driver's view"), rows: cameraView }, { title: en('Outside views'), rows: cameraOutside }] },
  { id: 'sound', label: en('Sound'), cols: [{ title: en('Volume'), rows: soundVolume }, { title: en('Radio stations'), rows: soundRadio }] },
  { id: 'gameplay', label: en('Gameplay'), cols: [{ title: en('Passengers'), rows: gameplayPassengers }, { title: en('Simulation'), rows: gameplaySimulation }] },
  { id: 'general', label: en('General'), cols: [{ title: en('Interface & online'), rows: generalInterface }, { title: en('Updates'), rows: generalUpdates }] },
  { id: 'ailists', label: en('AI Lists'), cols: [], page: 'ailists', when: not(mobile) },
];
