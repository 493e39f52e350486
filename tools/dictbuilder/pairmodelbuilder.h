// SPDX-License-Identifier: MIT
// Builds the pair model file of a system dictionary from word pair counts.
//
// The counts are UTF-8 text (data/count_pairs.py writes them), one context
// word A a line: "A<TAB>OCCURRENCES<TAB>PRUNED<TAB>B1 B2:COUNT ...", its
// successors separated by blanks, each with ":COUNT" unless counted once;
// '#' starts a comment line; the context "<s>" stands for the start of the
// input. Words that are no lemma
// text of the dictionary are left out. Each lemma's head is the longest
// prefix of its text that is a word seen after a context, its tail the
// longest suffix that is a context.
//
// Smoothing is interpolated absolute discounting over the words' own
// probabilities P(b), the sums of the probabilities their lemmas' scores
// stand for:
//   P(b | a) = max(c(a, b) - D, 0) / n(a) + w(a) * P(b),
//   w(a) = min(1, (D * pairs(a) + pruned(a)) / n(a)).
// A pair adjusts the own score of a lemma with head b after a lemma with
// tail a by -800 ln(P(b | a) / P(b)), an unlisted head by the back-off
// -800 ln w(a), both scaled by the pair weight.
//
// The hanzi counts, in the same format with one hanzi a context and its
// successors the hanzi that follow it in the text, give the hanzi part:
// with the hanzi discount Dh, the same smoothing over the hanzi's own
// probabilities P(y) (how often y follows any hanzi), and a back-off
// cost -800 ln w(x) for an unlisted hanzi after x, both scaled by the
// hanzi weight. Empty hanzi counts give an empty hanzi part.
//
// Error contract: returns false with *error set ("line N: reason" or a
// general reason) and *model_out empty; the output depends only on the input.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace ime_pinyin {
class DictTrie;
}

namespace morvane_dict {

struct PairModelOptions {
  double discount = 0.9;      // D, subtracted from every count
  uint32_t min_count = 1;     // pairs counted fewer times go to the back-off mass
  double min_gain = 0;        // pairs that save less than this many score units are left out
  double backoff_weight = 1;  // scale of the back-off cost
  // How far a pair moves a lemma's cost from its own score toward the pair
  // cost: 1 replaces the own score, 0 leaves it.
  double pair_weight = 1;
  double hanzi_discount = 0.5;  // Dh, subtracted from every hanzi pair count
  double hanzi_weight = 1;      // scale of the hanzi pair and back-off costs
};

struct PairModelStats {
  uint32_t contexts = 0;       // context words with at least one pair
  uint32_t words = 0;          // words of the model
  uint32_t pairs = 0;          // pairs written
  uint32_t unknown_texts = 0;  // texts of the counts that are no lemma of the dictionary
  uint32_t hanzi = 0;          // hanzi of the hanzi part
  uint32_t hanzi_pairs = 0;    // hanzi pairs written
  double pair_rms = 0;         // quantisation error of the pair adjustments, score units
};

bool build_pair_model(const QByteArray &counts_utf8, const QByteArray &hanzi_counts_utf8,
                      const ime_pinyin::DictTrie &dict, const PairModelOptions &options,
                      QByteArray *model_out, QString *error, PairModelStats *stats = nullptr);

}  // namespace morvane_dict
