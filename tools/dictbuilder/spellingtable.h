// SPDX-License-Identifier: MIT
// The spelling table of a system dictionary, made from the syllables that a
// lexicon uses.
//
// Spellings are written in the engine's table form: upper case, except the h
// of the initials Ch, Sh and Zh (ZhUANG), and u-umlaut as V (LVE). Full
// spelling ids number the table sorted byte-wise, from kFullSplIdStart.
//
// Scores: the score of a spelling is its cost -ln(p) scaled into 0..255,
// where p is the share of the syllable among all syllable occurrences of the
// lexicon (each lemma counting with its frequency). The scale that maps the
// rarest syllable to 255 is stored as the score amplifier, and the average
// score is the mean score of a syllable occurrence, rounded.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace morvane_dict {

struct SpellingTable {
  std::vector<std::string> spellings;  // table form, sorted; full id = 30 + index
  std::vector<uint8_t> scores;         // parallel to spellings
  uint32_t entry_size = 0;             // longest spelling + terminator + score byte
  float score_amplifier = 1;
  uint8_t average_score = 0;
  std::map<std::string, uint16_t> full_id_of_syllable;  // keyed by the lexicon's syllable

  uint16_t full_id(const std::string &syllable) const { return full_id_of_syllable.at(syllable); }
  // The most specific half id of a full id: Ch, Sh or Zh for those
  // spellings, otherwise the first letter's.
  uint16_t half_id(uint16_t full_id) const;
};

// The table form of a lower-case syllable: zhuang -> ZhUANG, lve -> LVE.
std::string table_form(const std::string &syllable);

// Builds the table of the syllables in occurrences, each counted with its summed
// frequency (at least one syllable).
SpellingTable make_spelling_table(const std::map<std::string, uint64_t> &occurrences);

}  // namespace morvane_dict
