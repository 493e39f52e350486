// SPDX-License-Identifier: MIT
#include "matrixsearch.h"

#include <algorithm>
#include <new>
#include <utility>

#include "dicttrie.h"
#include "itemorder.h"
#include "lpicache.h"
#include "pairmodel.h"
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
constexpr size_t kDmiPoolRecords = MatrixSearch::kDmiPoolSize * DictTrie::kWideRoomFactor;
constexpr size_t kDmiPoolBytes = round_up4(sizeof(DictMatchInfo) * kDmiPoolRecords);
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

// The items of a first step by a half id that are kept, more than
// extend_mtrx_nd tries without a pair model.
constexpr size_t kHalfIdItems = 15;
static_assert(kHalfIdItems >= MatrixSearch::kMaxNodesPerRow, "extend_mtrx_nd tries more items");
// A second step is served from the step cache when it keeps as many items
// as are read.
static_assert(StepCache::kItems >= MatrixSearch::kMaxNodesPerRow &&
                  StepCache::kItems >= MatrixSearch::kPairItemsTried,
              "the step cache keeps every item that is tried");
static_assert(LpiCache::kLpiCacheItems >= kHalfIdItems &&
                  LpiCache::kLpiCacheItems >= MatrixSearch::kPairItemsTried,
              "the cache keeps every item that is tried");

}  // namespace

MatrixSearch::MatrixSearch() : spl_trie_(&SpellingTrie::instance()) {}

MatrixSearch::~MatrixSearch() {
  free_resource();
}

void MatrixSearch::free_resource() {
  for (AtomDictBase *&dict : dicts_.dicts) {
    delete dict;
    dict = nullptr;
  }
  delete spl_parser_;
  delete pair_model_;
  pair_model_ = nullptr;
  items_tried_ = kMaxNodesPerRow;
  delete[] share_buf_;
  spl_parser_ = nullptr;
  share_buf_ = nullptr;
  forget_kept_rows();
  mtrx_nd_pool_ = nullptr;
  dmi_pool_ = nullptr;
  matrix_ = nullptr;
  dep_ = nullptr;
  ready_ = false;
}

bool MatrixSearch::alloc_resource() {
  free_resource();
  dicts_.dicts[kSystemDict] = new (std::nothrow) DictTrie();
  dicts_.dicts[kUserDict] = new (std::nothrow) UserDict();
  spl_parser_ = new (std::nothrow) SpellingParser();
  share_buf_ = new (std::nothrow) uint32_t[kShareBufWords];
  if (nullptr == dicts_.dicts[kSystemDict] || nullptr == dicts_.dicts[kUserDict] ||
      nullptr == spl_parser_ || nullptr == share_buf_)
    return false;

  mtrx_nd_pool_ = carve<MatrixNode>(share_buf_, 0, kMtrxNdPoolSize);
  dmi_pool_ = carve<DictMatchInfo>(share_buf_, kDmiPoolOffset, kDmiPoolRecords);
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
  const bool system_opened =
      dicts_.dicts[kSystemDict]->open_dict(fn_sys_dict, kSysDictIdStart, kSysDictIdEnd);
  system_dict_report_ = dicts_.dicts[kSystemDict]->open_report();
  if (!system_opened)
    return false;
  AtomDictBase *&user_dict = dicts_.dicts[kUserDict];
  const bool user_opened = user_dict->open_dict(fn_usr_dict, kUserDictIdStart, kUserDictIdEnd);
  user_dict_report_ = user_dict->open_report();
  if (user_opened) {
    user_dict->set_others_total(kOthersFreqTotal);
  } else {
    delete user_dict;
    user_dict = nullptr;
  }
  spl_parser_->set_expansion(&expansion_);
  expansion_.clear();
  dmi_pool_limit_ = kDmiPoolSize;
  ready_ = true;
  reset_search();
  return true;
}

bool MatrixSearch::set_spelling_options(uint32_t options) {
  if (!ready_)
    return false;
  expansion_.build(*spl_trie_, options);
  const bool wide = 0 != expansion_.options();
  dmi_pool_limit_ = wide ? kDmiPoolRecords : kDmiPoolSize;
  // alloc_resource made the system dictionary a DictTrie.
  static_cast<DictTrie *>(dicts_.dicts[kSystemDict])->set_wide_room(wide);
  // The kept rows were decoded under the options before.
  forget_kept_rows();
  return reset_search();
}

