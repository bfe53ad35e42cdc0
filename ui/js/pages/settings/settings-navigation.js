// The Settings page's frame: categories, search, sub-tabs, the list of rows
// with their help and star buttons, and the help panel.
import { html, useState, useEffect, useRef } from '../../../vendor/preact-htm.js';
import { S, useStore, remembered, remember } from '../../store.js';
import { onPhone, inDesktop } from '../../api.js';
import { t, plural, language, en } from '../../i18n.js';
import { Icon, Empty } from '../../ui.js';
import { SETTINGS_TABS } from './settings-schema.js';
import {
  allGroups, entries, settingLabel, isSettingControl, isSettingVisible, readFavourites, queryWords, haystack,
  matchesQuery, helpOf, FAVOURITES_KEY, DEFAULT_FAVOURITES,
} from './settings-layout.js';
import { AiListsPage } from './ai-lists.js';

const TAB_ICONS = { graphics: 'sliders', driving: 'gamepad', camera: 'user', sound: 'play', gameplay: 'bus', general: 'sliders', ailists: 'traffic' };
const FAVOURITES = 'favourites';

function storedFavourites() {
  const stored = remembered(FAVOURITES_KEY, null);
  return stored === null ? new Set(DEFAULT_FAVOURITES) : readFavourites(stored);
}

// Search texts are built once per settings object and language, not per keystroke.
let hay = { settings: null, language: null, texts: null };
function haystacks(settings) {
  if (hay.settings !== settings || hay.language !== language) {
    hay = { settings, language, texts: new Map(entries.map((e) => [e.key, haystack(e, settings, t)])) };
  }
  return hay.texts;
}

function Tools({ entry, favourite, onHelp, onStar }) {
  const name = t(settingLabel(entry.row));
  return html`<div class="setting-tools">
    <button type="button" class="setting-tool setting-help-button" aria-label=${t('View help for {name}', { name })}
        title=${t('View help for {name}', { name })} onClick=${(e) => { e.stopPropagation(); onHelp(); }}>
      <${Icon} name="info" size=${17} /><span class="setting-tool-text">${t('Setting help')}</span>
    </button>
    <button type="button" class=${`setting-tool setting-star${favourite ? ' on' : ''}`} aria-pressed=${favourite}
        aria-label=${t(favourite ? 'Remove from favourites: {name}' : 'Add to favourites: {name}', { name })}
        title=${t(favourite ? 'Remove from favourite settings' : 'Add to favourite settings')}
        onClick=${(e) => { e.stopPropagation(); onStar(); }}>
      <${Icon} name="star" size=${17} />
    </button>
  </div>`;
}

function Entry({ entry, Row, ask, showPath, focused, favourite, onFocus, onStar, settings }) {
  const control = isSettingControl(entry.row);
  const help = control ? helpOf(entry.row, settings) : '';
  const key = typeof entry.row.key === 'string' ? entry.row.key : entry.id;
  return html`<div class=${`setting-entry${control ? ' control' : ''}${focused ? ' focused' : ''}`} data-setting-key=${key}
      onfocusin=${control ? onFocus : undefined} onClick=${control ? onFocus : undefined}>
    ${showPath && html`<div class="setting-path">${t(entry.tab.label)} / ${t(entry.group.label)}</div>`}
    <div class="setting-main">
      <div class="setting-body"><${Row} row=${entry.row} ask=${ask} compact=${true} /></div>
      ${control && html`<${Tools} entry=${entry} favourite=${favourite} onHelp=${onFocus} onStar=${onStar} />`}
    </div>
    ${control && html`<div class="setting-inline-help" hidden=${!focused}>
      <b>${t('About this setting')}</b>
      <p>${help ? t(help) : t('No additional description is available for this setting.')}</p>
    </div>`}
  </div>`;
}

