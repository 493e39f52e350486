#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Builds the text lexicon that the dictionary tool compiles.

Input: the word-frequency list of the segmenter (lines `WORD FREQ TAG`).
Output: `TEXT FREQ SYL1 SYL2 ...` lines (see README.md), sorted by text, then
syllables.

Steps:
  1. keep words of 1 to 8 hanzi (U+4E00..U+9FFF) that simplified-Chinese
     conversion leaves unchanged (drops traditional-only entries), after
     bounding the frequencies that misdecoded text gave some hanzi;
  2. read every word in context with the annotator (annotate.mjs);
  3. give each hanzi one lemma per reading, the reading's share estimated
     from how often the words use it, weighted by the words' frequencies, and
     kept above a floor taken from the word list alone (--single-list-floor);
  4. keep all single hanzi and the most frequent words up to --max-lemmas.

Everything is integer arithmetic and sorted with total orders, so the same
inputs give byte-identical output.
"""

import argparse
import collections
import os
import re
import subprocess
import sys

HANZI_RUN = re.compile(r"[\u4e00-\u9fff]{1,8}")
# A well-formed syllable: an optional initial and a final, or an interjection
# that has no vowel. Catches annotator slips such as a bare initial.
SYLLABLE = re.compile(
    r"(?:[bpmfdtnlgkhjqxrzcsyw]|zh|ch|sh)?"
    r"(?:a|ai|an|ang|ao|e|ei|en|eng|er|i|ia|ian|iang|iao|ie|in|ing|iong|iu"
    r"|o|ong|ou|u|ua|uai|uan|uang|ue|ui|un|uo|v|ve)"
    r"|m|n|ng|hm|hng")
MAX_SYLLABLES = 500
HERE = os.path.dirname(os.path.abspath(__file__))


def read_word_list(path):
    """Returns {word: freq} for the hanzi-only words of 1 to 8 hanzi."""
    words = collections.Counter()
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if len(fields) < 2:
                continue
            text, freq = fields[0], int(fields[1])
            if freq > 0 and HANZI_RUN.fullmatch(text):
                words[text] += freq
    return words


def utf8_fragment(hanzi):
    """Tells whether the hanzi's two GBK bytes could be a slice of UTF-8 text
    (lead byte E0..EF and continuation bytes 80..BF in any order that UTF-8
    has) while the hanzi is none of the 3755 common hanzi of GB 2312 level 1.

    UTF-8 text decoded as GBK turns into such hanzi: 、。 (E3 80 81 E3 80 82)
    into 銆, ，(EF BC 8C) into 锛 and 紝, 的 (E7 9A 84) into 鐨 and 殑.
    """
    try:
        code = hanzi.encode("gbk")
    except UnicodeEncodeError:
        return False
    if len(code) != 2:
        return False
    lead = [0xE0 <= byte <= 0xEF for byte in code]
    continuation = [0x80 <= byte <= 0xBF for byte in code]
    fragment = ((lead[0] or continuation[0]) and continuation[1]) or (continuation[0] and lead[1])
    level1 = 0xB0 <= code[0] <= 0xD7 and code[1] >= 0xA1
    return fragment and not level1


def drop_mojibake(words):
    """Bounds the own frequency of hanzi that misdecoded text inflates.

    The word list was counted on text that partly was UTF-8 read as GBK, so
    some hanzi have large frequencies of their own (銆 6982, 涓 12958 from 中)
    that no word confirms. A hanzi that utf8_fragment() flags keeps as its own
    frequency at most the total frequency of the list words of two or more
    hanzi that contain it; one that occurs in no such word is dropped. Other
    hanzi, words and the corpus counts (clean UTF-8) are left alone.
    """
    in_words = collections.Counter()
    for text, freq in words.items():
        if len(text) > 1:
            for hanzi in set(text):
                in_words[hanzi] += freq
    kept = collections.Counter()
    for text, freq in words.items():
        if len(text) == 1 and utf8_fragment(text):
            freq = min(freq, in_words[text])
        if freq > 0:
            kept[text] = freq
    return kept


def run_lines(command, lines):
    """Feeds lines to a command and returns its output lines, one per input."""
    result = subprocess.run(
        command, input="".join(line + "\n" for line in lines), capture_output=True,
        text=True, encoding="utf-8", check=True)
    out = result.stdout.split("\n")
    if out and out[-1] == "":
        out.pop()
    if len(out) != len(lines):
        sys.exit(f"{command[0]}: {len(out)} output lines for {len(lines)} input lines")
    return out


def simplified_only(texts):
    """Keeps the texts that traditional-to-simplified conversion leaves as they are."""
    converted = run_lines(["opencc", "-c", "t2s.json"], texts)
    return [text for text, simple in zip(texts, converted) if text == simple]


def annotate(texts, mode):
    """Returns {text: [syllable, ...]} from annotate.mjs in the given mode."""
    out = run_lines(["node", os.path.join(HERE, "annotate.mjs"), mode], texts)
    readings = {}
    for text, line in zip(texts, out):
        echoed, _, syllables = line.partition("\t")
        if echoed != text:
            sys.exit(f"annotate.mjs answered {echoed!r} for {text!r}")
        readings[text] = syllables.split()
    return readings


def plain_reading(text, syllables):
    return len(syllables) == len(text) and all(SYLLABLE.fullmatch(s) for s in syllables)


def in_word_usage(words, readings):
    """Returns {hanzi: Counter(syllable: weight)} over the words of two or more
    hanzi, each occurrence weighted by the word's frequency."""
    usage = collections.defaultdict(collections.Counter)
    for text, syllables in readings.items():
        if len(text) > 1:
            for hanzi, syllable in zip(text, syllables):
                usage[hanzi][syllable] += words[text]
    return usage


