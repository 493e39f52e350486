// SPDX-License-Identifier: MIT
// Lookups, milestones and the interface operations of the system dictionary;
// loading and validation are in dicttrieload.cpp.
#include "dicttrie.h"

#include <algorithm>
#include <cstdlib>

#include "bytehash.h"
#include "itemorder.h"
#include "lpicache.h"
#include "spellingtrie.h"
#include "unigramtable.h"

namespace ime_pinyin {

namespace {

// Room for the candidate spellings of all hanzi of one lemma.
constexpr uint16_t kMaxSplidCands = 40;

}  // namespace

DictTrie::DictTrie() : spl_trie_(&SpellingTrie::instance()) {}

DictTrie::~DictTrie() {
  free_dict_data(true);
}

// Puts the object back into its unloaded state. With free_dict_list false the lemma list and the
// file stay. lemma_ids_ is only set to null, not freed, and when the list does go it goes before
// the file, because its lemma text lies in the buffer it was loaded from.
void DictTrie::free_dict_data(bool free_dict_list) {
  std::free(root_);
  std::free(splid_le0_pos_);
  root_ = nullptr;
  splid_le0_pos_ = nullptr;
  nodes_ge1_ = FileRecords<LmaNodeGe1>();
  lemma_ids_ = nullptr;
  lma_node_num_le0_ = 0;
  lma_node_num_ge1_ = 0;
  lemma_ids_len_ = 0;
  lemma_num_ = 0;
  top_lemma_num_ = 0;
  if (free_dict_list) {
    delete dict_list_;
    dict_list_ = nullptr;
    file_.reset();
  }
  std::free(marks_);
  std::free(mile_stones_);
  marks_ = nullptr;
  mile_stones_ = nullptr;
  // Step 0 drops every milestone, so no handle given out earlier passes the bounds checks on
  // mile_stones_pos_ afterwards.
  reset_milestones(0, 1);
  // Kept entries hold node positions and lemma ids of the tree just freed; they would be wrong for
  // the next one loaded.
  step_cache_.clear();
}

// Releases nothing: the tree, the list and the milestones stay until free_dict_data runs.
bool DictTrie::close_dict() {
  return true;
}

size_t DictTrie::lemma_count() {
  return 0;
}

// The hash of the group start ids is passed into the hash of the lemma text, so the same text
// divided into other length groups gives other input. Tree nodes and scores do not enter it. An
// unloaded dictionary answers 0.
uint64_t DictTrie::fingerprint() const {
  if (!loaded())
    return 0;
  const uint32_t *start_ids = dict_list_->len_start_id();
  const uint64_t ids = hash_bytes(start_ids, sizeof(uint32_t) * (kMaxLemmaLen + 1));
  return hash_bytes(dict_list_->lemma_text_bytes(),
                    sizeof(char16) * dict_list_->len_start_pos()[kMaxLemmaLen], ids);
}

// Inline in every lookup: it runs for each node whose lemmas a step takes.
inline void DictTrie::fill_lemmas(uint32_t homo_1st_off, uint32_t homo_num, uint16_t lma_len,
                                  LpiItem *lpi_items, size_t lpi_max, size_t *lpi_num) const {
  const UnigramTable &scores = UnigramTable::instance();
  const size_t filled = *lpi_num;
  // The comparison comes first because lpi_max - filled is unsigned and would wrap if the list
  // were already over its limit. With lpi_max 10, 8 items filled and 5 homophones, 2 are written
  // and the count becomes 10.
  const size_t fill_num = filled < lpi_max ? std::min<size_t>(homo_num, lpi_max - filled) : 0;
  LpiItem *items = lpi_items + filled;
  for (size_t homo = 0; homo < fill_num; ++homo) {
    // The id is read from the lemma id table by homophone position; the item's hanzi is left unset
    // here and is written by fill_hanzi.
    const LemmaIdType id = lemma_id_at(static_cast<uint32_t>(homo_1st_off + homo));
    items[homo].id = id;
    items[homo].lma_len = lma_len;
    items[homo].score = scores.item_score(id);
  }
  *lpi_num = filled + fill_num;
}

// The type of the node array picks the overload. Sons of first-level nodes lie in nodes_ge1_, so
// their offset may not exceed its node count.
void DictTrie::check_son_offset(uint32_t son_1st_off, const LmaNodeLe0 *) const {
  MV_CHECK(son_1st_off <= lma_node_num_ge1_);
}

// For parents that are themselves in nodes_ge1_, a son offset of 0 is refused.
void DictTrie::check_son_offset(uint32_t son_1st_off, const DeepNodes &) const {
  MV_CHECK(son_1st_off > 0);
}

// Takes a parent in root_ or in nodes_ge1_; the positions returned are in nodes_ge1_ either way,
// as a half-open range. The id range is half-open too. A node without sons gives an empty range
// before its offset is looked at.
template <typename Nodes>
DictTrie::SonRange DictTrie::sons_in_range(const Nodes &nodes, uint32_t pos, uint32_t id_start,
                                           uint32_t id_end) const {
  const uint32_t son_num = son_num_at(nodes, pos);
  if (0 == son_num)
    return {0, 0};
  const uint32_t first = son_1st_off_at(nodes, pos);
  check_son_offset(first, nodes);
  // Sons ascend strictly by spelling id (the loader checks it): a binary
  // search finds the first in the range, and the range's sons follow it,
  // at most one for each id of the range.
  const uint32_t last = first + son_num;
  // Sons with ids 30, 32, 35 and 40 at positions 100 to 103 and the id range 32 to 36 (exclusive)
  // give begin 101. The second search then runs from 101 to 104 and stops at 103, so the result
  // holds positions 101 and 102.
  const uint32_t begin = first_son_from(first, last, id_start);
  return {begin, first_son_from(begin, std::min(last, begin + (id_end - id_start)), id_end)};
}

// Returns the first position in begin..end whose spelling id is not below id, or end if there is
// none. The nodes between must ascend by spelling id, which holds only among the sons of one
// parent.
uint32_t DictTrie::first_son_from(uint32_t begin, uint32_t end, uint32_t id) const {
  const DeepNodes nodes = nodes_ge1_;  // held in a register through the loop
  // An empty range has to leave here, since the last line reads the node at base without a further
  // test.
  if (begin == end)
    return end;
  // Halves the range without a branch on the comparison, which no
  // predictor can guess: base is always below the answer or at it.
  uint32_t base = begin;
  uint32_t count = end - begin;
  while (count > 1) {
    const uint32_t half = count / 2;
    // The answer stays within base..base + count. If the last node of the lower half is below id,
    // that whole half is skipped; otherwise base stays, and only the count shrinks.
    base = spl_idx_at(nodes, base + half - 1) < id ? base + half : base;
    count -= half;
  }
  // One node is left: the answer is that node, or the position after it when its id is still too
  // small.
  return base + (spl_idx_at(nodes, base) < id ? 1 : 0);
}

// Gathers the matching sons of the whole front in front order. Once next holds kMaxNodeFront
// positions, further sons are dropped without a sign to the caller, so both buffers need that
// capacity.
template <typename Nodes>
size_t DictTrie::collect_sons(const Nodes &nodes, const uint32_t *front, size_t front_num,
                              uint32_t id_start, uint32_t id_end, uint32_t *next) const {
  size_t next_num = 0;
  for (size_t fr = 0; fr < front_num; ++fr) {
    const SonRange sons = sons_in_range(nodes, front[fr], id_start, id_end);
    for (uint32_t son_pos = sons.begin; son_pos < sons.end && next_num < kMaxNodeFront; ++son_pos)
      next[next_num++] = son_pos;
  }
  return next_num;
}

// Walks the tree one spelling at a time, keeping all nodes that match the spellings so far, then
// takes the lemmas of the last front. Items come in tree order, not by score, and without their
// hanzi. The result is 0 as soon as one spelling matches no node.
size_t DictTrie::lookup_lemmas(const uint16_t *splid_str, uint16_t splid_str_len,
                               LpiItem *lpi_items, size_t lpi_max) {
  if (splid_str_len > kMaxLemmaLen || 0 == splid_str_len || 0 == lpi_max || !loaded())
    return 0;

  // Fronts of node indexes: in root_ while at the first level, in nodes_ge1_ below.
  uint32_t node_fr[2][kMaxNodeFront];
  uint32_t *front = node_fr[0];
  uint32_t *next = node_fr[1];
  size_t node_fr_num = 1;
  front[0] = 0;

  for (uint16_t pos = 0; pos < splid_str_len; ++pos) {
    const uint16_t splid = splid_str[pos];
    uint16_t id_start = splid;
    uint16_t id_num = 1;
    // A half id stands for a run of full ids: half_to_full stores the first in id_start and
    // returns how many there are. A full id stays a range of one.
    if (spl_trie_->is_half_id(splid)) {
      id_num = spl_trie_->half_to_full(splid, &id_start);
      MV_CHECK(id_num > 0);
    }
    // An id that names no spelling of this dictionary reaches no node.
    if (!is_full_range(id_start, id_num))
      return 0;
    const uint32_t id_end = uint32_t{id_start} + id_num;

    size_t next_num = 0;
    if (0 == pos) {
      const LmaNodeLe0 *node = root_ + front[0];
      MV_CHECK(node == root_ && 1 == node_fr_num);
      // The first level needs no search: splid_le0_pos_ gives the range's nodes.
      const uint32_t son_end = splid_le0_pos_[id_end - kFullSplIdStart];
      // The table is indexed by full id less kFullSplIdStart and is read at id_end as well, whose
      // entry serves as the exclusive end of the range.
      for (uint32_t son_pos = splid_le0_pos_[id_start - kFullSplIdStart]; son_pos < son_end;
           ++son_pos) {
        MV_CHECK(1 == node->son_1st_off);
        const LmaNodeLe0 *node_son = root_ + son_pos;
        MV_CHECK(node_son->spl_idx >= id_start && node_son->spl_idx < id_start + id_num);
        if (next_num < kMaxNodeFront)
          next[next_num++] = son_pos;
        if (node_son->spl_idx >= id_end - 1)
          break;
      }
    } else if (1 == pos) {
      // The front still holds positions in root_ here, while the sons collected are positions in
      // nodes_ge1_. From the next spelling on, both parents and sons are in nodes_ge1_.
      next_num = collect_sons(root_, front, node_fr_num, id_start, id_end, next);
    } else {
      next_num = collect_sons(nodes_ge1_, front, node_fr_num, id_start, id_end, next);
    }
    std::swap(front, next);
    node_fr_num = next_num;
    if (0 == node_fr_num)
      return 0;
  }

  // A lone final (A, E, O) stands for its own syllable first of all.
  if (1 == splid_str_len && spl_trie_->is_final_half_id(splid_str[0]))
    node_fr_num = 1;

  size_t lpi_num = 0;
  for (size_t fr = 0; fr < node_fr_num && lpi_num < lpi_max; ++fr) {
    // After a single spelling the front was never moved out of root_, so its positions must be
    // read there and not in nodes_ge1_.
    if (1 == splid_str_len) {
      const LmaNodeLe0 &node = root_[front[fr]];
      fill_lemmas(node.homo_1st_off, node.homo_num, splid_str_len, lpi_items, lpi_max, &lpi_num);
    } else {
      fill_lemmas(homo_1st_off_at(nodes_ge1_, front[fr]), homo_num_at(nodes_ge1_, front[fr]),
                  splid_str_len, lpi_items, lpi_max, &lpi_num);
    }
  }
  return lpi_num;
}

uint16_t DictTrie::lemma_string(LemmaIdType id_lemma, char16 *str_buf, uint16_t str_max) {
  if (!loaded())
    return 0;
  return dict_list_->lemma_string_of(id_lemma, str_buf, str_max);
}

// Finds the spelling ids under which the tree holds this lemma, by trying combinations of its
// hanzi's readings. With arg_valid, splids is also input: a full id is taken as it is, a half id
// narrows the readings. The array is overwritten with each attempt, so after a result of 0 it
// holds the last one tried.
uint16_t DictTrie::lemma_spelling_ids(LemmaIdType id_lemma, uint16_t *splids, uint16_t splids_max,
                                      bool arg_valid) {
  char16 lma_str[kMaxLemmaLen + 1];
  const uint16_t lma_len = lemma_string(id_lemma, lma_str, kMaxLemmaLen + 1);
  // With arg_valid there must be exactly one id for each hanzi; without it, splids only needs
  // enough room.
  MV_CHECK((!arg_valid && splids_max >= lma_len) || lma_len == splids_max);

  // Candidates of position pos: spl_mtrx[spl_start[pos]] .. spl_mtrx[spl_start[pos + 1] - 1].
  uint16_t spl_mtrx[kMaxSplidCands];
  uint16_t spl_start[kMaxLemmaLen + 2];
  spl_start[0] = 0;
  uint16_t try_num = 1;
  for (uint16_t pos = 0; pos < lma_len; ++pos) {
    const uint16_t room = kMaxSplidCands - spl_start[pos];
    uint16_t cand_splids_this = 0;
    if (arg_valid && spl_trie_->is_full_id(splids[pos])) {
      // When the candidate array is full the count stays 0, and the check below raises instead of
      // writing past the end.
      if (room > 0) {
        spl_mtrx[spl_start[pos]] = splids[pos];
        cand_splids_this = 1;
      }
    } else {
      cand_splids_this = dict_list_->spelling_ids_of_hanzi(
          lma_str[pos], arg_valid ? splids[pos] : 0, spl_mtrx + spl_start[pos], room);
    }
    MV_CHECK(cand_splids_this > 0);
    spl_start[pos + 1] = spl_start[pos] + cand_splids_this;
    try_num *= cand_splids_this;
  }

  // Every combination of candidates, the first position varying fastest.
  for (uint16_t try_pos = 0; try_pos < try_num; ++try_pos) {
    uint32_t mod = 1;
    for (uint16_t pos = 0; pos < lma_len; ++pos) {
      const uint16_t radix = spl_start[pos + 1] - spl_start[pos];
      // try_pos is read as a number with one digit for each hanzi, whose radix is that hanzi's
      // candidate count. With 2 and 3 candidates there are 6 attempts; attempt 3 gives digits 3 /
      // 1 % 2 = 1 and 3 / 2 % 3 = 1, the second candidate of both.
      splids[pos] = spl_mtrx[spl_start[pos] + try_pos / mod % radix];
      mod *= radix;
    }
    if (path_has_lemma(splids, lma_len, id_lemma))
      return lma_len;
  }
  return 0;
}

// Follows exactly the given ids from the first level down, then looks for the id among the
// homophones of the node reached. It compares ids for equality and does not widen half ids, so
// callers must pass full ones.
bool DictTrie::path_has_lemma(const uint16_t *splids, uint16_t n, LemmaIdType id) {
  if (0 == n || NULL == splids || !is_full_range(splids[0], 1))
    return false;
  const LmaNodeLe0 *node_le0 = root_ + splid_le0_pos_[splids[0] - kFullSplIdStart];
  LmaNodeGe1 node_ge1 = {};
  for (uint16_t pos = 1; pos < n; ++pos) {
    bool found = false;
    if (1 == pos) {
      for (uint32_t son = 0; son < node_le0->son_num && !found; ++son) {
        MV_CHECK(node_le0->son_1st_off <= lma_node_num_ge1_);
        const LmaNodeGe1 node_son = nodes_ge1_[node_le0->son_1st_off + son];
        if (node_son.spl_idx == splids[pos]) {
          found = true;
          node_ge1 = node_son;
        }
      }
    } else {
      // A copy, because the loop below overwrites node_ge1 when it finds the son.
      const LmaNodeGe1 parent = node_ge1;
      for (uint32_t son = 0; son < parent.son_num && !found; ++son) {
        MV_CHECK(parent.son_1st_off_l > 0 || parent.son_1st_off_h > 0);
        const LmaNodeGe1 node_son = nodes_ge1_[son_1st_off_of(parent) + son];
        if (node_son.spl_idx == splids[pos]) {
          found = true;
          node_ge1 = node_son;
        }
      }
    }
    if (!found)
      return false;
  }

  // A path of one spelling ends in root_ and never sets node_ge1, so its homophones come from the
  // first-level node.
  const uint32_t homo_1st = n > 1 ? homo_1st_off_of(node_ge1) : node_le0->homo_1st_off;
  const uint32_t homo_num = n > 1 ? node_ge1.homo_num : node_le0->homo_num;
  for (uint32_t homo = 0; homo < homo_num; ++homo) {
    if (lemma_id_at(homo_1st + homo) == id)
      return true;
  }
  return false;
}

size_t DictTrie::predict(const char16 *last_hzs, uint16_t hzs_len, PredictItem *npre_items,
                         size_t npre_max, size_t b4_used) {
  if (!loaded())
    return 0;
  return dict_list_->predict(last_hzs, hzs_len, npre_items, npre_max, b4_used);
}

// The system dictionary takes no changes: this and the other editing operations ignore their
// arguments and answer 0 or false.
LemmaIdType DictTrie::add_lemma(const char16 *, const uint16_t *, uint16_t, uint16_t) {
  return 0;
}

LemmaIdType DictTrie::update_lemma(LemmaIdType, int16_t, bool) {
  return 0;
}

LemmaIdType DictTrie::find_lemma_id(const char16 *, const uint16_t *, uint16_t) {
  return 0;
}

LmaScoreType DictTrie::lemma_score_of(const char16 *, const uint16_t *, uint16_t) {
  return 0;
}

LmaScoreType DictTrie::lemma_score(LemmaIdType) {
  return 0;
}

bool DictTrie::remove_lemma(LemmaIdType) {
  return false;
}

size_t DictTrie::total_lemma_count() {
  return 0;
}

void DictTrie::set_others_total(size_t count) {
  UnigramTable::instance().set_others_total(static_cast<uint32_t>(count));
  // The kept items carry the scores of before.
  step_cache_.clear();
}

void DictTrie::flush() {}

// Milestones -----------------------------------------------------------------

void DictTrie::reset_milestones(uint16_t from_step, MileStoneHandle from_handle) {
  // Step 0 ignores the handle. Counting restarts at 1 because handle 0 means the root, or no
  // milestone.
  if (0 == from_step) {
    marks_pos_ = 0;
    mile_stones_pos_ = 1;
  } else if (from_handle > 0 && from_handle < mile_stones_pos_) {
    // Drops from_handle itself and all later milestones, along with their marks. With handles 1 to
    // 4 in use and from_handle 3, handles 1 and 2 remain and 3 is given out next. This works
    // because both arrays only grow at their ends.
    mile_stones_pos_ = from_handle;
    marks_pos_ = mile_stones_[from_handle].mark_start;
  }
}

// A separate pass over filled items; an id that is not a lemma of one hanzi gets 0.
void DictTrie::fill_hanzi(LpiItem *items, size_t num) const {
  for (size_t i = 0; i < num; ++i)
    items[i].hanzi = loaded() ? dict_list_->single_hanzi_of(items[i].id) : 0;
}

// Sets only the two positions. The entries below them must still be in the arrays, or have been
// written back by put_back_milestones.
void DictTrie::restore_milestones(const DictSnapshot &snapshot) {
  MV_CHECK(snapshot.mile_stones_pos >= 1 && snapshot.mile_stones_pos <= mile_stone_limit_ &&
           snapshot.marks_pos <= mark_limit_);
  mile_stones_pos_ = snapshot.mile_stones_pos;
  marks_pos_ = snapshot.marks_pos;
}

// Copies the entries below the snapshot's positions, not the current ones; the unused milestone 0
// comes along, so indexes stay the same.
void DictTrie::copy_milestones(const DictSnapshot &in_use, MilestoneCopy *copy) const {
  copy->mile_stones.assign(mile_stones_, mile_stones_ + in_use.mile_stones_pos);
  copy->marks.assign(marks_, marks_ + in_use.marks_pos);
}

// Writes the contents back from index 0 but leaves the positions alone; restore_milestones sets
// those.
void DictTrie::put_back_milestones(const MilestoneCopy &copy) {
  MV_CHECK(copy.mile_stones.size() <= mile_stone_limit_ && copy.marks.size() <= mark_limit_);
  std::copy(copy.mile_stones.begin(), copy.mile_stones.end(), mile_stones_);
  std::copy(copy.marks.begin(), copy.marks.end(), marks_);
}

// Picks the array that the handle's marks point into: root_ after one spelling, nodes_ge1_ after
// more. Handle 0 starts a new path. Only the root case clears *lpi_num; the others add to it, so
// the caller must set it first. The result 0 means no milestone was made.
MileStoneHandle DictTrie::extend_by_step(MileStoneHandle from_handle, const DictExtArgs *dep,
                                         LpiItem *lpi_items, size_t lpi_max, size_t *lpi_num) {
  if (NULL == dep || !loaded())
    return 0;
  if (0 == from_handle) {
    MV_CHECK(0 == dep->splids_extended);
    return extend_from_root(from_handle, dep, lpi_items, lpi_max, lpi_num);
  }
  if (1 == dep->splids_extended)
    return extend_from_marks(root_, lma_node_num_le0_, from_handle, dep, lpi_items, lpi_max,
                             lpi_num);
  return extend_from_marks(nodes_ge1_, lma_node_num_ge1_, from_handle, dep, lpi_items, lpi_max,
                           lpi_num);
}

MileStoneHandle DictTrie::extend_from_root(MileStoneHandle from_handle, const DictExtArgs *dep,
                                           LpiItem *lpi_items, size_t lpi_max, size_t *lpi_num) {
  MV_CHECK(NULL != dep && 0 == from_handle);
  *lpi_num = 0;
  MileStoneHandle ret_handle = 0;

  const uint16_t splid = dep->splids[dep->splids_extended];
  const uint32_t id_start = dep->id_start;
  const uint32_t id_num = dep->id_num;
  const uint32_t id_end = id_start + id_num;
  if (!is_full_range(id_start, id_num))
    return 0;
  // The decoder serves a cached spelling's items itself; only the milestone is wanted.
  const bool cached = LpiCache::instance().is_cached(splid);

  const LmaNodeLe0 *node = root_;
  const uint32_t son_first = splid_le0_pos_[id_start - kFullSplIdStart];
  // Without items to fill, the first son alone makes the milestone: its mark
  // spans the range.
  const uint32_t son_end =
      cached ? son_first + 1 : uint32_t{splid_le0_pos_[id_end - kFullSplIdStart]};
  for (uint32_t son_pos = son_first; son_pos < son_end; ++son_pos) {
    MV_CHECK(1 == node->son_1st_off);
    const LmaNodeLe0 *son = root_ + son_pos;
    MV_CHECK(son->spl_idx >= id_start && son->spl_idx < id_start + id_num);

    // A lone final (A, E, O) offers the lemmas of its own syllable only.
    const bool later_final = spl_trie_->is_final_half_id(splid) && son_pos != son_first;
    if (!cached && *lpi_num < lpi_max && !later_final)
      fill_lemmas(son->homo_1st_off, son->homo_num, 1, lpi_items, lpi_max, lpi_num);

    // One mark spans the whole range: one first-level node per full id.
    if (son->spl_idx == id_start && mile_stones_pos_ < mile_stone_limit_ &&
        marks_pos_ < mark_limit_) {
      // The mark covers all id_num nodes even if the loop visits only the first, as for a cached
      // spelling: 5 ids starting at node 12 give offset 12 and count 5. If either array is full,
      // the items are still filled but the handle stays 0.
      marks_[marks_pos_].node_offset = son_pos;
      marks_[marks_pos_].node_num = id_num & 0xFF;
      mile_stones_[mile_stones_pos_].mark_start = marks_pos_;
      mile_stones_[mile_stones_pos_].mark_num = 1;
      ret_handle = mile_stones_pos_;
      ++mile_stones_pos_;
      ++marks_pos_;
    }
    if (son->spl_idx >= id_end - 1)
      break;
  }
  return ret_handle;
}

// Like extend_by_step, but brings the keep best items by score to the front. *lpi_num still counts
// all items offered, so the caller should read no more than the first keep of them.
MileStoneHandle DictTrie::extend_keeping_best(MileStoneHandle from_handle, const DictExtArgs *dep,
                                              LpiItem *lpi_items, size_t lpi_max, size_t keep,
                                              size_t *lpi_num) {
  MV_CHECK(keep > 0);
  *lpi_num = 0;
  if (NULL != dep && loaded() && 0 != from_handle && 1 == dep->splids_extended)
    return extend_second_step(from_handle, dep, lpi_items, lpi_max, keep, lpi_num);
  const MileStoneHandle handle = extend_by_step(from_handle, dep, lpi_items, lpi_max, lpi_num);
  select_smallest(lpi_items, lpi_items + std::min(keep, *lpi_num), lpi_items + *lpi_num, ByScore());
  return handle;
}

MileStoneHandle DictTrie::extend_second_step(MileStoneHandle from_handle, const DictExtArgs *dep,
                                             LpiItem *lpi_items, size_t lpi_max, size_t keep,
                                             size_t *lpi_num) {
  MV_CHECK(from_handle > 0 && from_handle < mile_stones_pos_);
  // A first step's milestone has one mark: its first-level nodes.
  const MileStone &from = mile_stones_[from_handle];
  const ParsingMark mark = marks_[from.mark_start];
  // The key is made of the parent nodes and the id range, not of the handle, so another milestone
  // over the same nodes finds the same entry. Key 0 turns the cache off for a milestone with
  // several marks.
  const uint64_t key = 1 == from.mark_num ? StepCache::key(mark.node_offset, mark.node_num,
                                                           dep->id_start, dep->id_num)
                                          : 0;
  const StepCache::Entry *kept = 0 != key ? step_cache_.find(key) : nullptr;
  // Kept items serve while the room takes every item the step offers and
  // they are as many as the caller reads.
  if (nullptr != kept && kept->offered <= lpi_max &&
      std::min<size_t>(keep, kept->offered) <= kept->item_num) {
    *lpi_num = kept->offered;
    // Only these leading items are written, though *lpi_num reports the full number offered; the
    // rest of lpi_items is untouched.
    std::copy(kept->items, kept->items + std::min<size_t>(keep, kept->item_num), lpi_items);
    uint16_t mark_num = 0;
    // The milestone is built anew from the kept runs, since marks belong to the current path and
    // are not part of the cache.
    for (size_t run = 0; run < kept->run_num; ++run)
      add_mark(kept->runs[run].first, kept->runs[run].num, &mark_num);
    return finish_milestone(mark_num);
  }

  StepCache::Entry made = {};
  bool runs_fit = true;
  const MileStoneHandle handle =
      extend_from_marks(root_, lma_node_num_le0_, from_handle, dep, lpi_items, lpi_max, lpi_num,
                        0 != key ? &made : nullptr, &runs_fit);
  // At least StepCache::kItems are selected where there are that many, even for a smaller keep, so
  // that the entry can also serve a later call with a larger one.
  const size_t best = std::min(std::max(keep, StepCache::kItems), *lpi_num);
  select_smallest(lpi_items, lpi_items + best, lpi_items + *lpi_num, ByScore());
  // A step that filled the room may have offered more than it took.
  StepCache::Entry *slot =
      0 != key && runs_fit && *lpi_num < lpi_max ? step_cache_.slot(key) : nullptr;
  if (nullptr != slot) {
    made.key = key;
    made.offered = static_cast<uint16_t>(*lpi_num);
    made.item_num = static_cast<uint8_t>(std::min(StepCache::kItems, *lpi_num));
    std::copy(lpi_items, lpi_items + made.item_num, made.items);
    *slot = made;
  }
  return handle;
}

// Appends a mark to the milestone being built at mile_stones_pos_, which has no handle yet. The
// first mark fixes mark_start; the others must follow directly, with no other milestone begun in
// between. When an array is full the mark is dropped and not counted.
void DictTrie::add_mark(uint32_t first, uint32_t num, uint16_t *mark_num) {
  if (marks_pos_ >= mark_limit_ || mile_stones_pos_ >= mile_stone_limit_)
    return;
  marks_[marks_pos_].node_offset = first;
  marks_[marks_pos_].node_num = num & 0xFF;
  if (0 == *mark_num)
    mile_stones_[mile_stones_pos_].mark_start = marks_pos_;
  ++marks_pos_;
  ++*mark_num;
}

// Closes the milestone that add_mark was filling and returns its handle. Without marks the
// position does not move, so the slot is used again.
MileStoneHandle DictTrie::finish_milestone(uint16_t mark_num) {
  if (0 == mark_num)
    return 0;
  mile_stones_[mile_stones_pos_].mark_num = mark_num;
  return mile_stones_pos_++;
}

// Extends each node marked by from_handle with its sons in the id range. nodes is the array the
// marks point into and node_count its length. When runs is given, the marks are also recorded
// there for the step cache, and runs_fit must then be given too.
template <typename Nodes>
MileStoneHandle DictTrie::extend_from_marks(const Nodes &nodes, uint32_t node_count,
                                            MileStoneHandle from_handle, const DictExtArgs *dep,
                                            LpiItem *lpi_items, size_t lpi_max, size_t *lpi_num,
                                            StepCache::Entry *runs, bool *runs_fit) {
  MV_CHECK(NULL != dep && from_handle > 0 && from_handle < mile_stones_pos_);
  const uint32_t id_start = dep->id_start;
  const uint32_t id_end = id_start + dep->id_num;
  // With one spelling already extended, this step offers lemmas of 2 hanzi.
  const uint16_t lma_len = dep->splids_extended + 1;

  // The reference stays valid while marks are added: they go to the slot at mile_stones_pos_,
  // which lies after from_handle.
  const MileStone &from = mile_stones_[from_handle];
  uint16_t ret_mark_num = 0;
  for (uint32_t mark_pos = from.mark_start; mark_pos < uint32_t{from.mark_start} + from.mark_num;
       ++mark_pos) {
    const ParsingMark mark = marks_[mark_pos];
    // A handle made at another level than the step claims names other nodes.
    const uint32_t node_end = uint32_t{mark.node_offset} + mark.node_num;
    if (node_end > node_count)
      continue;
    for (uint32_t node_pos = mark.node_offset; node_pos < node_end; ++node_pos) {
      const SonRange sons = sons_in_range(nodes, node_pos, id_start, id_end);
      for (uint32_t son_pos = sons.begin; son_pos < sons.end; ++son_pos) {
        // Once the room is full this adds nothing, but the loop goes on, because the marks must
        // still cover all matching nodes for the next step.
        fill_lemmas(homo_1st_off_at(nodes_ge1_, son_pos), homo_num_at(nodes_ge1_, son_pos), lma_len,
                    lpi_items, lpi_max, lpi_num);
      }

      // Sons ascend and the range is contiguous: one mark covers a node's matches.
      const uint32_t found_num = sons.end - sons.begin;
      if (0 == found_num)
        continue;
      add_mark(sons.begin, found_num, &ret_mark_num);
      if (nullptr == runs)
        continue;
      // One run too many makes the record incomplete; clearing runs_fit keeps the caller from
      // storing it, while the milestone itself still gets its mark.
      if (runs->run_num == StepCache::kRuns) {
        *runs_fit = false;
      } else {
        runs->runs[runs->run_num].first = sons.begin;
        runs->runs[runs->run_num].num = found_num & 0xFF;
        ++runs->run_num;
      }
    }
  }
  return finish_milestone(ret_mark_num);
}

}  // namespace ime_pinyin