// A long list is drawn a slice at a time, one task each, so that a keystroke
// in the search box never waits for all its results. Keyed by what it lists.
const SLICE = 12;
function Entries({ list, draw }) {
  const [n, setN] = useState(SLICE);
  useEffect(() => {
    if (n >= list.length) return undefined;
    const timer = setTimeout(() => setN(n + SLICE), 0);
    return () => clearTimeout(timer);
  }, [n, list.length]);
  return list.slice(0, n).map(draw);
}

export function SettingsNavigation({ Row, ask }) {
  useStore();
  const [category, setCategory] = useState(() => remembered('settings-tab', 'graphics'));
  const [sections, setSections] = useState({});
  const [favourites, setFavourites] = useState(storedFavourites);
  const [query, setQuery] = useState('');
  const [focused, setFocused] = useState(null);
  const search = useRef(null);
  const body = useRef(null);

  useEffect(() => {
    const onKey = (e) => {
      if ((e.ctrlKey || e.metaKey) && !e.altKey && (e.key === 'f' || e.key === 'F')) {
        e.preventDefault();
        if (search.current) search.current.focus();
      } else if (e.key === 'Escape' && search.current && document.activeElement === search.current) {
        setQuery('');
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  useEffect(() => {
    if (body.current) body.current.scrollTop = 0;
  }, [category, sections, query]);

  const settings = S.settings;
  if (!settings || typeof settings !== 'object') return null;
  const platform = S.boot && typeof S.boot.platform === 'string' ? S.boot.platform : '';
  const options = { onPhone: onPhone || platform === 'android', desktop: inDesktop };
  const visible = (row) => isSettingVisible(row, settings, platform, options);

  const tabs = SETTINGS_TABS.filter(visible);
  const tab = tabs.find((x) => x.id === category) || tabs[0];
  const onFavourites = category === FAVOURITES;
  const words = queryWords(query);
  const searching = words.length > 0;
  const shownControl = (e) => isSettingControl(e.row) && visible(e.row) && visible(e.tab);
  const offered = tab ? allGroups[tab.id].filter((g) => g.rows.some((r) => isSettingControl(r) && visible(r))) : [];
  const group = offered.find((g) => g.id === (tab && sections[tab.id]))
    || offered.find((g) => g.id === remembered(`settings-section-${tab && tab.id}`, ''))
    || offered[0] || null;
  const browsingPage = !searching && !onFavourites && tab && tab.page === 'ailists';

  let listed;
  if (searching) {
    const texts = haystacks(settings);
    listed = entries.filter((e) => shownControl(e) && matchesQuery(texts.get(e.key), words));
  } else if (onFavourites) {
    listed = entries.filter((e) => shownControl(e) && favourites.has(e.id));
  } else {
    listed = entries.filter((e) => e.tab === tab && group && e.group.id === group.id && visible(e.row)
      && !(e.row.type === 'section' && e.row.title === group.label));
  }
  const favouriteCount = entries.filter((e) => shownControl(e) && favourites.has(e.id)).length;
  const controls = listed.filter((e) => isSettingControl(e.row)).length;
  const title = searching ? 'Search all settings' : onFavourites ? 'Favourite settings' : tab ? tab.label : 'Settings';
  const heading = searching ? en('Search results') : onFavourites ? 'Favourite settings' : group ? group.label : tab ? tab.label : '';
  const listKey = searching ? 'search' : onFavourites ? FAVOURITES : `${tab && tab.id}:${group && group.id}`;
  const focusedEntry = focused ? entries.find((e) => e.key === focused) : null;
  const focusedHelp = focusedEntry ? helpOf(focusedEntry.row, settings) : '';

  const choose = (id) => {
    setCategory(id);
    setQuery('');
    setFocused(null);
    remember('settings-tab', id);
  };
  const chooseGroup = (id) => {
    setSections({ ...sections, [tab.id]: id });
    setFocused(null);
    remember(`settings-section-${tab.id}`, id);
  };
  const star = (id) => {
    const next = new Set(favourites);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    setFavourites(next);
    remember(FAVOURITES_KEY, JSON.stringify([...next]));
  };

  return html`<div class="settings-nav">
    <nav class="settings-categories">
      <h1 class="settings-title">${t('Settings')}</h1>
      <button type="button" class=${`settings-category favourites${onFavourites && !searching ? ' current' : ''}`}
          aria-current=${onFavourites && !searching ? 'page' : undefined} data-category=${FAVOURITES} onClick=${() => choose(FAVOURITES)}>
        <${Icon} name="star" size=${18} /><span class="settings-category-label">${t('Favourite settings')}</span>
        <span class="settings-count num">${favouriteCount}</span>
      </button>
      <div class="settings-group-label">${t('Game preferences')}</div>
      ${tabs.map((x) => {
        const current = x === tab && !onFavourites && !searching;
        return html`<button type="button" class=${`settings-category${current ? ' current' : ''}`} aria-current=${current ? 'page' : undefined}
            data-category=${x.id} onClick=${() => choose(x.id)}>
          <${Icon} name=${TAB_ICONS[x.id] || 'sliders'} size=${18} /><span class="settings-category-label">${t(x.label)}</span>
        </button>`;
      })}
    </nav>
    <div class="settings-main">
      <div class="settings-head">
        <div class="settings-heading">
          <div class="settings-crumb">${t('Settings')} / ${t(title)}</div>
          <h2>${t(title)}</h2>
        </div>
        <div class="search settings-search">
          <${Icon} name="search" size=${16} />
          <input ref=${search} class="input" type="search" spellcheck=${false} value=${query}
            placeholder=${t('Search all settings (Ctrl+F)')} aria-label=${t('Search all settings')}
            onInput=${(e) => setQuery(e.currentTarget.value)} />
        </div>
      </div>
      ${!searching && !onFavourites && tab && !tab.page && offered.length > 0 && html`<div class="settings-subtabs" role="tablist">
        ${offered.map((g) => html`<button type="button" role="tab" aria-selected=${g === group} class=${g === group ? 'current' : ''}
            data-group=${g.id} onClick=${() => chooseGroup(g.id)}>${t(g.label)}</button>`)}
      </div>`}
      <div class="settings-body" ref=${body}>
        ${browsingPage ? html`<${AiListsPage} />` : html`<div class="settings-columns">
          <div class="settings-list" key=${listKey}>
            <div class="settings-list-head">
              <h3>${t(heading)}</h3>
              <span class="muted">${plural(controls, 'option', 'options')}</span>
            </div>
            <${Entries} key=${`${listKey}|${words.join(' ')}`} list=${listed} draw=${(e) => html`<${Entry} key=${e.key} entry=${e}
                Row=${Row} ask=${ask} settings=${settings} showPath=${searching || onFavourites} focused=${focused === e.key}
                favourite=${favourites.has(e.id)} onFocus=${() => setFocused(e.key)} onStar=${() => star(e.id)} />`} />
            ${listed.length === 0 && (searching
              ? html`<${Empty} icon="search" title="No setting matches this search" text="Try a setting name or its English key." />`
              : html`<${Empty} icon="star" title="No favourite settings yet" text="Use the star beside a setting to keep it here." />`)}
          </div>
          <aside class="settings-help">
            <${Icon} name=${TAB_ICONS[tab ? tab.id : ''] || 'sliders'} size=${44} />
            <div class="settings-help-label">${t('About this setting')}</div>
            <h3>${focusedEntry ? t(settingLabel(focusedEntry.row)) : t('Setting help')}</h3>
            <p>${focusedEntry ? (focusedHelp ? t(focusedHelp) : t('No additional description is available for this setting.'))
              : t('Select Help beside a setting to see what it does.')}</p>
          </aside>
        </div>`}
      </div>
    </div>
  </div>`;
}
