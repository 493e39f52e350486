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
import { customPinyin, pinyin } from 'pinyin-pro';

// Software words the annotator reads the way users never type them: 行 "line"
// is hang, and 重 "again, re-" is chong (as standard dictionaries give them).
// Only words that cannot be part of a longer word with the other reading; the
// annotator applies them inside longer texts too (的命令行参数). See README.md.
customPinyin({
  命令行: 'mìng lìng háng',
  重命名: 'chóng mìng míng',
  重定向: 'chóng dìng xiàng',
  重置: 'chóng zhì',
  重写: 'chóng xiě',
  重构: 'chóng gòu',
  重排: 'chóng pái',
  重组: 'chóng zǔ',
});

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
