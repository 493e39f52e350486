// SPDX-License-Identifier: MIT
// Turns runs of pinyin letters into spelling ids by walking the spelling trie.
// Nothing is reported: letters that cannot be split give fewer ids.
#pragma once

#include <cstdint>

namespace ime_pinyin {

class SpellingExpansion;
class SpellingTrie;
struct SpellingTrieNode;

class SpellingParser {
 public:
  SpellingParser();

  // a to z or A to Z; every other character is a separator.
  static bool is_spelling_letter(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
  }

  // Splits the letters greedily into at most max_size spelling ids. starts
  // (room for max_size + 1, or null) receives the start of every spelling
  // and, last, the position after the last one.
  uint16_t parse(const char *splstr, uint16_t str_len, uint16_t splidx[], uint16_t start_pos[],
                 uint16_t max_size, bool &last_is_pre);

  // The one spelling id (full or half) that covers all the letters, or 0;
  // *is_pre as parse with room for two ids gives it. With corrections in the
  // expansion, letters that are no spelling but a misspelt form give its
  // correction id, and letters that begin a misspelt form count as a prefix.
  uint16_t single_id(const char *splstr, uint16_t str_len, bool *is_pre);

  // The expansion whose corrections single_id uses (not owned); null for none.
  void set_expansion(const SpellingExpansion *expansion) { expansion_ = expansion; }

 private:
  uint16_t exact_single_id(const char *splstr, uint16_t str_len, bool *is_pre);

  // Follows the letters down the trie from the root as one spelling, up to
  // the first separator or letter without a son; returns how many it followed
  // and leaves the node reached in *node (the root when none).
  uint16_t walk(const char *letters, uint16_t len, const SpellingTrieNode **node) const;

  const SpellingTrie *spl_trie_;
  const SpellingExpansion *expansion_ = nullptr;
};

}  // namespace ime_pinyin
