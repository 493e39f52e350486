// SPDX-License-Identifier: MIT
// The check of a loaded system dictionary: everything that the lookups rely
// on across the lemma list, the trie and the score table, in time linear in
// the file's size. The loader keeps a file only when verify() holds; the
// first check that fails is recorded with the section and the byte of the
// file where it failed. A trie laid out as the builder lays it out is
// checked by one sequential pass (TiledTrieCheck); the full check below runs
// only when that pass does not hold.
//
// Error contract: verify() returns false for the first broken invariant and
// records it in the LoadFailure; nothing raises MV_CHECK.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dictdef.h"
#include "dictlist.h"
#include "dicttrienodes.h"
#include "filerecords.h"

namespace ime_pinyin {

// The first reason a file was refused, as "SECTION at byte N: WHAT", or the
// problem of the file as a whole.
class LoadFailure {
 public:
  // Records the failure unless an earlier one is recorded; returns false so
  // that a check can end with it.
  bool refuse(const char *section, uint64_t offset, const std::string &what);
  // The same for a problem of the file as a whole, such as one that cannot
  // be opened: the problem is the message.
  bool refuse_whole_file(const std::string &problem);
  void clear() { message_.clear(); }
  // Empty while nothing failed.
  const std::string &message() const { return message_; }

 private:
  std::string message_;
};

// The arrays of a loaded system dictionary and where they lie in its file.
struct DictSections {
  const DictList *list;
  uint64_t list_offset;  // of the lemma list section
  const LmaNodeLe0 *first_level;
  uint32_t first_level_num;  // the root included
  FileRecords<LmaNodeGe1> deep_nodes;
  uint32_t deep_num;
  const unsigned char *lemma_ids;  // kLemmaIdSize bytes an entry
  uint32_t lemma_num;
  uint64_t trie_offset;  // of the trie section
  uint32_t full_id_num;  // spellings of the spelling table
  uint32_t score_slots;
  uint64_t scores_offset;  // of the unigram score section
};

class DictVerifier {
 public:
  // The lemma ids of the dictionary are to lie in [start_id, end_id].
  DictVerifier(const DictSections &image, LemmaIdType start_id, LemmaIdType end_id,
               LoadFailure *failure);

  // True when every invariant holds; otherwise the first that does not is recorded.
  bool verify();

 private:
  // A node of the trie: a first-level node by its position, the root at 0,
  // or a deep node by its index.
  struct NodeRef {
    bool deep;
    uint32_t index;
  };

  // Guarantees: the lemma list's ids and the trie's lemma entries fit the id range.
  bool check_id_ranges();
  // Guarantees: every id of the lemma list has a score.
  bool check_score_table();
  // Guarantees: a node's lemma entries lie in the lemma id buffer and name
  // lemmas of the list with as many hanzi as the node's level.
  bool check_node_lemmas(uint32_t homo_1st, uint32_t homo_num, uint32_t level, NodeRef node) {
    // Sound when the first lemma has `level` hanzi and no entry after the
    // first breaks the run, which reads one word per 64 of its entries even
    // if nodes share entries.
    if (0 == homo_num)
      return true;
    if (uint64_t{homo_1st} + homo_num <= image_.lemma_num) {
      const LemmaIdType first = lemma_id_at(homo_1st);
      if (first >= start_ids_[level - 1] && first < start_ids_[level] &&
          !run_breaks_.any_in(homo_1st + 1, homo_1st + homo_num))
        return true;
    }
    return refuse_lemmas(homo_1st, homo_num, level, node);
  }
  // Guarantees: one first-level node per full id, in id order, under a root
  // whose sons start at 1.
  bool check_first_level_order();
  // Guarantees: the lemmas of the first-level nodes have one hanzi and their
  // sons lie in the deep nodes, each reached from one parent only.
  bool check_first_level_links();
  // Guarantees: every deep node reached is reached once, by a full id above
  // its elder brother's, holds lemmas of its level's length, and has sons
  // only above level 1 and below level kMaxLemmaLen.
  bool check_deep_nodes();

