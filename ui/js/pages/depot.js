// The depot page as it stands so far (its heading), and the one dialog through
// which the page asks the player for a single name.
import { html, useState } from '../../vendor/preact-htm.js';
import { PageHead, Dialog, Button, Field, Input } from '../ui.js';

export function DepotPage() {
  return html`<${PageHead} title="Depot" />`;
}

// Saves only a changed, non-empty name, without blanks around it. The caller
// closes the dialog once its command succeeded, so a refused name stays as typed.
// `suggested`: the starting value is a proposal that may be saved as it is.
export function NameDialog({ title, value = '', label = 'Depot name', placeholder = 'Zavov Uvezu-Zedada', suggested = false, onSave, onClose }) {
  const [typed, setTyped] = useState(value);
  const name = typed.trim();
  const ready = name !== '' && (suggested || name !== value);
  const save = () => {
    if (ready && onSave) onSave(name);
  };
  const footer = html`<${Button} label="Cancel" onClick=${onClose} />
    <${Button} kind="primary" icon="check" label="Save" disabled=${!ready} onClick=${save} />`;
  return html`<${Dialog} title=${title} modal onClose=${onClose} footer=${footer}>
    <${Field} label=${label}>
      <${Input} value=${typed} placeholder=${placeholder} onInput=${setTyped}
        onKeyDown=${(e) => {
          if (e.key !== 'Enter') return;
          e.preventDefault();
          save();
        }} />
    <//>
  <//>`;
}
