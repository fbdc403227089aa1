// Bundles the pages into OUT: OUT/index.html and OUT/assets/ (app-HASH.js with the chart
// chunk, app-HASH.css, icon-HASH.svg), and prints their sizes, raw and gzipped.
//
//   node build.mjs --out DIR [--modules DIR] [--sizes FILE]
//
// --modules names the node_modules folder that `npm ci` filled (the build tree's, so the
// source tree stays clean); the default is the one beside this file. --sizes writes the
// sizes as a table (file, bytes, gzip) for the size check.
import { createHash } from 'node:crypto';
import { mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

const here = dirname(fileURLToPath(import.meta.url));

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  if (i < 0) return fallback;
  if (i + 1 >= process.argv.length) throw new Error(`${name} needs a value`);
  return resolve(process.argv[i + 1]);
}

const out = option('--out');
if (!out) {
  console.error('usage: node build.mjs --out DIR [--modules DIR] [--sizes FILE]');
  process.exit(2);
}
const modules = option('--modules', join(here, 'node_modules'));
const esbuild = createRequire(join(modules, 'noop.js'))('esbuild');
const assets = join(out, 'assets');

rmSync(assets, { recursive: true, force: true });
mkdirSync(assets, { recursive: true });

const common = {
  bundle: true,
  minify: true,
  sourcemap: false,
  target: ['chrome100', 'firefox100', 'safari15', 'edge100'],
  legalComments: 'eof',
  nodePaths: [modules],
  logLevel: 'warning',
  absWorkingDir: here,
};

// Every asset's name carries a hash of its content, so the server may let browsers keep it
// for good; index.html, which names them, is the one file that is never cached.
const script = await esbuild.build({
  ...common,
  entryPoints: { app: 'src/main.js' },
  outdir: assets,
  format: 'esm',
  splitting: true,
  entryNames: '[name]-[hash]',
  chunkNames: '[name]-[hash]',
  metafile: true,
});
const style = await esbuild.build({
  ...common,
  entryPoints: { app: 'styles/app.css' },
  outdir: assets,
  entryNames: '[name]-[hash]',
  metafile: true,
});

// The output file of an entry point, as an address under /assets/.
function entryOutput(result, entry) {
  const [file] = Object.entries(result.metafile.outputs).find(([, o]) => o.entryPoint === entry) ?? [];
  if (!file) throw new Error(`no output for ${entry}`);
  return '/assets/' + file.split('/').pop();
}

const iconBytes = readFileSync(join(here, 'icon.svg'));
const iconName = `icon-${createHash('sha256').update(iconBytes).digest('hex').slice(0, 8)}.svg`;
writeFileSync(join(assets, iconName), iconBytes);
const page = readFileSync(join(here, 'index.html'), 'utf8')
  .replace('/assets/app.js', entryOutput(script, 'src/main.js'))
  .replace('/assets/app.css', entryOutput(style, 'styles/app.css'))
  .replace('/assets/icon.svg', '/assets/' + iconName);
writeFileSync(join(out, 'index.html'), page);

// The sizes, for the limit of 200 KB gzipped that the desks' first load is held to.
const files = [join(out, 'index.html'), ...readdirSync(assets).map((f) => join(assets, f))];
let raw = 0;
let gz = 0;
const lines = files.map((f) => {
  const bytes = readFileSync(f);
  const z = gzipSync(bytes, { level: 9 }).length;
  raw += statSync(f).size;
  gz += z;
  return `${f.slice(out.length + 1)}\t${bytes.length}\t${z}`;
});
lines.push(`total\t${raw}\t${gz}`);
const sizes = option('--sizes');
if (sizes) writeFileSync(sizes, 'file\tbytes\tgzip\n' + lines.join('\n') + '\n');
console.log(`web assets: ${files.length} files, ${raw} bytes, ${gz} bytes gzipped`);
