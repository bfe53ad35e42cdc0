// The Setup page: where the game installation and the game program are, and
// where the launcher keeps its files.
import { html, useState } from '../../../vendor/preact-htm.js';
import { S, set, useStore, toast } from '../../store.js';
import { call, onPhone } from '../../api.js';
import { t, en } from '../../i18n.js';
import { PageHead, Card, Field, Input, Button, Notice } from '../../ui.js';
import { loadContent } from '../../data.js';

const SHOWN_MISSING = 6;

const text = (v) => (typeof v === 'string' ? v : '');
const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
const fail = (e) => toast(t(message(e)), 'error');

// At most six of the missing items by name, then "(+n)" for the others.
export function missingText(missing) {
  const items = (Array.isArray(missing) ? missing : []).map(String);
  const named = items.slice(0, SHOWN_MISSING).join(', ');
  return items.length > SHOWN_MISSING ? `${named} (+${items.length - SHOWN_MISSING})` : named;
}

function PathField({ label, help, value, onInput, placeholder, icon, pick }) {
  const browse = async () => {
    try {
      const chosen = await pick();
      if (typeof chosen === 'string' && chosen) onInput(chosen);
    } catch (e) {
      fail(e);
    }
  };
  return html`<${Field} label=${label} help=${help}>
    <div class="row">
      <div class="grow"><${Input} value=${value} onInput=${onInput} placeholder=${placeholder} /></div>
      ${pick && html`<${Button} icon=${icon} label="Browse…" onClick=${browse} />`}
    </div>
  <//>`;
}

export function SetupPage() {
  useStore();
  const boot = S.boot || {};
  const config = S.config || {};
  const [root, setRoot] = useState(() => text(config.root) || text(boot.root));
  const [game, setGame] = useState(() => text(config.game));
  const [busy, setBusy] = useState(false);
  const save = async () => {
    setBusy(true);
    try {
      const answer = await call('config_save', { root, game });
      if (answer && answer.saved === false) {
        toast(t('Not saved: {folder} is not a complete RUVO 2 installation, it lacks {what}', { folder: text(answer.chosen), what: missingText(answer.missing) }), 'error');
      } else if (answer && typeof answer === 'object') {
        set((s) => ({ config: answer.config, boot: { ...s.boot, root: answer.root, root_error: answer.root_error, game: answer.game } }));
        if (answer.used_other) toast(t('Saved, but the RUVO 2 folder used is {folder}', { folder: text(answer.used_other) }), 'error');
        else if (answer.root) toast(t('RUVO 2 was found.'), 'ok');
        else toast(text(answer.root_error) || t('This is not a complete RUVO 2 installation.'), 'error');
        if (answer.root) loadContent();
      }
    } catch (e) {
      fail(e);
    }
    setBusy(false);
  };
  const open = (path) => call('open_path', { path }).catch(fail);
  const where = [
    ['RUVO 2', text(boot.root) || '-'],
    [en('Content folder (mods)'), text(boot.content_dir) || '-'],
    [en('Settings and logs'), text(boot.data_dir)],
    [en('Game program'), text(boot.game) || '-'],
  ];
  return html`<div class="setup-page stack">
    <${PageHead} title="Setup" text="Kelvara plays the content of an RUVO 2 installation: the original game must be installed (Steam or another copy)." />
    ${!boot.root && html`<${Notice} kind="warn">${text(boot.root_error) || t('RUVO 2 was not found. Choose its folder below.')}<//>`}
    <${Card} title="Folders" class="setup-folders">
      <div class="stack">
        ${onPhone
          ? html`<${PathField} label=${en('RUVO 2 folder')} value=${root} onInput=${setRoot}
              help=${en('Copy the whole RUVO 2 folder (with Ruvo.exe, maps and Vehicles) from a computer into Kelvara/RUVO 2 in the phone\'s internal storage; it is found there by itself.')}
              placeholder=${text(boot.root) || '/storage/emulated/0/Kelvara/RUVO 2'} />`
          : html`<${PathField} label=${en('RUVO 2 folder')} value=${root} onInput=${setRoot} icon="folder"
              help=${en('The folder with Ruvo.exe, maps and Vehicles. Left empty, the usual places are searched (Steam libraries, Wine bottles).')}
              placeholder=${text(boot.root) || 'Automatic'} pick=${() => call('pick_folder', { title: t('Choose the RUVO 2 folder') })} />
            <${PathField} label=${en('Game program')} value=${game} onInput=${setGame} icon="file"
              help=${en('The kelvara program the duties start. Left empty, the one beside the launcher.')}
              placeholder=${text(boot.game) || 'Automatic'} pick=${() => call('pick_file', { title: t('Choose the game program') })} />`}
        <div class="row"><${Button} kind="primary" icon="check" label="Save" disabled=${busy} onClick=${save} /></div>
      </div>
    <//>
    <${Card} title="Where things are" class="setup-where">
      <table class="table where-table">
        ${where.map(([label, value]) => html`<tr><td>${t(label)}</td><td class="selectable">${value}</td></tr>`)}
      </table>
      <div class="row wrap">
        ${text(boot.content_dir) && html`<${Button} icon="folder" label="Open the content folder" onClick=${() => open(boot.content_dir)} />`}
        <${Button} icon="folder" label="Open the settings folder" onClick=${() => open(text(boot.data_dir))} />
      </div>
    <//>
  </div>`;
}
