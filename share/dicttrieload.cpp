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
#include "spellingtrie.h"
#include "unigramtable.h"

namespace ime_pinyin {

bool DictTrie::open_dict(const char *file_name, LemmaIdType start_id, LemmaIdType end_id) {
  if (NULL == file_name || end_id <= start_id)
    return false;
  // Cached items name lemmas of whichever dictionary was open; every attempt
  // to open another one forgets them.
  LpiCache::instance().clear();
  QFile file(QString::fromUtf8(file_name));
  if (!file.open(QIODevice::ReadOnly))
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
  marks_ = allocate_array<ParsingMark>(kMaxMarks);
  mile_stones_ = allocate_array<MileStone>(kMaxMileStones);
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
  // run_end[e]: one past the last entry of the run, from entry e on, of lemmas
  // of the list that all have one same length. A node of level n is sound
  // when its lemmas lie in one such run of lemmas of n hanzi, which takes
  // constant time to check even if nodes share entries.
  std::vector<uint32_t> run_end(lemma_num_);
  uint32_t run_len = 0;
  for (uint32_t entry = lemma_num_; entry-- > 0;) {
    const LemmaIdType id = lemma_id_at(entry);
    if (0 != run_len && has_length(id, run_len)) {
      run_end[entry] = run_end[entry + 1];
      continue;
    }
    run_len = dict_list_->lemma_length_of(id);
    run_end[entry] = entry + 1;
  }
  auto lemmas_are_sound = [&](uint32_t homo_1st, uint32_t homo_num, uint32_t level) {
    return 0 == homo_num ||
           (uint64_t{homo_1st} + homo_num <= lemma_num_ &&
            has_length(lemma_id_at(homo_1st), level) && run_end[homo_1st] >= homo_1st + homo_num);
  };

  // Breadth-first over the deep nodes; each must be reached once, from one
  // parent, so the walk stays linear and the levels are exact.
  std::vector<uint8_t> level_of(lma_node_num_ge1_, 0);
  std::vector<uint32_t> queue;
  queue.reserve(lma_node_num_ge1_);
  auto take_sons = [&](uint32_t son_1st, uint32_t son_num, uint8_t son_level) {
    if (uint64_t{son_1st} + son_num > lma_node_num_ge1_)
      return false;
    uint32_t prev_splid = 0;
    for (uint32_t son = son_1st; son < son_1st + son_num; ++son) {
      const uint16_t splid = nodes_ge1_[son].spl_idx;
      if (!is_full_range(splid, 1) || splid <= prev_splid || 0 != level_of[son])
        return false;
      prev_splid = splid;
      level_of[son] = son_level;
      queue.push_back(son);
    }
    return true;
  };

  for (uint32_t pos = 1; pos < lma_node_num_le0_; ++pos) {
    const LmaNodeLe0 &node = root_[pos];
    if (!lemmas_are_sound(node.homo_1st_off, node.homo_num, 1) ||
        !take_sons(node.son_1st_off, node.son_num, 2))
      return false;
  }
  for (size_t next = 0; next < queue.size(); ++next) {
    const LmaNodeGe1 &node = nodes_ge1_[queue[next]];
    const uint8_t level = level_of[queue[next]];
    if (!lemmas_are_sound(homo_1st_off_of(node), node.homo_num, level))
      return false;
    if (0 == node.son_num)
      continue;
    // Index 0 can only be the first son of a first-level node; no lemma is
    // longer than kMaxLemmaLen.
    if (0 == son_1st_off_of(node) || level >= kMaxLemmaLen ||
        !take_sons(son_1st_off_of(node), node.son_num, level + 1))
      return false;
  }
  return true;
}

}  // namespace ime_pinyin
