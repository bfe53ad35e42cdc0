// The custom weather: its values as the program reads them from a custom
// weather or a weather file, edited here and written back into one text. Any
// field the editor does not know goes back as it came.
import { html, useState, useEffect } from '../../../vendor/preact-htm.js';
import { toast } from '../../store.js';
import { call } from '../../api.js';
import { t, language, en } from '../../i18n.js';
import { Button, Dialog, Field, Select, Slider, Spinner, Toggle } from '../../ui.js';
import { choose } from '../../data.js';

const text = (v) => (typeof v === 'string' ? v : '');
const message = (e) => (e && typeof e.message === 'string' ? e.message : String(e));

export const isCustomWeather = (w) => text(w).startsWith('custom:') || text(w).startsWith('CUSTOM:');
export const editableWeather = (w) => isCustomWeather(w) || /\.rwt$/i.test(text(w));

function decimal(v) {
  const options = { minimumFractionDigits: 1, maximumFractionDigits: 1 };
  try {
    return new Intl.NumberFormat(language, options).format(v);
  } catch {
    return new Intl.NumberFormat('en', options).format(v);
  }
}

const percent = (v) => `${Math.round(v * 100)} %`;

export function visibilityText(m) {
  if (m >= 49950) return t('Unlimited');
  if (m >= 1000) return t('{n} km', { n: decimal(m / 1000) });
  return t('{n} m', { n: Math.round(m) });
}

// Magnus formula; the humidity is kept off zero, where the logarithm has no value.
export function dewPoint(temp, humidity) {
  const h = Math.min(100, Math.max(0.1, humidity));
  const g = Math.log(h / 100) + (17.67 * temp) / (243.5 + temp);
  return (243.5 * g) / (17.67 - g);
}

const SLIDERS = [
  ['visibility_m', en('Visibility'), 50, 50000, 50, visibilityText],
  ['brightness', en('Brightness'), 0, 1.5, 0.05, percent],
  ['wind_dir', en('Wind direction'), 0, 355, 5, (v) => `${Math.round(v)}°`],
  ['wind_speed', en('Wind speed'), 0, 50, 0.5, (v) => `${decimal(v)} m/s`],
  ['temp_c', en('Temperature'), -40, 50, 1, (v) => `${Math.round(v)} °C`],
  ['humidity', en('Humidity'), 0, 100, 1, null],
  ['cloud_cover', en('Cloud cover'), 0, 1, 0.01, (v) => (v <= 0 ? t('Clear sky') : percent(v))],
  ['road_wetness', en('Wet roads'), 0, 1, 0.05, percent],
  ['precip_intensity', en('Precipitation strength'), 0, 255, 1, (v) => `${Math.round(v)} / 255`],
];

const PRECIP = [['0', 'None'], ['1', en('Rain')], ['2', en('Snow')]];
const numberOr = (v, fallback) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);

export function WeatherEditor({ from, onClose }) {
  const [values, setValues] = useState(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    let live = true;
    setValues(null);
    call('custom_weather', { weather: from }).then((answer) => {
      if (!live) return;
      if (answer && typeof answer === 'object' && !Array.isArray(answer)) setValues(answer);
      else {
        toast(t('The weather could not be read.'), 'error');
        onClose();
      }
    }, (e) => {
      if (!live) return;
      toast(t(message(e)), 'error');
      onClose();
    });
    return () => {
      live = false;
    };
  }, [from]);

  const change = (key, value) => setValues((now) => ({ ...now, [key]: value }));
  const done = async () => {
    setBusy(true);
    try {
      const weather = await call('custom_weather_text', { custom: values });
      choose({ weather: text(weather) });
      onClose();
    } catch (e) {
      toast(t(message(e)), 'error');
      setBusy(false);
    }
  };
  const humidityText = (h) => t('{} % | dew point {} °C', [Math.round(h), Math.round(dewPoint(numberOr(values.temp_c, 0), h))]);
  const footer = html`<${Button} label="Cancel" onClick=${onClose} />
    <${Button} kind="primary" label="Done" disabled=${!values || busy} onClick=${done} />`;
  return html`<${Dialog} title="Custom weather" modal onClose=${onClose} footer=${footer} class="weather-editor">
    ${!values ? html`<div class="row"><${Spinner} /></div>` : html`<div class="grid-2 weather-values">
      ${SLIDERS.map(([key, label, min, max, step, format]) => html`<div data-key=${key}><${Slider} label=${label}
        value=${Math.min(max, Math.max(min, numberOr(values[key], min)))} min=${min} max=${max} step=${step}
        format=${format || humidityText} onChange=${(v) => change(key, v)} /></div>`)}
      <${Field} label="Precipitation">
        <${Select} value=${String(numberOr(values.precip, 0))} options=${PRECIP} onChange=${(v) => change('precip', Number(v))} />
      <//>
      <div class="stack weather-toggles">
        <${Toggle} label="Snow cover" checked=${values.snow_cover === true} onChange=${(v) => change('snow_cover', v)} />
        <${Toggle} label="Snow on road" checked=${values.snow_on_road === true} onChange=${(v) => change('snow_on_road', v)} />
      </div>
    </div>`}
  <//>`;
}