  // Notes, a bit per entry, where a run of lemmas of one length breaks: at
  // an entry whose lemma is not in the list or differs in length from the
  // entry before it.
  void mark_run_breaks();
  // Gives the son_num sons from son_1st the level; false when they are
  // outside the deep nodes or one of them was reached before.
  bool take_sons(uint32_t son_1st, uint32_t son_num, uint32_t level, NodeRef parent) {
    if (uint64_t{son_1st} + son_num > image_.deep_num)
      return refuse_sons(son_1st, son_num, parent, "leave the deep nodes");
    if (0 == son_num)
      return true;
    // Given their level before the test, which costs nothing when the file
    // is refused, in one loop without an early exit, which also checks that
    // the sons' ids ascend (ids of 0 are refused when the sons are visited).
    const FileRecords<LmaNodeGe1> nodes = image_.deep_nodes;
    const uint32_t son_end = son_1st + son_num;
    uint32_t reached = 0;
    uint32_t previous_id = 0;
    bool ascending = true;
    for (uint32_t son = son_1st; son < son_end; ++son) {
      reached |= static_cast<uint32_t>(levels_[son]);
      levels_[son] = static_cast<Level>(level);
      ascending &= nodes[son].spl_idx > previous_id;
      previous_id = nodes[son].spl_idx;
    }
    if (0 != reached)
      return refuse_sons(son_1st, son_num, parent, "hold a deep node that another node reached");
    return ascending || refuse_sons(son_1st, son_num, parent, "do not ascend by spelling id");
  }
  // Checks a reached deep node and takes its sons; those that lie behind
  // the scan's cursor are visited at once.
  bool check_deep_node(uint32_t index, uint32_t cursor);
  // Visits sons behind the cursor, and theirs, depth first: at most
  // kMaxLemmaLen - 1 levels.
  bool visit_sons_behind(uint32_t son_1st, uint32_t son_end, uint32_t cursor);

  // Failures, kept out of the checks' loops: each records its message and
  // returns false.
  bool refuse_lemmas(uint32_t homo_1st, uint32_t homo_num, uint32_t level, NodeRef node);
  bool refuse_sons(uint32_t son_1st, uint32_t son_num, NodeRef parent, const char *why);
  bool refuse_node(NodeRef node, const std::string &what);
  bool refuse_spelling(NodeRef node, uint32_t spl_idx, const char *why);

  LemmaIdType lemma_id_at(uint32_t entry) const {
    const unsigned char *bytes = image_.lemma_ids + uint64_t{kLemmaIdSize} * entry;
    return bytes[0] + (static_cast<LemmaIdType>(bytes[1]) << 8) +
           (static_cast<LemmaIdType>(bytes[2]) << 16);
  }
  // The byte of the file where a node begins.
  uint64_t offset_of(NodeRef node) const;

  // A set of positions 0 to size - 1, a bit each: 1/32 of the memory of a
  // 32-bit entry per position, which matters while the whole dictionary is
  // also held.
  class PositionSet {
   public:
    explicit PositionSet(uint32_t size) : words_((uint64_t{size} + 63) / 64, 0) {}
    void insert(uint32_t pos) { words_[pos / 64] |= bit(pos); }
    bool contains(uint32_t pos) const { return 0 != (words_[pos / 64] & bit(pos)); }
    // Whether a position of [begin, end) is in the set; end at most size. It
    // reads the range's words, at most 1025 for the longest range of a node.
    bool any_in(uint32_t begin, uint32_t end) const {
      if (begin >= end)
        return false;
      const uint32_t first = begin / 64;
      const uint32_t last = (end - 1) / 64;
      const uint64_t from_begin = ~uint64_t{0} << (begin % 64);
      const uint64_t to_end = ~uint64_t{0} >> (63 - (end - 1) % 64);
      if (first == last)
        return 0 != (words_[first] & from_begin & to_end);
      if (0 != (words_[first] & from_begin) || 0 != (words_[last] & to_end))
        return true;
      for (uint32_t word = first + 1; word < last; ++word) {
        if (0 != words_[word])
          return true;
      }
      return false;
    }

   private:
    static uint64_t bit(uint32_t pos) { return uint64_t{1} << (pos % 64); }
    std::vector<uint64_t> words_;
  };

  const DictSections image_;
  const LemmaIdType start_id_;
  const LemmaIdType end_id_;
  LoadFailure *failure_;
  const uint32_t *start_ids_;  // of the lemma list: D[0] to D[kMaxLemmaLen]
  uint32_t max_splid_;         // the largest full id of the trie
  // Filled by the full check only, when the fast one fails.
  PositionSet run_breaks_;  // lemma entries
  // The level of each deep node, from 2, once its parent took it; 0 before.
  // A byte type of its own: a store through unsigned char may alias any
  // member, which would make every check reload them.
  enum class Level : uint8_t {};
  std::vector<Level> levels_;
};

}  // namespace ime_pinyin
