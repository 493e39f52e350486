// SPDX-License-Identifier: MIT
// Quantises lemma scores into the 256 score codes of the unigram section.
//
// The codes minimise the squared error over all lemmas: an exact dynamic
// programme over the sorted distinct scores (weighted by how many lemmas have
// each) finds the optimal partition into at most 256 contiguous groups; the
// divide-and-conquer speed-up applies because optimal group boundaries move
// monotonically in one dimension. Each code is its group's mean, truncated to
// uint16 as the engine stores it. Above kMaxScoreGroups distinct scores,
// neighbours are first pooled into equal-width bins so that time and memory
// stay bounded; the programme is then exact over the bins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "unigramtable.h"

namespace morvane_dict {

constexpr size_t kScoreCodeCount = ime_pinyin::UnigramTable::kScoreCodeCount;
constexpr size_t kMaxScoreGroups = 65535;

struct ScoreQuantisation {
  std::vector<uint16_t> codes;         // kScoreCodeCount values, ascending
  std::vector<uint8_t> code_of_score;  // for each input score, the number of its code
  uint8_t worst_code = 0;              // number of the highest code in use
  double rms_error = 0;                // over all inputs, against the stored codes
};

// Scores are costs in [0, 65535]; at least one is needed. At most max_codes
// (1 to kScoreCodeCount) codes are used; the rest of the table repeats the last.
ScoreQuantisation quantise_scores(const std::vector<double> &scores,
                                  size_t max_codes = kScoreCodeCount);

}  // namespace morvane_dict
