// SPDX-License-Identifier: MIT
// Loading the system dictionary file and checking, in time linear in its
// size, everything that the lookups rely on.
#include <QFile>
#include <QString>

#include <new>
#include <vector>

#include "dicttrie.h"
#include "fileload.h"
#include "lpicache.h"
#include "regularfile.h"
#include "spellingtrie.h"
#include "unigramtable.h"

namespace ime_pinyin {

namespace {

// A set of positions 0 to size - 1, a bit each: 1/32 of the memory of a
// 32-bit entry per position, which matters while the whole dictionary is
// also held.
class PositionSet {
 public:
  explicit PositionSet(uint32_t size) : words_((uint64_t{size} + 63) / 64, 0) {}

  void insert(uint32_t pos) { words_[pos / 64] |= bit(pos); }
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

}  // namespace

bool DictTrie::open_dict(const char *file_name, LemmaIdType start_id, LemmaIdType end_id) {
  if (NULL == file_name || end_id <= start_id)
    return false;
  // Cached items name lemmas of whichever dictionary was open; every attempt
  // to open another one forgets them.
  LpiCache::instance().clear();
  ++lemmas_version_;
  report_.clear();
  QFile file;
  if (!open_regular_file(file_name, &file, &report_))
    return false;

  free_dict_data(true);
  dict_list_ = new (std::nothrow) DictList();

  const bool loaded_all =
      dict_list_ && SpellingTrie::instance().load(&file) && dict_list_->load(&file) &&
      load_dict(&file) && UnigramTable::instance().load(&file) &&
      lemma_num_ <= uint64_t{end_id} - start_id + 1 && verify_dict(start_id, end_id);
  if (!loaded_all) {
    free_dict_data(true);
    return false;
  }
  return true;
}

bool DictTrie::load_dict(QIODevice *device) {
  if (!device)
    return false;
  uint32_t node_num_le0 = 0;
  uint32_t node_num_ge1 = 0;
  uint32_t ids_len = 0;
  uint32_t top_num = 0;
  if (!read_u32(device, &node_num_le0) || !read_u32(device, &node_num_ge1) ||
      !read_u32(device, &ids_len) || !read_u32(device, &top_num))
    return false;
  if (top_num >= ids_len)
    return false;

  free_dict_data(false);
  lma_node_num_le0_ = node_num_le0;
  lma_node_num_ge1_ = node_num_ge1;
  lemma_ids_len_ = ids_len;
  top_lemma_num_ = top_num;
  lemma_num_ = lemma_ids_len_ / kLemmaIdSize;

  const uint32_t buf_size = spl_trie_->spelling_count() + 1;
  MV_CHECK(lma_node_num_le0_ <= buf_size);
  // Full ids are 11 bits wide; refuse counts from a damaged section before
  // allocating for them.
  if (spl_trie_->spelling_count() > SpellingTrie::kMaxSpellingCount ||
      !bytes_remain(device, uint64_t{sizeof(LmaNodeLe0)} * lma_node_num_le0_ +
                                uint64_t{sizeof(LmaNodeGe1)} * lma_node_num_ge1_ + lemma_ids_len_))
    return false;

  root_ = allocate_array<LmaNodeLe0>(lma_node_num_le0_);
  nodes_ge1_ = allocate_array<LmaNodeGe1>(lma_node_num_ge1_);
  lemma_ids_ = allocate_array<unsigned char>(lemma_ids_len_);
  splid_le0_pos_ = allocate_array<uint16_t>(buf_size);
  marks_ = allocate_array<ParsingMark>(kMaxMarks * kWideRoomFactor);
  mile_stones_ = allocate_array<MileStone>(kMaxMileStones * kWideRoomFactor);
  reset_milestones(0, 1);
  if (!root_ || !nodes_ge1_ || !lemma_ids_ || !splid_le0_pos_ || !marks_ || !mile_stones_)
    return false;

  if (!read_exact(device, root_, uint64_t{sizeof(LmaNodeLe0)} * lma_node_num_le0_) ||
      !read_exact(device, nodes_ge1_, uint64_t{sizeof(LmaNodeGe1)} * lma_node_num_ge1_) ||
      !read_exact(device, lemma_ids_, lemma_ids_len_))
    return false;

  // The lookups find the node of a full id s at position s - 29 without a
  // search: the root's sons must be one node per full id, in id order.
  if (lma_node_num_le0_ != buf_size || 1 != root_[0].son_1st_off)
    return false;
  for (uint32_t pos = 1; pos < lma_node_num_le0_; ++pos) {
    if (root_[pos].spl_idx != kFullSplIdStart + pos - 1)
      return false;
  }

  uint32_t last_splid = kFullSplIdStart;
  uint32_t last_pos = 0;
  for (uint32_t pos = 1; pos < lma_node_num_le0_; ++pos) {
    for (uint32_t splid = last_splid; splid < root_[pos].spl_idx; ++splid)
      splid_le0_pos_[splid - kFullSplIdStart] = last_pos;
    splid_le0_pos_[root_[pos].spl_idx - kFullSplIdStart] = pos;
    last_splid = root_[pos].spl_idx;
    last_pos = pos;
  }
  for (uint32_t splid = last_splid + 1; splid < buf_size + kFullSplIdStart; ++splid) {
    MV_CHECK(static_cast<size_t>(splid - kFullSplIdStart) < buf_size);
    splid_le0_pos_[splid - kFullSplIdStart] = last_pos + 1;
  }
  return true;
}

bool DictTrie::verify_dict(LemmaIdType start_id, LemmaIdType end_id) const {
  // Lemma list ids lie in the range given and have a score.
  const uint32_t *start_ids = dict_list_->len_start_id();
  if (start_ids[0] < start_id || start_ids[kMaxLemmaLen] > uint64_t{end_id} + 1 ||
      start_ids[kMaxLemmaLen] > UnigramTable::instance().slot_count())
    return false;

  // A lemma of n hanzi has an id in [start_ids[n - 1], start_ids[n]).
  auto has_length = [start_ids](LemmaIdType id, uint32_t len) {
    return id >= start_ids[len - 1] && id < start_ids[len];
  };
  // The entries where a run of lemmas of one same length is broken: entry e
  // when its lemma is not in the list or differs in length from entry e - 1.
  // A node of level n is sound when its first lemma has n hanzi and no entry
  // after the first breaks the run, which reads one word per 64 of its
  // entries even if nodes share entries. The ids of the current run's length
  // are [run_first, run_first + run_size); an entry outside it breaks the run,
  // and a lemma not in the list starts an empty one.
  PositionSet run_breaks(lemma_num_);
  LemmaIdType run_first = 0;
  uint32_t run_size = 0;
  const unsigned char *id_bytes = lemma_ids_;
  for (uint32_t entry = 0; entry < lemma_num_; ++entry, id_bytes += kLemmaIdSize) {
    const LemmaIdType id = id_bytes[0] + (static_cast<LemmaIdType>(id_bytes[1]) << 8) +
                           (static_cast<LemmaIdType>(id_bytes[2]) << 16);
    if (id - run_first < run_size)
      continue;
    const uint16_t len = dict_list_->lemma_length_of(id);
    run_first = 0 == len ? 0 : start_ids[len - 1];
    run_size = 0 == len ? 0 : start_ids[len] - run_first;
    run_breaks.insert(entry);
  }
  auto lemmas_are_sound = [&](uint32_t homo_1st, uint32_t homo_num, uint32_t level) {
    return 0 == homo_num || (uint64_t{homo_1st} + homo_num <= lemma_num_ &&
                             has_length(lemma_id_at(homo_1st), level) &&
                             !run_breaks.any_in(homo_1st + 1, homo_1st + homo_num));
  };

  // Each deep node must be reached once, from one parent, so the walk stays
  // linear and the levels are exact. A node's level is recorded as its
  // parent's sons are taken (0: not reached yet), and the deep nodes are
  // visited in file order, which reads them and their lemma entries
  // sequentially. Sons that lie behind the node the scan is at are visited
  // at once, depth first: that path holds one range of sons per level, at
  // most kMaxLemmaLen - 1 of them. The sons' ids must be full ids of this
  // trie in strictly ascending order.
  std::vector<uint8_t> levels(lma_node_num_ge1_, 0);
  const uint32_t max_splid = kFullSplIdStart + lma_node_num_le0_ - 2;
  const LmaNodeGe1 *const nodes = nodes_ge1_;
  // A node's mark is its level, with kFirstSon when it is the first of its
  // parent's sons. The order of the sons is checked as each is visited
  // against the node before it, which is then still in the cache, rather
  // than when the parent takes them, which would read ahead in the file.
  constexpr uint8_t kFirstSon = 0x80;
  static_assert(kMaxLemmaLen < kFirstSon, "a level fits below the flag");
  auto take_sons = [&](uint32_t son_1st, uint32_t son_num, uint32_t level) {
    if (uint64_t{son_1st} + son_num > lma_node_num_ge1_)
      return false;
    if (0 == son_num)
      return true;
    const uint32_t son_end = son_1st + son_num;
    // Marked before the test, which costs nothing when the file is refused,
    // in one loop without an early exit.
    uint8_t reached = 0;
    for (uint32_t son = son_1st; son < son_end; ++son) {
      reached |= levels[son];
      levels[son] = static_cast<uint8_t>(level);
    }
    if (0 != reached)
      return false;
    levels[son_1st] |= kFirstSon;
    return true;
  };

  for (uint32_t pos = 1; pos < lma_node_num_le0_; ++pos) {
    const LmaNodeLe0 &node = root_[pos];
    if (!lemmas_are_sound(node.homo_1st_off, node.homo_num, 1) ||
        !take_sons(node.son_1st_off, node.son_num, 2))
      return false;
  }

  SonRange behind[kMaxLemmaLen];
  size_t depth = 0;
  // Checks a reached deep node and takes its sons; those before cursor, the
  // scan's position, go on the path.
  auto visit = [&](uint32_t index, uint32_t cursor) {
    const LmaNodeGe1 &node = nodes[index];
    const uint32_t level = levels[index] & ~kFirstSon;
    if (node.spl_idx < kFullSplIdStart || node.spl_idx > max_splid ||
        (0 == (levels[index] & kFirstSon) && node.spl_idx <= nodes[index - 1].spl_idx))
      return false;
    if (!lemmas_are_sound(homo_1st_off_of(node), node.homo_num, level))
      return false;
    if (0 == node.son_num)
      return true;
    // Index 0 can only be the first son of a first-level node; no lemma is
    // longer than kMaxLemmaLen.
    const uint32_t son_1st = son_1st_off_of(node);
    if (0 == son_1st || level >= kMaxLemmaLen || !take_sons(son_1st, node.son_num, level + 1))
      return false;
    if (son_1st < cursor)
      behind[depth++] = {son_1st, son_1st + node.son_num};
    return true;
  };
  for (uint32_t cursor = 0; cursor < lma_node_num_ge1_; ++cursor) {
    // A node not reached yet is either reached later from a parent further
    // on, and then visited from the path, or never looked up.
    if (0 == levels[cursor])
      continue;
    if (!visit(cursor, cursor))
      return false;
    while (depth > 0) {
      SonRange &sons = behind[depth - 1];
      if (sons.begin == sons.end) {
        --depth;
        continue;
      }
      if (!visit(sons.begin++, cursor))
        return false;
    }
  }
  return true;
}

}  // namespace ime_pinyin
