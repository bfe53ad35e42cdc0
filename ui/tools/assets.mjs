// Stages the page's files that come from the npm registry into one folder that
// the program embeds beside ui/: the rendering module, the font, their licence
// notices, and js/symbols.js, the path data of the icons the page names.
//
//   node ui/tools/assets.mjs REPO_ROOT OUT_DIR
//
// Writes a file only when its bytes change, so a build that runs it again
// rebuilds nothing.
import { readFileSync, writeFileSync, mkdirSync, existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { ICONS } from './icon-names.mjs';

const [root, out] = process.argv.slice(2);
if (!root || !out) {
  console.error('usage: node assets.mjs REPO_ROOT OUT_DIR');
  process.exit(2);
}
const modules = join(root, 'node_modules');

function fail(message) {
  console.error(`page assets: ${message}`);
  process.exit(1);
}

// node_modules must hold exactly the pinned versions; anything else is a stale install.
const wanted = JSON.parse(readFileSync(join(root, 'package.json'), 'utf8')).dependencies;
for (const [name, version] of Object.entries(wanted)) {
  const manifest = join(modules, name, 'package.json');
  if (!existsSync(manifest)) fail(`${name} is not installed: run scripts/install-deps`);
  const installed = JSON.parse(readFileSync(manifest, 'utf8')).version;
  if (installed !== version) fail(`${name} ${installed} is installed, ${version} is pinned: run scripts/install-deps`);
}

function put(rel, bytes) {
  const target = join(out, rel);
  if (existsSync(target) && Buffer.compare(readFileSync(target), Buffer.from(bytes)) === 0) return;
  mkdirSync(dirname(target), { recursive: true });
  writeFileSync(target, bytes);
}

const copies = [
  ['htm/preact/standalone.module.js', 'vendor/preact-htm.js'],
  ['htm/LICENSE', 'vendor/htm-LICENSE.txt'],
  ['@material-symbols/svg-400/LICENSE', 'vendor/material-symbols-LICENSE.txt'],
  ['inter-ui/variable/InterVariable.woff2', 'fonts/InterVariable.woff2'],
  ['inter-ui/LICENSE.txt', 'fonts/Inter-LICENSE.txt'],
];
for (const [from, to] of copies) put(to, readFileSync(join(modules, from)));

// Each glyph of the set is one path in the 960-unit box; refuse anything else
// rather than draw it wrongly.
const lines = [];
for (const [name, glyph] of Object.entries(ICONS)) {
  const file = join(modules, '@material-symbols/svg-400/rounded', `${glyph}-fill.svg`);
  if (!existsSync(file)) fail(`icon ${name}: no glyph ${glyph}`);
  const svg = readFileSync(file, 'utf8');
  const paths = [...svg.matchAll(/<path\b([^>]*)\/?>/g)];
  if (!svg.includes('viewBox="0 -960 960 960"') || paths.length !== 1) fail(`icon ${name}: ${glyph} is not one path in the 960 box`);
  const d = /\bd="([^"]*)"/.exec(paths[0][1]);
  if (!d || /[^0-9A-Za-z.,\- ]/.test(d[1]) || /\btransform=/.test(paths[0][1])) fail(`icon ${name}: unexpected path in ${glyph}`);
  lines.push(`  ${JSON.stringify(name)}: ${JSON.stringify(d[1])},`);
}
put('js/symbols.js', `// Generated at build time from the icon set's files; do not edit.\nexport const SYMBOLS = {\n${lines.join('\n')}\n};\n`);
