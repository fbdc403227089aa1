// Fails when the built pages weigh more than LIMIT bytes gzipped in all.
//   node asset_size.mjs SIZES.tsv LIMIT
// SIZES.tsv is the table that the bundle step writes: file, bytes, gzip; the last row "total".
import { readFileSync } from 'node:fs';

const [table, limitText] = process.argv.slice(2);
const limit = Number(limitText);
const rows = readFileSync(table, 'utf8').trim().split('\n').slice(1).map((l) => l.split('\t'));
const total = rows.find((r) => r[0] === 'total');
if (!total || !Number.isInteger(limit)) {
  console.error(`usage: node asset_size.mjs SIZES.tsv LIMIT (${table} has no total row?)`);
  process.exit(2);
}
for (const [file, bytes, gzip] of rows) console.log(`${file.padEnd(28)} ${bytes.padStart(8)} ${gzip.padStart(8)} gzipped`);
const gzip = Number(total[2]);
if (gzip > limit) {
  console.error(`the web assets take ${gzip} bytes gzipped, over the limit of ${limit}`);
  process.exit(1);
}
console.log(`${gzip} bytes gzipped, within ${limit}`);
