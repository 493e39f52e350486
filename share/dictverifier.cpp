// SPDX-License-Identifier: MIT
#include "dictverifier.h"

#include "tiledtriecheck.h"

namespace ime_pinyin {

namespace {

constexpr char kListSection[] = "lemma list";
constexpr char kTrieSection[] = "trie";
constexpr char kScoreSection[] = "unigram scores";

// Bytes of the trie section before its first-level nodes: four counts.
constexpr uint64_t kTrieHeaderSize = 16;

}  // namespace

bool LoadFailure::refuse(const char *section, uint64_t offset, const std::string &what) {
  if (message_.empty())
    message_ = std::string(section) + " at byte " + std::to_string(offset) + ": " + what;
  return false;
}

bool LoadFailure::refuse_whole_file(const std::string &problem) {
  if (message_.empty())
    message_ = problem;
  return false;
}

DictVerifier::DictVerifier(const DictSections &image, LemmaIdType start_id, LemmaIdType end_id,
                           LoadFailure *failure)
    : image_(image),
      start_id_(start_id),
      end_id_(end_id),
      failure_(failure),
      start_ids_(image.list->len_start_id()),
      max_splid_(kFullSplIdStart + image.first_level_num - 2),
      run_breaks_(0) {}

bool DictVerifier::verify() {
  if (!check_id_ranges() || !check_score_table() || !check_first_level_order())
    return false;
  // A trie laid out as the builder lays it out passes one sequential pass;
  // any other, damaged or laid out otherwise, gets the full check, which
  // names the first invariant that fails.
  if (TiledTrieCheck(image_, max_splid_).holds())
    return true;
  run_breaks_ = PositionSet(image_.lemma_num);
  levels_.assign(image_.deep_num, Level{0});
  return check_first_level_links() && check_deep_nodes();
}

uint64_t DictVerifier::offset_of(NodeRef node) const {
  const uint64_t first_level = image_.trie_offset + kTrieHeaderSize;
  if (!node.deep)
    return first_level + uint64_t{sizeof(LmaNodeLe0)} * node.index;
  return first_level + uint64_t{sizeof(LmaNodeLe0)} * image_.first_level_num +
         uint64_t{sizeof(LmaNodeGe1)} * node.index;
}

bool DictVerifier::refuse_node(NodeRef node, const std::string &what) {
  return failure_->refuse(
      kTrieSection, offset_of(node),
      (node.deep ? "deep node " : "first-level node ") + std::to_string(node.index) + " " + what);
}

bool DictVerifier::refuse_spelling(NodeRef node, uint32_t spl_idx, const char *why) {
  return refuse_node(node, "has spelling id " + std::to_string(spl_idx) + why);
}

bool DictVerifier::refuse_lemmas(uint32_t homo_1st, uint32_t homo_num, uint32_t level,
                                 NodeRef node) {
  const uint64_t last = uint64_t{homo_1st} + homo_num - 1;
  if (last >= image_.lemma_num) {
    return refuse_node(node, "lists lemma entries " + std::to_string(homo_1st) + " to " +
                                 std::to_string(last) + ", beyond the " +
                                 std::to_string(image_.lemma_num) + " entries");
  }
  return refuse_node(node, "lists lemma entries " + std::to_string(homo_1st) + " to " +
                               std::to_string(last) + " that are not all lemmas of " +
                               std::to_string(level) + " hanzi");
}

bool DictVerifier::refuse_sons(uint32_t son_1st, uint32_t son_num, NodeRef parent,
                               const char *why) {
  return refuse_node(parent, "has sons " + std::to_string(son_1st) + " to " +
                                 std::to_string(uint64_t{son_1st} + son_num - 1) + " that " + why);
}

bool DictVerifier::check_id_ranges() {
  if (start_ids_[0] < start_id_ || start_ids_[kMaxLemmaLen] > uint64_t{end_id_} + 1) {
    // D, the start ids, follow the single count and the nine start positions.
    return failure_->refuse(kListSection, image_.list_offset + 40,
                            "lemma ids " + std::to_string(start_ids_[0]) + " to " +
                                std::to_string(start_ids_[kMaxLemmaLen]) +
                                " (exclusive) leave the range " + std::to_string(start_id_) +
                                " to " + std::to_string(end_id_));
  }
  if (image_.lemma_num > uint64_t{end_id_} - start_id_ + 1) {
    return failure_->refuse(
        kTrieSection, image_.trie_offset + 8,
        std::to_string(image_.lemma_num) + " lemma entries are more than the id range holds");
  }
  return true;
}

bool DictVerifier::check_score_table() {
  if (start_ids_[kMaxLemmaLen] <= image_.score_slots)
    return true;
  return failure_->refuse(
      kScoreSection, image_.scores_offset,
      std::to_string(image_.score_slots) + " score slots leave lemma ids without a score");
}

void DictVerifier::mark_run_breaks() {
  // The ids of the current run's length are [run_first, run_first +
  // run_size); an entry outside it breaks the run, and a lemma not in the
  // list starts an empty one.
  LemmaIdType run_first = 0;
  uint32_t run_size = 0;
  const unsigned char *id_bytes = image_.lemma_ids;
  for (uint32_t entry = 0; entry < image_.lemma_num; ++entry, id_bytes += kLemmaIdSize) {
    const LemmaIdType id = id_bytes[0] + (static_cast<LemmaIdType>(id_bytes[1]) << 8) +
                           (static_cast<LemmaIdType>(id_bytes[2]) << 16);
    if (id - run_first < run_size)
      continue;
    const uint16_t len = image_.list->lemma_length_of(id);
    run_first = 0 == len ? 0 : start_ids_[len - 1];
    run_size = 0 == len ? 0 : start_ids_[len] - run_first;
    run_breaks_.insert(entry);
  }
}

bool DictVerifier::check_first_level_order() {
  // The lookups find the node of a full id s at position s - 29 without a search.
  const LmaNodeLe0 *nodes = image_.first_level;
  if (image_.first_level_num != image_.full_id_num + 1) {
    return failure_->refuse(kTrieSection, image_.trie_offset,
                            std::to_string(image_.first_level_num) + " first-level nodes for " +
                                std::to_string(image_.full_id_num) + " spellings and the root");
  }
  if (1 != nodes[0].son_1st_off)
    return refuse_node({false, 0}, "(the root) has sons that do not start at 1");
  for (uint32_t pos = 1; pos < image_.first_level_num; ++pos) {
    if (nodes[pos].spl_idx != kFullSplIdStart + pos - 1)
      return refuse_spelling({false, pos}, nodes[pos].spl_idx, ", not the full id of its place");
  }
  return true;
}

bool DictVerifier::check_first_level_links() {
  const LmaNodeLe0 *nodes = image_.first_level;
  mark_run_breaks();
  for (uint32_t pos = 1; pos < image_.first_level_num; ++pos) {
    const LmaNodeLe0 &node = nodes[pos];
    if (!check_node_lemmas(node.homo_1st_off, node.homo_num, 1, {false, pos}) ||
        !take_sons(node.son_1st_off, node.son_num, 2, {false, pos}))
      return false;
  }
  return true;
}

inline bool DictVerifier::check_deep_node(uint32_t index, uint32_t cursor) {
  const LmaNodeGe1 node = image_.deep_nodes[index];
  const uint32_t level = static_cast<uint32_t>(levels_[index]);
  // The order of the sons is checked against the node before, which is then
  // still in the cache, rather than when the parent takes them, which would
  // read ahead in the file. Node 0, when reached, is a first son.
  if (node.spl_idx < kFullSplIdStart || node.spl_idx > max_splid_)
    return refuse_spelling({true, index}, node.spl_idx, ", not a full id of the table");
  // Most deep nodes end no lemma; their lemma index is not even read.
  if (0 != node.homo_num &&
      !check_node_lemmas(homo_1st_off_of(node), node.homo_num, level, {true, index}))
    return false;
  if (0 == node.son_num)
    return true;
  // Index 0 can only be the first son of a first-level node; no lemma is
  // longer than kMaxLemmaLen.
  const uint32_t son_1st = son_1st_off_of(node);
  if (0 == son_1st || level >= kMaxLemmaLen)
    return refuse_sons(son_1st, node.son_num, {true, index}, "start at 0 or lie below level 8");
  if (!take_sons(son_1st, node.son_num, level + 1, {true, index}))
    return false;
  return son_1st >= cursor || visit_sons_behind(son_1st, son_1st + node.son_num, cursor);
}

bool DictVerifier::visit_sons_behind(uint32_t son_1st, uint32_t son_end, uint32_t cursor) {
  for (uint32_t son = son_1st; son < son_end; ++son) {
    if (!check_deep_node(son, cursor))
      return false;
  }
  return true;
}

bool DictVerifier::check_deep_nodes() {
  // Each deep node must be reached once, from one parent, so that the walk
  // stays linear and the levels are exact. The nodes are visited in file
  // order, which reads them and their lemma entries sequentially; sons that
  // lie behind the scan are visited at once from their parent, depth first.
  const Level *levels = levels_.data();
  for (uint32_t cursor = 0; cursor < image_.deep_num; ++cursor) {
    // A node not reached yet is either reached later from a parent further
    // on, and then visited from it, or never looked up.
    if (Level{0} == levels[cursor])
      continue;
    if (!check_deep_node(cursor, cursor))
      return false;
  }
  return true;
}

}  // namespace ime_pinyin
