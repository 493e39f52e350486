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

  // Takes the zero-terminated letters whose spans span_id answers for, and
  // forgets the walks of the letters before. The letters must stay as they
  // are until the next call.
  void set_input(const char *letters);
  // single_id(letters + begin, len, is_pre) of the letters of the last
  // set_input, which must come first. The decoder asks for every span of up
  // to seven letters ending at each row; the trie is walked from each start
  // once, the walk's nodes kept for every span from there, instead of once
  // per span.
  uint16_t span_id(uint16_t begin, uint16_t len, bool *is_pre);

  // The expansion whose corrections single_id uses (not owned); null for none.
  void set_expansion(const SpellingExpansion *expansion) { expansion_ = expansion; }

 private:
  // Walks of the trie that span_id keeps, from starts below kMaxWalkStarts,
  // of up to kMaxWalkLetters letters: longer spans are walked afresh.
  static constexpr uint16_t kMaxWalkStarts = 64;
  static constexpr uint16_t kMaxWalkLetters = 8;

  // The walk from one start: nodes[k] is the node after k letters, for k up
  // to length, the letters followed (the walk stops at the first separator,
  // letter without a son, or after kMaxWalkLetters letters).
  struct StartWalk {
    const SpellingTrieNode *nodes[kMaxWalkLetters + 1];
    uint16_t length;
  };

  // single_id, with walk(offset, len, &node) doing what walk does for the
  // letters from splstr + offset.
  template <typename Walk>
  uint16_t id_of_letters(const char *splstr, uint16_t str_len, bool *is_pre, Walk walk);
  template <typename Walk>
  uint16_t exact_single_id(const char *splstr, uint16_t str_len, bool *is_pre, Walk walk);

  // Follows the letters down the trie from the root as one spelling, up to
  // the first separator or letter without a son; returns how many it followed
  // and leaves the node reached in *node (the root when none); path, when
  // not null, receives the node after k letters at k for every k up to the
  // count (the root at 0).
  uint16_t walk(const char *letters, uint16_t len, const SpellingTrieNode **node,
                const SpellingTrieNode **path = nullptr) const;
  // The walk from start of the letters of set_input, made on the first call.
  const StartWalk &start_walk(uint16_t start) {
    if ((walked_ >> start & 1) == 0)
      walk_from(start);
    return walks_[start];
  }
  void walk_from(uint16_t start);

  const SpellingTrie *spl_trie_;
  const SpellingExpansion *expansion_ = nullptr;
  const char *input_ = nullptr;  // not owned: the letters of set_input
  uint64_t walked_ = 0;          // bit k: walks_[k] is the walk from start k of input_
  StartWalk walks_[kMaxWalkStarts];
};

}  // namespace ime_pinyin
