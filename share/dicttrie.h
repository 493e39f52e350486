// SPDX-License-Identifier: MIT
// The read-only system dictionary: a trie keyed by spelling ids whose nodes
// list the lemmas that end there, with its lemma list, its loader and the
// milestones of partial matches.
//
// Error contract: open_dict returns false for a file that cannot be read or
// that breaks any invariant the lookups rely on; such a file is never kept
// half-loaded. A first level with more nodes than the spelling table has
// spellings raises MV_CHECK. On a loaded dictionary the lookups raise MV_CHECK
// only for requests that break their preconditions (for example a half id
// that covers no spelling); before a successful open they find nothing.
//
// The spelling trie and the unigram table are process-wide: opening another
// system dictionary, in any DictTrie, replaces them for every DictTrie, so a
// DictTrie opened earlier must be opened again before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "atomdictbase.h"
#include "dictdef.h"
#include "dictlist.h"
#include "dicttrienodes.h"
#include "dictverifier.h"
#include "filemapping.h"
#include "filerecords.h"
#include "stepcache.h"

class QBuffer;

namespace ime_pinyin {

class SpellingTrie;

class DictTrie : public AtomDictBase {
 public:
  static constexpr size_t kMaxMileStones = 200;
  static constexpr size_t kMaxMarks = 600;
  // Spelling options extend every span by several spellings; the decoder then
  // widens the room for partial matches by this factor (set_wide_room).
  static constexpr size_t kWideRoomFactor = 4;
  static constexpr size_t kMaxNodeFront = 200;

  DictTrie();
  ~DictTrie() override;
  DictTrie(const DictTrie &) = delete;
  DictTrie &operator=(const DictTrie &) = delete;

  bool open_dict(const char *file_name, LemmaIdType start_id, LemmaIdType end_id) override;
  bool close_dict() override;
  size_t lemma_count() override;
  void reset_milestones(uint16_t from_step, MileStoneHandle from_handle) override;
  MileStoneHandle extend_by_step(MileStoneHandle from_handle, const DictExtArgs *dep,
                                 LpiItem *lpi_items, size_t lpi_max, size_t *lpi_num) override;
  // extend_by_step for a caller that reads only the best keep items (1 or
  // more, by ByScore): *lpi_num counts every item extend_by_step would write,
  // but only the best min(keep, *lpi_num) of them are sure to be written,
  // ascending, at the front of lpi_items. Second steps from a first step's
  // milestone are answered from the step cache when they were made before.
  MileStoneHandle extend_keeping_best(MileStoneHandle from_handle, const DictExtArgs *dep,
                                      LpiItem *lpi_items, size_t lpi_max, size_t keep,
                                      size_t *lpi_num);
  size_t lookup_lemmas(const uint16_t *splid_str, uint16_t splid_str_len, LpiItem *lpi_items,
                       size_t lpi_max) override;
  uint16_t lemma_string(LemmaIdType id_lemma, char16 *str_buf, uint16_t str_max) override;
  uint16_t lemma_spelling_ids(LemmaIdType id_lemma, uint16_t *splids, uint16_t splids_max,
                              bool arg_valid) override;
  size_t predict(const char16 *last_hzs, uint16_t hzs_len, PredictItem *npre_items, size_t npre_max,
                 size_t b4_used) override;
  LemmaIdType add_lemma(const char16 *lemma_str, const uint16_t *splids, uint16_t lemma_len,
                        uint16_t count) override;
  LemmaIdType update_lemma(LemmaIdType lemma_id, int16_t delta_count, bool selected) override;
  LemmaIdType find_lemma_id(const char16 *lemma_str, const uint16_t *splids,
                            uint16_t lemma_len) override;
  LmaScoreType lemma_score_of(const char16 *lemma_str, const uint16_t *splids,
                              uint16_t lemma_len) override;
  LmaScoreType lemma_score(LemmaIdType lemma_id) override;
  bool remove_lemma(LemmaIdType lemma_id) override;
  size_t total_lemma_count() override;
  void set_others_total(size_t count) override;
  void flush() override;
  // As lemma_string writes it; 0 before a successful open.
  void fill_hanzi(LpiItem *items, size_t num) const override;
  // Why the last open refused the file: the problem of the file as a whole,
  // or "SECTION at byte N: WHAT" for the first check that failed; empty
  // after a successful open.
  std::string open_report() const override { return load_failure_.message(); }
  // The lemmas change only when a dictionary is opened.
  DictSnapshot snapshot() const override { return {lemmas_version_, mile_stones_pos_, marks_pos_}; }
  bool unchanged_since(const DictSnapshot &snapshot) const override {
    return snapshot.lemmas_version == lemmas_version_;
  }
  void restore_milestones(const DictSnapshot &snapshot) override;

