// SPDX-License-Identifier: MIT
// The trie section of a system dictionary: nodes keyed by spelling ids, each
// listing the lemmas whose spellings end there.
#pragma once

#include <cstdint>
#include <vector>

#include "dictbuilder.h"
#include "dicttrie.h"

namespace morvane_dict {

// A lemma as the trie sees it.
struct TrieLemma {
  std::vector<uint16_t> splids;  // one full spelling id per hanzi
  // Position in the order of preference: higher frequency first, ties in
  // lemma id order. Among lemmas of one length this is ascending score, then id.
  uint32_t rank;
};

// Clears keep[i] for the lemmas that do not fit the node limits: at a node
// with too many lemmas the worst-ranked ones go, and at a deep node with too
// many sons the sons whose best lemma ranks worst go with everything below
// them. Returns how many were dropped.
uint32_t drop_beyond_node_limits(const std::vector<TrieLemma> &lemmas, const BuildLimits &limits,
                                 std::vector<bool> *keep);

struct LemmaTrie {
  std::vector<ime_pinyin::LmaNodeLe0> first_level;  // the root, then one node per full id
  std::vector<ime_pinyin::LmaNodeGe1> deep;         // level by level, sons of a node adjacent
  std::vector<uint32_t> lemma_ids;                  // the lemma id buffer, node by node
};

// Lays out the trie of lemmas that fit the node limits; ids[i] is the lemma id
// of lemmas[i]. Every full id of the spelling table gets a first-level node.
// Sons are in ascending spelling id, the lemmas of a node in rank order.
LemmaTrie build_lemma_trie(const std::vector<TrieLemma> &lemmas,
                           const std::vector<ime_pinyin::LemmaIdType> &ids,
                           uint32_t spelling_count);

}  // namespace morvane_dict
