// SPDX-License-Identifier: MIT
#include "spellingparser.h"

#include <algorithm>

#include "spellingexpansion.h"
#include "spellingtrie.h"

namespace ime_pinyin {

namespace {

// Trie letters and input letters match regardless of case, so the h of Ch,
// Sh and Zh matches both h and H. Both are letters (the trie holds only
// upper-case letters and that h, the parser passes only letters), and two
// letters are the same regardless of case exactly when they agree with the
// lower-case bit set.
constexpr char kLowerCaseBit = 0x20;

const SpellingTrieNode *find_son(const SpellingTrieNode *node, char input) {
  const char folded = static_cast<char>(input | kLowerCaseBit);
  const SpellingTrieNode *const end = node->sons + node->son_count;
  for (const SpellingTrieNode *son = node->sons; son != end; ++son) {
    if (static_cast<char>(son->letter | kLowerCaseBit) == folded)
      return son;
  }
  return nullptr;
}

}  // namespace

SpellingParser::SpellingParser() : spl_trie_(&SpellingTrie::instance()) {}

uint16_t SpellingParser::parse(const char *splstr, uint16_t str_len, uint16_t splidx[],
                               uint16_t start_pos[], uint16_t max_size, bool &last_is_pre) {
  const SpellingTrieNode *root = spl_trie_->root();
  if (splstr == nullptr || max_size == 0 || str_len == 0 || !is_spelling_letter(splstr[0]) ||
      root == nullptr)
    return 0;

  last_is_pre = false;
  const SpellingTrieNode *node = root;
  uint16_t pos = 0;
  uint16_t count = 0;
  if (start_pos != nullptr)
    start_pos[0] = 0;
  bool last_was_separator = false;

  // Closes the spelling that ends at node; the next one starts at next_start.
  auto append = [&](uint16_t next_start) {
    splidx[count++] = node->spelling_id;
    if (start_pos != nullptr)
      start_pos[count] = next_start;
    node = root;
  };

  while (pos < str_len) {
    const char ch = splstr[pos];
    if (!is_spelling_letter(ch)) {
      if (spl_trie_->accept_id(node->spelling_id)) {
        append(++pos);
        if (count == max_size)
          return count;
        last_was_separator = true;
      } else if (last_was_separator) {
        // A run of separators: the next spelling starts after all of them.
        ++pos;
        if (start_pos != nullptr)
          start_pos[count] = pos;
      } else {
        return count;
      }
      continue;
    }

    last_was_separator = false;
    const SpellingTrieNode *son = pos == 0 ? spl_trie_->first_level(ch) : find_son(node, ch);
    if (son != nullptr) {
      node = son;
      ++pos;
      continue;
    }
    if (!spl_trie_->accept_id(node->spelling_id))
      return count;
    // Greedy split: the spelling ends before this letter, which is matched
    // again among the first letters.
    append(pos);
    if (count == max_size)
      return count;
  }

  if (spl_trie_->accept_id(node->spelling_id))
    append(str_len);
  last_is_pre = !last_was_separator;
  return count;
}

uint16_t SpellingParser::walk(const char *letters, uint16_t len, const SpellingTrieNode **node,
                              const SpellingTrieNode **path) const {
  *node = spl_trie_->root();
  if (path != nullptr)
    path[0] = *node;
  uint16_t pos = 0;
  for (; pos < len && is_spelling_letter(letters[pos]); ++pos) {
    const SpellingTrieNode *son =
        pos == 0 ? spl_trie_->first_level(letters[pos]) : find_son(*node, letters[pos]);
    if (son == nullptr)
      break;
    *node = son;
    if (path != nullptr)
      path[pos + 1] = son;
  }
  return pos;
}

uint16_t SpellingParser::single_id(const char *splstr, uint16_t str_len, bool *is_pre) {
  return id_of_letters(
      splstr, str_len, is_pre,
      [this, splstr](uint16_t offset, uint16_t len, const SpellingTrieNode **node) {
        return walk(splstr + offset, len, node);
      });
}

void SpellingParser::set_input(const char *letters) {
  input_ = letters;
  walked_ = 0;
}

uint16_t SpellingParser::span_id(uint16_t begin, uint16_t len, bool *is_pre) {
  const char *letters = input_ + begin;
  if (uint32_t{begin} + len > kMaxWalkStarts || len > kMaxWalkLetters ||
      spl_trie_->root() == nullptr)
    return single_id(letters, len, is_pre);
  // The walks answer for spans that begin at begin + offset and end by
  // begin + len: every such start is below kMaxWalkStarts.
  return id_of_letters(
      letters, len, is_pre,
      [this, begin](uint16_t offset, uint16_t walk_len, const SpellingTrieNode **node) {
        const StartWalk &from = start_walk(static_cast<uint16_t>(begin + offset));
        const uint16_t matched = std::min(walk_len, from.length);
        *node = from.nodes[matched];
        return matched;
      });
}

void SpellingParser::walk_from(uint16_t start) {
  walked_ |= uint64_t{1} << start;
  const SpellingTrieNode *last = nullptr;
  walks_[start].length = walk(input_ + start, kMaxWalkLetters, &last, walks_[start].nodes);
}

template <typename Walk>
uint16_t SpellingParser::id_of_letters(const char *splstr, uint16_t str_len, bool *is_pre,
                                       Walk walk) {
  const uint16_t id = exact_single_id(splstr, str_len, is_pre, walk);
  if (id != 0 || is_pre == nullptr || splstr == nullptr || expansion_ == nullptr ||
      !expansion_->has_corrections())
    return id;
  bool begins_form = false;
  const uint16_t corrected = expansion_->correction_id(splstr, str_len, &begins_form);
  *is_pre = *is_pre || begins_form;
  return corrected;
}

template <typename Walk>
uint16_t SpellingParser::exact_single_id(const char *splstr, uint16_t str_len, bool *is_pre,
                                         Walk walk) {
  if (is_pre == nullptr)
    return 0;
  // The answer of a greedy split into at most two spellings: one id that ends
  // at the last letter. The decoder asks about every span of up to seven
  // letters, nearly all without separators; for those one walk of the trie
  // (two after a split) gives the same id and flag without the general split.
  const bool letters_only = splstr != nullptr && str_len > 0 && spl_trie_->root() != nullptr;
  const SpellingTrieNode *node = nullptr;
  const uint16_t matched = letters_only ? walk(0, str_len, &node) : 0;
  if (letters_only && matched == str_len) {
    // Every letter went down the trie: one spelling if it may end there.
    *is_pre = true;
    return spl_trie_->accept_id(node->spelling_id) ? node->spelling_id : 0;
  }
  if (!letters_only || !is_spelling_letter(splstr[matched])) {
    uint16_t ids[2];
    uint16_t starts[3];
    if (parse(splstr, str_len, ids, starts, 2, *is_pre) != 1 || starts[1] != str_len)
      return 0;
    return ids[0];
  }
  // A letter the trie cannot follow: the split fails there, or ends a first
  // spelling before it. Then the letters are no single spelling, but they still
  // begin spellings if the rest goes down the trie to its end.
  if (matched == 0 || !spl_trie_->accept_id(node->spelling_id)) {
    *is_pre = false;
    return 0;
  }
  const SpellingTrieNode *rest = nullptr;
  *is_pre = walk(matched, str_len - matched, &rest) == str_len - matched;
  return 0;
}

}  // namespace ime_pinyin
