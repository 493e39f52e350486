#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Builds the text lexicon that the dictionary tool compiles.

Input: the word-frequency list of the segmenter (lines `WORD FREQ TAG`), the
subtitle word frequencies and dictionary of the lexicon package, and corpus
counts of count_corpus.py.
Output: `TEXT FREQ SYL1 SYL2 ...` lines (see README.md), sorted by text, then
syllables.

Steps:
  1. take the words of 1 to 8 hanzi (U+4E00..U+9FFF) of the word list, after
     bounding the frequencies that misdecoded text gave some hanzi;
  2. mix the relative frequencies of all sources with a weight per source
     and order (single hanzi, words, corpus pairs and triples; --weight);
  3. drop texts that simplified-Chinese conversion changes (traditional-only
     entries) and read every text in context with the annotator
     (annotate.mjs), adding the dictionary's readings of a word it lists
     without the annotator's reading;
  4. give each hanzi one lemma per reading, the reading's share estimated
     from how often the words use it, weighted by the words' frequencies;
  5. keep all single hanzi and the most frequent words up to --max-lemmas.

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


def read_dictionary_readings(path):
    """Returns {text: {reading, ...}} of the dictionary entries of the lexicon
    package (`TRAD SIMP [PIN1 YIN2] /gloss/` lines) whose simplified text is
    2 to 8 hanzi, a reading being the syllables without tones, ü written v."""
    entry = re.compile(r"^\S+ (\S+) \[([^\]]+)\] /")
    readings = collections.defaultdict(set)
    with open(path, encoding="utf-8") as f:
        for line in f:
            match = entry.match(line)
            if not match or not HANZI_RUN.fullmatch(match.group(1)) or len(match.group(1)) < 2:
                continue
            syllables = [re.sub(r"[1-5]$", "", s.lower()).replace("u:", "v")
                         for s in match.group(2).split()]
            if plain_reading(match.group(1), syllables):
                readings[match.group(1)].add(" ".join(syllables))
    return readings


def checked_readings(readings, dictionary):
    """Returns {text: [reading, ...]}: the annotator's reading, and where the
    dictionary lists the word without that reading, the dictionary's readings
    as well (长得 zhang de beside the annotator's chang de, 还给 huan gei,
    大城市 da cheng shi beside dai cheng shi)."""
    checked = {}
    for text, syllables in readings.items():
        reading = " ".join(syllables)
        listed = dictionary.get(text, set())
        extra = sorted(listed) if listed and reading not in listed else []
        checked[text] = [reading] + extra
    return checked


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
    """Keeps the most frequent multi-hanzi words whose lines (one per reading
    of readings) fit in the budget.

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
    kept = []
    for text in multi:
        budget -= len(readings[text])
        if budget < 0:
            break
        kept.append(text)
    return kept


def read_subtitle_counts(path):
    """Returns {word: count} from the subtitle word list of the lexicon package
    (a JavaScript module whose template string holds `WORD<TAB>COUNT<TAB>FILMS`
    lines), for the hanzi-only words of 1 to 8 hanzi."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    first, last = text.find("`"), text.rfind("`")
    if first < 0 or last <= first:
        sys.exit(f"{path}: no word list in a template string")
    counts = collections.Counter()
    for line in text[first + 1:last].splitlines():
        fields = line.strip().split("\t")
        if len(fields) == 3 and fields[1].isdigit() and HANZI_RUN.fullmatch(fields[0]):
            counts[fields[0]] += int(fields[1])
    return counts


def read_corpus_counts(path):
    """Returns ({1: words, 2: pairs, 3: triples}, corpus word total).

    N-grams are keyed by their text; n-grams of different segmentations with
    the same text add up.
    """
    grams = {n: collections.Counter() for n in (1, 2, 3)}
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
            if HANZI_RUN.fullmatch(text):
                grams[len(parts)][text] += int(count)
    if total <= 0:
        sys.exit(f"{path}: no word total in the header")
    return grams, total


# Every source is a distribution: a count is divided by its source's word
# total and multiplied by this scale and the weight (in percent).
SCALE = 10**9
ORDERS = ("single", "word", "pair", "triple")


