// The Tutorials page: the game's lessons, each started as a drive.
import { html, useEffect } from '../../../vendor/preact-htm.js';
import { S, useStore } from '../../store.js';
import { t } from '../../i18n.js';
import { PageHead, Card, Empty, Button, Notice, Spinner } from '../../ui.js';
import { cached, start } from '../../data.js';

export function TutorialsPage() {
  useStore();
  useEffect(() => {
    cached('tutorials', 'tutorials');
  }, []);
  const answer = S.cache.tutorials;
  const tutorials = Array.isArray(answer) ? answer.filter((x) => x && typeof x === 'object') : [];
  let body;
  if (answer === undefined) {
    body = html`<div class="row"><${Spinner} /> <span class="muted">${t('Reading the tutorials…')}</span></div>`;
  } else if (tutorials.length === 0) {
    body = html`<${Card}><${Empty} icon="book" title="No tutorial found" text="The tutorials come with RUVO 2 (its Tutorials folder)." /><//>`;
  } else {
    body = html`<div class="tutorial-grid">
      ${tutorials.map((x) => html`<div class="tutorial" data-number=${x.number}><${Card}>
        <h2 class="tutorial-title">${`${x.number}. ${typeof x.title === 'string' ? x.title : ''}`}</h2>
        <div class="tutorial-text">${typeof x.text === 'string' ? x.text : ''}</div>
        <${Button} kind="primary" icon="play" label="Start the tutorial" onClick=${() => start({ tutorial: x.number })} />
      <//></div>`)}
    </div>`;
  }
  return html`<div class="tutorials-page stack">
    <${PageHead} title="Tutorials" text="RUVO 2's lessons: driving the bus, the stops, the ticket printer and the timetable." />
    ${tutorials.length === 0 && S.readError.tutorials && html`<${Notice} kind="danger">${t(S.readError.tutorials)}<//>`}
    ${body}
  </div>`;
}