void MatrixSearch::close() {
  if (nullptr != dicts_.dicts[kUserDict])
    dicts_.dicts[kUserDict]->flush();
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

  for (AtomDictBase *dict : dicts_.dicts) {
    if (nullptr != dict)
      dict->reset_milestones(0, 0);
  }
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
    for (size_t d = 0; d < kDictNum; ++d) {
      if (nullptr != dicts_.dicts[d])
        dicts_.dicts[d]->reset_milestones(static_cast<uint16_t>(row), first.dict_handles[d]);
    }
  }
  rewind_to_row(row);
  return true;
}

void MatrixSearch::forget_kept_rows() {
  kept_rows_.forget();
  saved_rows_.valid = false;
}

void MatrixSearch::save_kept_rows() {
  saved_rows_.valid = false;
  const uint32_t rows = kept_rows_.rows();
  if (!ready_ || 0 == rows)
    return;
  // Rows 1 to rows are complete in the pools, each a run after the one
  // before: the last one ends both runs.
  const MatrixRow &last = matrix_[rows];
  std::copy(letters_, letters_ + kMaxRowNum, saved_rows_.letters);
  saved_rows_.kept = kept_rows_;
  saved_rows_.rows.assign(matrix_, matrix_ + rows + 1);
  saved_rows_.nodes.assign(mtrx_nd_pool_, mtrx_nd_pool_ + last.mtrx_nd_pos + last.mtrx_nd_num);
  saved_rows_.dmis.assign(dmi_pool_, dmi_pool_ + last.dmi_pos + last.dmi_num);
  static_cast<const DictTrie *>(dicts_.dicts[kSystemDict])
      ->copy_milestones(kept_rows_.row_state(rows, kSystemDict), &saved_rows_.milestones);
  saved_rows_.valid = true;
}

bool MatrixSearch::restore_kept_rows() {
  if (!ready_ || !saved_rows_.valid)
    return false;
  std::copy(saved_rows_.letters, saved_rows_.letters + kMaxRowNum, letters_);
  kept_rows_ = saved_rows_.kept;
  std::copy(saved_rows_.rows.begin(), saved_rows_.rows.end(), matrix_);
  std::copy(saved_rows_.nodes.begin(), saved_rows_.nodes.end(), mtrx_nd_pool_);
  std::copy(saved_rows_.dmis.begin(), saved_rows_.dmis.end(), dmi_pool_);
  static_cast<DictTrie *>(dicts_.dicts[kSystemDict])->put_back_milestones(saved_rows_.milestones);
  // What the last search left is overwritten: the decoder holds nothing.
  return reset_search();
}

void MatrixSearch::rewind_to_row(uint32_t row) {
  const MatrixRow &kept = matrix_[row];
  decoded_len_ = row;
  dmi_pool_used_ = kept.dmi_pos + kept.dmi_num;
  mtrx_nd_pool_used_ = kept.mtrx_nd_pos + kept.mtrx_nd_num;
}

uint32_t MatrixSearch::search(const char *py, uint32_t py_len) {
  failing_letter_ = kNoFailingLetter;
  if (!ready_ || nullptr == py)
    return 0;
  claim_lemma_cache();
  const uint32_t n = std::min(py_len, kMaxLetters);
  const uint32_t first_row = take_over_rows(py, n);
  std::copy(py + first_row, py + n, letters_ + first_row);
  letters_[n] = 0;
  spl_parser_->set_input(letters_);

  const uint32_t decoded = decode_letters(first_row);
  trace_best_path();
  cut_to_max_spellings(n);
  prepare_candidates();
  kept_rows_.finish(decoded_len_, dicts_);
  return decoded;
}

void MatrixSearch::claim_lemma_cache() {
  // Its items are those of both dictionaries as they were when it was
  // filled; a reload that is due counts as a change.
  bool unchanged = true;
  for (size_t d = 0; d < kDictNum; ++d) {
    if (nullptr != dicts_.dicts[d] && !dicts_.dicts[d]->unchanged_since(cache_snapshots_[d]))
      unchanged = false;
  }
  LpiCache::instance().claim(this, unchanged);
  if (unchanged)
    return;
  for (size_t d = 0; d < kDictNum; ++d) {
    if (nullptr != dicts_.dicts[d])
      cache_snapshots_[d] = dicts_.dicts[d]->snapshot();
  }
}

