// SPDX-License-Identifier: MIT
//
// Reads hanzi texts from standard input, one a line, and writes one line per
// input text to standard output: the text, a tab, and its syllables separated
// by blanks (no tones, u-umlaut written v).
//
//   node annotate.mjs context       reads each text as a whole, so polyphones
//                                   are read in the context of the text
//   node annotate.mjs all-readings  lists every reading of each single hanzi,
//                                   most common first, separated by blanks
//
// Readings are printed as the annotator gives them; the caller decides which
// of them are usable syllables.
import { readFileSync } from 'node:fs';
import { pinyin } from 'pinyin-pro';

const mode = process.argv[2];
if (mode !== 'context' && mode !== 'all-readings') {
  process.stderr.write('usage: node annotate.mjs context|all-readings < texts\n');
  process.exit(2);
}

const options = { toneType: 'none', type: 'array', v: true, multiple: mode === 'all-readings' };
const texts = readFileSync(0, 'utf8').split('\n').filter((line) => line.length > 0);
const out = [];
for (const text of texts) {
  if (mode === 'all-readings' && [...text].length !== 1) {
    process.stderr.write(`all-readings needs single hanzi, got: ${text}\n`);
    process.exit(1);
  }
  out.push(`${text}\t${pinyin(text, options).join(' ')}\n`);
}
process.stdout.write(out.join(''));