def single_hanzi_lemmas(words, readings, floor, alone_share):
    """Returns {(hanzi, syllable): freq} for every hanzi of the words.

    A hanzi's readings are those the annotator lists for it plus those the
    words use. Its own frequency (as a word of its own, else the floor) is
    split over them by a mixture of two shares: how often the words of two or
    more hanzi read it so (weighted by word frequency), and, with weight
    alone_share percent, the reading the annotator gives the hanzi alone.
    Neither is enough by itself: in words 的 is mostly di (目的, 的确) and 都 du
    (首都), while alone the annotator reads the particle 了 as liao. Every
    reading gets at least the floor.
    """
    usage = in_word_usage(words, readings)
    hanzi_list = sorted({hanzi for text in readings for hanzi in text})
    listed = annotate(hanzi_list, "all-readings")
    singles = {}
    for hanzi in hanzi_list:
        used = usage[hanzi]
        options = [s for s in listed[hanzi] if SYLLABLE.fullmatch(s)]
        # The first listed reading is the most common one. Reading the hanzi
        # as a text of its own gives the same for all but the particle 了,
        # which it reads liao (as in 了解) instead of le.
        alone = (options or readings.get(hanzi) or list(used))[0]
        total = sum(used.values())
        own = words.get(hanzi, floor)
        for syllable in set(used) | set(options) | {alone}:
            is_alone = 1 if syllable == alone else 0
            if total == 0:
                freq = own * is_alone
            else:
                freq = own * ((100 - alone_share) * used[syllable] + alone_share * total * is_alone) // (100 * total)
            singles[(hanzi, syllable)] = max(floor, freq)
    return singles


def rarest_hanzi_weight(text, usage_weight):
    return min(usage_weight[hanzi] for hanzi in text)


def weakest_part(text, words):
    """Returns the frequency of the weakest part of the text's best split into
    two or more shorter entries of words (0 if it has none): 打篮球 splits
    into 打 and 篮球, 多少钱 into 多少 and 钱."""
    best = [0] * (len(text) + 1)
    best[0] = sys.maxsize
    for end in range(1, len(text) + 1):
        for start in range(end):
            if end - start < len(text):
                best[end] = max(best[end], min(best[start], words[text[start:end]]))
    return best[len(text)]


