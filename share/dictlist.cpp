// SPDX-License-Identifier: MIT
#include "dictlist.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fileload.h"
#include "spellingtrie.h"
#include "unigramtable.h"

namespace ime_pinyin {

namespace {

// A reading packs the full id in the high 11 bits and the half id in the low 5.
constexpr uint16_t kHalfIdBits = 5;
constexpr uint16_t kHalfIdMask = (1 << kHalfIdBits) - 1;

// Unit i of a text at any address.
char16 unit_at(const void *text, size_t i) {
  char16 unit;
  std::memcpy(&unit, static_cast<const unsigned char *>(text) + sizeof(char16) * i, sizeof(unit));
  return unit;
}

int compare_first_unit(const void *a, const void *b) {
  const char16 x = unit_at(a, 0);
  const char16 y = unit_at(b, 0);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// At most n units, stopping where they differ or where a ends.
template <size_t n>
int compare_units(const void *a, const void *b) {
  for (size_t i = 0; i < n; ++i) {
    const char16 x = unit_at(a, i);
    const char16 y = unit_at(b, i);
    if (x != y || 0 == x)
      return static_cast<int>(x) - static_cast<int>(y);
  }
  return 0;
}

}  // namespace

DictList::DictList()
    : spl_trie_(&SpellingTrie::instance()), compare_n_{compare_first_unit, compare_units<2>,
                                                       compare_units<3>,   compare_units<4>,
                                                       compare_units<5>,   compare_units<6>,
                                                       compare_units<7>,   compare_units<8>} {}

DictList::~DictList() {
  release();
}

void DictList::release() {
  std::free(single_hz_);
  std::free(single_splid_);
  single_hz_ = nullptr;
  single_splid_ = nullptr;
  lemma_text_ = FileRecords<char16>();
}

bool DictList::load(QBuffer *device) {
  if (!device)
    return false;
  initialized_ = false;
  if (!read_u32(device, &single_num_) ||
      !read_exact(device, len_start_pos_, sizeof(len_start_pos_)) ||
      !read_exact(device, len_start_id_, sizeof(len_start_id_)))
    return false;
  if (!counts_are_consistent(device))
    return false;

  release();
  single_hz_ = allocate_array<char16>(single_num_);
  single_splid_ = allocate_array<uint16_t>(single_num_);
  if (!single_hz_ || !single_splid_)
    return false;

  if (!read_exact(device, single_hz_, uint64_t{2} * single_num_) ||
      !read_exact(device, single_splid_, uint64_t{2} * single_num_))
    return false;
  const unsigned char *text = take_in_place(device, uint64_t{2} * len_start_pos_[kMaxLemmaLen]);
  if (!text)
    return false;
  lemma_text_ = FileRecords<char16>(text);
  if (!content_is_consistent())
    return false;

  initialized_ = true;
  return true;
}

bool DictList::counts_are_consistent(QBuffer *device) const {
  if (len_start_pos_[0] != 0)
    return false;
  for (uint32_t len = 1; len <= kMaxLemmaLen; ++len) {
    if (len_start_pos_[len] < len_start_pos_[len - 1] ||
        len_start_id_[len] < len_start_id_[len - 1])
      return false;
    // The group of length len holds exactly as many lemmas as its ids number.
    const uint64_t units = len_start_pos_[len] - len_start_pos_[len - 1];
    const uint64_t ids = len_start_id_[len] - len_start_id_[len - 1];
    if (units != ids * len)
      return false;
  }
  return bytes_remain(device,
                      uint64_t{4} * single_num_ + uint64_t{2} * len_start_pos_[kMaxLemmaLen]);
}

bool DictList::content_is_consistent() const {
  // A byte per code unit rather than a bit: the text check reads it once per
  // hanzi of the list, and 64 KiB stay in the cache.
  std::vector<uint8_t> has_reading(0x10000, 0);
  for (uint32_t i = 0; i < single_num_; ++i) {
    if (i > 0 && single_hz_[i] < single_hz_[i - 1])
      return false;
    const uint16_t full_id = single_splid_[i] >> kHalfIdBits;
    const uint16_t half_id = single_splid_[i] & kHalfIdMask;
    if (half_id > kHalfSpellingIdNum || !spl_trie_->is_full_id(full_id) ||
        !spl_trie_->half_matches_full(half_id, full_id))
      return false;
    has_reading[single_hz_[i]] = 1;
  }
  return groups_are_sorted_and_read(has_reading.data());
}

namespace {

// Units first to first + count of a lemma as one number, the first unit in
// the highest bits: numbers compare as the units do, lexicographically. The
// flag of each unit in has_reading is gathered into *all_read.
template <uint32_t first, uint32_t count>
uint64_t units_as_number(const unsigned char *lemma, const uint8_t *has_reading,
                         uint8_t *all_read) {
  uint64_t number = 0;
  for (uint32_t unit = first; unit < first + count; ++unit) {
    const char16 code_unit = unit_at(lemma, unit);
    number = (number << 16) | code_unit;
    *all_read &= has_reading[code_unit];
  }
  return number;
}

// Whether the lemmas of len units in [begin, end) are in ascending order,
// equal neighbours allowed, and every unit has its flag set in has_reading.
// Each lemma is read as two numbers of at most four units, so that a
// comparison takes no branch per unit; the flags are gathered without a
// branch and tested once.
template <uint32_t len>
bool lemmas_ascend_and_read(const unsigned char *begin, const unsigned char *end,
                            const uint8_t *has_reading) {
  constexpr uint32_t kHighUnits = len < 4 ? len : 4;
  constexpr uint32_t kLowUnits = len - kHighUnits;
  if (begin == end)
    return true;
  uint8_t all_read = 1;
  uint64_t prev_high = units_as_number<0, kHighUnits>(begin, has_reading, &all_read);
  uint64_t prev_low = units_as_number<kHighUnits, kLowUnits>(begin, has_reading, &all_read);
  for (const unsigned char *lemma = begin + sizeof(char16) * len; lemma < end;
       lemma += sizeof(char16) * len) {
    const uint64_t high = units_as_number<0, kHighUnits>(lemma, has_reading, &all_read);
    const uint64_t low = units_as_number<kHighUnits, kLowUnits>(lemma, has_reading, &all_read);
    if (high < prev_high || (high == prev_high && low < prev_low))
      return false;
    prev_high = high;
    prev_low = low;
  }
  return 0 != all_read;
}

}  // namespace

bool DictList::groups_are_sorted_and_read(const uint8_t *has_reading) const {
  // Prefix searches need every group in ascending order; recovering a
  // lemma's spellings asks for the readings of each of its hanzi. The groups
  // together are the whole text.
  using GroupCheck = bool (*)(const unsigned char *, const unsigned char *, const uint8_t *);
  static constexpr GroupCheck kChecks[kMaxLemmaLen] = {
      lemmas_ascend_and_read<1>, lemmas_ascend_and_read<2>, lemmas_ascend_and_read<3>,
      lemmas_ascend_and_read<4>, lemmas_ascend_and_read<5>, lemmas_ascend_and_read<6>,
      lemmas_ascend_and_read<7>, lemmas_ascend_and_read<8>};
  for (uint32_t len = 1; len <= kMaxLemmaLen; ++len) {
    if (!kChecks[len - 1](text_at(len_start_pos_[len - 1]), text_at(len_start_pos_[len]),
                          has_reading))
      return false;
  }
  return true;
}

uint16_t DictList::lemma_string_of(LemmaIdType id_lemma, char16 *str_buf, uint16_t str_max) const {
  if (!initialized_ || id_lemma >= len_start_id_[kMaxLemmaLen] || !str_buf || str_max <= 1)
    return 0;
  // Room for the lemma and its terminator.
  for (uint16_t len = 1; len <= kMaxLemmaLen && len < str_max; ++len) {
    if (len_start_id_[len - 1] <= id_lemma && id_lemma < len_start_id_[len]) {
      const uint32_t lemma = len_start_pos_[len - 1] + (id_lemma - len_start_id_[len - 1]) * len;
      std::memcpy(str_buf, text_at(lemma), len * sizeof(char16));
      str_buf[len] = 0;
      return len;
    }
  }
  return 0;
}

uint16_t DictList::spelling_ids_of_hanzi(char16 hanzi, uint16_t half_splid, uint16_t *splids,
                                         uint16_t max_splids) const {
  const char16 *hz_found = static_cast<const char16 *>(
      std::bsearch(&hanzi, single_hz_, single_num_, sizeof(char16), compare_n_[0]));
  MV_CHECK(NULL != hz_found && hanzi == *hz_found);
  while (hz_found > single_hz_ && hanzi == *(hz_found - 1))
    --hz_found;
  const char16 *hz_end = hz_found;
  while (hz_end < single_hz_ + single_num_ && hanzi == *hz_end)
    ++hz_end;

  // A half id that some reading has exactly selects only those readings;
  // otherwise every reading that the half id covers counts.
  bool strict = 0 == half_splid;
  for (const char16 *hz = hz_found; hz < hz_end && !strict; ++hz)
    strict = (single_splid_[hz - single_hz_] & kHalfIdMask) == half_splid;

  uint16_t found_num = 0;
  for (const char16 *hz = hz_found; hz < hz_end; ++hz) {
    const uint16_t reading = single_splid_[hz - single_hz_];
    const uint16_t full_id = reading >> kHalfIdBits;
    if (0 != half_splid) {
      const bool matches = strict ? (reading & kHalfIdMask) == half_splid
                                  : spl_trie_->half_matches_full(half_splid, full_id);
      if (!matches)
        continue;
    }
    MV_CHECK(found_num + 1 < max_splids);
    splids[found_num++] = full_id;
  }
  return found_num;
}

uint32_t DictList::find_first_with_prefix(const char16 *key, uint16_t word_len,
                                          CompareFunction cmp) const {
  if (0 == word_len || word_len > kMaxLemmaLen)
    return kNoPosition;
  const uint32_t group = len_start_pos_[word_len - 1];
  // The first lemma that does not come before the key, found by halving:
  // the lemmas are in text order, and a run of matches may be long.
  size_t low = 0;
  size_t high = (len_start_pos_[word_len] - group) / word_len;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (cmp(key, text_at(group + static_cast<uint32_t>(middle) * word_len)) > 0)
      low = middle + 1;
    else
      high = middle;
  }
  const uint32_t position = group + static_cast<uint32_t>(low) * word_len;
  if (position >= len_start_pos_[word_len] || 0 != cmp(key, text_at(position)))
    return kNoPosition;
  return position;
}

LemmaIdType DictList::id_at_position(uint32_t position, uint16_t word_len) const {
  const size_t offset = position - len_start_pos_[word_len - 1];
  return static_cast<LemmaIdType>(offset / word_len) + len_start_id_[word_len - 1];
}

size_t DictList::predict(const char16 *last_hzs, uint16_t hzs_len, PredictItem *npre_items,
                         size_t npre_max, size_t b4_used) const {
  MV_CHECK(hzs_len <= kMaxPredictSize && hzs_len > 0);
  const CompareFunction cmp = compare_n_[hzs_len - 1];
  const UnigramTable &unigram = UnigramTable::instance();

  // Shortest continuations first; within a length, in text order.
  size_t item_num = 0;
  // Once npre_items is full no later length adds an item: its search is skipped.
  for (uint16_t pre_len = 1; pre_len + hzs_len <= kMaxLemmaLen && item_num < npre_max; ++pre_len) {
    const uint16_t word_len = hzs_len + pre_len;
    const uint32_t group_end = len_start_pos_[word_len];
    for (uint32_t lemma = find_first_with_prefix(last_hzs, word_len, cmp);
         lemma < group_end && 0 == cmp(text_at(lemma), last_hzs) && item_num < npre_max;
         lemma += word_len) {
      PredictItem &item = npre_items[item_num++];
      std::memset(&item, 0, sizeof(item));
      // As far as a zero unit, which is copied too.
      for (uint16_t unit = 0; unit < pre_len; ++unit) {
        item.following[unit] = lemma_text_[lemma + hzs_len + unit];
        if (0 == item.following[unit])
          break;
      }
      item.score = unigram.score(id_at_position(lemma, word_len));
      item.history_len = hzs_len;
    }
  }

  // Drop what the caller already holds just before npre_items.
  if (0 == b4_used)
    return item_num;
  const CompareFunction cmp_following = compare_n_[kMaxPredictSize - 1];
  size_t kept = 0;
  for (size_t i = 0; i < item_num; ++i) {
    bool held = false;
    for (size_t back = 1; back <= b4_used && !held; ++back)
      held = 0 == cmp_following(npre_items[i].following, (npre_items - back)->following);
    if (held)
      continue;
    if (kept != i)
      npre_items[kept] = npre_items[i];
    ++kept;
  }
  return kept;
}

}  // namespace ime_pinyin