  // Room for kWideRoomFactor times the milestones and marks, or the usual
  // room; changed between searches, right before a reset of the milestones.
  void set_wide_room(bool wide) {
    mile_stone_limit_ = wide ? kMaxMileStones * kWideRoomFactor : kMaxMileStones;
    mark_limit_ = wide ? kMaxMarks * kWideRoomFactor : kMaxMarks;
  }

  // True when the lemma id ends at the node reached by the n spelling ids.
  bool path_has_lemma(const uint16_t *splids, uint16_t n, LemmaIdType id);

  // Counts and the lemma list of the loaded dictionary (all 0 / null before a
  // successful open), for tools that describe a dictionary.
  uint32_t first_level_node_count() const { return lma_node_num_le0_; }
  uint32_t deep_node_count() const { return lma_node_num_ge1_; }
  uint32_t lemma_num() const { return lemma_num_; }
  uint32_t top_lemma_num() const { return top_lemma_num_; }
  const DictList *dict_list() const { return dict_list_; }
  // A hash of the lemma list (the id of every lemma text), by which a pair
  // model names the dictionary it was built for; 0 before a successful open.
  uint64_t fingerprint() const override;
  // Milestones in use (1 when there are none) and marks in use.
  uint16_t mile_stones_pos() const { return mile_stones_pos_; }
  uint16_t marks_pos() const { return marks_pos_; }

 private:
  // A run of node_num consecutive nodes at one level from node_offset: in
  // root_ for first-level nodes, in nodes_ge1_ for deeper ones.
  struct ParsingMark {
    uint32_t node_offset : 24;
    uint32_t node_num : 8;
  };
  // The marks made by one extension step.
  struct MileStone {
    uint16_t mark_start;
    uint16_t mark_num;
  };

 public:
  // A copy of the milestones and marks that a snapshot counts as in use, for
  // a search after others to find them as they were (copy_milestones,
  // put_back_milestones).
  struct MilestoneCopy {
    std::vector<MileStone> mile_stones;
    std::vector<ParsingMark> marks;
  };
  void copy_milestones(const DictSnapshot &in_use, MilestoneCopy *copy) const;
  // Writes the copy's milestones and marks back where they were; the
  // positions in use stay as they are.
  void put_back_milestones(const MilestoneCopy &copy);

 private:
  bool loaded() const { return nullptr != root_; }
  // Frees the trie's arrays, and the lemma list when asked.
  void free_dict_data(bool free_dict_list);
  // Reads the four sections and notes where each begins.
  bool load_sections(QBuffer *device);
  // Reads the trie section.
  bool load_dict(QBuffer *device);
  // Fills splid_le0_pos_ once the first level is verified.
  void index_first_level();

  // Entry of the lemma id buffer: 3 bytes, least significant first.
  LemmaIdType lemma_id_at(uint32_t entry) const {
    const unsigned char *bytes = lemma_ids_ + size_t{kLemmaIdSize} * entry;
    return bytes[0] + (static_cast<LemmaIdType>(bytes[1]) << 8) +
           (static_cast<LemmaIdType>(bytes[2]) << 16);
  }
  // Writes a node's lemmas from *lpi_num on while there is room; adds to *lpi_num.
  void fill_lemmas(uint32_t homo_1st_off, uint32_t homo_num, uint16_t lma_len, LpiItem *lpi_items,
                   size_t lpi_max, size_t *lpi_num) const;
  // Whether id_start .. id_start + id_num - 1 are full ids of this trie. The
  // first level holds one node per full id, so it bounds the full ids that
  // splid_le0_pos_ can answer for.
  bool is_full_range(uint32_t id_start, uint32_t id_num) const {
    return loaded() && id_start >= kFullSplIdStart &&
           uint64_t{id_start} + id_num + 1 <= uint64_t{kFullSplIdStart} + lma_node_num_le0_;
  }

