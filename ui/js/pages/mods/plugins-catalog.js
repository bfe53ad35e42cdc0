// The Plugins page's Browse tab: the reviewed plugin catalog, read anew each
// time the tab opens, to install, update or remove plugins.
import { html, useState, useEffect } from '../../../vendor/preact-htm.js';
import { toast } from '../../store.js';
import { call } from '../../api.js';
import { t, en } from '../../i18n.js';
import { Button, Card, Search, Spinner, Empty, Notice, Tag, Icon, useConfirm } from '../../ui.js';
import { reread } from '../../data.js';
import { list, text } from '../../data/names.js';

const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const words = (v) => list(v).filter((x) => typeof x === 'string');

function CatalogRow({ entry, busy, onInstall, onRemove }) {
  const name = text(entry.name) || text(entry.id);
  const installed = typeof entry.installed === 'string' && entry.installed !== '';
  const removed = entry.removed === true;
  const update = entry.update === true;
  const source = typeof entry.source === 'string' ? entry.source : '';
  const read = () => call('open_url', { url: source }).catch((e) => toast(t(message(e)), 'error'));
  return html`<div class="catalog-row" data-id=${text(entry.id)}>
    <${Icon} name="puzzle" size=${20} />
    <div class="catalog-text">
      <span><b>${name}</b> <span class="muted">${text(entry.version) || text(entry.installed)}</span></span>
      ${!removed && html`<span class="catalog-sub muted">${[text(entry.author), text(entry.license), ...words(entry.tags)].filter(Boolean).join(' - ')}</span>`}
      <span class="catalog-sub">${removed ? t('This plugin was taken out of the catalog. It stays in your game until you remove it.') : text(entry.description)}</span>
      ${update && html`<span><${Tag} kind="warn">${t('Update available')}<//>: ${text(entry.installed)} → ${text(entry.version)}</span>`}
    </div>
    <div class="catalog-tools">
      ${busy && html`<${Spinner} />`}
      ${source && html`<${Button} small icon="external" label="Read the code" onClick=${read} />`}
      ${installed && html`<${Button} small icon="trash" label="Remove" disabled=${busy} onClick=${onRemove} />`}
      ${removed ? html`<${Tag} kind="warn">${t('No longer in the catalog')}<//>`
        : !installed ? html`<${Button} small kind="primary" label="Install" disabled=${busy} onClick=${onInstall} />`
          : update ? html`<${Button} small kind="primary" label="Update" disabled=${busy} onClick=${onInstall} />`
            : html`<${Tag} kind="ok">${t('Installed')}<//>`}
    </div>
  </div>`;
}

export function CatalogTab() {
  const [entries, setEntries] = useState(null);
  const [error, setError] = useState('');
  const [search, setSearch] = useState('');
  const [busy, setBusy] = useState({});
  const [ask, confirmDialog] = useConfirm();
  const load = async () => {
    try {
      const answer = await call('plugin_catalog');
      setEntries(list(answer && answer.plugins).filter((e) => isObject(e) && typeof e.id === 'string'));
      setError('');
    } catch (e) {
      setError(message(e));
    }
  };
  useEffect(() => {
    load();
  }, []);
  const both = () => {
    load();
    reread('plugins', 'plugins_status').catch(() => {});
  };
  const working = (id, on) => setBusy((b) => ({ ...b, [id]: on }));
  const install = async (entry) => {
    const name = text(entry.name) || entry.id;
    const update = entry.update === true && typeof entry.installed === 'string';
    if (!update && !(await ask({ title: t('Install {name}?', { name }), yes: 'Install',
      text: en('Plugins run code in your game. The catalog\'s plugins are open source and read by the Kelvara maintainers before they are added; you can read the code first.') }))) return;
    working(entry.id, true);
    try {
      await call('plugin_install', { id: entry.id });
      toast(t(update ? '{name} updated' : '{name} installed', { name }), 'ok');
      both();
    } catch (e) {
      toast(t(message(e)), 'error');
    } finally {
      working(entry.id, false);
    }
  };
  const remove = async (entry) => {
    const name = text(entry.name) || entry.id;
    if (!(await ask({ title: t('Remove {name}?', { name }), text: en('Its files, settings and saved data are deleted.'), yes: 'Remove', danger: true }))) return;
    working(entry.id, true);
    try {
      await call('plugin_remove', { id: entry.id });
      toast(t('{name} removed', { name }), 'ok');
      both();
    } catch (e) {
      toast(t(message(e)), 'error');
    } finally {
      working(entry.id, false);
    }
  };
  const needle = search.trim().toLowerCase();
  const shown = list(entries).filter((e) => !needle
    || [text(e.name), text(e.author), text(e.description), ...words(e.tags)].join(' ').toLowerCase().includes(needle));
  return html`<div class="catalog">
    ${error && html`<${Notice} kind="danger">${t(error)}
      <div class="notice-actions"><${Button} small icon="refresh" label="Refresh" onClick=${load} /></div><//>`}
    <${Card} title="Browse" hint="Reviewed, open source plugins of the Kelvara plugin catalog." class="catalog-card"
        actions=${html`<${Search} value=${search} onInput=${setSearch} />`}>
      ${entries === null && !error && html`<${Spinner} />`}
      ${entries !== null && shown.length === 0 && html`<${Empty} icon="puzzle" text="No plugin matches." />`}
      ${shown.map((e) => html`<${CatalogRow} key=${e.id} entry=${e} busy=${!!busy[e.id]}
        onInstall=${() => install(e)} onRemove=${() => remove(e)} />`)}
    <//>
    ${confirmDialog}
  </div>`;
}
