// The bus preview and the route map in the real window, with the fake
// engine's preview service. Once the map has drawn, the page reports whether
// it drew on WebGL or fell back to its own drawing, and the preview's state
// (the report goes to standard output in self-test mode, whose hidden window
// asks the preview for nothing, and is ignored otherwise).
import { html, render } from './vendor/preact-htm.js';
import { call } from './js/api.js';
import { BusPreview } from './js/preview.js';
import { RouteMap } from './js/routemap.js';

const look = { bus: 'Vehicles/Brakel_LF/Brakel_LF.bus', paint: '', map: 'maps/Haselmark/global.cfg', weather: 'clear', time: 480, date: '2024-05-30' };
const stops = [{ time: '08:00', name: 'Market' }, { time: '08:04', name: 'Depot' }];
render(html`<div style="display:flex;gap:16px;padding:16px;height:calc(100vh - 32px);box-sizing:border-box">
  <div style="flex:1"><${BusPreview} look=${look} /></div>
  <div style="flex:1.4"><${RouteMap} map="maps/Haselmark/global.cfg" date="2024-05-30" trip="T1" stops=${stops} entry=${1} height=${0} /></div>
</div>`, document.getElementById('app'));

const began = Date.now();
function lookAgain() {
  const preview = document.querySelector('.bus-preview');
  const view = document.querySelector('.route-map')?.mapView;
  const mapDrawn = view && view.data && !view.data.error && (view.ground.built || (view.pictures.base && !view.pictures.job));
  const previewShown = preview && preview.classList.contains('is-ok');
  if (mapDrawn && (previewShown || document.hidden)) {
    const drawn = view.gl && !view.glLost && view.ground.built ? 'WebGL' : 'fallback';
    const state = preview.className.replace(/^bus-preview is-/, '');
    call('selftest_done', { report: { failed: [], drawn, preview: state } }).catch(() => {});
    return;
  }
  if (Date.now() - began > 40000) {
    const failed = [previewShown || document.hidden ? null : 'preview', mapDrawn ? null : 'route map'].filter(Boolean);
    call('selftest_done', { report: { failed, drawn: 'none' } }).catch(() => {});
    return;
  }
  setTimeout(lookAgain, 100);
}
lookAgain();
