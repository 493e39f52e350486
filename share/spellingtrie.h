// SPDX-License-Identifier: MIT
// Spelling ids and the process-wide trie over the table of valid spellings.
//
// Half ids 1 to 29 stand for one initial or final letter, or for Ch, Sh, Zh;
// full ids start at kFullSplIdStart and number the entries of the sorted
// spelling table. Queries never fail loudly: invalid ids give 0 or false.
// A load or build that fails leaves the trie empty, as before the first build.
#pragma once

#include <cstdint>

#include "dictdef.h"

class QIODevice;

namespace ime_pinyin {

struct SpellingTrieNode {
  SpellingTrieNode *sons;  // first of son_count consecutive sons, in table order; null for a leaf
  uint16_t spelling_id : 11;  // id yielded by ending a spelling here; 0 if none
  uint16_t son_count : 5;     // number of sons
  char letter;                // letter leading from the parent to this node
  uint8_t score;              // smallest spelling score at or below this node
};

class SpellingTrie {
 public:
  static constexpr uint8_t kInitialLetterFlag = 1;
  static constexpr uint8_t kFinalLetterFlag = 2;
  static constexpr uint8_t kAbbrevEnabledFlag = 4;
  // The letter of half id n is kHalfIdLetters[n]; c, s, z stand for Ch, Sh, Zh.
  static constexpr const char kHalfIdLetters[] = "0ABCcDEFGHIJKLMNOPQRSsTUVWXYZz";
  // A trie node keeps 11 bits of id: at most 2018 spellings.
  static constexpr uint32_t kMaxSpellingCount = 2048 - kFullSplIdStart;

  // The one trie of the process, created empty on the first call.
  static SpellingTrie &instance();

  SpellingTrie(const SpellingTrie &) = delete;
  SpellingTrie &operator=(const SpellingTrie &) = delete;

  // Reads the spelling section of a system dictionary and builds the trie.
  bool load(QIODevice *device);

  // Builds the trie over a table of entry_count entries of entry_size bytes:
  // a zero-terminated spelling, its score in the entry's last byte.
  bool build(const char *table, uint32_t entry_size, uint32_t entry_count, float score_amplifier,
             uint8_t average_score);

  uint32_t spelling_count() const { return entry_count_; }
  uint32_t entry_size() const { return entry_size_; }
  float score_amplifier() const { return score_amplifier_; }
  uint8_t average_score() const { return average_score_; }

  // The printable form of a valid half or full id, valid until the next call;
  // "" for any other id and before the first build.
  const char *spelling_str(uint16_t splid);
  // spelling_str(splid)[0], without writing the shared buffer: the first
  // letter of the printable form (C, S, Z for Ch, Sh, Zh), 0 for no spelling.
  char first_letter(uint16_t splid) const {
    if (printable_ == nullptr)
      return 0;
    if (is_full_id(splid))
      return entry_size_ > 1 ? entry(splid - kFullSplIdStart)[0] : 0;
    if (!is_half_id(splid))
      return 0;
    const char letter = kHalfIdLetters[splid];
    return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
  }

  // Writes the first full id that a half id covers; returns how many it covers.
  uint16_t half_to_full(uint16_t half_id, uint16_t *first_full) const;

  // The most specific half id of a full id; 0 for an invalid id and for a
  // spelling whose first letter has no half id node (I, U, V).
  uint16_t full_to_half(uint16_t full_id) const;

  bool half_matches_full(uint16_t half_id, uint16_t full_id) const;

  // True when a spelling may end at a node that carries this id.
  bool accept_id(uint16_t splid) const {
    if (splid == 0)
      return false;
    if (splid >= kFullSplIdStart)
      return true;
    const char letter = kHalfIdLetters[splid];
    if (letter >= 'a' && letter <= 'z')
      return true;
    return (letter_flags_[letter - 'A'] & kAbbrevEnabledFlag) != 0;
  }

  bool is_full_id(uint16_t splid) const {
    return splid >= kFullSplIdStart && splid < kFullSplIdStart + entry_count_;
  }
  static bool is_half_id(uint16_t splid) { return splid >= 1 && splid <= kHalfSpellingIdNum; }
  // A half id of the finals A, E and O.
  static bool is_final_half_id(uint16_t splid) {
    if (!is_half_id(splid))
      return false;
    const char letter = kHalfIdLetters[splid];
    return letter >= 'A' && letter <= 'Z' && (letter_flags_[letter - 'A'] & kFinalLetterFlag) != 0;
  }

  // The root of the letter trie and its son for a first letter (either case),
  // read by the parser; null before the first build.
  const SpellingTrieNode *root() const { return root_; }
  const SpellingTrieNode *first_level(char letter) const {
    if (letter >= 'a' && letter <= 'z')
      letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z')
      return nullptr;
    return first_level_[letter - 'A'];
  }

 private:
  SpellingTrie();

  SpellingTrieNode *build_sons(uint32_t first, uint32_t end, uint32_t level,
                               SpellingTrieNode *parent);
  void free_sons(SpellingTrieNode *node);
  void free_nodes();
  // Frees every buffer and node: the trie is empty again.
  void release();
  // The half id of Ch, Sh or Zh for the first letter C, S or Z; 0 otherwise.
  static uint16_t two_letter_half_id(char first_letter);
  const char *entry(uint32_t index) const { return table_ + index * entry_size_; }

  static uint8_t letter_flags_[26];

  char *table_ = nullptr;  // owned: the sorted spelling table
  uint32_t entry_size_ = 0;
  uint32_t entry_count_ = 0;
  float score_amplifier_ = 0;
  uint8_t average_score_ = 0;
  char *printable_ = nullptr;         // owned: result buffer of spelling_str
  SpellingTrieNode *root_ = nullptr;  // owned, with every node below it
  SpellingTrieNode *first_level_[26] = {};
  uint16_t half_first_full_[kFullSplIdStart] = {};
  uint16_t half_full_count_[kFullSplIdStart] = {};
  uint16_t *full_to_half_ = nullptr;  // owned: entry_count_ entries, index = full id - 30
};

}  // namespace ime_pinyin
