// Lets a browser test draw pieces of the kit: window.mount(() => html`...`).
import { html, render, useState } from '/vendor/preact-htm.js';
import * as hooks from '/vendor/preact-htm.js';
import * as kit from '/js/ui.js';

window.kit = kit;
window.html = html;
window.hooks = hooks;
window.log = [];
window.mount = (view) => render(view(), document.getElementById('app'));

// A select that keeps what was picked, as a page would; every change is logged.
window.LiveSelect = function LiveSelect(props) {
  const [value, setValue] = useState(props.value);
  return html`<${kit.Select} ...${props} value=${value} onChange=${(v) => {
    window.log.push(v);
    setValue(v);
  }} />`;
};
window.fixtureReady = true;
