// SPDX-License-Identifier: MIT
// A fast, sequential check of a system dictionary's trie as the dictionary
// builder lays it out: breadth first, the sons of each node right after
// those of the node before it, and the lemma entries of each node right
// after those of the node before it; a node without sons or lemmas holds
// the index where they would begin. Such a layout makes most of the full
// check's bookkeeping unnecessary: no node can be reached twice, every
// node's level follows from where it lies, every node's two indexes are the
// running counts of the sons and lemma entries before it, and the lemma
// entries of each level form one run, checked in one tight loop.
//
// Error contract: holds() is true only when every invariant that the full
// check (DictVerifier) guarantees for the trie holds; it is false for a
// damaged trie and also for a sound one laid out in another way, which the
// full check then judges and, when it fails, explains.
#pragma once

#include <cstdint>
#include <vector>

#include "dictverifier.h"

namespace ime_pinyin {

class TiledTrieCheck {
 public:
  // max_splid: the largest full spelling id of the trie. The first level's
  // count, root and spelling ids must already be checked.
  TiledTrieCheck(const DictSections &image, uint32_t max_splid);

  bool holds();

 private:
  // The first-level nodes take the first sons and lemma entries.
  bool first_level_is_tiled();
  // The deep nodes that parents took take the next ones, level by level;
  // notes where each level's lemma entries begin.
  bool deep_nodes_are_tiled();
  // Entries [begin, end) of the lemma id buffer name lemmas of level hanzi.
  bool lemmas_have_length(uint64_t begin, uint64_t end, uint32_t level) const;

  const DictSections &image_;
  const uint32_t *start_ids_;  // of the lemma list: D[0] to D[kMaxLemmaLen]
  const uint32_t max_splid_;
  uint64_t next_son_ = 0;    // the first deep node no parent has taken yet
  uint64_t next_lemma_ = 0;  // the first lemma entry no node has taken yet
  // Where the lemma entries of each level begin; [kMaxLemmaLen] ends the last.
  uint64_t level_lemmas_[kMaxLemmaLen + 1] = {};
  // A bit per deep node: set where a parent's sons begin, so that each run
  // of brothers is checked to ascend from its first son.
  std::vector<uint64_t> first_sons_;
};

}  // namespace ime_pinyin
