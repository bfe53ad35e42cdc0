// Every piece of the kit on one page, for a person to look at in both themes.
import { render } from '/vendor/preact-htm.js';
import { SYMBOLS } from '/js/symbols.js';
import { plainText } from '/js/i18n.js';
import {
  html, Icon, Button, Card, Field, Select, Input, Search, Toggle, Segmented, Tabs, Slider, Spinner, Empty,
  Notice, Tag, Dialog, Picture, PageHead,
} from '/js/ui.js';

const noop = () => {};
const towns = ['Épinal', 'Haselmark', 'Nordhafen', 'Ostbahnhof', 'Ring – Nord'].map((name, i) => [String(i), name]);

function Gallery() {
  return html`<div class="stack">
    <${PageHead} title="Interface kit" text="Every control of the launcher's page, in the current theme."
      actions=${html`<${Button} icon="refresh" title="Refresh" /><${Button} kind="primary" icon="play" label="Drive" />`} />
    <${Card} title="Buttons" hint="Plain, primary, ghost, danger; big, small and icon-only">
      <div class="row wrap">
        <${Button} label="Plain" /><${Button} kind="primary" label="Primary" /><${Button} kind="ghost" label="Ghost" />
        <${Button} kind="danger" icon="trash" label="Remove" /><${Button} big kind="primary" icon="play" label="Start" />
        <${Button} small label="Small" /><${Button} icon="star" title="Favourite" /><${Button} small icon="x" title="Close" />
        <${Button} disabled label="Disabled" />
      </div>
    <//>
    <div class="grid-2">
      <${Card} title="Inputs">
        <div class="stack">
          <${Field} label="Name" help="Shown on the bus's destination sign."><${Input} value="Linie 5 · Bahnhof" /><//>
          <${Field} label="Map"><${Select} value="1" options=${towns} raw onChange=${noop} /><//>
          <${Field} label="Nothing chosen"><${Select} value="" options=${towns} raw onChange=${noop} /><//>
          <${Search} value="" onInput=${noop} />
        </div>
      <//>
      <${Card} title="Choices">
        <div class="stack">
          <${Toggle} checked label="Rest while driving" help="The launcher hides while a game runs." onChange=${noop} />
          <${Toggle} checked=${false} label="Off" onChange=${noop} />
          <${Segmented} value="light" options=${[['dark', 'Dark'], ['light', 'Light'], ['system', 'System']]} onChange=${noop} />
          <${Tabs} value="duty" options=${[['duty', 'Duty'], ['bus', 'Bus']]} onChange=${noop} />
          <${Slider} label="Volume" value=${70} min=${0} max=${100} format=${(v) => `${v} %`} onChange=${noop} />
          <${Slider} label="At its maximum" value=${100} min=${0} max=${100} onChange=${noop} />
        </div>
      <//>
    </div>
    <${Card} title="Messages and states">
      <div class="stack">
        <${Notice}>Content is being read again.<//>
        <${Notice} kind="warn">The bus needs an add-on pack that is not installed.<//>
        <${Notice} kind="danger">The game program was not found.<//>
        <div class="row wrap"><${Tag}>plain<//><${Tag} kind="accent">accent<//><${Tag} kind="ok">ok<//><${Tag} kind="warn">warn<//><${Tag} kind="danger">danger<//>
          <span class="dot ok"></span><span class="dot danger"></span><span class="line-badge">42</span><kbd>Ctrl</kbd>
          <span class="dest-sign" style="padding: 2px 8px">5 Bahnhof</span></div>
        <div class="row"><${Spinner} /><span class="muted">Reading…</span></div>
        <div class="progress"><span style="width: 40%"></span></div>
        <div class="grid-3">
          <${Picture} style="height: 90px" /><${Picture} src="/no/such/picture.jpg" icon="bus" style="height: 90px" />
          <${Empty} icon="garage" title="No buses in the depot" text="Buy a bus on the depot page." />
        </div>
      </div>
    <//>
    <${Card} title="Icons" hint="Every name, and an unknown one (the fallback)">
      <div class="row wrap">
        ${[...Object.keys(SYMBOLS), 'no-such-icon'].map((name) => html`<span class="tag" title=${name}><${Icon} name=${name} size=${18} /></span>`)}
      </div>
    <//>
    <${Dialog} title="A dialog" onClose=${noop}
      footer=${html`<${Button} label="Cancel" /><${Button} kind="primary" label="OK" />`}>
      <p class="confirm-text">Dialogs lie over the page; this one is open for the picture.</p>
    <//>
  </div>`;
}

// As the frame does: every dash shown as a plain hyphen.
plainText(document.body);
render(html`<${Gallery} />`, document.getElementById('app'));
window.galleryReady = true;
