// The day step: when the duty runs (time, date, season) and the world around
// it (cars, passengers, the timetable's buses, the cabin, the weather). On a
// joined server the clock and the weather are the server's.
import { html, useState, useEffect } from '../../../vendor/preact-htm.js';
import { S, useStore } from '../../store.js';
import { call, onPhone } from '../../api.js';
import { t, plural, en } from '../../i18n.js';
import { Button, Field, Icon, Input, Segmented, Select, Slider, Toggle } from '../../ui.js';
import { choose, realTime, realDate, weatherOfItsOwn, weatherName } from '../../data.js';
import {
  SEASONS, PHASES, TimeInput, DateInput, DatePicker, localNow, setSeason, seasonOf, weatherFits, weatherFacts, weatherIcon,
} from './duty-helpers.js';
import { WeatherEditor, isCustomWeather, editableWeather } from './weather-editor.js';

const list = (v) => (Array.isArray(v) ? v : []);
const text = (v) => (typeof v === 'string' ? v : '');
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

export function CabinTemperatureOption() {
  useStore();
  const c = S.choice || {};
  const us = !!S.settings && S.settings.units === 'us';
  return html`<div class="cabin-option">
    <${Toggle} label="Start with a comfortable cabin temperature" checked=${c.comfortable_cabin_on_start === true}
      onChange=${(v) => choose({ comfortable_cabin_on_start: v })} />
    <div class="field-help">${t('Sets the cabin to {temperature} when starting a drive.', { temperature: us ? '72°F' : '22°C' })}</div>
  </div>`;
}

function ServerDay() {
  const c = S.choice;
  const server = isObject(c.lan_server) ? c.lan_server : {};
  const by = text(server.name) || text(c.lan_addr);
  const facts = [
    text(server.date) && ['Date', server.date],
    ['Time', text(server.time) || '-'],
    ['Weather', text(server.weather) || t("the map's (the server's)")],
  ].filter(Boolean);
  return html`<div class="stack server-day">
    <b>${t('Set by {server}', { server: by })}</b>
    <dl class="facts">${facts.map(([k, v]) => html`<dt>${t(k)}</dt><dd>${v}</dd>`)}</dl>
    <div class="muted">${t('On a server the map, the time, the date and the weather are the same for everybody: the server keeps the world\'s clock. You choose your bus and your duty.')}</div>
  </div>`;
}

function When() {
  const c = S.choice;
  const [picking, setPicking] = useState(false);
  const clock = realTime();
  const today = realDate();
  const setDate = (date) => choose({ date, season: 'auto', own_date: null });
  return html`<div class="stack day-when">
    <${Field} label="Start time" help=${clock ? "Follows the computer's clock (Settings)" : null}>
      <div class="row">
        <${TimeInput} minutes=${c.time} disabled=${clock} onChange=${(time) => choose({ time })} />
        <${Button} icon="clock" title="Current time" disabled=${clock} onClick=${() => choose({ time: localNow().time })} />
      </div>
    <//>
    <${Field} label="Date" help=${today ? en('Today (Settings)') : null}>
      <div class="row">
        <${DateInput} value=${c.date} disabled=${today} onChange=${setDate} />
        <${Button} label="Choose a date" disabled=${today} onClick=${() => setPicking(true)} />
        <${Button} icon="calendar" title="Current date" disabled=${today} onClick=${() => setDate(localNow().date)} />
      </div>
    <//>
    <${Field} label="Season">
      <${Segmented} full value=${c.season} options=${SEASONS} onChange=${(season) => setSeason(season, c.phase)} />
      ${c.season !== 'auto' && html`<div class="day-phase"><${Segmented} full value=${c.phase} options=${PHASES}
        onChange=${(phase) => setSeason(S.choice.season, phase)} /></div>`}
    <//>
    ${picking && html`<${DatePicker} value=${c.date} onClose=${() => setPicking(false)}
      onPick=${(date) => {
        setPicking(false);
        setDate(date);
      }} />`}
  </div>`;
}

const TOGGLES = [
  ['passengers', en('Passengers'), en('People wait at the stops and ride along')],
  ['schedule', en('Timetable buses'), en('Other buses of the timetable drive their lines')],
  ['autostart', en('Bus ready to go'), en('Engine running, doors and lights set')],
  ['on_foot', 'Start on foot', en('Walk to the bus, or place one later from the menu')],
];

function WeatherTile({ icon, name, sub, title, selected, onClick }) {
  return html`<button type="button" class=${`weather-tile${selected ? ' on' : ''}`} title=${title || ''} aria-pressed=${!!selected} onClick=${onClick}>
    <${Icon} name=${icon} size=${22} />
    <span class="weather-tile-text">
      <b class="ellipsis">${name}</b>
      <span class="muted ellipsis">${sub}</span>
    </span>
  </button>`;
}

