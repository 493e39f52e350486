#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the parts of the lexicon generator that a regeneration alone would
not reveal when they go wrong: the mixing of sources of different sizes, the
reading of the package files, and the text sources of the corpus counter."""

import os
import tempfile
import unittest

import count_corpus
import make_lexicon


def write(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    return path


class MixingTest(unittest.TestCase):
    def test_each_source_counts_by_its_relative_frequencies(self):
        # small has 北京 at 1 in 10, large at 10 in 100: the same share.
        small = make_lexicon.by_order({"北京": 1, "的": 9}, {2: {"去北京": 1}})
        large = make_lexicon.by_order({"北京": 10, "的": 90}, {2: {"去北京": 50}})
        sources = {"small": (small, 10), "large": (large, 100)}
        cases = [
            # weights, orders, expected frequency of 北京 and 去北京
            ({("small", "word"): 50, ("large", "word"): 50}, ("single", "word"), 10**8, 0),
            ({("small", "word"): 100}, ("single", "word"), 10**8, 0),
            ({("large", "word"): 30}, ("single", "word"), 3 * 10**7, 0),
            ({("large", "word"): 100}, ("pair", "triple"), 0, 0),
            ({("large", "pair"): 100, ("small", "pair"): 0}, ("pair", "triple"), 0, 5 * 10**8),
        ]
        for weights, orders, word, pair in cases:
            mixed = make_lexicon.mix_sources(sources, weights, orders)
            self.assertEqual((mixed["北京"], mixed["去北京"]), (word, pair), (weights, orders))

    def test_single_hanzi_and_words_are_separate_orders(self):
        orders = make_lexicon.by_order({"他": 5, "他们": 2})
        self.assertEqual((orders["single"], orders["word"]), ({"他": 5}, {"他们": 2}))

    def test_a_weight_names_a_known_source_and_order(self):
        names = {"list": None}
        self.assertEqual(make_lexicon.parse_weights(["list.word=40"], names), {("list", "word"): 40})
        for setting in ["subtitles.word=40", "list.words=40", "list.word=-1", "list.word"]:
            with self.assertRaises(SystemExit, msg=setting):
                make_lexicon.parse_weights([setting], names)


class PackageFilesTest(unittest.TestCase):
    def test_subtitle_counts_come_from_the_template_string(self):
        text = ("// source\r\nlet data = `的\t1682530\t6243\r\n我们\t371696\t6241\r\n"
                "斯科特·希尔曼\t2\t1\r\n我们\t4\t1`;\r\nlet rank = 0;\r\n")
        with tempfile.TemporaryDirectory() as folder:
            counts = make_lexicon.read_subtitle_counts(write(folder, "words.js", text))
        self.assertEqual(dict(counts), {"的": 1682530, "我们": 371700})

    def test_dictionary_readings_join_only_where_the_annotator_differs(self):
        text = ("長得 长得 [zhang3 de5] /to look like/\n"
                "還給 还给 [huan2 gei3] /to return/\n"
                "銀行 银行 [yin2 hang2] /bank/\n"
                "女兒 女儿 [nu:3 er2] /daughter/\n"
                "3C 3C [san1 C] /computers/\n")
        with tempfile.TemporaryDirectory() as folder:
            dictionary = make_lexicon.read_dictionary_readings(write(folder, "dict.js", text))
        readings = {"长得": ["chang", "de"], "银行": ["yin", "hang"], "女儿": ["nv", "er"],
                    "地铁": ["di", "tie"]}
        self.assertEqual(make_lexicon.checked_readings(readings, dictionary), {
            "长得": ["chang de", "zhang de"],
            "银行": ["yin hang"],
            "女儿": ["nv er"],
            "地铁": ["di tie"],
        })


class TextSourceTest(unittest.TestCase):
    def test_each_line_is_a_block_and_a_tab_line_gives_its_last_field(self):
        text = "1\tcmn\t我们试试看！\n\n2\tcmn\t我该去睡觉了。\n这本书很好\n这本书很好\n"
        with tempfile.TemporaryDirectory() as folder:
            blocks = count_corpus.distinct_blocks(write(folder, "sentences.tsv", text), False)
        self.assertEqual(blocks, ["我们试试看！", "我该去睡觉了。", "这本书很好"])


if __name__ == "__main__":
    unittest.main()
