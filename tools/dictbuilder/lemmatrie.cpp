// SPDX-License-Identifier: MIT
#include "lemmatrie.h"

#include <algorithm>
#include <numeric>

namespace morvane_dict {

namespace {

using ime_pinyin::LmaNodeGe1;
using ime_pinyin::LmaNodeLe0;

// Lemma indexes ordered by spelling ids, a prefix before its extensions, so
// that the lemmas below any node form one run that begins with the node's own.
// The ids are packed 11 bits each into two words, padded with 0, which sorts
// a prefix first and compares fast.
std::vector<uint32_t> order_by_spellings(const std::vector<TrieLemma> &lemmas) {
  constexpr size_t kIdsPerWord = ime_pinyin::kMaxLemmaLen / 2;
  static_assert(kIdsPerWord * 11 <= 64, "four 11-bit spelling ids fit in a word");
  struct Keyed {
    uint64_t high, low;
    uint32_t index;
    bool operator<(const Keyed &other) const {
      return high != other.high ? high < other.high : low < other.low;
    }
  };
  std::vector<Keyed> keyed;
  keyed.reserve(lemmas.size());
  for (uint32_t i = 0; i < lemmas.size(); ++i) {
    uint64_t words[2] = {0, 0};
    for (size_t level = 0; level < ime_pinyin::kMaxLemmaLen; ++level) {
      const uint64_t id = level < lemmas[i].splids.size() ? lemmas[i].splids[level] : 0;
      words[level / kIdsPerWord] = (words[level / kIdsPerWord] << 11) | id;
    }
    keyed.push_back({words[0], words[1], i});
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<uint32_t> order;
  order.reserve(lemmas.size());
  for (const Keyed &entry : keyed)
    order.push_back(entry.index);
  return order;
}

// A run of the order: the lemmas below one node of the given level.
struct NodeRun {
  uint32_t begin;
  uint32_t end;
  uint32_t level;  // spelling ids shared by the run
};

class RunSplitter {
 public:
  RunSplitter(const std::vector<TrieLemma> &lemmas, const std::vector<uint32_t> &order)
      : lemmas_(lemmas), order_(order) {}

  // End of the lemmas that end at the run's node (they come first).
  uint32_t homophones_end(const NodeRun &run) const {
    uint32_t i = run.begin;
    while (i < run.end && lemmas_[order_[i]].splids.size() == run.level)
      ++i;
    return i;
  }

  // The runs of the sons, in ascending spelling id, after the homophones.
  std::vector<NodeRun> son_runs(const NodeRun &run) const {
    std::vector<NodeRun> sons;
    for (uint32_t i = homophones_end(run); i < run.end;) {
      const uint16_t splid = splid_at(i, run.level);
      uint32_t end = i;
      while (end < run.end && splid_at(end, run.level) == splid)
        ++end;
      sons.push_back({i, end, run.level + 1});
      i = end;
    }
    return sons;
  }

  // The spelling id that leads into the node of a non-empty run.
  uint16_t leading_splid(const NodeRun &run) const { return splid_at(run.begin, run.level - 1); }

  // Lemma indexes of the run's homophones, best rank first.
  std::vector<uint32_t> homophones_by_rank(const NodeRun &run) const {
    std::vector<uint32_t> homophones(order_.begin() + run.begin,
                                     order_.begin() + homophones_end(run));
    std::sort(homophones.begin(), homophones.end(),
              [&](uint32_t a, uint32_t b) { return lemmas_[a].rank < lemmas_[b].rank; });
    return homophones;
  }

  uint32_t best_rank(const NodeRun &run) const {
    uint32_t best = UINT32_MAX;
    for (uint32_t i = run.begin; i < run.end; ++i)
      best = std::min(best, lemmas_[order_[i]].rank);
    return best;
  }

 private:
  uint16_t splid_at(uint32_t position, uint32_t level) const {
    return lemmas_[order_[position]].splids[level];
  }

  const std::vector<TrieLemma> &lemmas_;
  const std::vector<uint32_t> &order_;
};

class LimitEnforcer {
 public:
  LimitEnforcer(const RunSplitter &splitter, const std::vector<uint32_t> &order,
                const BuildLimits &limits, std::vector<bool> *keep)
      : splitter_(splitter), order_(order), limits_(limits), keep_(keep) {}

  void visit(const NodeRun &run) {
    const uint32_t homophone_limit =
        run.level == 1 ? limits_.max_first_level_homophones : limits_.max_deep_homophones;
    const std::vector<uint32_t> homophones = splitter_.homophones_by_rank(run);
    for (size_t i = homophone_limit; i < homophones.size(); ++i)
      drop(homophones[i]);

    std::vector<NodeRun> sons = splitter_.son_runs(run);
    // A first-level node's son count is 16 bits wide, more than there can be spellings.
    if (run.level >= 2 && sons.size() > limits_.max_deep_sons) {
      std::vector<NodeRun> by_rank = sons;
      std::sort(by_rank.begin(), by_rank.end(), [&](const NodeRun &a, const NodeRun &b) {
        return splitter_.best_rank(a) < splitter_.best_rank(b);
      });
      for (size_t i = limits_.max_deep_sons; i < by_rank.size(); ++i) {
        for (uint32_t j = by_rank[i].begin; j < by_rank[i].end; ++j)
          drop(order_[j]);
      }
      by_rank.resize(limits_.max_deep_sons);
      sons = by_rank;
    }
    for (const NodeRun &son : sons)
      visit(son);
  }

  uint32_t dropped() const { return dropped_; }

 private:
  void drop(uint32_t lemma) {
    (*keep_)[lemma] = false;
    ++dropped_;
  }

  const RunSplitter &splitter_;
  const std::vector<uint32_t> &order_;
  const BuildLimits &limits_;
  std::vector<bool> *keep_;
  uint32_t dropped_ = 0;
};

void set_links(LmaNodeLe0 *node, uint32_t son_1st_off, size_t son_num, uint32_t homo_1st_off,
               size_t homo_num) {
  node->son_1st_off = son_1st_off;
  node->son_num = static_cast<uint16_t>(son_num);
  node->homo_1st_off = homo_1st_off;
  node->homo_num = static_cast<uint16_t>(homo_num);
}

void set_links(LmaNodeGe1 *node, uint32_t son_1st_off, size_t son_num, uint32_t homo_1st_off,
               size_t homo_num) {
  ime_pinyin::set_son_1st_off(node, son_1st_off);
  node->son_num = static_cast<uint8_t>(son_num);
  ime_pinyin::set_homo_1st_off(node, homo_1st_off);
  node->homo_num = static_cast<uint8_t>(homo_num);
}

// Fills the trie breadth first: deep nodes are appended level by level, so
// the sons of every node are adjacent and no deep node with sons has its first
// son at index 0.
class TrieLayout {
 public:
  TrieLayout(const RunSplitter &splitter, const std::vector<ime_pinyin::LemmaIdType> &ids)
      : splitter_(splitter), ids_(ids) {}

  // Fills node's links from its run: its lemmas go to the id buffer, its sons
  // to the end of the deep nodes, to be filled later.
  template <typename Node>
  void fill(Node *node, const NodeRun &run) {
    const uint32_t homo_1st_off = static_cast<uint32_t>(trie_.lemma_ids.size());
    const std::vector<uint32_t> homophones = splitter_.homophones_by_rank(run);
    for (uint32_t lemma : homophones)
      trie_.lemma_ids.push_back(ids_[lemma]);
    const uint32_t son_1st_off = static_cast<uint32_t>(trie_.deep.size());
    const std::vector<NodeRun> sons = splitter_.son_runs(run);
    for (const NodeRun &son : sons) {
      LmaNodeGe1 son_node{};
      son_node.spl_idx = splitter_.leading_splid(son);
      trie_.deep.push_back(son_node);
      deep_runs_.push_back(son);
    }
    set_links(node, son_1st_off, sons.size(), homo_1st_off, homophones.size());
  }

  void fill_deep_nodes() {
    for (size_t i = 0; i < trie_.deep.size(); ++i) {
      LmaNodeGe1 node = trie_.deep[i];
      fill(&node, deep_runs_[i]);
      trie_.deep[i] = node;
    }
  }

  LemmaTrie &trie() { return trie_; }

 private:
  const RunSplitter &splitter_;
  const std::vector<ime_pinyin::LemmaIdType> &ids_;
  LemmaTrie trie_;
  std::vector<NodeRun> deep_runs_;  // parallel to trie_.deep
};

}  // namespace

uint32_t drop_beyond_node_limits(const std::vector<TrieLemma> &lemmas, const BuildLimits &limits,
                                 std::vector<bool> *keep) {
  const std::vector<uint32_t> order = order_by_spellings(lemmas);
  const RunSplitter splitter(lemmas, order);
  keep->assign(lemmas.size(), true);
  LimitEnforcer enforcer(splitter, order, limits, keep);
  const NodeRun root{0, static_cast<uint32_t>(order.size()), 0};
  for (const NodeRun &first_level : splitter.son_runs(root))
    enforcer.visit(first_level);
  return enforcer.dropped();
}

LemmaTrie build_lemma_trie(const std::vector<TrieLemma> &lemmas,
                           const std::vector<ime_pinyin::LemmaIdType> &ids,
                           uint32_t spelling_count) {
  const std::vector<uint32_t> order = order_by_spellings(lemmas);
  const RunSplitter splitter(lemmas, order);
  TrieLayout layout(splitter, ids);
  LemmaTrie &trie = layout.trie();

  LmaNodeLe0 root{};
  set_links(&root, 1, spelling_count, 0, 0);
  trie.first_level.push_back(root);

  const NodeRun all{0, static_cast<uint32_t>(order.size()), 0};
  const std::vector<NodeRun> used = splitter.son_runs(all);
  auto next_used = used.begin();
  for (uint32_t i = 0; i < spelling_count; ++i) {
    LmaNodeLe0 node{};
    node.spl_idx = static_cast<uint16_t>(ime_pinyin::kFullSplIdStart + i);
    // A spelling that begins no lemma still gets its node, without sons or lemmas.
    NodeRun run{0, 0, 1};
    if (next_used != used.end() && splitter.leading_splid(*next_used) == node.spl_idx)
      run = *next_used++;
    layout.fill(&node, run);
    trie.first_level.push_back(node);
  }
  layout.fill_deep_nodes();
  return std::move(trie);
}

}  // namespace morvane_dict
