// SPDX-License-Identifier: MIT
// Reads the text lexicon into lemma records, refusing every line that a
// system dictionary cannot represent.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace morvane_dict {

struct LexiconLemma {
  std::u16string text;                 // 1 to 8 hanzi, one UTF-16 code unit each
  std::vector<std::string> syllables;  // one per hanzi, lower case as written
  uint64_t frequency;                  // summed over repeated lines
};

// Letters of the longest syllable: the decoder matches spans of at most 7 letters.
constexpr size_t kMaxSyllableLetters = 7;

// A hanzi that the engine can hold in one UTF-16 code unit: the CJK unified
// ideographs with extension A, the compatibility ideographs and the ideographic zero.
bool is_hanzi(char16_t unit);

// Parses the lexicon into *lemmas in the order of first appearance, merging
// lines of the same text and reading. On failure returns false with *error set
// to "line N: reason".
bool parse_lexicon(const QByteArray &utf8, std::vector<LexiconLemma> *lemmas, QString *error);

}  // namespace morvane_dict
