// The Graphics tab of the settings table: its two columns of rows, the option
// lists they offer, and the keys a graphics profile keeps.
import { t, en } from '../../i18n.js';
import {
  all, classic, custom, enhanced, generationOn, is, list, not, notFalse, opts, pct, reflections, round,
  section, select, slider, snap, temporalOn, toggle, traced, when, whole, windows,
} from './settings-conditions.js';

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

export const graphicsMain = [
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

export const graphicsDisplay = [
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