uint32_t MatrixSearch::take_over_rows(const char *py, uint32_t n) {
  const bool after_reset = 0 == decoded_len_;
  reset_search_to(shared_letters(py, letters_, std::min(decoded_len_, n)));
  if (!after_reset) {
    kept_rows_.forget();
    return decoded_len_;
  }
  const uint32_t taken = kept_rows_.take_back(letters_, py, n, dicts_);
  if (0 != taken)
    rewind_to_row(taken);
  return taken;
}

uint32_t MatrixSearch::decode_letters(uint32_t from) {
  uint32_t i = from;
  for (; 0 != letters_[i]; ++i) {
    const char ch = letters_[i];
    if (!(SpellingParser::is_spelling_letter(ch) || '\'' == ch) ||
        dmi_pool_used_ >= dmi_pool_limit_)
      break;
    open_row();
    // Left set if an engine failure escapes while the letter is decoded.
    failing_letter_ = i;
    if (!decode_letter())
      break;
    kept_rows_.note_row(decoded_len_, dicts_);
  }
  failing_letter_ = kNoFailingLetter;
  // The letter that stopped the loop, and those after it, stay undecoded.
  decoded_len_ = i;
  return i;
}

void MatrixSearch::open_row() {
  ++decoded_len_;
  MatrixRow &row = matrix_[decoded_len_];
  row.mtrx_nd_pos = mtrx_nd_pool_used_;
  row.dmi_pos = dmi_pool_used_;
  row.mtrx_nd_num = 0;
  row.dmi_num = 0;
  row.dmi_has_full_id = 0;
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
    const uint16_t splid = spl_parser_->span_id(begin, len, &span_is_prefix);
    if (span_is_prefix)
      is_prefix = true;
    if (0 == splid)
      continue;
    const bool end_split = !SpellingParser::is_spelling_letter(letters_[pos - 1]);
    // A correction id never reaches a dictionary: only what it corrects to does.
    if (!expansion_.is_correction_id(splid))
      extend_span(begin, len, splid, 0, end_split, &longest_ext);
    size_t alternative_num = 0;
    const SpellingAlternative *alternatives = expansion_.alternatives(splid, &alternative_num);
    for (size_t k = 0; k < alternative_num; ++k)
      extend_span(begin, len, alternatives[k].id, alternatives[k].changes, end_split, &longest_ext);
  }
  mtrx_nd_pool_used_ += row.mtrx_nd_num;
  // A letter without nodes stays while it may begin a spelling.
  return row.mtrx_nd_num > 0 || is_prefix;
}