  // The three kinds of extension step: from the root, from marks of
  // first-level nodes, from marks of deeper nodes.
  MileStoneHandle extend_from_root(MileStoneHandle from_handle, const DictExtArgs *dep,
                                   LpiItem *lpi_items, size_t lpi_max, size_t *lpi_num);
  // runs, when not null, receives the runs of sons with a match, a mark's
  // worth each, whether or not there was room for its mark, as long as they
  // fit; *runs_fit is then false when they did not.
  template <typename Nodes>
  MileStoneHandle extend_from_marks(const Nodes &nodes, uint32_t node_count,
                                    MileStoneHandle from_handle, const DictExtArgs *dep,
                                    LpiItem *lpi_items, size_t lpi_max, size_t *lpi_num,
                                    StepCache::Entry *runs = nullptr, bool *runs_fit = nullptr);
  // A second step: from the step cache, or made and kept there.
  MileStoneHandle extend_second_step(MileStoneHandle from_handle, const DictExtArgs *dep,
                                     LpiItem *lpi_items, size_t lpi_max, size_t keep,
                                     size_t *lpi_num);
  // Marks the run of num sons from first while there is room for a mark
  // and a milestone; *mark_num counts the step's marks.
  void add_mark(uint32_t first, uint32_t num, uint16_t *mark_num);
  // The step's milestone over its mark_num marks; 0 when it made none.
  MileStoneHandle finish_milestone(uint16_t mark_num);

  // Positions in nodes_ge1_, [begin, end), of consecutive sons.
  struct SonRange {
    uint32_t begin;
    uint32_t end;
  };
  // The sons of node with a spelling id in [id_start, id_end).
  template <typename Nodes>
  SonRange sons_in_range(const Nodes &nodes, uint32_t pos, uint32_t id_start,
                         uint32_t id_end) const;
  // The first position in [begin, end) of ascending deep nodes whose
  // spelling id is not below id; end when there is none.
  uint32_t first_son_from(uint32_t begin, uint32_t end, uint32_t id) const;
  // Appends to next the sons, with a spelling id in [id_start, id_end), of the
  // front's nodes (indexes into nodes); returns the new size of next.
  template <typename Nodes>
  size_t collect_sons(const Nodes &nodes, const uint32_t *front, size_t front_num,
                      uint32_t id_start, uint32_t id_end, uint32_t *next) const;
  // The check made before visiting each son of a node.
  void check_son_offset(uint32_t son_1st_off, const LmaNodeLe0 *) const;
  void check_son_offset(uint32_t son_1st_off, const DeepNodes &) const;

  DictList *dict_list_ = nullptr;  // owned
  const SpellingTrie *spl_trie_;   // not owned: the process-wide spelling trie
  // The file, mapped; the lemma list's text, the deep nodes, the lemma ids
  // and the score codes are used where they lie in it. Shared with the
  // process-wide score table, which may outlive this dictionary.
  std::shared_ptr<FileMapping> file_;
  LmaNodeLe0 *root_ = nullptr;  // owned: lma_node_num_le0_ nodes, the root first
  DeepNodes nodes_ge1_;         // in the file: lma_node_num_ge1_ nodes
  // Owned: for full id s, at s - 30, the position in root_ of its node; the
  // entry one past the last full id is lma_node_num_le0_.
  uint16_t *splid_le0_pos_ = nullptr;
  uint32_t lma_node_num_le0_ = 0;
  uint32_t lma_node_num_ge1_ = 0;
  const unsigned char *lemma_ids_ = nullptr;  // in the file: lemma_ids_len_ bytes, 3 per lemma id
  uint32_t lemma_ids_len_ = 0;
  uint32_t lemma_num_ = 0;
  uint32_t top_lemma_num_ = 0;
  ParsingMark *marks_ = nullptr;  // owned: kMaxMarks * kWideRoomFactor
  uint16_t marks_pos_ = 0;
  MileStone *mile_stones_ = nullptr;          // owned: as many milestones; index 0 never used
  size_t mile_stone_limit_ = kMaxMileStones;  // milestones in use at most
  size_t mark_limit_ = kMaxMarks;             // marks in use at most
  uint16_t mile_stones_pos_ = 1;
  uint32_t lemmas_version_ = 0;  // counts the opens
  StepCache step_cache_;         // of the loaded dictionary; emptied when it goes
  DictSections image_ = {};      // the sections' arrays and offsets, for the verifier
  LoadFailure load_failure_;
};

}  // namespace ime_pinyin