def select_words(words, word_list, readings, budget):
    """Keeps the most frequent multi-hanzi words within the budget.

    Most of the word list's tail shares its least frequency. Among words of
    the same frequency, those whose parts are frequent (weakest_part) come
    first, as a phrase built of common words (打篮球, 听不懂) is more likely
    typed than one with a rare part; then those whose rarest hanzi is more
    used in the word list itself (word_list, without the corpus, which would
    favour technical hanzi), then text order, so that the cut is
    deterministic.
    """
    usage_weight = collections.Counter()
    for text in readings:
        for hanzi in text:
            usage_weight[hanzi] += word_list[text]
    multi = [text for text in readings if len(text) > 1]
    multi.sort(key=lambda t: (-words[t], -weakest_part(t, words),
                              -rarest_hanzi_weight(t, usage_weight), t))
    return multi[:max(0, budget)]


def read_corpus_counts(path):
    """Returns (word counts, pair/triple counts, corpus word total).

    N-grams are keyed by their text; n-grams of different segmentations with
    the same text add up.
    """
    unigrams = collections.Counter()
    phrases = {2: collections.Counter(), 3: collections.Counter()}
    total = 0
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                fields = line.split()
                if "words" in fields:
                    total = int(fields[fields.index("words") + 1])
                continue
            count, _, gram = line.rstrip("\n").partition("\t")
            parts = gram.split(" ")
            text = "".join(parts)
            if len(parts) == 1:
                unigrams[text] += int(count)
            elif HANZI_RUN.fullmatch(text):
                phrases[len(parts)][text] += int(count)
    if total <= 0:
        sys.exit(f"{path}: no word total in the header")
    return unigrams, phrases, total


def merge_corpus(words, corpus, args):
    """Lifts word frequencies by corpus counts and adds phrases.

    With W the total of the word list and C that of the corpus words, weights
    in percent, and a corpus count scaled by W / C:
      - a word of two or more hanzi gets the larger of its list frequency and
        corpus_weight % of its scaled count, so the corpus lifts technical
        words but never sinks an everyday word it lacks (北京 stays above 背景);
      - a single hanzi gets (100 - single_corpus_weight) % of its list
        frequency + single_corpus_weight % of its scaled count, so technical
        prose may also sink it (它 above 他, 号 above 好);
      - a pair or triple counted at least its minimum adds phrase_weight % of
        its scaled count.
    Integer division; lemmas that end at 0 are left out.
    """
    unigrams, phrases, corpus_total = corpus
    list_total = sum(words.values())
    single = args.single_corpus_weight
    merged = collections.Counter()
    for text in set(words) | set(unigrams):
        listed = words[text] * corpus_total
        counted = unigrams[text] * list_total
        if len(text) == 1:
            merged[text] = ((100 - single) * listed + single * counted) // (100 * corpus_total)
        else:
            merged[text] = max(100 * listed, args.corpus_weight * counted) // (100 * corpus_total)
    minimum = {2: args.pair_min_count, 3: args.triple_min_count}
    for n, counts in phrases.items():
        for text, count in counts.items():
            if count >= minimum[n]:
                merged[text] += args.phrase_weight * count * list_total // (100 * corpus_total)
    return collections.Counter({t: f for t, f in merged.items() if f > 0})


