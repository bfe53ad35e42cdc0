// The Add-ons page: outside projects made for the launcher, each a link to
// its own website. Nothing of an add-on is downloaded, installed or run here.
import { html, useState, useEffect } from '../../../vendor/preact-htm.js';
import { call } from '../../api.js';
import { t, language } from '../../i18n.js';
import { toast } from '../../store.js';
import { Button, Card, Spinner, Empty, Notice, Tag, PageHead, Icon, Dialog } from '../../ui.js';
import { list, text } from '../../data/names.js';

const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// Only a picture carried in the list itself is shown: never an address to fetch, never a page.
const isPicture = (icon) => typeof icon === 'string' && /^data:image\//i.test(icon);

// The homepage's host, or none when it is no web address.
export function siteOf(homepage) {
  try {
    const url = new URL(String(homepage));
    return url.protocol === 'https:' || url.protocol === 'http:' ? url.host : '';
  } catch {
    return '';
  }
}

function described(addon) {
  const own = isObject(addon.translations) ? addon.translations[language] : undefined;
  return typeof own === 'string' && own !== '' ? own : text(addon.description);
}

function AddonCard({ addon, onOpen }) {
  const homepage = text(addon.homepage);
  const site = siteOf(homepage);
  return html`<${Card} class="addon-card">
    <div class="addon-head">
      ${isPicture(addon.icon) ? html`<img class="addon-picture" src=${addon.icon} alt="" />`
        : html`<span class="addon-globe"><${Icon} name="globe" size=${26} /></span>`}
      <div class="grow">
        <b>${text(addon.name)}</b>
        <div class="muted">${t('by {author}', { author: text(addon.author) })}</div>
      </div>
    </div>
    <div>${described(addon)}</div>
    <div class="row wrap">${list(addon.tags).filter((x) => typeof x === 'string').map((x) => html`<${Tag}>${x}<//>`)}</div>
    ${site ? html`<div><${Button} small icon="external" label="Open website" onClick=${() => onOpen(addon)} /></div>`
      : homepage && html`<div class="muted addon-address selectable">${homepage}</div>`}
  <//>`;
}

export function AddonsPage() {
  const [addons, setAddons] = useState(null);
  const [error, setError] = useState('');
  const [loading, setLoading] = useState(false);
  const [opening, setOpening] = useState(null);
  const load = async () => {
    setLoading(true);
    try {
      const answer = await call('addons');
      setAddons(list(answer).filter(isObject));
      setError('');
    } catch (e) {
      setError(message(e));
    } finally {
      setLoading(false);
    }
  };
  useEffect(() => {
    load();
  }, []);
  const open = async () => {
    const url = text(opening.homepage);
    setOpening(null);
    try {
      await call('open_url', { url });
    } catch (e) {
      toast(message(e), 'error');
    }
  };
  return html`<div class="addons-page">
    <${PageHead} title="Add-ons" text="Projects made for Kelvara by others. Their own websites say what they do and how to get them." />
    ${error && html`<${Notice} kind="danger">${t('The add-on list could not be loaded. Check the internet connection and try again.')}
      <div class="muted selectable">${error}</div>
      <div class="notice-actions"><${Button} small icon="refresh" label="Refresh" disabled=${loading} onClick=${load} /></div><//>`}
    ${addons === null && !error && html`<${Spinner} />`}
    ${addons !== null && addons.length === 0 && html`<${Card}><${Empty} icon="globe" title="No add-on yet" /><//>`}
    ${addons !== null && addons.length > 0 && html`<div class="addon-grid">
      ${addons.map((a) => html`<${AddonCard} addon=${a} onOpen=${setOpening} />`)}
    </div>`}
    ${opening && html`<${Dialog} title="Open the website?" modal onClose=${() => setOpening(null)}
        footer=${html`<${Button} label="Cancel" onClick=${() => setOpening(null)} />
          <${Button} kind="primary" label="Open website" onClick=${open} />`}>
      <p class="confirm-text">${t('Opens {site} in your browser. The website is not part of Kelvara.', { site: siteOf(opening.homepage) })}</p>
    <//>`}
  </div>`;
}
