// A page benchmark's goals, as bench/goals.hpp reports them for the others:
// a line beside the figures ("goal | what | figure | baseline | goal | met")
// and a record in the file KELVARA_BENCH_GOALS names, from which scripts/bench
// makes its closing table.
import { appendFileSync } from 'node:fs';
import { basename } from 'node:path';

const bench = `page/${basename(process.argv[1] || 'page', '.mjs')}`;
const field = (text) => String(text).replace(/[\t\r\n]/g, ' ');

export function goal(what, figure, baseline, goalText, met) {
  const verdict = met ? 'met' : 'NOT met';
  console.log(`goal | ${what} | ${figure} | ${baseline} | ${goalText} | ${verdict}`);
  const file = process.env.KELVARA_BENCH_GOALS;
  if (file) appendFileSync(file, `${[bench, what, figure, baseline, goalText, verdict].map(field).join('\t')}\n`);
}
