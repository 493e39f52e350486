#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Counts which word follows which in the lexicon's corpora.

The text is read and segmented as count_corpus.py does it (distinct blocks
of each source, runs of hanzi, jieba without the HMM). Every two adjacent
tokens of a run that are both lemma texts of the lexicon count as a pair
(A, B); with --run-start, the first such token of a run also counts after
the context <s>, the start of the input. A phrase lemma of the lexicon is weighed by the model
through its first and last word, so pairs of words suffice.

Output (UTF-8, tab-separated, one context a line, sorted by context):

    # comment lines
    A<TAB>OCCURRENCES<TAB>PRUNED<TAB>B1 B2:COUNT ...

OCCURRENCES is how often A is followed by a word, PRUNED the summed count of
A's pairs left out for being rarer than --min-count (the model builder gives
that part of the mass to the back-off), then A's successors in text order,
each with ":COUNT" unless it was counted once. Only contexts with a pair kept
are written.

With --hanzi-output, the pairs of adjacent hanzi of every run are written
the same way to a second file (a hanzi a context): the model backs off to
them for the pairs of words it has not seen.
"""

import argparse
import collections
import logging
import os
import sys

from count_corpus import HANZI_RUN, distinct_blocks

# The context of the words that begin a run of hanzi.
RUN_START = "<s>"


def lexicon_texts(path):
    texts = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            texts.add(line.split(" ", 1)[0])
    return texts


def count_pairs(runs, cut, is_lemma, pairs, occurrences, weight=1, run_start=False):
    """Adds the pairs of adjacent lemma tokens of the runs, and how often each
    context is followed by a word, each occurrence counting weight times."""
    for run in runs:
        previous = RUN_START if run_start else None
        for token in cut(run):
            if not is_lemma(token):
                previous = None
                continue
            if previous is not None:
                pairs[(previous, token)] += weight
                occurrences[previous] += weight
            previous = token


def count_hanzi_pairs(runs, pairs, occurrences, weight=1):
    """Adds the pairs of adjacent hanzi of the runs."""
    for run in runs:
        for left, right in zip(run, run[1:]):
            pairs[(left, right)] += weight
            occurrences[left] += weight


def write_counts(path, pairs, occurrences, min_count, what, note):
    """Writes the pair counts, one context a line; pairs rarer than
    min_count only add to their context's pruned count. Returns the number
    of pairs and contexts kept."""
    pruned = collections.Counter()
    successors = collections.defaultdict(list)
    for (left, right), count in pairs.items():
        if count >= min_count:
            successors[left].append((right, count))
        else:
            pruned[left] += count
    lines = [
        f"# {what} pair counts for the pair model (see README.md); do not edit by hand.",
        "# CONTEXT<TAB>OCCURRENCES<TAB>PRUNED<TAB>SUCCESSOR[:COUNT] ...",
    ]
    lines.extend(note)
    for left in sorted(successors):
        listed = " ".join(right if count == 1 else f"{right}:{count}"
                          for right, count in sorted(successors[left]))
        lines.append(f"{left}\t{occurrences[left]}\t{pruned[left]}\t{listed}")
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, path)
    return sum(map(len, successors.values())), len(successors)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("sources", nargs="+",
                        help="folders of HTML pages or text files, one per source, each "
                        "optionally followed by :t2s (convert to simplified hanzi first) "
                        "and @N (count every occurrence N times)")
    parser.add_argument("--lexicon", required=True, help="the text lexicon (lexicon.txt)")
    parser.add_argument("--output", required=True)
    parser.add_argument("--min-count", type=int, default=1)
    parser.add_argument("--run-start", action="store_true",
                        help="count the first word of each run after the context <s>")
    parser.add_argument("--hanzi-output", help="also write the adjacent hanzi counts here")
    parser.add_argument("--source-note", default="", help="one line naming the sources")
    args = parser.parse_args()

    import jieba  # the segmenter comes with the word list, on PYTHONPATH
    jieba.setLogLevel(logging.WARNING)

    texts = lexicon_texts(args.lexicon)
    pairs = collections.Counter()
    occurrences = collections.Counter()
    hanzi_pairs = collections.Counter()
    hanzi_occurrences = collections.Counter()
    hanzi = 0
    for source in args.sources:
        source, _, weight = source.partition("@")
        simplify = source.endswith(":t2s")
        runs = []
        for block in distinct_blocks(source[:-4] if simplify else source, simplify):
            runs.extend(HANZI_RUN.findall(block))
        hanzi += sum(map(len, runs))
        count_pairs(runs, lambda run: jieba.lcut(run, HMM=False), texts.__contains__, pairs,
                    occurrences, int(weight or 1), args.run_start)
        count_hanzi_pairs(runs, hanzi_pairs, hanzi_occurrences, int(weight or 1))

    note = [f"# {args.source_note}"] if args.source_note else []
    kept, contexts = write_counts(
        args.output, pairs, occurrences, args.min_count, "Word",
        note + [f"# hanzi {hanzi} pairs {sum(pairs.values())} distinct {len(pairs)} "
                f"min-count {args.min_count}"])
    print(f"{args.output}: {len(pairs)} distinct pairs, {kept} kept, {contexts} contexts",
          file=sys.stderr)
    if args.hanzi_output:
        kept, contexts = write_counts(
            args.hanzi_output, hanzi_pairs, hanzi_occurrences, 1, "Hanzi",
            note + [f"# hanzi {hanzi} pairs {sum(hanzi_pairs.values())} "
                    f"distinct {len(hanzi_pairs)}"])
        print(f"{args.hanzi_output}: {kept} hanzi pairs, {contexts} contexts", file=sys.stderr)

if __name__ == "__main__":
    main()
