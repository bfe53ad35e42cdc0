// Mounts the bus preview and the route map for the browser tests, until the
// Drive page shows them: window.mountPreview(look, box) and
// window.mountMap(props, box), where box sets the holder's CSS size.
import { html, render } from '/vendor/preact-htm.js';
import { BusPreview } from '/js/preview.js';
import { RouteMap, readRouteMap, editorMap } from '/js/routemap.js';

const holder = (box) => ({ width: `${box.width}px`, height: `${box.height}px`, position: 'relative' });
const app = () => document.getElementById('app');

window.log = [];
window.mountPreview = (look, box = { width: 400, height: 225 }) => {
  render(html`<div style=${holder(box)}><${BusPreview} look=${look} /></div>`, app());
};
window.mountMap = (props, box = { width: 800, height: 500 }, count = 1) => {
  const onEntry = (index) => window.log.push(['entry', index]);
  const onStop = (id) => window.log.push(['stop', id]);
  const editor = props.editor ? { ...props.editor, onStop } : undefined;
  const inset = props.inset ? () => props.inset : undefined;
  const maps = Array.from({ length: count }, () => html`<div style=${holder(box)}><${RouteMap} ...${props}
    height=${0} editor=${editor} inset=${inset} onEntry=${onEntry} /></div>`);
  render(html`${maps}`, app());
};
window.unmount = () => render(null, app());
// Null until the map is mounted.
window.mapView = () => document.querySelector('.route-map')?.mapView || null;
// Where a map point is in the box, and a view set at once (no easing).
window.screenPoint = (x, y) => {
  const { view, size } = window.mapView();
  return [(x - view.cx) / view.mpp + size.W / 2, -(y - view.cy) / view.mpp + size.H / 2];
};
window.setView = (cx, cy, mpp) => {
  const v = window.mapView();
  v.animating = false;
  v.view = { cx, cy, mpp };
  v.aim = { ...v.view, zoom: null };
  v.requestDraw();
};
window.routeData = { readRouteMap, editorMap };
window.fixtureReady = true;
