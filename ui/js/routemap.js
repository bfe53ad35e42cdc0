// The route map: the city map's ground (WebGL, or the page's own drawing),
// the trip's route on the lanes, its stops with times and names, and the
// map's entry points, of which a click chooses one. The timetable editor uses
// its editor mode, which draws every stop of the timetable and reports clicks.
import { html, useState, useEffect, useRef } from '../vendor/preact-htm.js';
import { t, plural } from './i18n.js';
import { Spinner, Button } from './ui.js';
import { MapView } from './routemap/view.js';

export { readRouteMap, editorMap } from './routemap/data.js';
export { MIN_MPP, MAX_MPP } from './routemap/input.js';

export function RouteMap({ map, date, trip = '', stops = null, entry = -1, onEntry, height = 340, inset, editor }) {
  const box = useRef(null);
  const ground = useRef(null);
  const overlay = useRef(null);
  const view = useRef(null);
  const [shown, setShown] = useState({ status: 'idle', error: '', unread: '', credit: '', counts: null });

  useEffect(() => {
    view.current = new MapView(box.current, ground.current, overlay.current,
      (next) => setShown((before) => ({ ...before, ...next })));
    // Lets a test or the self-test look at the view.
    box.current.mapView = view.current;
    return () => view.current.stop();
  }, []);

  // Every render may bring new cards, a new entry or new editor state.
  useEffect(() => {
    view.current.setProps({ stops, entry, onEntry, inset, editor: editor || null });
  });

  const mode = editor ? 'editor' : '';
  const dataTrip = editor ? '' : trip;
  useEffect(() => {
    view.current.setSource(map || '', date || '', dataTrip || '', mode);
  }, [map, date, dataTrip, mode]);

  const editorTrip = editor ? trip : '';
  useEffect(() => {
    if (editor) view.current.setEditorTrip(map || '', date || '', editorTrip || '');
  }, [map, date, editorTrip, mode]);

  const focus = editor && editor.focus ? JSON.stringify(editor.focus) : '';
  useEffect(() => {
    if (focus) view.current.focus(JSON.parse(focus));
  }, [focus]);

  const { status, error, unread, credit, counts } = shown;
  // A read that failed shows the page's words and "Try again" (the reason is in
  // the log); an error the game wrote into its answer is shown as it stands.
  const failedText = unread === 'silent' ? t('The map picture is not available. The game may not be answering.')
    : unread === 'unreadable' ? t('The map picture is not available.') : t(error);
  const stay = (e) => e.stopPropagation();
  return html`<div ref=${box} class="route-map" style=${height ? { height: `${height}px` } : null}>
    <canvas ref=${ground} class="route-map-ground"></canvas>
    <canvas ref=${overlay} class="route-map-overlay"></canvas>
    ${status === 'reading' && html`<div class="route-map-wait"><${Spinner} /><span>${t('Reading the map…')}</span></div>`}
    ${status === 'failed' && html`<div class="route-map-error"><div class="route-map-error-text">
      <span>${failedText}</span>
      ${unread && html`<div onPointerDown=${stay} onPointerUp=${stay} onWheel=${stay}>
        <${Button} small icon="refresh" label="Try again" onClick=${() => view.current && view.current.retry()} /></div>`}
    </div></div>`}
    ${status === 'shown' && credit && html`<div class="route-map-credit">${credit}</div>`}
    ${status === 'shown' && !editor && counts && html`<div class="route-map-legend">
      ${[plural(counts.roads, 'road', 'roads'), plural(counts.stops, 'stop', 'stops'),
        plural(counts.entries, 'entry point', 'entry points')].join(' | ')}</div>`}
  </div>`;
}
