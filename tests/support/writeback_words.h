// SPDX-License-Identifier: MIT
// Numbered user words for the write-back tests and their writer process:
// word k is five hanzi of a small lexicon, the digits of k in base 8, so that
// both sides name the same words without sharing any state.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

#include "dictdef.h"
#include "spellingtrie.h"

namespace writeback_test {

using ime_pinyin::char16;

// One hanzi per base-8 digit, each with a single reading.
constexpr const char kLexicon[] =
    "中 900 zhong\n国 800 guo\n人 700 ren\n你 600 ni\n好 500 hao\n我 400 wo\n们 300 men\n"
    "长 200 chang\n中国 100 zhong guo\n";
constexpr const char16 kDigitHanzi[8] = {0x4e2d, 0x56fd, 0x4eba, 0x4f60,
                                         0x597d, 0x6211, 0x4eec, 0x957f};
constexpr const char *kDigitSpellings[8] = {"zhong", "guo", "ren", "ni",
                                            "hao",   "wo",  "men", "chang"};
constexpr uint16_t kWordLen = 5;
// The number of distinct words.
constexpr uint32_t kWordCount = 8 * 8 * 8 * 8 * 8;

struct Word {
  char16 text[kWordLen];
  uint16_t splids[kWordLen];
};

// The full id of a lower-case spelling in the loaded spelling table; 0 if absent.
inline uint16_t full_id(const char *spelling) {
  ime_pinyin::SpellingTrie &trie = ime_pinyin::SpellingTrie::instance();
  for (uint32_t id = ime_pinyin::kFullSplIdStart;
       id < ime_pinyin::kFullSplIdStart + trie.spelling_count(); ++id) {
    if (QByteArray(trie.spelling_str(static_cast<uint16_t>(id))).toLower() == spelling)
      return static_cast<uint16_t>(id);
  }
  return 0;
}

// Word k (below kWordCount); the spelling trie must hold the lexicon's spellings.
inline Word word_at(uint32_t k) {
  Word word;
  for (uint16_t i = 0; i < kWordLen; ++i, k /= 8) {
    word.text[i] = kDigitHanzi[k % 8];
    word.splids[i] = full_id(kDigitSpellings[k % 8]);
  }
  return word;
}

}  // namespace writeback_test