void MatrixSearch::extend_span(uint16_t begin, uint16_t len, uint16_t splid, uint8_t changes,
                               bool end_split, uint16_t *longest_ext) {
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
    const auto chain_changes = static_cast<uint8_t>(changes + (nullptr != dmi ? dmi->changes : 0));
    if (chain_changes > SpellingExpansion::kMaxChanges)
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

    const uint16_t added = extend_dmi(dep_, dmi, chain_changes);
    if (0 != added) {
      row.dmi_num += added;
      dmi_pool_used_ += added;
      if (!is_half)
        row.dmi_has_full_id = 1;
    }
    if (0 == ext_num_)
      continue;
    // With a pair model, extend_mtrx_nd_by_pairs finds them when it first needs them.
    item_heads_found_ = false;

    // The completed lemmas begin where the whole chain begins.
    uint16_t oldrow = begin;
    if (nullptr != dmi) {
      MV_CHECK(oldrow >= dmi->splstr_len);
      oldrow -= dmi->splstr_len;
    }
    const MatrixRow &lemma_start = matrix_[oldrow];
    for (uint16_t m = 0; m < lemma_start.mtrx_nd_num; ++m) {
      const bool later_may_enter = extend_mtrx_nd(
          mtrx_nd_pool_ + lemma_start.mtrx_nd_pos + m, ext_items_, ext_num_, dmi_pool_used_ - added,
          pos, static_cast<float>(chain_changes * SpellingExpansion::kChangePenalty));
      if (0 == *longest_ext)
        *longest_ext = len;
      if (!later_may_enter)
        break;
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

inline bool MatrixSearch::extend_in_dicts(const DictExtArgs *dep, const DictMatchInfo *dmi_s,
                                          size_t keep, MileStoneHandle *handles) {
  bool matched = false;
  // Items the dictionaries offered within the buffer's room; of the system
  // dictionary's, only the best keep are taken.
  size_t offered = 0;
  ext_items_in_order_ = true;
  for (size_t d = 0; d < kDictNum; ++d) {
    AtomDictBase *dict = dicts_.dicts[d];
    // A chain goes on only in the dictionaries that matched it so far.
    if (nullptr == dict || (nullptr != dmi_s && 0 == dmi_s->dict_handles[d]))
      continue;
    const MileStoneHandle from_handle = nullptr != dmi_s ? dmi_s->dict_handles[d] : 0;
    size_t count = 0;
    LpiItem *const items = ext_items_ + ext_num_;
    const size_t room = kMaxLpiItems - offered;
    // alloc_resource made the system dictionary a DictTrie.
    handles[d] = kSystemDict == d ? static_cast<DictTrie *>(dict)->extend_keeping_best(
                                        from_handle, dep, items, room, keep, &count)
                                  : dict->extend_by_step(from_handle, dep, items, room, &count);
    // A first step always matches in the system dictionary, whose first
    // level has a node for every full spelling: no handle means that its
    // milestones are full.
    if (kSystemDict == d && nullptr == dmi_s)
      MV_CHECK(0 != handles[kSystemDict]);
    if (0 != handles[d]) {
      offered += count;
      ext_num_ += static_cast<uint32_t>(kSystemDict == d ? std::min(count, keep) : count);
      if (kSystemDict != d && 0 != count)
        ext_items_in_order_ = false;
      matched = true;
    }
  }
  return matched;
}

inline size_t MatrixSearch::items_read(uint16_t splid, bool first_step) const {
  return first_step && spl_trie_->is_half_id(splid) ? kHalfIdItems : items_tried_;
}

inline void MatrixSearch::keep_best_items(uint16_t splid, bool first_step) {
  LpiCache &cache = LpiCache::instance();
  // Only a match starting at the root may take its items from the cache:
  // they depend on the spelling alone.
  if (first_step && cache.is_cached(splid)) {
    ext_num_ = static_cast<uint32_t>(cache.get(splid, ext_items_, kMaxLpiItems));
    return;
  }
  if (0 == ext_num_)
    return;
  // Only the best items are ever read: extend_mtrx_nd tries at most
  // items_tried_ of any step, the items of a first step by a half id are
  // kHalfIdItems, and the items are replaced by the next extension's.
  // Sorting just that prefix gives the same first items as sorting them all,
  // the order being total; the cache keeps that prefix. The system
  // dictionary gave its best ones only, the user dictionary's follow them.
  const size_t used = std::min<size_t>(ext_num_, items_read(splid, first_step));
  if (!ext_items_in_order_)
    select_smallest(ext_items_, ext_items_ + used, ext_items_ + ext_num_, ByScore());
  if (first_step && splid < LpiCache::kLpiCacheIds)
    ext_num_ = static_cast<uint32_t>(cache.put(splid, ext_items_, used));
}

uint16_t MatrixSearch::extend_dmi(DictExtArgs *dep, DictMatchInfo *dmi_s, uint8_t changes) {
  // Cleared first: a caller must never see the items of an earlier extension.
  ext_num_ = 0;
  if (dmi_pool_used_ >= dmi_pool_limit_)
    return 0;

  const uint16_t splid = dep->splids[dep->splids_extended];
  const bool first_step = nullptr == dmi_s;
  MileStoneHandle handles[kDictNum] = {0, 0};
  uint16_t added = 0;
  if (extend_in_dicts(dep, dmi_s, items_read(splid, first_step), handles) &&
      dmi_pool_used_ < dmi_pool_limit_) {
    const bool full = spl_trie_->is_full_id(splid);
    if (first_step) {
      fill_dmi(dmi_pool_ + dmi_pool_used_, handles, kNoDmi, splid, 1, dep->splid_end_split,
               dep->ext_len, full, changes);
    } else {
      fill_dmi(dmi_pool_ + dmi_pool_used_, handles, static_cast<uint16_t>(dmi_s - dmi_pool_), splid,
               dmi_s->dict_level + 1, dep->splid_end_split, dmi_s->splstr_len + dep->ext_len,
               full && dmi_s->all_full_id, changes);
    }
    added = 1;
  }
  keep_best_items(splid, first_step);
  return added;
}

void MatrixSearch::fill_dmi(DictMatchInfo *dmi, const MileStoneHandle *handles, uint16_t dmi_fr,
                            uint16_t spl_id, uint16_t dict_level, bool splid_end_split,
                            uint16_t splstr_len, bool all_full_id, uint8_t changes) {
  dmi->dict_handles[0] = handles[0];
  dmi->dict_handles[1] = handles[1];
  dmi->dmi_fr = dmi_fr;
  dmi->spl_id = spl_id;
  dmi->dict_level = dict_level & 0x7F;
  dmi->splid_end_split = splid_end_split ? 1 : 0;
  dmi->splstr_len = splstr_len & 0x7F;
  dmi->all_full_id = all_full_id ? 1 : 0;
  dmi->changes = changes & 0x3;
}

inline bool MatrixSearch::extend_mtrx_nd(MatrixNode *mtrx_nd, const LpiItem *lpi_items,
                                         size_t lpi_num, uint16_t dmi_fr, uint16_t res_row,
                                         float penalty) {
  MV_CHECK(NULL != mtrx_nd);
  MatrixRow &row = matrix_[res_row];
  row.mtrx_nd_fixed = nullptr;
  // Keeping kMaxNodesPerRow slots free guarantees the row never runs past the pool.
  if (mtrx_nd_pool_used_ >= kMtrxNdPoolSize - kMaxNodesPerRow)
    return false;
  if (nullptr != pair_model_)
    return extend_mtrx_nd_by_pairs(mtrx_nd, lpi_items, lpi_num, dmi_fr, res_row, penalty);

  // At most kMaxNodesPerRow items are used, for the root as for any other
  // node: the items ascend by score, so once that many have been tried, each
  // either sits in the row, which is then full of nodes no worse than any
  // later item, or was refused by a full row whose worst node is no worse.
  // Either way no later item could enter the row.
  const size_t item_num = std::min<size_t>(lpi_num, kMaxNodesPerRow);

  MatrixNode *nodes = mtrx_nd_pool_ + row.mtrx_nd_pos;
  // The row's node count, held here while nodes are written: the nodes'
  // fields could alias it. The pool's room was checked above: the row is
  // the last one opened, at the pool's end, with kMaxNodesPerRow slots free.
  uint16_t num = row.mtrx_nd_num;
  bool later_may_enter = true;
  for (size_t pos = 0; pos < item_num; ++pos) {
    const float score = extended_score(*mtrx_nd, lpi_items[pos]) + penalty;
    // The items come by ascending score: none after this one can come close.
    if (pos > 0 && num > 0 && static_cast<double>(score) - kPruneScoreGap > nodes[0].score)
      break;
    // A full row whose worst node is no worse refuses the item, unchanged:
    // every later item scores no lower and is refused too. So is every item
    // from a node no better when this is the node's first.
    if (kMaxNodesPerRow == num && !(nodes[num - 1].score > score)) {
      later_may_enter = pos > 0;
      break;
    }

    // Insertion into the row, which stays in ascending score order; a node
    // pushed to the sixth place falls out, and an equal score goes after.
    uint16_t slot = num;
    while (slot > 0 && nodes[slot - 1].score > score) {
      if (slot < kMaxNodesPerRow)
        nodes[slot] = nodes[slot - 1];
      --slot;
    }
    MatrixNode &node = nodes[slot];
    node.id = lpi_items[pos].id;
    node.score = score;
    node.from = mtrx_nd;
    node.dmi_fr = dmi_fr;
    node.step = res_row;
    if (num < kMaxNodesPerRow)
      ++num;
  }
  row.mtrx_nd_num = num;
  return later_may_enter;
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

  // With spelling options the candidates come from the spellings as typed
  // and their changed readings, whichever of them the path took.
  uint16_t typed[kMaxLemmaLen];
  const bool with_options = 0 != expansion_.options();
  if (with_options)
    typed_spelling_ids(fixed_hzs_, size_max, typed);
  const uint16_t *splids = with_options ? typed : spl_id_ + fixed_hzs_;

  // Longest lemmas first; the sentence is left out of the first group with items.
  candidates_.clear();
  for (uint32_t size = size_max; size >= 1; --size) {
    // Changed readings for the longest lemmas and the short ones a partial
    // pick takes; the lengths between keep their exact readings only.
    const bool with_changes = with_options && (size == size_max || size <= kMaxShortLemmaLen);
    if (0 != candidates_.add_group(dicts_, splids, static_cast<uint16_t>(size), sentence,
                                   with_changes ? &expansion_ : nullptr))
      sentence = nullptr;
  }
}

void MatrixSearch::typed_spelling_ids(uint32_t first, uint32_t num, uint16_t *typed) {
  for (uint32_t k = 0; k < num; ++k) {
    const uint16_t start = spl_start_[first + k];
    bool is_pre = false;
    const uint16_t splid = spl_parser_->single_id(
        letters_ + start, static_cast<uint16_t>(spl_start_[first + k + 1] - start), &is_pre);
    typed[k] = 0 != splid ? splid : spl_id_[first + k];
  }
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
    const uint16_t len = dicts_.lemma_text(ids[--id_num], text, kLemmaStrBufLen);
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
  return candidates_.size() + 1;
}

char16 *MatrixSearch::get_candidate(uint32_t cand_id, char16 *cand_str, uint32_t max_len,
                                    uint16_t *length) {
  if (!ready_ || 0 == decoded_len_ || nullptr == cand_str)
    return nullptr;
  if (0 == cand_id || 0 == candidates_.size())
    return build_sentence(cand_str, max_len, length);
  if (cand_id > candidates_.size())
    return nullptr;
  const uint16_t text_len = candidates_.text(dicts_, cand_id - 1, cand_str, max_len);
  if (nullptr != length)
    *length = text_len;
  return 0 != text_len ? cand_str : nullptr;
}

uint32_t MatrixSearch::get_lemma_candidates(uint32_t cand_id, uint32_t count, char16 *texts,
                                            uint16_t *lengths) {
  if (!ready_ || 0 == decoded_len_ || 0 == cand_id || cand_id > candidates_.size())
    return 0;
  const uint32_t num = std::min(count, candidates_.size() - cand_id + 1);
  candidates_.texts(dicts_, cand_id - 1, num, texts, lengths);
  return num;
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

uint32_t MatrixSearch::candidate_lemmas(uint32_t cand_id, LemmaIdType *ids, uint16_t *spelling_ends,
                                        uint32_t max) {
  if (!ready_ || 0 == decoded_len_ || cand_id >= candidate_count())
    return 0;
  if (0 == cand_id || 0 == candidates_.size()) {
    uint32_t n = 0;
    for (uint32_t k = fixed_lmas_; k < lma_id_num_ && n < max; ++k, ++n) {
      ids[n] = lma_id_[k];
      spelling_ends[n] = static_cast<uint16_t>(lma_start_[k + 1] - fixed_hzs_);
    }
    return n;
  }
  if (0 == max)
    return 0;
  const LpiItem &item = candidates_.item(cand_id - 1);
  ids[0] = item.id;
  spelling_ends[0] = item.lma_len;
  return 1;
}

uint32_t MatrixSearch::path_spellings(uint16_t *splids, uint16_t *starts, uint32_t max) const {
  if (!ready_ || 0 == decoded_len_ || spl_id_num_ < fixed_hzs_)
    return 0;
  const uint32_t n = std::min(spl_id_num_ - fixed_hzs_, max);
  for (uint32_t k = 0; k <= n; ++k) {
    if (k < n)
      splids[k] = spl_id_[fixed_hzs_ + k];
    starts[k] = spl_start_[fixed_hzs_ + k];
  }
  return n;
}

}  // namespace ime_pinyin
