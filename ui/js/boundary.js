// A component that throws while drawing takes only its own part of the page
// with it: without a boundary above it, Preact leaves its queue of redraws
// unfinished and nothing of the page is drawn again.
import { html, Component } from '../vendor/preact-htm.js';
import { logLine } from './api.js';
import { t } from './i18n.js';
import { Button, Icon } from './ui.js';

const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));

// The error and where it was thrown, for launcher.log (the program makes it one line).
function report(where, error) {
  const stack = error && typeof error.stack === 'string' ? error.stack : '';
  const text = stack.includes(message(error)) ? stack : [message(error), stack].filter(Boolean).join(' | ');
  logLine(`${where} could not be drawn: ${text}`);
}

// Draws its children; once one of them threw, a card in their place with the
// error and "Try again", which draws them afresh. `quiet`: nothing in their
// place (for the dialogs over every page, which have no place of their own).
export class Boundary extends Component {
  constructor() {
    super();
    this.state = { error: null };
  }

  componentDidCatch(error) {
    report(this.props.where || '', error);
    // Still an error of the page for whoever watches for them (the self-test counts them).
    if (typeof window.reportError === 'function') window.reportError(error);
    this.setState({ error });
  }

  render({ children, quiet }, { error }) {
    if (!error) return children;
    if (quiet) return null;
    return html`<div class="card page-failed" role="alert">
      <div class="page-failed-head"><${Icon} name="alert" size=${22} /><h2>${t('This page could not be drawn')}</h2></div>
      <p class="muted selectable page-failed-text">${message(error)}</p>
      <${Button} icon="refresh" label="Try again" onClick=${() => this.setState({ error: null })} />
    </div>`;
  }
}
