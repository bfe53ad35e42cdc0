// The route map's two looks; the page's theme chooses one.
const both = (light, dark) => ({ light, dark });

const TABLE = {
  land: both('#d8ecc8', '#22322a'),
  grass: both('#d8ecc8', '#22322a'),
  forest: both('#c3e0ae', '#1f3527'),
  field: both('#eef0d8', '#2b2f29'),
  paved: both('#eceae4', '#2e3033'),
  sand: both('#f3ead2', '#36332b'),
  water: both('#a6d3f5', '#1d3550'),
  river: both('#a6d3f5', '#1d3550'),
  park: both('#d3eac1', '#213628'),
  built: both('#efebe3', '#2c2d31'),
  sport: both('#cfe9c8', '#22362b'),
  border: both('#b9a9c9', '#6b5d7a'),
  road: both('#ffffff', '#4a4d53'),
  roadEdge: both('#dcd8cf', '#323438'),
  main: both('#fbe08a', '#8a7a4e'),
  mainEdge: both('#e5bd55', '#5c5236'),
  foot: both('#f8f7f3', '#34363a'),
  footEdge: both('#e4e1d9', '#2c2e31'),
  area: both('#efedea', '#313337'),
  areaEdge: both('#dedbd6', '#2a2c2f'),
  roof: both('#e9e6df', '#3a3c41'),
  roofEdge: both('#d6d1c7', '#46494f'),
  shadow: both('rgba(60,64,52,0.10)', 'rgba(0,0,0,0.28)'),
  rail: both('#b2afa8', '#5d5f64'),
  railDash: both('#ffffff', '#2f3134'),
  tram: both('#a59fb2', '#6a6478'),
  route: both('#0a84ff', '#0a84ff'),
  routeEdge: both('#0060df', '#0a5bd1'),
  pin: both('#ffffff', '#f2f2f7'),
  card: both('rgba(255,255,255,0.96)', 'rgba(44,44,46,0.96)'),
  cardShadow: both('rgba(0,0,0,0.16)', 'rgba(0,0,0,0.5)'),
  text: both('#1c1c1e', '#f2f2f7'),
  entry: both('#ff9f0a', '#ff9f0a'),
  end: both('#1c1c1e', '#1c1c1e'),
};

export const LOOKS = {};
for (const name of ['light', 'dark']) {
  LOOKS[name] = { name };
  for (const [key, value] of Object.entries(TABLE)) LOOKS[name][key] = value[name];
}

export const lookName = () => (document.documentElement.dataset.theme === 'light' ? 'light' : 'dark');

// A colour a text of the answer names, when it is one the canvas can use.
export function cssColour(value, fallback) {
  return typeof value === 'string' && value !== '' && CSS.supports('color', value) ? value : fallback;
}