def build(args):
    words = word_list = drop_mojibake(read_word_list(args.word_list))
    if args.corpus_counts:
        words = merge_corpus(words, read_corpus_counts(args.corpus_counts), args)
    texts = simplified_only(sorted(words))
    context = annotate(texts, "context")
    readings = {t: s for t, s in context.items() if plain_reading(t, s)}

    singles = single_hanzi_lemmas(words, readings, args.single_floor, args.alone_share)
    if args.single_list_floor:
        # The technical corpus hardly has 我, 你, 吗 or 再, so merging it sinks
        # them so far that a two-hanzi word (卧室) beats 我 + 是. Each reading
        # keeps at least the given percent of what the word list alone gives it.
        listed = single_hanzi_lemmas(word_list, readings, args.single_floor, args.alone_share)
        for key, freq in singles.items():
            singles[key] = max(freq, args.single_list_floor * listed.get(key, 0) // 100)
    kept = select_words(words, word_list, readings, args.max_lemmas - len(singles))
    lemmas = collections.Counter(singles)
    for text in kept:
        lemmas[(text, " ".join(readings[text]))] += words[text]
    return lemmas


def check_lexicon(lemmas, max_lemmas):
    """Stops with a message if the lexicon breaks what the dictionary needs."""
    readings_of = collections.defaultdict(set)
    for text, syllables in lemmas:
        if len(text) == 1:
            readings_of[text].add(syllables)
    syllable_set = set()
    for text, syllables in lemmas:
        split = syllables.split()
        if not HANZI_RUN.fullmatch(text) or not plain_reading(text, split):
            sys.exit(f"bad lemma {text} {syllables}")
        for hanzi, syllable in zip(text, split):
            if syllable not in readings_of[hanzi]:
                sys.exit(f"{text} reads {hanzi} as {syllable}, which {hanzi} alone lacks")
        syllable_set.update(split)
    if len(lemmas) > max_lemmas:
        sys.exit(f"{len(lemmas)} lemmas, more than {max_lemmas}")
    if len(syllable_set) > MAX_SYLLABLES:
        sys.exit(f"{len(syllable_set)} distinct syllables, more than {MAX_SYLLABLES}")
    return syllable_set


def write_lexicon(lemmas, path, header):
    lines = [f"# {line}\n" if line else "#\n" for line in header]
    for (text, syllables), freq in sorted(lemmas.items()):
        lines.append(f"{text} {freq} {syllables}\n")
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.writelines(lines)
    os.replace(tmp, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--word-list", required=True, help="the segmenter's dict.txt")
    parser.add_argument("--output", required=True)
    parser.add_argument("--max-lemmas", type=int, default=300000,
                        help="lines in total, single-hanzi readings included")
    parser.add_argument("--single-floor", type=int, default=1,
                        help="least frequency of a single-hanzi reading")
    parser.add_argument("--alone-share", type=int, default=50,
                        help="percent of a hanzi's own frequency given to its reading alone")
    parser.add_argument("--corpus-counts", help="counts of count_corpus.py to merge in")
    parser.add_argument("--corpus-weight", type=int, default=0,
                        help="percent of its scaled corpus count that a word of two or more"
                        " hanzi gets if that is more than its list frequency")
    parser.add_argument("--single-corpus-weight", type=int, default=0,
                        help="percent of a single hanzi's frequency taken from the corpus")
    parser.add_argument("--single-list-floor", type=int, default=0,
                        help="least percent of what the word list alone gives a single-hanzi"
                        " reading that it keeps after the corpus is merged in")
    parser.add_argument("--phrase-weight", type=int, default=0,
                        help="percent of a phrase's scaled corpus count it gets as frequency")
    parser.add_argument("--pair-min-count", type=int, default=3,
                        help="least corpus count of a word pair to become a lemma")
    parser.add_argument("--triple-min-count", type=int, default=3,
                        help="least corpus count of a word triple to become a lemma")
    parser.add_argument("--source-note", default="",
                        help="one line naming the sources and versions, for the header")
    args = parser.parse_args()

    lemmas = build(args)
    syllables = check_lexicon(lemmas, args.max_lemmas)
    header = [
        "Morvane system lexicon: TEXT FREQ SYLLABLE... (format in data/README.md).",
        "Generated by data/generate.sh; do not edit by hand.",
    ]
    if args.source_note:
        header.append(args.source_note)
    header.append(f"{len(lemmas)} lemmas, {len(syllables)} distinct syllables.")
    write_lexicon(lemmas, args.output, header)
    print(f"{args.output}: {len(lemmas)} lemmas, {len(syllables)} syllables", file=sys.stderr)


if __name__ == "__main__":
    main()