def mix_sources(sources, weights, orders):
    """Returns {text: freq}, the weighted sum of the sources' relative
    frequencies over the given orders.

    sources maps a name to (counts by order, word total); a text of the order
    "single" is one hanzi, of "word" two or more hanzi counted as one token,
    of "pair" and "triple" the joined text of two or three adjacent tokens.
    The weight of (source, order) is in percent; a missing one is 0.
    """
    mixed = collections.Counter()
    for name in sorted(sources):
        grams, total = sources[name]
        for order in orders:
            weight = weights.get((name, order), 0)
            if weight:
                for text, count in grams[order].items():
                    mixed[text] += weight * count * SCALE // (100 * total)
    return mixed


def by_order(unigrams, phrases=None):
    """Splits token counts into the orders "single" and "word"; phrases are
    {2: pairs, 3: triples}."""
    phrases = phrases or {}
    return {
        "single": {t: c for t, c in unigrams.items() if len(t) == 1},
        "word": {t: c for t, c in unigrams.items() if len(t) > 1},
        "pair": phrases.get(2, {}),
        "triple": phrases.get(3, {}),
    }


def read_sources(args, word_list):
    """Returns {name: (counts by order, word total)} of every source given."""
    sources = {"list": (by_order(word_list), sum(word_list.values()))}
    if args.subtitles:
        subtitles = read_subtitle_counts(args.subtitles)
        sources["subtitles"] = (by_order(subtitles), sum(subtitles.values()))
    for named_path in args.counts:
        name, _, path = named_path.partition("=")
        grams, total = read_corpus_counts(path)
        sources[name] = (by_order(grams[1], grams), total)
    return sources


def parse_weights(settings, names):
    """Returns {(source, order): percent} from SOURCE.ORDER=PERCENT settings."""
    weights = {}
    for setting in settings:
        key, _, value = setting.partition("=")
        name, _, order = key.partition(".")
        if name not in names or order not in ORDERS or not value.isdigit():
            sys.exit(f"bad weight {setting!r}: SOURCE.ORDER=PERCENT with SOURCE one of"
                     f" {', '.join(sorted(names))} and ORDER one of {', '.join(ORDERS)}")
        weights[(name, order)] = int(value)
    return weights


def build(args):
    word_list = drop_mojibake(read_word_list(args.word_list))
    sources = read_sources(args, word_list)
    weights = parse_weights(args.weight, sources)
    words = mix_sources(sources, weights, ("single", "word"))
    # Corpus phrases are a step of their own: a pair or triple of adjacent
    # words becomes a lemma of its joined text (or lifts the word of that
    # text), so that a word-pair model can be measured with and without them.
    words.update(mix_sources(sources, weights, ("pair", "triple")))
    words = collections.Counter({t: f for t, f in words.items() if f > 0})
    texts = simplified_only(sorted(words))
    context = annotate(texts, "context")
    readings = {t: s for t, s in context.items() if plain_reading(t, s)}

    singles = single_hanzi_lemmas(words, readings, args.single_floor, args.alone_share)
    dictionary = read_dictionary_readings(args.dictionary) if args.dictionary else {}
    checked = checked_readings(readings, dictionary)
    for text, options in checked.items():
        for reading in options[1:]:
            for hanzi, syllable in zip(text, reading.split()):
                singles.setdefault((hanzi, syllable), args.single_floor)
    kept = select_words(words, word_list, checked, args.max_lemmas - len(singles))
    lemmas = collections.Counter(singles)
    for text in kept:
        for reading in checked[text]:
            lemmas[(text, reading)] += words[text]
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
    parser.add_argument("--subtitles", help="the subtitle word list of the lexicon package")
    parser.add_argument("--counts", action="append", default=[], metavar="NAME=PATH",
                        help="counts of count_corpus.py, the source named NAME")
    parser.add_argument("--weight", action="append", default=[], metavar="SOURCE.ORDER=PERCENT",
                        help="weight of a source's relative frequencies for one order"
                        " (single, word, pair, triple); the sources are list, subtitles"
                        " and the names of --counts; a weight not given is 0")
    parser.add_argument("--dictionary",
                        help="the dictionary of the lexicon package, whose readings are added"
                        " to a word it lists without the annotator's reading")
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
