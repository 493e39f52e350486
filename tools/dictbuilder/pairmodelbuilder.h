// SPDX-License-Identifier: MIT
// Builds the pair model file of a system dictionary from lemma pair counts.
//
// The counts are UTF-8 text (data/count_pairs.py writes them): lines
// "C<TAB>A<TAB>OCCURRENCES<TAB>PRUNED" for each context A, then
// "P<TAB>A<TAB>B<TAB>COUNT" for each pair; '#' starts a comment line. Texts
// are matched against the dictionary's lemmas; a text with several readings
// stands for each of its lemmas, a pair's count being shared among the
// readings of B by their own scores.
//
// Smoothing is interpolated absolute discounting over the lemma's own score:
//   P(b | a) = share(b) * max(c(a, b) - D, 0) / n(a) + w(a) * P(b),
//   w(a) = min(1, (D * pairs(a) + pruned(a)) / n(a)),
// with P(b) the probability that b's score stands for; the costs are
// -800 ln P as the scores. A lemma not listed after a costs its own score
// plus the back-off -800 ln w(a).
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
};

struct PairModelStats {
  uint32_t contexts = 0;       // context lemmas with at least one pair
  uint32_t pairs = 0;          // pairs of lemma ids written
  uint32_t unknown_texts = 0;  // texts of the counts that are no lemma of the dictionary
  double pair_rms = 0;         // quantisation error of the pair costs, score units
};

bool build_pair_model(const QByteArray &counts_utf8, const ime_pinyin::DictTrie &dict,
                      const PairModelOptions &options, QByteArray *model_out, QString *error,
                      PairModelStats *stats = nullptr);

}  // namespace morvane_dict