function WeatherPart() {
  const c = S.choice;
  const weather = text(c.weather);
  const [nearest, setNearest] = useState('');
  const [airports, setAirports] = useState(null);
  const [showAll, setShowAll] = useState(false);
  const [editing, setEditing] = useState(null);
  const metar = weather.startsWith('metar:');
  const code = metar ? weather.slice(6).trim() || nearest : nearest;
  const [typed, setTyped] = useState(code);
  useEffect(() => setTyped(metar ? code : ''), [weather, nearest]);

  useEffect(() => {
    let live = true;
    setNearest('');
    call('nearest_airport', { map: c.map }).then((answer) => live && setNearest(text(answer).trim()), () => {});
    return () => {
      live = false;
    };
  }, [c.map]);
  useEffect(() => {
    if (!metar || airports !== null) return;
    call('metar_airports').then((answer) => setAirports(list(answer).filter((a) => Array.isArray(a) && typeof a[0] === 'string')), () => {});
  }, [weather]);

  const pick = (value) => {
    if (isCustomWeather(value)) setEditing(value);
    else choose({ weather: value });
  };
  const season = seasonOf(c);
  const files = list(S.weather).filter((w) => isObject(w) && typeof w.file === 'string');
  const unfit = files.filter((w) => !weatherFits(w, season)).length;
  const shownFiles = files.filter((w) => showAll || w.file === weather || weatherFits(w, season));
  const covered = weather === '' || isCustomWeather(weather) || metar || weather === 'cycle' || weather === 'tomorrow';
  const typeCode = (value) => {
    const clean = value.toUpperCase().replace(/[^A-Z0-9]/g, '');
    setTyped(clean);
    if (clean.length === 4) choose({ weather: `metar:${clean}` });
  };
  const known = list(airports);
  const airportOptions = [...(code && !known.some((a) => a[0] === code) ? [[code, code]] : []),
    ...known.map((a) => [a[0], text(a[1]) || a[0]])];
  return html`<div class="stack day-weather">
    <div class="weather-tiles">
      <${WeatherTile} icon="sun" name=${t('Natural weather')} sub=${t('Develops by itself through the day and the season')}
        selected=${weather === ''} onClick=${() => pick('')} />
      <${WeatherTile} icon="sliders" name=${t('Custom weather')} sub=${t('Set visibility, wind, clouds, rain, temperature and road state')}
        selected=${isCustomWeather(weather)} onClick=${() => setEditing(isCustomWeather(weather) ? weather : 'custom:')} />
      ${code && html`<${WeatherTile} icon="globe" name=${t('Current weather')} sub=${t('METAR of {} (fetched at the start)', [code])}
        selected=${metar} onClick=${() => pick(`metar:${code}`)} />`}
      <${WeatherTile} icon="refresh" name=${t('Weather cycle')} sub=${t('Changes every 25-60 minutes, as the month allows')}
        selected=${weather === 'cycle'} onClick=${() => pick('cycle')} />
      <${WeatherTile} icon="globe" name=${t('Online weather')} sub=${t('Current weather')}
        selected=${weather === 'tomorrow'} onClick=${() => pick('tomorrow')} />
      ${!covered && weatherOfItsOwn(weather) && html`<${WeatherTile} icon="cloud" name=${weatherName(weather)} sub="" selected />`}
      ${shownFiles.map((w) => html`<${WeatherTile} icon=${weatherIcon(w)} name=${text(w.name)} sub=${weatherFacts(w)}
        title=${text(w.description)} selected=${w.file === weather} onClick=${() => pick(w.file)} />`)}
    </div>
    ${unfit > 0 && html`<${Toggle} label=${t('Show {files} not fitting the season', { files: plural(unfit, 'weather file', 'weather files') })} checked=${showAll} onChange=${setShowAll} />`}
    ${metar && html`<${Field} label="Airport">
      <div class="row">
        <${Input} class="airport-code" value=${typed} maxLength=${4} placeholder="ICAO" onInput=${typeCode} />
        ${airports !== null && html`<div class="grow"><${Select} raw value=${code} options=${airportOptions}
          onChange=${(v) => choose({ weather: `metar:${v}` })} /></div>`}
      </div>
    <//>`}
    ${editableWeather(weather) && !isCustomWeather(weather) && html`<div>
      <${Button} small icon="edit" label="Edit selected weather as custom" onClick=${() => setEditing(weather)} />
    </div>`}
    ${editing !== null && html`<${WeatherEditor} from=${editing} onClose=${() => setEditing(null)} />`}
  </div>`;
}

export function DayStep() {
  useStore();
  const c = S.choice;
  if (!c) return null;
  const joined = c.lan_mode === 'join';
  const most = onPhone ? 120 : 300;
  const traffic = Math.min(most, Math.max(0, Math.round(Number(c.traffic) || 0)));
  return html`<div class="day-step stack">
    ${joined ? html`<${ServerDay} />` : html`<${When} />`}
    <${Slider} label="Cars around" value=${traffic} min=${0} max=${most} step=${1}
      format=${(v) => (v === 0 ? t('None') : String(v))} onChange=${(v) => choose({ traffic: v })} />
    <div class="grid-2 day-toggles">
      ${TOGGLES.map(([key, label, tip]) => html`<div title=${t(tip)} data-key=${key}><${Toggle} label=${label}
        checked=${c[key] === true} onChange=${(v) => choose({ [key]: v })} /></div>`)}
    </div>
    <${CabinTemperatureOption} />
    ${!joined && html`<section class="stack">
      <div class="section-title">${t('Weather')}</div>
      <${WeatherPart} />
    </section>`}
  </div>`;
}
