#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Counts words and adjacent word pairs and triples in documentation or sentences.

A source is a folder of HTML pages or a text file. Of the HTML files under a
folder it keeps the text of each block (paragraph, heading, list item, table
cell ...); of a text file each line is a block, and of a tab-separated line
its last field (the sentence of an `ID<TAB>LANG<TAB>SENTENCE` line). With
--t2s the blocks are converted to simplified hanzi first. Each block is cut
into runs of hanzi (U+4E00..U+9FFF), each run is segmented with jieba, and
words, pairs and triples of adjacent words inside each run are counted.

Every page repeats the same navigation and footer blocks, so within one
source each distinct block counts once.

Output, sorted by length of the n-gram, then count (descending), then text:

    # comment lines
    COUNT<TAB>WORD[ WORD[ WORD]]

Only n-grams counted at least --min-count times are written, and pairs and
triples only if their text has at most 8 hanzi (longer ones cannot become
lemmas).
"""

import argparse
import collections
import html.parser
import logging
import os
import re
import subprocess
import sys

HANZI_RUN = re.compile(r"[\u4e00-\u9fff]+")
MAX_LEMMA_LEN = 8

# Tags whose start or end breaks the text into separate blocks; all other tags
# are inline and vanish, so 建立<b>一致的</b>系统 reads 建立一致的系统.
BLOCK_TAGS = {
    "address", "article", "aside", "blockquote", "br", "caption", "dd", "div", "dl",
    "dt", "figcaption", "figure", "footer", "h1", "h2", "h3", "h4", "h5", "h6",
    "header", "hr", "li", "nav", "ol", "p", "pre", "section", "table", "td", "th",
    "title", "tr", "ul",
}
SKIPPED_TAGS = {"head", "script", "style", "noscript"}
# A line break of the source between two hanzi is a wrap, not a break.
WRAPPED_LINE = re.compile(r"(?<=[\u4e00-\u9fff])[ \t]*\n[ \t]*(?=[\u4e00-\u9fff])")


class BlockCollector(html.parser.HTMLParser):
    """Collects the text blocks of one HTML page, outside head and scripts."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.blocks = []
        self.current = []
        self.skipping = 0

    def flush(self):
        text = WRAPPED_LINE.sub("", "".join(self.current))
        self.current = []
        for line in text.split("\n"):
            line = line.strip()
            if line:
                self.blocks.append(line)

    def handle_starttag(self, tag, attrs):
        if tag in SKIPPED_TAGS:
            self.skipping += 1
        elif tag in BLOCK_TAGS:
            self.flush()

    def handle_endtag(self, tag):
        if tag in SKIPPED_TAGS:
            self.skipping = max(0, self.skipping - 1)
        elif tag in BLOCK_TAGS:
            self.flush()

    def handle_data(self, data):
        if not self.skipping:
            self.current.append(data)

    def close(self):
        super().close()
        self.flush()


def page_blocks(path):
    collector = BlockCollector()
    with open(path, encoding="utf-8", errors="replace") as f:
        collector.feed(f.read())
    collector.close()
    return collector.blocks


def html_blocks(folder):
    """The text blocks of all HTML pages under folder, in path order."""
    paths = []
    for root, _, files in os.walk(folder):
        paths.extend(os.path.join(root, name) for name in files if name.endswith(".html"))
    for path in sorted(paths):
        yield from page_blocks(path)


def text_blocks(path):
    """The lines of a text file, each the last field of a tab-separated line."""
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            block = line.rstrip("\n").rsplit("\t", 1)[-1].strip()
            if block:
                yield block


def to_simplified(blocks):
    """Converts the blocks with opencc's traditional-to-simplified table, one
    block a line."""
    result = subprocess.run(["opencc", "-c", "t2s.json"], input="\n".join(blocks) + "\n",
                            capture_output=True, text=True, encoding="utf-8", check=True)
    converted = result.stdout.split("\n")[:len(blocks)]
    if len(converted) != len(blocks):
        sys.exit(f"opencc: {len(converted)} lines for {len(blocks)} blocks")
    return converted


def distinct_blocks(source, simplify):
    """The distinct text blocks of one source, in reading order."""
    blocks = list(html_blocks(source) if os.path.isdir(source) else text_blocks(source))
    if simplify:
        blocks = to_simplified(blocks)
    return list(dict.fromkeys(blocks))


def count_ngrams(runs, cut):
    """Counts words, pairs and triples of adjacent words within each run."""
    counts = collections.Counter()
    for run in runs:
        words = cut(run)
        for n in (1, 2, 3):
            for i in range(len(words) - n + 1):
                gram = tuple(words[i:i + n])
                if n == 1 or sum(map(len, gram)) <= MAX_LEMMA_LEN:
                    counts[gram] += 1
    return counts


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("sources", nargs="+",
                        help="folders of HTML pages or text files, one per source")
    parser.add_argument("--output", required=True)
    parser.add_argument("--min-count", type=int, default=3)
    parser.add_argument("--t2s", action="store_true",
                        help="convert the text to simplified hanzi before counting")
    parser.add_argument("--source-note", default="", help="one line naming the sources")
    args = parser.parse_args()

    import jieba  # the segmenter comes with the word list, on PYTHONPATH
    jieba.setLogLevel(logging.WARNING)

    runs = []
    for source in args.sources:
        for block in distinct_blocks(source, args.t2s):
            runs.extend(HANZI_RUN.findall(block))
    # Without the HMM, jieba only cuts into words of its list and single hanzi.
    counts = count_ngrams(runs, lambda run: jieba.lcut(run, HMM=False))

    hanzi = sum(map(len, runs))
    unigram_total = sum(c for gram, c in counts.items() if len(gram) == 1)
    kept = [(gram, c) for gram, c in counts.items() if c >= args.min_count]
    kept.sort(key=lambda item: (len(item[0]), -item[1], item[0]))
    lines = [
        "# Corpus counts for the lexicon generator (see README.md); do not edit by hand.",
        "# COUNT<TAB>WORDS: words, adjacent pairs and triples, segmented by jieba.",
    ]
    if args.source_note:
        lines.append(f"# {args.source_note}")
    lines.append(f"# runs {len(runs)} hanzi {hanzi} words {unigram_total} min-count {args.min_count}")
    lines.extend(f"{c}\t{' '.join(gram)}" for gram, c in kept)
    tmp = args.output + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, args.output)
    print(f"{args.output}: {hanzi} hanzi, {unigram_total} words, {len(kept)} n-grams kept",
          file=sys.stderr)


if __name__ == "__main__":
    main()
