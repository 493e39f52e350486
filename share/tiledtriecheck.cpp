// SPDX-License-Identifier: MIT
#include "tiledtriecheck.h"

#include <algorithm>
#include <cstring>

namespace ime_pinyin {

namespace {

// Sets bit index of a bit set when set is true, without a branch.
void mark(uint64_t *bits, uint64_t index, bool set) {
  bits[index / 64] |= uint64_t{set} << (index % 64);
}

bool is_marked(const uint64_t *bits, uint64_t index) {
  return 0 != (bits[index / 64] & (uint64_t{1} << (index % 64)));
}

}  // namespace

TiledTrieCheck::TiledTrieCheck(const DictSections &image, uint32_t max_splid)
    : image_(image),
      start_ids_(image.list->len_start_id()),
      max_splid_(max_splid),
      first_sons_((uint64_t{image.deep_num} + 64) / 64, 0) {}

bool TiledTrieCheck::holds() {
  if (!first_level_is_tiled() || !deep_nodes_are_tiled())
    return false;
  for (uint32_t level = 1; level <= kMaxLemmaLen; ++level) {
    if (!lemmas_have_length(level_lemmas_[level - 1], level_lemmas_[level], level))
      return false;
  }
  return true;
}

bool TiledTrieCheck::first_level_is_tiled() {
  const LmaNodeLe0 *nodes = image_.first_level;
  bool tiled = true;
  for (uint32_t pos = 1; pos < image_.first_level_num; ++pos) {
    const LmaNodeLe0 &node = nodes[pos];
    tiled &= node.son_1st_off == next_son_ && node.homo_1st_off == next_lemma_;
    mark(first_sons_.data(), std::min<uint64_t>(next_son_, image_.deep_num), 0 != node.son_num);
    next_lemma_ += node.homo_num;
    next_son_ += node.son_num;
  }
  level_lemmas_[0] = 0;
  level_lemmas_[1] = next_lemma_;
  return tiled && next_son_ <= image_.deep_num && next_lemma_ <= image_.lemma_num;
}

bool TiledTrieCheck::deep_nodes_are_tiled() {
  // The nodes the first level took are level 2; the sons that level's nodes
  // take, right after them, are level 3, and so on. Nodes no parent took are
  // never looked up. Each node is read as two words and checked without a
  // branch; the loop stops at the end of a level once a check failed.
  // Indexes are 24 bits wide: larger counts are left to the full check.
  constexpr uint64_t kIndexLimit = uint64_t{1} << 24;
  if (image_.deep_num >= kIndexLimit || image_.lemma_num >= kIndexLimit)
    return false;
  const unsigned char *node_bytes = image_.deep_nodes.bytes();
  const uint64_t deep_num = image_.deep_num;
  // Full ids from kFullSplIdStart to max_splid_; the first level holds at
  // least the root and one node whenever a deep node is reached.
  const uint32_t splid_span = max_splid_ - kFullSplIdStart;
  uint64_t *first_sons = first_sons_.data();
  uint64_t next_son = next_son_;
  uint64_t next_lemma = next_lemma_;
  uint32_t previous_id = 0;
  bool tiled = true;
  uint64_t cursor = 0;
  for (uint32_t level = 2; cursor < next_son; ++level) {
    const uint64_t level_end = next_son;
    const bool may_have_sons = level < kMaxLemmaLen;
    for (; cursor < level_end; ++cursor) {
      uint64_t low;
      uint16_t high;
      std::memcpy(&low, node_bytes + sizeof(LmaNodeGe1) * cursor, sizeof(low));
      std::memcpy(&high, node_bytes + sizeof(LmaNodeGe1) * cursor + sizeof(low), sizeof(high));
      // The record's fields, least significant first: son index low 16
      // bits, lemma index low 16 bits, spelling id, son count, lemma count,
      // then the two indexes' high bytes. Both indexes are compared at once
      // with the running counts.
      const uint32_t low_indexes = static_cast<uint32_t>((next_son & 0xFFFF) | (next_lemma << 16));
      const uint16_t high_indexes =
          static_cast<uint16_t>(((next_son >> 16) & 0xFF) | (((next_lemma >> 16) & 0xFF) << 8));
      const uint32_t spl_idx = static_cast<uint32_t>((low >> 32) & 0xFFFF);
      const uint32_t son_num = static_cast<uint32_t>((low >> 48) & 0xFF);
      const uint32_t homo_num = static_cast<uint32_t>(low >> 56);
      tiled &= static_cast<uint32_t>(low) == low_indexes && high == high_indexes;
      tiled &= spl_idx - kFullSplIdStart <= splid_span;
      tiled &= is_marked(first_sons, cursor) || spl_idx > previous_id;
      tiled &= may_have_sons || 0 == son_num;
      previous_id = spl_idx;
      // The bit of the first son, inside the set even when the counts run
      // past the deep nodes (which the end of the level refuses).
      mark(first_sons, std::min(next_son, deep_num), 0 != son_num);
      next_lemma += homo_num;
      next_son += son_num;
    }
    // Sons and lemma entries stay inside their arrays.
    if (!tiled || next_son > deep_num || next_lemma > image_.lemma_num)
      return false;
    level_lemmas_[level] = next_lemma;
  }
  for (uint32_t level = 2; level <= kMaxLemmaLen; ++level)
    level_lemmas_[level] = std::max(level_lemmas_[level], level_lemmas_[level - 1]);
  return true;
}

bool TiledTrieCheck::lemmas_have_length(uint64_t begin, uint64_t end, uint32_t level) const {
  // An entry names a lemma of level hanzi when its id lies in the level's
  // group of ids; tested without a branch per entry.
  const LemmaIdType group_first = start_ids_[level - 1];
  const LemmaIdType group_size = start_ids_[level] - group_first;
  const unsigned char *bytes = image_.lemma_ids;
  bool in_group = true;
  // Every entry but the buffer's last is read as four bytes, one too many.
  const uint64_t wide_end = std::min<uint64_t>(end, image_.lemma_num - 1);
  uint64_t entry = begin;
  for (; entry < wide_end; ++entry) {
    uint32_t word;
    std::memcpy(&word, bytes + kLemmaIdSize * entry, sizeof(word));
    in_group &= (word & 0xFFFFFF) - group_first < group_size;
  }
  for (; entry < end; ++entry) {
    const unsigned char *id = bytes + kLemmaIdSize * entry;
    in_group &=
        id[0] + (LemmaIdType{id[1]} << 8) + (LemmaIdType{id[2]} << 16) - group_first < group_size;
  }
  return in_group;
}

}  // namespace ime_pinyin
