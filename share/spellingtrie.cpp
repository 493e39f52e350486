// SPDX-License-Identifier: MIT
#include "spellingtrie.h"

#include <QIODevice>

#include <cstdlib>
#include <cstring>

#include "fileload.h"

namespace ime_pinyin {

namespace {

constexpr uint16_t kChHalfId = 4;
constexpr uint16_t kShHalfId = 21;
constexpr uint16_t kZhHalfId = 29;

// The smallest entry: one letter, its terminator and the score byte.
constexpr uint32_t kMinEntrySize = 3;
// The largest entry: a spelling as long as the longest input, its terminator
// and the score byte. A longer spelling could never be typed, and the bound
// keeps a damaged header from sizing the result buffer in gigabytes.
constexpr uint32_t kMaxEntrySize = kMaxRowNum + 2;

bool is_upper_letter(char ch) {
  return ch >= 'A' && ch <= 'Z';
}

uint8_t entry_score(const char *entry, uint32_t entry_size) {
  return static_cast<uint8_t>(entry[entry_size - 1]);
}

// Every entry must be a spelling the trie can hold: an upper-case first letter,
// then upper-case letters or the h of Ch, Sh, Zh, zero-terminated before the
// score byte. This bounds a node's sons to 27, below the 5-bit son count.
bool entries_are_spellings(const char *table, uint32_t entry_size, uint32_t entry_count) {
  if (entry_size < kMinEntrySize || entry_size > kMaxEntrySize ||
      entry_count > SpellingTrie::kMaxSpellingCount)
    return false;
  for (uint32_t i = 0; i < entry_count; ++i) {
    const char *entry = table + static_cast<size_t>(i) * entry_size;
    const void *terminator = std::memchr(entry, '\0', entry_size - 1);
    if (terminator == nullptr || !is_upper_letter(entry[0]))
      return false;
    const size_t len = static_cast<const char *>(terminator) - entry;
    for (size_t pos = 1; pos < len; ++pos) {
      if (!is_upper_letter(entry[pos]) && entry[pos] != 'h')
        return false;
    }
  }
  return true;
}

int compare_entries(const void *a, const void *b) {
  return std::strcmp(static_cast<const char *>(a), static_cast<const char *>(b));
}

}  // namespace

uint8_t SpellingTrie::letter_flags_[26] = {
    /* A */ kFinalLetterFlag,
    /* B */ kInitialLetterFlag,
    /* C */ kInitialLetterFlag,
    /* D */ kInitialLetterFlag,
    /* E */ kFinalLetterFlag,
    /* F */ kInitialLetterFlag,
    /* G */ kInitialLetterFlag,
    /* H */ kInitialLetterFlag,
    /* I */ 0,
    /* J */ kInitialLetterFlag,
    /* K */ kInitialLetterFlag,
    /* L */ kInitialLetterFlag,
    /* M */ kInitialLetterFlag,
    /* N */ kInitialLetterFlag,
    /* O */ kFinalLetterFlag,
    /* P */ kInitialLetterFlag,
    /* Q */ kInitialLetterFlag,
    /* R */ kInitialLetterFlag,
    /* S */ kInitialLetterFlag,
    /* T */ kInitialLetterFlag,
    /* U */ 0,
    /* V */ 0,
    /* W */ kInitialLetterFlag,
    /* X */ kInitialLetterFlag,
    /* Y */ kInitialLetterFlag,
    /* Z */ kInitialLetterFlag,
};

SpellingTrie &SpellingTrie::instance() {
  // Never destroyed: the trie lives until the process ends.
  static SpellingTrie *const trie = new SpellingTrie();
  return *trie;
}

SpellingTrie::SpellingTrie() {
  for (uint8_t &flags : letter_flags_) {
    if (flags & (kInitialLetterFlag | kFinalLetterFlag))
      flags |= kAbbrevEnabledFlag;
  }
}

bool SpellingTrie::load(QIODevice *device) {
  if (device == nullptr)
    return false;
  if (!read_u32(device, &entry_size_) || !read_u32(device, &entry_count_) ||
      !read_exact(device, &score_amplifier_, sizeof(score_amplifier_)) ||
      !read_exact(device, &average_score_, sizeof(average_score_))) {
    release();
    return false;
  }
  std::free(table_);
  table_ = nullptr;
  const uint64_t table_size = static_cast<uint64_t>(entry_size_) * entry_count_;
  if (entry_size_ > kMaxEntrySize || entry_count_ > kMaxSpellingCount ||
      !bytes_remain(device, table_size) || (table_ = allocate_array<char>(table_size)) == nullptr ||
      !read_exact(device, table_, table_size)) {
    release();
    return false;
  }
  return build(table_, entry_size_, entry_count_, score_amplifier_, average_score_);
}

bool SpellingTrie::build(const char *table, uint32_t entry_size, uint32_t entry_count,
                         float score_amplifier, uint8_t average_score) {
  if (table == nullptr)
    return false;
  std::memset(half_first_full_, 0, sizeof(half_first_full_));
  std::memset(half_full_count_, 0, sizeof(half_full_count_));
  if (!entries_are_spellings(table, entry_size, entry_count)) {
    release();
    return false;
  }

  const size_t table_size = static_cast<size_t>(entry_size) * entry_count;
  if (table != table_) {
    char *copy = allocate_array<char>(table_size);
    if (copy == nullptr) {
      release();
      return false;
    }
    std::memcpy(copy, table, table_size);
    std::free(table_);
    table_ = copy;
  }
  entry_size_ = entry_size;
  entry_count_ = entry_count;
  score_amplifier_ = score_amplifier;
  average_score_ = average_score;

  std::free(printable_);
  printable_ = allocate_array<char>(entry_size_);
  if (printable_ == nullptr) {
    release();
    return false;
  }

  std::qsort(table_, entry_count_, entry_size_, compare_entries);
  // Two equal spellings would need one node with two ids.
  for (uint32_t i = 1; i < entry_count_; ++i) {
    if (std::strcmp(entry(i - 1), entry(i)) == 0) {
      release();
      return false;
    }
  }

  free_nodes();
  root_ = static_cast<SpellingTrieNode *>(std::calloc(1, sizeof(SpellingTrieNode)));
  if (root_ == nullptr || build_sons(0, entry_count_, 0, root_) == nullptr) {
    release();
    return false;
  }
  root_->score = 0;

  std::free(full_to_half_);
  full_to_half_ = allocate_array<uint16_t>(entry_count_);
  if (full_to_half_ == nullptr) {
    release();
    return false;
  }
  // Full ids of a first letter without a half id (I, U, V) keep 0, the
  // value full_to_half gives for ids that have no half id.
  std::memset(full_to_half_, 0, sizeof(uint16_t) * entry_count_);
  // Ch, Sh and Zh follow C, S and Z and cover a tail of their ranges, so the
  // later write leaves every spelling with its most specific half id.
  for (uint16_t half = 0; half < kFullSplIdStart; ++half) {
    for (uint32_t k = 0; k < half_full_count_[half]; ++k)
      full_to_half_[half_first_full_[half] - kFullSplIdStart + k] = half;
  }
  return true;
}

SpellingTrieNode *SpellingTrie::build_sons(uint32_t first, uint32_t end, uint32_t level,
                                           SpellingTrieNode *parent) {
  if (level >= entry_size_ || end <= first || parent == nullptr)
    return nullptr;

  uint32_t son_count = 1;
  for (uint32_t i = first + 1; i < end; ++i) {
    if (entry(i)[level] != entry(i - 1)[level])
      ++son_count;
  }
  auto *sons = static_cast<SpellingTrieNode *>(std::calloc(son_count, sizeof(SpellingTrieNode)));
  if (sons == nullptr)
    return nullptr;
  // Attached before filling, so that a failure below still frees every node.
  parent->sons = sons;
  parent->son_count = son_count;

  uint8_t min_score = UINT8_MAX;
  uint32_t group_start = first;
  for (uint32_t n = 0; n < son_count; ++n) {
    const char letter = entry(group_start)[level];
    uint32_t group_end = group_start + 1;
    while (group_end < end && entry(group_end)[level] == letter)
      ++group_end;

    SpellingTrieNode &node = sons[n];
    node.letter = letter;
    if (level == 0)
      first_level_[letter - 'A'] = &node;

    const bool complete = entry(group_start)[level + 1] == '\0';
    const uint8_t own_score = entry_score(entry(group_start), entry_size_);
    if (complete)
      node.spelling_id = kFullSplIdStart + group_start;
    if (!complete || group_end - group_start > 1) {
      // Entries sharing level + 1 letters are distinct and terminated, so the
      // group always has sons here; null means an allocation failed.
      if (build_sons(complete ? group_start + 1 : group_start, group_end, level + 1, &node) ==
          nullptr)
        return nullptr;
      if (complete && own_score < node.score)
        node.score = own_score;
    } else {
      node.score = own_score;
    }

    uint16_t half_id = 0;
    if (level == 0 && (letter_flags_[letter - 'A'] & (kInitialLetterFlag | kFinalLetterFlag)))
      half_id = static_cast<uint16_t>(std::strchr(kHalfIdLetters, letter) - kHalfIdLetters);
    else if (level == 1 && letter == 'h')
      half_id = two_letter_half_id(entry(group_start)[0]);
    if (half_id != 0) {
      node.spelling_id = half_id;
      half_full_count_[half_id] = static_cast<uint16_t>(group_end - group_start);
      half_first_full_[half_id] = static_cast<uint16_t>(kFullSplIdStart + group_start);
    }

    if (node.score < min_score)
      min_score = node.score;
    group_start = group_end;
  }
  parent->score = min_score;
  return sons;
}

uint16_t SpellingTrie::two_letter_half_id(char first_letter) {
  switch (first_letter) {
    case 'C':
      return kChHalfId;
    case 'S':
      return kShHalfId;
    case 'Z':
      return kZhHalfId;
    default:
      return 0;
  }
}

void SpellingTrie::free_sons(SpellingTrieNode *node) {
  if (node->sons == nullptr)
    return;
  for (uint32_t i = 0; i < node->son_count; ++i)
    free_sons(&node->sons[i]);
  std::free(node->sons);
  node->sons = nullptr;
  node->son_count = 0;
}

void SpellingTrie::free_nodes() {
  if (root_ != nullptr) {
    free_sons(root_);
    std::free(root_);
    root_ = nullptr;
  }
  std::memset(first_level_, 0, sizeof(first_level_));
}

void SpellingTrie::release() {
  free_nodes();
  std::free(table_);
  table_ = nullptr;
  std::free(printable_);
  printable_ = nullptr;
  std::free(full_to_half_);
  full_to_half_ = nullptr;
  entry_size_ = 0;
  entry_count_ = 0;
  std::memset(half_first_full_, 0, sizeof(half_first_full_));
  std::memset(half_full_count_, 0, sizeof(half_full_count_));
}

const char *SpellingTrie::spelling_str(uint16_t splid) {
  if (printable_ == nullptr)
    return "";
  if (is_full_id(splid)) {
    std::strncpy(printable_, entry(splid - kFullSplIdStart), entry_size_);
    printable_[entry_size_ - 1] = '\0';
  } else if (is_half_id(splid)) {
    const char letter = kHalfIdLetters[splid];
    const bool two_letters = letter >= 'a' && letter <= 'z';
    printable_[0] = two_letters ? static_cast<char>(letter - 'a' + 'A') : letter;
    printable_[1] = two_letters ? 'h' : '\0';
    printable_[2] = '\0';
  } else {
    return "";
  }
  return printable_;
}

uint16_t SpellingTrie::half_to_full(uint16_t half_id, uint16_t *first_full) const {
  if (first_full == nullptr || root_ == nullptr || half_id >= kFullSplIdStart)
    return 0;
  *first_full = half_first_full_[half_id];
  return half_full_count_[half_id];
}

uint16_t SpellingTrie::full_to_half(uint16_t full_id) const {
  if (full_to_half_ == nullptr || !is_full_id(full_id))
    return 0;
  return full_to_half_[full_id - kFullSplIdStart];
}

bool SpellingTrie::half_matches_full(uint16_t half_id, uint16_t full_id) const {
  const uint16_t half_of_full = full_to_half(full_id);
  if (!is_half_id(half_id) || half_of_full == 0)
    return false;
  if (half_of_full == half_id)
    return true;
  // C, S and Z also cover the spellings of Ch, Sh and Zh.
  const char letter = kHalfIdLetters[half_of_full];
  const char upper =
      letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
  return upper == kHalfIdLetters[half_id];
}

}  // namespace ime_pinyin
