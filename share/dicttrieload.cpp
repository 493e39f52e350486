// SPDX-License-Identifier: MIT
// Loading the system dictionary file, section by section; dictverifier.cpp
// checks what the lookups rely on before the file is kept. The file is
// mapped; its large arrays are used where they lie in it, the small ones
// are copied.
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "dicttrie.h"
#include "dictverifier.h"
#include "fileload.h"
#include "lpicache.h"
#include "regularfile.h"
#include "spellingtrie.h"
#include "unigramtable.h"

namespace ime_pinyin {

bool DictTrie::open_dict(const char *file_name, LemmaIdType start_id, LemmaIdType end_id) {
  load_failure_.clear();
  if (NULL == file_name || end_id <= start_id) {
    load_failure_.refuse_whole_file("no file name, or an empty id range");
    return false;
  }
  // Cached items name lemmas of whichever dictionary was open; every attempt
  // to open another one forgets them.
  LpiCache::instance().clear();
  ++lemmas_version_;
  QFile file;
  std::string problem;
  if (!open_regular_file(file_name, &file, &problem)) {
    load_failure_.refuse_whole_file(problem);
    return false;
  }

  free_dict_data(true);
  // QByteArray, over which the sections are read, counts its bytes in an int.
  if (file.size() > INT_MAX) {
    load_failure_.refuse_whole_file("is too large for a dictionary");
    return false;
  }
  file_ = std::make_shared<FileMapping>();
  if (!file_->map(file.handle(), static_cast<size_t>(file.size()))) {
    load_failure_.refuse_whole_file(std::string("cannot be mapped: ") + std::strerror(errno));
    return false;
  }
  // The mapping keeps the file; its descriptor is no longer needed.
  file.close();
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(file_->data()),
                                             static_cast<int>(file_->size()));
  QBuffer sections(&bytes);
  sections.open(QIODevice::ReadOnly);

  dict_list_ = new (std::nothrow) DictList();
  if (nullptr == dict_list_ || !load_sections(&sections) ||
      !DictVerifier(image_, start_id, end_id, &load_failure_).verify()) {
    free_dict_data(true);
    return false;
  }
  index_first_level();
  return true;
}

bool DictTrie::load_sections(QBuffer *device) {
  if (!SpellingTrie::instance().load(device))
    return load_failure_.refuse("spellings", 0, "truncated or invalid");
  image_.list_offset = static_cast<uint64_t>(device->pos());
  if (!dict_list_->load(device))
    return load_failure_.refuse("lemma list", image_.list_offset, "truncated or inconsistent");
  image_.trie_offset = static_cast<uint64_t>(device->pos());
  if (!load_dict(device))
    return false;
  image_.scores_offset = static_cast<uint64_t>(device->pos());
  if (!UnigramTable::instance().load(device, file_))
    return load_failure_.refuse("unigram scores", image_.scores_offset, "truncated or invalid");
  image_.list = dict_list_;
  image_.first_level = root_;
  image_.first_level_num = lma_node_num_le0_;
  image_.deep_nodes = nodes_ge1_;
  image_.deep_num = lma_node_num_ge1_;
  image_.lemma_ids = lemma_ids_;
  image_.lemma_num = lemma_num_;
  image_.full_id_num = spl_trie_->spelling_count();
  image_.score_slots = UnigramTable::instance().slot_count();
  return true;
}

bool DictTrie::load_dict(QBuffer *device) {
  constexpr char kSection[] = "trie";
  const uint64_t start = image_.trie_offset;
  uint32_t node_num_le0 = 0;
  uint32_t node_num_ge1 = 0;
  uint32_t ids_len = 0;
  uint32_t top_num = 0;
  if (!read_u32(device, &node_num_le0) || !read_u32(device, &node_num_ge1) ||
      !read_u32(device, &ids_len) || !read_u32(device, &top_num))
    return load_failure_.refuse(kSection, start, "the four counts are cut short");
  if (top_num >= ids_len)
    return load_failure_.refuse(kSection, start + 12, "the top lemma count is not below H");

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
  if (spl_trie_->spelling_count() > SpellingTrie::kMaxSpellingCount)
    return load_failure_.refuse("spellings", 0, "more spellings than full ids can number");
  if (!bytes_remain(device, uint64_t{sizeof(LmaNodeLe0)} * lma_node_num_le0_ +
                                uint64_t{sizeof(LmaNodeGe1)} * lma_node_num_ge1_ + lemma_ids_len_))
    return load_failure_.refuse(kSection, start, "the counts ask for more bytes than remain");

  // The first level, a node per spelling, is copied to aligned memory; the
  // deep nodes and the lemma ids stay in the file.
  root_ = allocate_array<LmaNodeLe0>(lma_node_num_le0_);
  splid_le0_pos_ = allocate_array<uint16_t>(buf_size);
  marks_ = allocate_array<ParsingMark>(kMaxMarks * kWideRoomFactor);
  mile_stones_ = allocate_array<MileStone>(kMaxMileStones * kWideRoomFactor);
  reset_milestones(0, 1);
  if (!root_ || !splid_le0_pos_ || !marks_ || !mile_stones_)
    return load_failure_.refuse(kSection, start, "no memory for the nodes");

  if (!read_exact(device, root_, uint64_t{sizeof(LmaNodeLe0)} * lma_node_num_le0_))
    return load_failure_.refuse(kSection, start, "the nodes or lemma ids are cut short");
  const unsigned char *deep_nodes =
      take_in_place(device, uint64_t{sizeof(LmaNodeGe1)} * lma_node_num_ge1_);
  lemma_ids_ = take_in_place(device, lemma_ids_len_);
  if (!deep_nodes || !lemma_ids_)
    return load_failure_.refuse(kSection, start, "the nodes or lemma ids are cut short");
  nodes_ge1_ = FileRecords<LmaNodeGe1>(deep_nodes);
  return true;
}

void DictTrie::index_first_level() {
  // Verified: first-level node k + 1 is the node of full id 30 + k, and the
  // entry one past the last full id is the node count.
  for (uint32_t k = 0; k + 1 < lma_node_num_le0_; ++k)
    splid_le0_pos_[k] = static_cast<uint16_t>(k + 1);
  splid_le0_pos_[lma_node_num_le0_ - 1] = static_cast<uint16_t>(lma_node_num_le0_);
}

}  // namespace ime_pinyin
