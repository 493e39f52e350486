// SPDX-License-Identifier: MIT
// The records of the system dictionary's trie section, read straight from
// the file: first-level nodes, deep nodes and the entries of the lemma id
// buffer.
//
// Error contract: plain records and accessors, nothing fails; the loader's
// verifier checks every index before a lookup follows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "filerecords.h"

namespace ime_pinyin {

// A node of the first level, the root and its sons, 16 bytes as in the file.
struct LmaNodeLe0 {
  uint32_t son_1st_off;   // root: index in the first level of its first son, always 1;
                          // first-level node: index in the deep nodes of its first son
  uint32_t homo_1st_off;  // index, in 3-byte entries of the lemma id buffer, of the first
                          // lemma that ends here
  uint16_t spl_idx;       // full spelling id leading into this node
  uint16_t son_num;       // sons, consecutive from son_1st_off, ascending by spl_idx
  uint16_t homo_num;      // lemmas ending here, consecutive from homo_1st_off
  uint16_t padding;       // not read
};
static_assert(sizeof(LmaNodeLe0) == 16, "first-level nodes are 16-byte file records");
static_assert(std::is_trivially_copyable<LmaNodeLe0>::value, "read straight from the file");

// A node of the second and deeper levels, 10 bytes as in the file. Its two
// indexes are 24 bits wide, split into a low 16-bit and a high 8-bit part.
struct LmaNodeGe1 {
  uint16_t son_1st_off_l;   // low 16 bits of the index in the deep nodes of the first son
  uint16_t homo_1st_off_l;  // low 16 bits of the index of the first lemma entry
  uint16_t spl_idx;         // full spelling id leading into this node
  uint8_t son_num;          // sons, consecutive from the first son, ascending by spl_idx
  uint8_t homo_num;         // lemmas ending here, consecutive from the first lemma entry
  uint8_t son_1st_off_h;    // high 8 bits of the first son index
  uint8_t homo_1st_off_h;   // high 8 bits of the first lemma entry index
};
static_assert(sizeof(LmaNodeGe1) == 10, "deep nodes are 10-byte file records");
static_assert(std::is_trivially_copyable<LmaNodeGe1>::value, "read straight from the file");

// The 24-bit indexes of a deep node.
inline uint32_t son_1st_off_of(const LmaNodeGe1 &node) {
  return (static_cast<uint32_t>(node.son_1st_off_h) << 16) + node.son_1st_off_l;
}
inline uint32_t homo_1st_off_of(const LmaNodeGe1 &node) {
  return (static_cast<uint32_t>(node.homo_1st_off_h) << 16) + node.homo_1st_off_l;
}
inline void set_son_1st_off(LmaNodeGe1 *node, uint32_t offset) {
  node->son_1st_off_l = static_cast<uint16_t>(offset);
  node->son_1st_off_h = static_cast<uint8_t>(offset >> 16);
}
inline void set_homo_1st_off(LmaNodeGe1 *node, uint32_t offset) {
  node->homo_1st_off_l = static_cast<uint16_t>(offset);
  node->homo_1st_off_h = static_cast<uint8_t>(offset >> 16);
}

// The deep nodes where they lie in the file, and the fields the lookups read
// from them, each loaded on its own.
using DeepNodes = FileRecords<LmaNodeGe1>;
inline uint16_t spl_idx_at(const DeepNodes &nodes, uint32_t index) {
  return nodes.field<uint16_t>(index, offsetof(LmaNodeGe1, spl_idx));
}
inline uint32_t son_num_at(const DeepNodes &nodes, uint32_t index) {
  return nodes.field<uint8_t>(index, offsetof(LmaNodeGe1, son_num));
}
inline uint32_t homo_num_at(const DeepNodes &nodes, uint32_t index) {
  return nodes.field<uint8_t>(index, offsetof(LmaNodeGe1, homo_num));
}
inline uint32_t son_1st_off_at(const DeepNodes &nodes, uint32_t index) {
  return (uint32_t{nodes.field<uint8_t>(index, offsetof(LmaNodeGe1, son_1st_off_h))} << 16) +
         nodes.field<uint16_t>(index, offsetof(LmaNodeGe1, son_1st_off_l));
}
inline uint32_t homo_1st_off_at(const DeepNodes &nodes, uint32_t index) {
  return (uint32_t{nodes.field<uint8_t>(index, offsetof(LmaNodeGe1, homo_1st_off_h))} << 16) +
         nodes.field<uint16_t>(index, offsetof(LmaNodeGe1, homo_1st_off_l));
}

// The same fields of the first-level nodes, copied to aligned memory.
inline uint16_t spl_idx_at(const LmaNodeLe0 *nodes, uint32_t index) {
  return nodes[index].spl_idx;
}
inline uint32_t son_num_at(const LmaNodeLe0 *nodes, uint32_t index) {
  return nodes[index].son_num;
}
inline uint32_t homo_num_at(const LmaNodeLe0 *nodes, uint32_t index) {
  return nodes[index].homo_num;
}
inline uint32_t son_1st_off_at(const LmaNodeLe0 *nodes, uint32_t index) {
  return nodes[index].son_1st_off;
}
inline uint32_t homo_1st_off_at(const LmaNodeLe0 *nodes, uint32_t index) {
  return nodes[index].homo_1st_off;
}

// Bytes per entry of the lemma id buffer: an id, least significant byte first.
constexpr uint32_t kLemmaIdSize = 3;

}  // namespace ime_pinyin
