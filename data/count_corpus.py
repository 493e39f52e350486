#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Counts words and adjacent word pairs and triples in HTML documentation.

Reads the HTML files under the given folders, keeps the text of each block
(paragraph, heading, list item, table cell ...), cuts it into runs of hanzi
(U+4E00..U+9FFF), segments each run with jieba, and counts words, pairs and
triples of adjacent words inside each run.

Every page repeats the same navigation and footer blocks, so within one
source folder each distinct block counts once.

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


def distinct_blocks(folder):
    """The distinct text blocks of all HTML pages under folder, in path order."""
    seen = set()
    blocks = []
    paths = []
    for root, _, files in os.walk(folder):
        paths.extend(os.path.join(root, name) for name in files if name.endswith(".html"))
    for path in sorted(paths):
        for block in page_blocks(path):
            if block not in seen:
                seen.add(block)
                blocks.append(block)
    return blocks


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
    parser.add_argument("folders", nargs="+", help="folders of HTML pages, one per source")
    parser.add_argument("--output", required=True)
    parser.add_argument("--min-count", type=int, default=3)
    parser.add_argument("--source-note", default="", help="one line naming the sources")
    args = parser.parse_args()

    import jieba  # the segmenter comes with the word list, on PYTHONPATH
    jieba.setLogLevel(logging.WARNING)

    runs = []
    for folder in args.folders:
        for block in distinct_blocks(folder):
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
