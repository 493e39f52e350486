// SPDX-License-Identifier: MIT
#include "matrixsearch.h"

#include <algorithm>
#include <new>
#include <utility>

#include "atomdictbase.h"
#include "dicttrie.h"
#include "lpicache.h"
#include "spellingparser.h"
#include "spellingtrie.h"
#include "unigramtable.h"
#include "userdict.h"
#include "utf16.h"

namespace ime_pinyin {

namespace {

// The share buffer holds, back to back, the node pool, the match pool, the
// rows and the extension record, each rounded up to a multiple of 4 bytes.
constexpr size_t round_up4(size_t bytes) {
  return (bytes + 3) / 4 * 4;
}

constexpr size_t kNodePoolBytes = round_up4(sizeof(MatrixNode) * MatrixSearch::kMtrxNdPoolSize);
constexpr size_t kDmiPoolBytes = round_up4(sizeof(DictMatchInfo) * MatrixSearch::kDmiPoolSize);
constexpr size_t kRowsBytes = round_up4(sizeof(MatrixRow) * kMaxRowNum);
constexpr size_t kDepBytes = round_up4(sizeof(DictExtArgs));

constexpr size_t kDmiPoolOffset = kNodePoolBytes;
constexpr size_t kRowsOffset = kDmiPoolOffset + kDmiPoolBytes;
constexpr size_t kDepOffset = kRowsOffset + kRowsBytes;
constexpr size_t kShareBufWords = (kDepOffset + kDepBytes) / sizeof(uint32_t);

// The buffer comes from new[], aligned for every fundamental type; each array
// must then start at an offset that suits its own alignment.
static_assert(kDmiPoolOffset % alignof(DictMatchInfo) == 0, "match pool misaligned");
static_assert(kRowsOffset % alignof(MatrixRow) == 0, "rows misaligned (they hold pointers)");
static_assert(kDepOffset % alignof(DictExtArgs) == 0, "extension record misaligned");

// Starts the lifetime of count default-initialised objects at the offset;
// nothing is cleared.
template <typename T>
T *carve(void *base, size_t offset, size_t count) {
  T *first = reinterpret_cast<T *>(static_cast<unsigned char *>(base) + offset);
  for (size_t i = 0; i < count; ++i)
    new (first + i) T;
  return first;
}

// The frequency total that the user dictionary compares its own counts with.
constexpr size_t kOthersFreqTotal = UnigramTable::kSystemFreqTotal;

// The items of a cached extension that are ever read: those the cache
// keeps, which are more than extend_mtrx_nd takes.
constexpr size_t kCachedLpiItems = LpiCache::kLpiCacheItems;
static_assert(kCachedLpiItems >= MatrixSearch::kMaxNodesPerRow, "extend_mtrx_nd reads more items");

// Sort orders. Every order is total (ties broken by the lemma id), so that
// std::sort, which needs no extra memory, gives reproducible results. They are
// function objects rather than functions so that the sorts can inline them.
struct ByScore {
  bool operator()(const LpiItem &a, const LpiItem &b) const {
    if (a.score != b.score)
      return a.score < b.score;
    return a.id < b.id;
  }
};

// Ascending score per hanzi; at equal cost per hanzi the longer lemma first.
struct ByScorePerHanzi {
  bool operator()(const LpiItem &a, const LpiItem &b) const {
    const uint32_t cost_a = static_cast<uint32_t>(a.score) * b.lma_len;
    const uint32_t cost_b = static_cast<uint32_t>(b.score) * a.lma_len;
    if (cost_a != cost_b)
      return cost_a < cost_b;
    if (a.lma_len != b.lma_len)
      return a.lma_len > b.lma_len;
    return a.id < b.id;
  }
};

// Equal texts are ordered by descending score, so that the walk that keeps
// the lower score of each later copy ends with the lowest of the run.
struct ByText {
  bool operator()(const LpiStrItem &a, const LpiStrItem &b) const {
    const int diff = u16_compare(a.str, b.str);
    if (diff != 0)
      return diff < 0;
    if (a.lpi.score != b.lpi.score)
      return a.lpi.score > b.lpi.score;
    return a.lpi.id < b.lpi.id;
  }
};

// Puts the middle - first smallest items of [first, last) at the front in
// ascending order, the others behind them in some order: the front that
// std::partial_sort makes, by insertion instead of a heap. An extension wants
// at most 15 of its items, and most items are refused by one comparison with
// the largest one kept.
template <typename Order>
void select_smallest(LpiItem *first, LpiItem *middle, LpiItem *last, Order order) {
  if (first == middle)
    return;
  auto insert = [first, order](LpiItem *hole, const LpiItem &item) {
    while (hole > first && order(item, *(hole - 1))) {
      *hole = *(hole - 1);
      --hole;
    }
    *hole = item;
  };
  for (LpiItem *next = first + 1; next < middle; ++next)
    insert(next, LpiItem(*next));
  for (LpiItem *next = middle; next < last; ++next) {
    if (!order(*next, *(middle - 1)))
      continue;
    const LpiItem item = *next;
    // The largest kept item moves behind the front, into the place it leaves.
    *next = *(middle - 1);
    insert(middle - 1, item);
  }
}

bool is_single_hanzi(const char16 *text, char16 hanzi) {
  return nullptr != text && text[0] == hanzi && 0 == text[1];
}

}  // namespace

MatrixSearch::MatrixSearch() : spl_trie_(&SpellingTrie::instance()) {}

MatrixSearch::~MatrixSearch() {
  free_resource();
}

void MatrixSearch::free_resource() {
  delete dict_trie_;
  delete user_dict_;
  delete spl_parser_;
  delete[] share_buf_;
  dict_trie_ = nullptr;
  user_dict_ = nullptr;
  spl_parser_ = nullptr;
  share_buf_ = nullptr;
  kept_rows_ = 0;
  mtrx_nd_pool_ = nullptr;
  dmi_pool_ = nullptr;
  matrix_ = nullptr;
  dep_ = nullptr;
  ready_ = false;
}

bool MatrixSearch::alloc_resource() {
  free_resource();
  dict_trie_ = new (std::nothrow) DictTrie();
  user_dict_ = new (std::nothrow) UserDict();
  spl_parser_ = new (std::nothrow) SpellingParser();
  share_buf_ = new (std::nothrow) uint32_t[kShareBufWords];
  if (nullptr == dict_trie_ || nullptr == user_dict_ || nullptr == spl_parser_ ||
      nullptr == share_buf_)
    return false;

  mtrx_nd_pool_ = carve<MatrixNode>(share_buf_, 0, kMtrxNdPoolSize);
  dmi_pool_ = carve<DictMatchInfo>(share_buf_, kDmiPoolOffset, kDmiPoolSize);
  matrix_ = carve<MatrixRow>(share_buf_, kRowsOffset, kMaxRowNum);
  dep_ = carve<DictExtArgs>(share_buf_, kDepOffset, 1);
  // Only row 0 ever carries a fixed node; the others start without one.
  for (uint32_t row = 1; row < kMaxRowNum; ++row)
    matrix_[row].mtrx_nd_fixed = nullptr;
  return true;
}

bool MatrixSearch::init(const char *fn_sys_dict, const char *fn_usr_dict) {
  if (nullptr == fn_sys_dict || nullptr == fn_usr_dict)
    return false;
  if (!alloc_resource())
    return false;
  if (!dict_trie_->open_dict(fn_sys_dict, kSysDictIdStart, kSysDictIdEnd))
    return false;
  if (user_dict_->open_dict(fn_usr_dict, kUserDictIdStart, kUserDictIdEnd)) {
    user_dict_->set_others_total(kOthersFreqTotal);
  } else {
    delete user_dict_;
    user_dict_ = nullptr;
  }
  ready_ = true;
  reset_search();
  return true;
}

void MatrixSearch::close() {
  if (nullptr != user_dict_)
    user_dict_->flush();
  free_resource();
}

void MatrixSearch::set_max_lengths(uint32_t max_spelling_len, uint32_t max_hanzi_len) {
  if (0 != max_spelling_len)
    max_spelling_len_ = max_spelling_len;
  if (0 != max_hanzi_len)
    max_hanzi_len_ = max_hanzi_len;
}

bool MatrixSearch::reset_search() {
  if (!ready_)
    return false;
  decoded_len_ = 0;
  dmi_pool_used_ = 0;

  MatrixNode *root = mtrx_nd_pool_;
  root->id = 0;
  root->score = 0;
  root->from = nullptr;
  root->dmi_fr = kNoDmi;
  root->step = 0;
  mtrx_nd_pool_used_ = 1;

  MatrixRow &row0 = matrix_[0];
  row0.mtrx_nd_pos = 0;
  row0.mtrx_nd_num = 1;
  row0.dmi_pos = 0;
  row0.dmi_num = 0;
  row0.dmi_has_full_id = 1;
  row0.mtrx_nd_fixed = root;

  lma_start_[0] = 0;
  spl_start_[0] = 0;
  fixed_lmas_ = 0;
  fixed_hzs_ = 0;

  dict_trie_->reset_milestones(0, 0);
  if (nullptr != user_dict_)
    user_dict_->reset_milestones(0, 0);
  return true;
}

bool MatrixSearch::reset_search_to(uint32_t row) {
  if (!ready_ || row > decoded_len_ || row >= kMaxRowNum)
    return false;
  if (0 == row)
    return reset_search();

  // The milestones made for the rows after this one go with those rows.
  if (row < decoded_len_ && matrix_[row + 1].dmi_num > 0) {
    const DictMatchInfo &first = dmi_pool_[matrix_[row + 1].dmi_pos];
    dict_trie_->reset_milestones(static_cast<uint16_t>(row), first.dict_handles[0]);
    if (nullptr != user_dict_)
      user_dict_->reset_milestones(static_cast<uint16_t>(row), first.dict_handles[1]);
  }
  const MatrixRow &kept = matrix_[row];
  decoded_len_ = row;
  dmi_pool_used_ = kept.dmi_pos + kept.dmi_num;
  mtrx_nd_pool_used_ = kept.mtrx_nd_pos + kept.mtrx_nd_num;
  return true;
}

uint32_t MatrixSearch::search(const char *py, uint32_t py_len) {
  if (!ready_ || nullptr == py)
    return 0;
  uint32_t n = std::min(py_len, kMaxLetters);

  // Rows of the prefix shared with the previous input stay.
  const bool from_row0 = 0 == decoded_len_;
  const UserDictTime user_loaded = nullptr != user_dict_ ? user_dict_->load_time() : UserDictTime{};
  const UserDictState user_state = nullptr != user_dict_ ? user_dict_->state() : kUserDictClosed;
  uint32_t p = 0;
  while (p < decoded_len_ && p < n && 0 != py[p] && py[p] == letters_[p])
    ++p;
  reset_search_to(p);
  if (from_row0)
    p = restore_kept_rows(py, n);
  // Rows about to be decoded again are no longer kept; an engine failure
  // below leaves none.
  kept_rows_ = 0;
  std::copy(py + p, py + n, letters_ + p);
  letters_[n] = 0;

  uint32_t i = p;
  for (; 0 != letters_[i]; ++i) {
    const char ch = letters_[i];
    if (!(SpellingParser::is_spelling_letter(ch) || '\'' == ch) || dmi_pool_used_ >= kDmiPoolSize)
      break;
    // Open the row after this letter (row i + 1) at the current ends of both pools.
    ++decoded_len_;
    MatrixRow &row = matrix_[decoded_len_];
    row.mtrx_nd_pos = mtrx_nd_pool_used_;
    row.dmi_pos = dmi_pool_used_;
    row.mtrx_nd_num = 0;
    row.dmi_num = 0;
    row.dmi_has_full_id = 0;
    if (!decode_letter())
      break;
    row_milestones_[decoded_len_] = dict_trie_->milestone_counts();
  }
  // The letter that stopped the loop, and those after it, stay undecoded.
  decoded_len_ = i;

  trace_best_path();
  cut_to_max_spellings(n);
  prepare_candidates();
  // Rows made after rows taken over without a reset may rest on milestones
  // that a rewind could not give back exactly, and rows made before the user
  // dictionary reloaded on other lemmas; only a search from row 0 on one
  // version of the user dictionary leaves rows to take back.
  const bool user_reloaded =
      nullptr != user_dict_ &&
      (is_later(user_dict_->load_time(), user_loaded) || user_dict_->state() != user_state);
  if (from_row0 && !user_reloaded)
    kept_rows_ = decoded_len_;
  return i;
}

uint32_t MatrixSearch::restore_kept_rows(const char *py, uint32_t n) {
  // Decoding a row reads the letters up to it, the rows before it, the
  // dictionaries and the pool counters. The kept rows have the same letters,
  // the dictionaries are unchanged unless the user dictionary is about to
  // reload, and the counters are those recorded when each row was done, so
  // the rows are what decoding them again would make. The lemma cache
  // changes nothing: it serves the same first items a lookup would sort.
  if (nullptr != user_dict_ && user_dict_->reload_due())
    return 0;
  uint32_t p = 0;
  while (p < kept_rows_ && p < n && 0 != py[p] && py[p] == letters_[p])
    ++p;
  if (0 == p)
    return 0;
  const MatrixRow &kept = matrix_[p];
  decoded_len_ = p;
  dmi_pool_used_ = kept.dmi_pos + kept.dmi_num;
  mtrx_nd_pool_used_ = kept.mtrx_nd_pos + kept.mtrx_nd_num;
  dict_trie_->restore_milestone_counts(row_milestones_[p]);
  return p;
}

void MatrixSearch::cut_to_max_spellings(uint32_t letter_num) {
  // A cut that ends inside a spelling leaves no path at all; cutting then
  // goes on to the next row that ends one, instead of losing every candidate.
  const bool too_long = spl_id_num_ > kMaxPathSpellings;
  while (spl_id_num_ > kMaxPathSpellings || (too_long && 0 == spl_id_num_ && letter_num > 0)) {
    --letter_num;
    // Refused while letter_num is beyond the decoded letters: only undecoded ones go.
    reset_search_to(letter_num);
    letters_[letter_num] = 0;
    trace_best_path();
  }
}

bool MatrixSearch::decode_letter() {
  const uint16_t pos = static_cast<uint16_t>(decoded_len_);
  MatrixRow &row = matrix_[pos];
  row.mtrx_nd_num = 0;
  uint16_t longest_ext = 0;
  bool is_prefix = false;
  const uint16_t fixed_row = spl_start_[fixed_hzs_];

  // Longer spans first; once one has made nodes, shorter spans only extend
  // rows that hold a full-spelling match.
  for (uint16_t len = kMaxSpanLen; len >= 1; --len) {
    if (len > pos - fixed_row)
      continue;
    const uint16_t begin = pos - len;
    if (len >= 2 && 0 != longest_ext && !matrix_[begin].dmi_has_full_id)
      break;
    if (0 == matrix_[begin].mtrx_nd_num)
      continue;
    bool span_is_prefix = false;
    const uint16_t splid = spl_parser_->single_id(letters_ + begin, len, &span_is_prefix);
    if (span_is_prefix)
      is_prefix = true;
    if (0 == splid)
      continue;
    const bool end_split = !SpellingParser::is_spelling_letter(letters_[pos - 1]);
    extend_span(begin, len, splid, end_split, &longest_ext);
  }
  mtrx_nd_pool_used_ += row.mtrx_nd_num;
  // A letter without nodes stays while it may begin a spelling.
  return row.mtrx_nd_num > 0 || is_prefix;
}

void MatrixSearch::extend_span(uint16_t begin, uint16_t len, uint16_t splid, bool end_split,
                               uint16_t *longest_ext) {
  const uint16_t pos = static_cast<uint16_t>(decoded_len_);
  MatrixRow &row = matrix_[pos];
  const MatrixRow &from_row = matrix_[begin];
  const bool is_half = spl_trie_->is_half_id(splid);

  // Every match record of the row in pool order, then the root (no record).
  for (uint16_t k = 0; k <= from_row.dmi_num; ++k) {
    DictMatchInfo *dmi = k < from_row.dmi_num ? dmi_pool_ + from_row.dmi_pos + k : nullptr;
    if (*longest_ext > len) {
      if (nullptr == dmi && !from_row.dmi_has_full_id)
        continue;
      if (nullptr != dmi && spl_trie_->is_half_id(dmi->spl_id))
        continue;
    }
    if (nullptr != dmi && dmi->dict_level >= kMaxLemmaLen)
      continue;

    fill_chain_splids(dmi);
    dep_->splids[dep_->splids_extended] = splid;
    dep_->ext_len = len;
    dep_->splid_end_split = end_split;
    dep_->id_start = splid;
    dep_->id_num = 1;
    if (is_half) {
      dep_->id_num = spl_trie_->half_to_full(splid, &dep_->id_start);
      MV_CHECK(dep_->id_num > 0);
    }

    const uint16_t added = extend_dmi(dep_, dmi);
    if (0 != added) {
      row.dmi_num += added;
      dmi_pool_used_ += added;
      if (!is_half)
        row.dmi_has_full_id = 1;
    }
    if (0 == lpi_total_)
      continue;

    // The completed lemmas begin where the whole chain begins.
    uint16_t oldrow = begin;
    if (nullptr != dmi) {
      MV_CHECK(oldrow >= dmi->splstr_len);
      oldrow -= dmi->splstr_len;
    }
    const MatrixRow &lemma_start = matrix_[oldrow];
    for (uint16_t m = 0; m < lemma_start.mtrx_nd_num; ++m) {
      extend_mtrx_nd(mtrx_nd_pool_ + lemma_start.mtrx_nd_pos + m, lpi_items_, lpi_total_,
                     dmi_pool_used_ - added, pos);
      if (0 == *longest_ext)
        *longest_ext = len;
    }
  }
}

void MatrixSearch::fill_chain_splids(const DictMatchInfo *dmi_s) {
  dep_->splids_extended = 0;
  if (nullptr == dmi_s)
    return;
  // The chain runs backwards through dmi_fr; its ids go to the front of splids.
  uint16_t prev_ids_num = dmi_s->dict_level;
  const DictMatchInfo *dmi = dmi_s;
  while (prev_ids_num > 0) {
    --prev_ids_num;
    dep_->splids[prev_ids_num] = dmi->spl_id;
    if (kNoDmi == dmi->dmi_fr)
      break;
    dmi = dmi_pool_ + dmi->dmi_fr;
  }
  MV_CHECK(0 == prev_ids_num);
  dep_->splids_extended = dmi_s->dict_level;
}

uint16_t MatrixSearch::extend_dmi(DictExtArgs *dep, DictMatchInfo *dmi_s) {
  // Cleared first: a caller must never see the items of an earlier extension.
  lpi_total_ = 0;
  if (dmi_pool_used_ >= kDmiPoolSize)
    return 0;

  const uint16_t splid = dep->splids[dep->splids_extended];
  // Only a match starting at the root may take its items from the cache.
  const bool cached = 0 == dep->splids_extended && LpiCache::instance().is_cached(splid);

  MileStoneHandle from_handles[2] = {0, 0};
  if (nullptr != dmi_s)
    std::copy(dmi_s->dict_handles, dmi_s->dict_handles + 2, from_handles);
  MileStoneHandle handles[2] = {0, 0};

  if (nullptr == dmi_s || 0 != from_handles[0]) {
    size_t count = 0;
    handles[0] = dict_trie_->extend_by_step(from_handles[0], dep, lpi_items_, kMaxLpiItems, &count);
    if (0 != handles[0])
      lpi_total_ = static_cast<uint32_t>(count);
    if (nullptr == dmi_s)
      MV_CHECK(0 != handles[0]);
  }
  if (nullptr != user_dict_ && (nullptr == dmi_s || 0 != from_handles[1])) {
    size_t count = 0;
    handles[1] = user_dict_->extend_by_step(from_handles[1], dep, lpi_items_ + lpi_total_,
                                            kMaxLpiItems - lpi_total_, &count);
    if (0 != handles[1])
      lpi_total_ += static_cast<uint32_t>(count);
  }

  uint16_t added = 0;
  if ((0 != handles[0] || 0 != handles[1]) && dmi_pool_used_ < kDmiPoolSize) {
    const bool full = spl_trie_->is_full_id(splid);
    if (nullptr == dmi_s) {
      fill_dmi(dmi_pool_ + dmi_pool_used_, handles, kNoDmi, splid, 1, dep->splid_end_split,
               dep->ext_len, full);
    } else {
      fill_dmi(dmi_pool_ + dmi_pool_used_, handles, static_cast<uint16_t>(dmi_s - dmi_pool_), splid,
               dmi_s->dict_level + 1, dep->splid_end_split, dmi_s->splstr_len + dep->ext_len,
               full && dmi_s->all_full_id);
    }
    added = 1;
  }

  LpiCache &cache = LpiCache::instance();
  if (!cached) {
    if (0 == lpi_total_)
      return added;
    // Only the best items are ever read: the cache keeps kLpiCacheItems of a
    // first step by a half id, extend_mtrx_nd uses at most kMaxNodesPerRow of
    // any step, and the items are replaced by the candidate list before the
    // search ends. Sorting just that prefix gives the same first items as
    // sorting them all, the order being total.
    const bool to_cache = nullptr == dmi_s && spl_trie_->is_half_id(splid);
    const size_t read = to_cache ? kCachedLpiItems : kMaxNodesPerRow;
    const size_t used = std::min<size_t>(lpi_total_, read);
    select_smallest(lpi_items_, lpi_items_ + used, lpi_items_ + lpi_total_, ByScore());
    if (to_cache)
      lpi_total_ = static_cast<uint32_t>(cache.put(splid, lpi_items_, lpi_total_));
  } else {
    MV_CHECK(spl_trie_->is_half_id(splid));
    lpi_total_ = static_cast<uint32_t>(cache.get(splid, lpi_items_, kMaxLpiItems));
  }
  return added;
}

void MatrixSearch::fill_dmi(DictMatchInfo *dmi, const MileStoneHandle *handles, uint16_t dmi_fr,
                            uint16_t spl_id, uint16_t dict_level, bool splid_end_split,
                            uint16_t splstr_len, bool all_full_id) {
  dmi->dict_handles[0] = handles[0];
  dmi->dict_handles[1] = handles[1];
  dmi->dmi_fr = dmi_fr;
  dmi->spl_id = spl_id;
  dmi->dict_level = dict_level & 0x7F;
  dmi->splid_end_split = splid_end_split ? 1 : 0;
  dmi->splstr_len = splstr_len & 0x7F;
  dmi->all_full_id = all_full_id ? 1 : 0;
}

uint16_t MatrixSearch::extend_mtrx_nd(MatrixNode *mtrx_nd, const LpiItem *lpi_items, size_t lpi_num,
                                      uint16_t dmi_fr, uint16_t res_row) {
  MV_CHECK(NULL != mtrx_nd);
  MatrixRow &row = matrix_[res_row];
  row.mtrx_nd_fixed = nullptr;
  // Keeping kMaxNodesPerRow slots free guarantees the row never runs past the pool.
  if (mtrx_nd_pool_used_ >= kMtrxNdPoolSize - kMaxNodesPerRow)
    return 0;

  // At most kMaxNodesPerRow items are used, for the root as for any other
  // node: the items ascend by score, so once that many have been tried, each
  // either sits in the row, which is then full of nodes no worse than any
  // later item, or was refused by a full row whose worst node is no worse.
  // Either way no later item could enter the row.
  const size_t item_num = std::min<size_t>(lpi_num, kMaxNodesPerRow);

  MatrixNode *nodes = mtrx_nd_pool_ + row.mtrx_nd_pos;
  for (size_t pos = 0; pos < item_num; ++pos) {
    const float score = lpi_items[pos].score + mtrx_nd->score;
    // The items come by ascending score: none after this one can come close.
    if (pos > 0 && row.mtrx_nd_num > 0 &&
        static_cast<double>(score) - kPruneScoreGap > nodes[0].score)
      break;

    // Insertion into the row, which stays in ascending score order; a node
    // pushed to the sixth place falls out, and an equal score goes after.
    uint16_t slot = row.mtrx_nd_num;
    while (slot > 0 && nodes[slot - 1].score > score) {
      if (slot < kMaxNodesPerRow)
        nodes[slot] = nodes[slot - 1];
      --slot;
    }
    const bool passed_one = slot < row.mtrx_nd_num;
    const bool room =
        row.mtrx_nd_num < kMaxNodesPerRow && row.mtrx_nd_pos + row.mtrx_nd_num < kMtrxNdPoolSize;
    // Refused, with the row unchanged: every later item scores no lower and
    // is refused too.
    if (!passed_one && !room)
      break;
    MatrixNode &node = nodes[slot];
    node.id = lpi_items[pos].id;
    node.score = score;
    node.from = mtrx_nd;
    node.dmi_fr = dmi_fr;
    node.step = res_row;
    if (row.mtrx_nd_num < kMaxNodesPerRow)
      ++row.mtrx_nd_num;
  }
  return row.mtrx_nd_num;
}

bool MatrixSearch::has_full_path() const {
  return decoded_len_ > 0 && matrix_[decoded_len_].mtrx_nd_num > 0;
}

void MatrixSearch::trace_best_path() {
  lma_id_num_ = 0;
  spl_id_num_ = 0;
  lma_start_[0] = 0;
  spl_start_[0] = 0;
  if (!ready_ || !has_full_path())
    return;

  lma_id_num_ = fixed_lmas_;
  spl_id_num_ = fixed_hzs_;
  lma_start_[fixed_lmas_] = static_cast<uint16_t>(fixed_hzs_);

  // From the best node of the last row back to the root: every lemma, and
  // every spelling of its match chain, last first.
  const MatrixNode *node = mtrx_nd_pool_ + matrix_[decoded_len_].mtrx_nd_pos;
  while (nullptr != node->from) {
    const DictMatchInfo *last = dmi_pool_ + node->dmi_fr;
    const DictMatchInfo *dmi = last;
    while (true) {
      spl_start_[spl_id_num_ + 1] = node->step - (last->splstr_len - dmi->splstr_len);
      spl_id_[spl_id_num_] = dmi->spl_id;
      ++spl_id_num_;
      if (kNoDmi == dmi->dmi_fr)
        break;
      dmi = dmi_pool_ + dmi->dmi_fr;
    }
    lma_start_[lma_id_num_ + 1] = static_cast<uint16_t>(spl_id_num_);
    lma_id_[lma_id_num_] = node->id;
    ++lma_id_num_;
    node = node->from;
  }
  reverse_collected_path();

  // The fixed prefix ends at the last spelling boundary that carries a fixed node.
  fixed_hzs_ = 0;
  for (uint32_t k = spl_id_num_; k >= 1; --k) {
    if (nullptr != matrix_[spl_start_[k]].mtrx_nd_fixed) {
      fixed_hzs_ = k;
      break;
    }
  }
}

void MatrixSearch::reverse_collected_path() {
  std::reverse(spl_id_ + fixed_hzs_, spl_id_ + spl_id_num_);
  std::reverse(spl_start_ + fixed_hzs_ + 1, spl_start_ + spl_id_num_ + 1);
  for (uint32_t pos = fixed_lmas_; pos < (lma_id_num_ + fixed_lmas_) / 2; ++pos) {
    MV_CHECK(lma_id_num_ + fixed_lmas_ - pos - 1 >= pos);
    std::swap(lma_id_[pos], lma_id_[lma_id_num_ + fixed_lmas_ - pos - 1]);
  }
  // The entries held spellings counted from the end; mirrored, they become
  // the first spelling of each lemma in input order.
  std::reverse(lma_start_ + fixed_lmas_, lma_start_ + lma_id_num_ + 1);
  for (uint32_t k = fixed_lmas_; k <= lma_id_num_; ++k)
    lma_start_[k] = static_cast<uint16_t>(spl_id_num_ + fixed_hzs_ - lma_start_[k]);
}

void MatrixSearch::prepare_candidates() {
  const uint32_t size_max = std::min<uint32_t>(kMaxLemmaLen, spl_id_num_ - fixed_hzs_);
  char16 sentence_buf[kLemmaStrBufLen];
  const char16 *sentence = build_sentence(sentence_buf, kLemmaStrBufLen, nullptr);

  // Longest lemmas first; the sentence is excluded from the first group with items.
  lpi_total_ = 0;
  first_group_end_ = 0;
  for (uint32_t size = size_max; size >= 1; --size) {
    const uint32_t num =
        collect_lemma_items(spl_id_ + fixed_hzs_, static_cast<uint16_t>(size),
                            lpi_items_ + lpi_total_, kMaxLpiItems - lpi_total_, sentence);
    if (0 != num) {
      lpi_total_ += num;
      sentence = nullptr;
    }
    if (size == size_max)
      first_group_end_ = lpi_total_;
  }
  // The order is made as candidates are read (order_candidates_to).
  ordered_end_ = 0;
}

namespace {

// Sorts [first, last) just far enough that [first, middle) holds, in order,
// what a sort of the whole range would put there.
template <typename Order>
void sort_prefix(LpiItem *first, LpiItem *middle, LpiItem *last, Order order) {
  if (middle == last)
    std::sort(first, last, order);
  else
    std::partial_sort(first, middle, last, order);
}

// Candidates ordered at least at the first read, a page and more.
constexpr uint32_t kMinOrderedItems = 16;

}  // namespace

void MatrixSearch::order_candidates_to(uint32_t end) {
  if (end <= ordered_end_)
    return;
  // Twice as many as before at least: reading the list page by page then
  // costs no more than sorting it once.
  end = std::min(lpi_total_, std::max({end, 2 * ordered_end_, kMinOrderedItems}));
  // Both orders are total and the items distinct, so each next part of a
  // group is the smallest of what the group has left, in order.
  if (ordered_end_ < first_group_end_) {
    const uint32_t group_part_end = std::min(end, first_group_end_);
    sort_prefix(lpi_items_ + ordered_end_, lpi_items_ + group_part_end,
                lpi_items_ + first_group_end_, ByScore());
    ordered_end_ = group_part_end;
  }
  if (end > ordered_end_) {
    sort_prefix(lpi_items_ + ordered_end_, lpi_items_ + end, lpi_items_ + lpi_total_,
                ByScorePerHanzi());
    ordered_end_ = end;
  }
}

uint32_t MatrixSearch::collect_lemma_items(const uint16_t *splids, uint16_t splid_num,
                                           LpiItem *lma_buf, size_t max_lma_buf,
                                           const char16 *pfullsent) {
  if (splid_num > kMaxLemmaLen)
    return 0;
  size_t num = dict_trie_->lookup_lemmas(splids, splid_num, lma_buf, max_lma_buf);
  if (nullptr != user_dict_)
    num += user_dict_->lookup_lemmas(splids, splid_num, lma_buf + num, max_lma_buf - num);
  if (0 == num)
    return 0;

  if (splid_num > 1)
    num = dedup_by_text(lma_buf, num, max_lma_buf, pfullsent);
  else
    num = dedup_by_hanzi(lma_buf, num, pfullsent);
  return static_cast<uint32_t>(num);
}

size_t MatrixSearch::dedup_by_text(LpiItem *lma_buf, size_t num, size_t max_lma_buf,
                                   const char16 *pfullsent) {
  // The records go to the free tail after the items; those that do not fit are dropped.
  const size_t fit = (max_lma_buf - num) * sizeof(LpiItem) / sizeof(LpiStrItem);
  const size_t rec_num = std::min(num, fit);
  LpiStrItem *records = carve<LpiStrItem>(lma_buf + num, 0, rec_num);
  for (size_t i = 0; i < rec_num; ++i) {
    records[i].lpi = lma_buf[i];
    records[i].str[0] = 0;
    get_lemma_text(lma_buf[i].id, records[i].str, kLemmaStrBufLen);
  }
  std::sort(records, records + rec_num, ByText());

  size_t remain_num = 0;
  for (size_t pos = 0; pos < rec_num; ++pos) {
    const bool is_sentence = nullptr != pfullsent && 0 == u16_compare(records[pos].str, pfullsent);
    if (pos > 0 && 0 == u16_compare(records[pos].str, records[pos - 1].str)) {
      if (is_sentence)
        continue;
      if (records[pos].lpi.score < records[pos - 1].lpi.score) {
        MV_CHECK(remain_num > 0);
        lma_buf[remain_num - 1] = records[pos].lpi;
      }
      continue;
    }
    if (is_sentence)
      continue;
    lma_buf[remain_num] = records[pos].lpi;
    ++remain_num;
  }
  return remain_num;
}

size_t MatrixSearch::dedup_by_hanzi(LpiItem *lma_buf, size_t num, const char16 *pfullsent) {
  // Kept for each hanzi: the item of the lowest score, of those the lowest
  // id, which is what a walk over the items sorted by hanzi and descending
  // score keeps; nothing for the sentence's hanzi. The candidate list is
  // sorted by a total order afterwards, so the order of the kept items does
  // not matter, and a table by hanzi finds them in one pass instead of a sort.
  static_assert(kDedupSlots >= 2 * kMaxLpiItems, "the table stays at most half full");
  MV_CHECK(num <= kMaxLpiItems);
  uint32_t slot_bits = 6;
  while ((size_t{1} << slot_bits) < 2 * num)
    ++slot_bits;
  const size_t slot_mask = (size_t{1} << slot_bits) - 1;
  uint16_t kept_at[kDedupSlots];  // position + 1 of the item kept for a hanzi; 0 when free
  std::fill_n(kept_at, slot_mask + 1, 0);

  // In place: a kept item moves to position remain_num, never past pos.
  size_t remain_num = 0;
  for (size_t pos = 0; pos < num; ++pos) {
    LpiItem item = lma_buf[pos];
    item.hanzi = lemma_hanzi(item.id);
    if (is_single_hanzi(pfullsent, item.hanzi))
      continue;
    size_t slot = (item.hanzi * 2654435761u >> (32 - slot_bits)) & slot_mask;
    while (0 != kept_at[slot] && lma_buf[kept_at[slot] - 1].hanzi != item.hanzi)
      slot = (slot + 1) & slot_mask;
    if (0 == kept_at[slot]) {
      lma_buf[remain_num] = item;
      kept_at[slot] = static_cast<uint16_t>(++remain_num);
      continue;
    }
    LpiItem &kept = lma_buf[kept_at[slot] - 1];
    if (item.score < kept.score || (item.score == kept.score && item.id < kept.id))
      kept = item;
  }
  return remain_num;
}

char16 MatrixSearch::lemma_hanzi(LemmaIdType id_lemma) {
  if (id_lemma >= kSysDictIdStart && id_lemma <= kSysDictIdEnd)
    return dict_trie_->lemma_hanzi(id_lemma);
  char16 text[2] = {0, 0};
  get_lemma_text(id_lemma, text, 2);
  return text[0];
}

uint16_t MatrixSearch::get_lemma_text(LemmaIdType id_lemma, char16 *str_buf, uint16_t str_max) {
  if (id_lemma >= kSysDictIdStart && id_lemma <= kSysDictIdEnd)
    return dict_trie_->lemma_string(id_lemma, str_buf, str_max);
  if (id_lemma >= kUserDictIdStart && id_lemma <= kUserDictIdEnd) {
    if (nullptr != user_dict_)
      return user_dict_->lemma_string(id_lemma, str_buf, str_max);
    if (str_max > 0)
      str_buf[0] = 0;
  }
  return 0;
}

char16 *MatrixSearch::build_sentence(char16 *buf, uint32_t buf_len, uint16_t *text_len) {
  if (!has_full_path())
    return nullptr;

  // The path's lemma ids, collected from the end; the root is left out.
  LemmaIdType ids[kMaxRowNum];
  uint32_t id_num = 0;
  for (const MatrixNode *node = mtrx_nd_pool_ + matrix_[decoded_len_].mtrx_nd_pos;
       nullptr != node->from; node = node->from)
    ids[id_num++] = node->id;

  uint32_t pos = 0;
  while (id_num > 0) {
    char16 text[kLemmaStrBufLen];
    const uint16_t len = get_lemma_text(ids[--id_num], text, kLemmaStrBufLen);
    // Room for the text and the terminator.
    if (0 == len || buf_len - pos <= len)
      return nullptr;
    u16_copy_n(buf + pos, text, len);
    pos += len;
  }
  if (nullptr != text_len)
    *text_len = static_cast<uint16_t>(pos);
  buf[pos] = 0;
  return buf;
}

uint32_t MatrixSearch::candidate_count() {
  if (!ready_ || !has_full_path())
    return 0;
  return lpi_total_ + 1;
}

char16 *MatrixSearch::get_candidate(uint32_t cand_id, char16 *cand_str, uint32_t max_len) {
  if (!ready_ || 0 == decoded_len_ || nullptr == cand_str)
    return nullptr;
  if (0 == cand_id || 0 == lpi_total_)
    return build_sentence(cand_str, max_len, nullptr);
  if (cand_id > lpi_total_)
    return nullptr;

  order_candidates_to(cand_id);
  const LpiItem &item = lpi_items_[cand_id - 1];
  char16 text[kLemmaStrBufLen] = {item.hanzi};
  uint16_t text_len = item.lma_len;
  if (item.lma_len > 1)
    text_len = get_lemma_text(item.id, text, kLemmaStrBufLen);
  if (0 == text_len || text_len >= max_len)
    return nullptr;
  u16_copy_n(cand_str, text, text_len);
  cand_str[text_len] = 0;
  return cand_str;
}

uint32_t MatrixSearch::fixed_length() {
  if (!ready_ || 0 == decoded_len_)
    return 0;
  return fixed_hzs_;
}

const char *MatrixSearch::decoded_letters(uint32_t *decoded_len) {
  if (!ready_ || nullptr == decoded_len)
    return nullptr;
  *decoded_len = decoded_len_;
  return letters_;
}

}  // namespace ime_pinyin
