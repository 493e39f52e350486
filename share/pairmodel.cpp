// SPDX-License-Identifier: MIT
#include "pairmodel.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "bytehash.h"
#include "regularfile.h"

namespace ime_pinyin {

namespace {

uint32_t u32_at(const unsigned char *bytes) {
  uint32_t value;
  std::memcpy(&value, bytes, sizeof(value));
  return value;
}

uint64_t u64_at(const unsigned char *bytes) {
  uint64_t value;
  std::memcpy(&value, bytes, sizeof(value));
  return value;
}

uint16_t u16_at(const unsigned char *bytes) {
  uint16_t value;
  std::memcpy(&value, bytes, sizeof(value));
  return value;
}

constexpr size_t round_up4(size_t bytes) {
  return (bytes + 3) / 4 * 4;
}

constexpr size_t round_up2(size_t bytes) {
  return (bytes + 1) / 2 * 2;
}

// Header fields, by offset.
constexpr size_t kVersionAt = 8;
constexpr size_t kSlotCountAt = 12;
constexpr size_t kFingerprintAt = 16;
constexpr size_t kWordCountAt = 24;
constexpr size_t kPairCountAt = 28;
constexpr size_t kChecksumAt = 32;
constexpr size_t kCostTablesAt = PairModel::kHeaderBytes;
constexpr size_t kCostTableBytes = PairModel::kCodeCount * sizeof(uint16_t);

// The hanzi of the hanzi part are 16-bit, and the hanzi count marks "none".
constexpr uint32_t kMaxHanzi = UINT16_MAX;

// True when every entry of the array is at most limit.
template <typename Value>
bool all_at_most(const Value *values, size_t count, uint32_t limit) {
  uint32_t largest = 0;
  for (size_t i = 0; i < count; ++i)
    largest = std::max<uint32_t>(largest, values[i]);
  return largest <= limit;
}

// True when the ranges of count consecutive entries start at 0, never
// decrease and end at total, with the entries count and count + 1 both total.
bool ranges_cover(const uint32_t *first, uint32_t count, uint32_t total, const char **problem,
                  const char *not_covered, const char *out_of_order) {
  if (0 != first[0] || first[count] != total || first[count + 1] != total) {
    *problem = not_covered;
    return false;
  }
  for (uint32_t k = 0; k < count; ++k) {
    if (first[k] > first[k + 1]) {
      *problem = out_of_order;
      return false;
    }
  }
  return true;
}

}  // namespace

constexpr char PairModel::kMagic[8];

PairModelLayout pair_model_layout(uint32_t slot_count, uint32_t word_count, uint32_t pair_count,
                                  uint32_t hanzi_count, uint32_t hanzi_pair_count) {
  PairModelLayout layout;
  layout.head_offset = kCostTablesAt + 2 * kCostTableBytes;
  layout.tail_offset = layout.head_offset + size_t{slot_count} * 4;
  layout.first_pair_offset = layout.tail_offset + size_t{slot_count} * 4;
  layout.backoff_code_offset = layout.first_pair_offset + (size_t{word_count} + 2) * 4;
  layout.right_word_offset = round_up4(layout.backoff_code_offset + word_count);
  layout.pair_code_offset = layout.right_word_offset + size_t{pair_count} * 4;
  layout.hanzi_counts_offset = round_up4(layout.pair_code_offset + pair_count);
  layout.hanzi_cost_table_offset = layout.hanzi_counts_offset + 8;
  layout.hanzi_first_offset = layout.hanzi_cost_table_offset + kCostTableBytes;
  layout.hanzi_last_offset = layout.hanzi_first_offset + size_t{slot_count} * 2;
  layout.hanzi_first_pair_offset = round_up4(layout.hanzi_last_offset + size_t{slot_count} * 2);
  layout.hanzi_backoff_code_offset = layout.hanzi_first_pair_offset + (size_t{hanzi_count} + 2) * 4;
  layout.hanzi_right_offset = round_up2(layout.hanzi_backoff_code_offset + hanzi_count);
  layout.hanzi_code_offset = layout.hanzi_right_offset + size_t{hanzi_pair_count} * 2;
  layout.file_size = layout.hanzi_code_offset + hanzi_pair_count;
  return layout;
}

PairModel::~PairModel() {
  close();
}

void PairModel::close() {
  if (file_.isOpen())
    file_.close();  // unmaps too
  file_problem_ = QStringLiteral("no file was checked");
  header_read_ = false;
  built_for_fingerprint_ = 0;
  built_for_slots_ = 0;
  bound_ = false;
  size_ = 0;
  slot_count_ = 0;
  word_count_ = 0;
  pair_count_ = 0;
  hanzi_count_ = 0;
  head_ = nullptr;
  tail_ = nullptr;
  first_pair_ = nullptr;
  backoff_codes_ = nullptr;
  right_words_ = nullptr;
  pair_codes_ = nullptr;
  hanzi_first_ = nullptr;
  hanzi_last_ = nullptr;
  hanzi_first_pair_ = nullptr;
  hanzi_backoff_codes_ = nullptr;
  hanzi_right_ = nullptr;
  hanzi_codes_ = nullptr;
  lowest_.reset();
  lowest_hanzi_.reset();
}

bool PairModel::open(const char *path, uint64_t dict_fingerprint, uint32_t lemma_slots,
                     QString *why) {
  check_file(path);
  return bind(dict_fingerprint, lemma_slots, why);
}

void PairModel::check_file(const char *path) {
  close();
  std::string not_open;
  if (!open_regular_file(path, &file_, &not_open)) {
    file_problem_ = QStringLiteral("it ") + QString::fromStdString(not_open);
    return;
  }
  size_ = static_cast<size_t>(file_.size());
  const unsigned char *bytes = size_ >= kHeaderBytes ? file_.map(0, file_.size()) : nullptr;
  const char *problem = nullptr == bytes ? (size_ < kHeaderBytes ? "it is shorter than its header"
                                                                 : "it cannot be mapped")
                                         : check_and_set(bytes);
  if (nullptr == problem)
    file_problem_.clear();
  else
    file_problem_ = QString::fromUtf8(problem);
}

bool PairModel::bind(uint64_t dict_fingerprint, uint32_t lemma_slots, QString *why) {
  const bool other_dictionary = header_read_ && (built_for_fingerprint_ != dict_fingerprint ||
                                                 built_for_slots_ != lemma_slots);
  if (!other_dictionary && file_problem_.isEmpty()) {
    bound_ = true;
    return true;
  }
  *why = other_dictionary ? QStringLiteral("it was built for another system dictionary")
                          : file_problem_;
  close();
  return false;
}

const char *PairModel::check_and_set(const unsigned char *bytes) {
  if (0 != std::memcmp(bytes, kMagic, sizeof(kMagic)))
    return "it is not a pair model (wrong magic)";
  if (u32_at(bytes + kVersionAt) != kVersion)
    return "it has an unknown version";
  const uint32_t slot_count = u32_at(bytes + kSlotCountAt);
  header_read_ = true;
  built_for_fingerprint_ = u64_at(bytes + kFingerprintAt);
  built_for_slots_ = slot_count;
  const uint32_t word_count = u32_at(bytes + kWordCountAt);
  const uint32_t pair_count = u32_at(bytes + kPairCountAt);
  // The counts are 32-bit, so the layout cannot overflow a 64-bit size;
  // word_count + 2 entries must fit 32 bits too.
  if (word_count > UINT32_MAX - 2)
    return "its word count is too large";
  // The hanzi counts lie after the word part, whose size the header gives.
  const size_t hanzi_counts_at =
      pair_model_layout(slot_count, word_count, pair_count, 0, 0).hanzi_counts_offset;
  if (hanzi_counts_at + 8 > size_)
    return "its size does not match its counts (truncated or damaged)";
  const uint32_t hanzi_count = u32_at(bytes + hanzi_counts_at);
  const uint32_t hanzi_pair_count = u32_at(bytes + hanzi_counts_at + 4);
  if (hanzi_count > kMaxHanzi - 1)
    return "its hanzi count is too large";
  const PairModelLayout layout =
      pair_model_layout(slot_count, word_count, pair_count, hanzi_count, hanzi_pair_count);
  if (layout.file_size != size_)
    return "its size does not match its counts (truncated or damaged)";
  if (hash_bytes(bytes + kHeaderBytes, size_ - kHeaderBytes) != u64_at(bytes + kChecksumAt))
    return "its checksum does not match (damaged)";

  const uint32_t *head = reinterpret_cast<const uint32_t *>(bytes + layout.head_offset);
  const uint32_t *tail = reinterpret_cast<const uint32_t *>(bytes + layout.tail_offset);
  const uint32_t *first_pair = reinterpret_cast<const uint32_t *>(bytes + layout.first_pair_offset);
  // Every lemma names a word or "none", the ranges of consecutive words
  // follow each other from 0 to the pair count, and "none" has no pairs.
  if (!all_at_most(head, slot_count, word_count) || !all_at_most(tail, slot_count, word_count))
    return "a lemma names a word the model does not have";
  const char *problem = nullptr;
  if (!ranges_cover(first_pair, word_count, pair_count, &problem,
                    "its pair ranges do not cover the pairs", "its pair ranges are out of order"))
    return problem;
  // The same for the hanzi: every lemma names a hanzi or "none", the hanzi
  // ranges cover the hanzi pairs.
  const uint16_t *hanzi_first =
      reinterpret_cast<const uint16_t *>(bytes + layout.hanzi_first_offset);
  const uint16_t *hanzi_last = reinterpret_cast<const uint16_t *>(bytes + layout.hanzi_last_offset);
  const uint32_t *hanzi_first_pair =
      reinterpret_cast<const uint32_t *>(bytes + layout.hanzi_first_pair_offset);
  if (!all_at_most(hanzi_first, slot_count, hanzi_count) ||
      !all_at_most(hanzi_last, slot_count, hanzi_count))
    return "a lemma names a hanzi the model does not have";
  if (!ranges_cover(hanzi_first_pair, hanzi_count, hanzi_pair_count, &problem,
                    "its hanzi pair ranges do not cover the hanzi pairs",
                    "its hanzi pair ranges are out of order"))
    return problem;
  lowest_.reset(new (std::nothrow) int16_t[word_count]);
  lowest_hanzi_.reset(new (std::nothrow) int16_t[hanzi_count]);
  if ((nullptr == lowest_ && word_count > 0) || (nullptr == lowest_hanzi_ && hanzi_count > 0))
    return "there is no memory to index it";
  std::fill(lowest_.get(), lowest_.get() + word_count, kLowestUnknown);
  std::fill(lowest_hanzi_.get(), lowest_hanzi_.get() + hanzi_count, kLowestUnknown);
  for (size_t code = 0; code < kCodeCount; ++code) {
    adjustments_[code] =
        static_cast<int32_t>(u16_at(bytes + kCostTablesAt + 2 * code)) - kAdjustmentBias;
    backoff_costs_[code] = u16_at(bytes + kCostTablesAt + kCostTableBytes + 2 * code);
    hanzi_costs_[code] =
        static_cast<int32_t>(u16_at(bytes + layout.hanzi_cost_table_offset + 2 * code)) -
        kAdjustmentBias;
  }
  slot_count_ = slot_count;
  word_count_ = word_count;
  pair_count_ = pair_count;
  head_ = head;
  tail_ = tail;
  first_pair_ = first_pair;
  backoff_codes_ = bytes + layout.backoff_code_offset;
  right_words_ = reinterpret_cast<const uint32_t *>(bytes + layout.right_word_offset);
  pair_codes_ = bytes + layout.pair_code_offset;
  hanzi_count_ = hanzi_count;
  hanzi_first_ = hanzi_first;
  hanzi_last_ = hanzi_last;
  hanzi_first_pair_ = hanzi_first_pair;
  hanzi_backoff_codes_ = bytes + layout.hanzi_backoff_code_offset;
  hanzi_right_ = reinterpret_cast<const uint16_t *>(bytes + layout.hanzi_right_offset);
  hanzi_codes_ = bytes + layout.hanzi_code_offset;
  return nullptr;
}

int32_t PairModel::find_lowest_adjustment(const Successors &s) {
  int32_t least = 0;
  for (uint32_t slot = 0; slot < s.count; ++slot) {
    if (s.words[slot] != word_count_)
      least = std::min(least, adjustments_[s.codes[slot]]);
  }
  // Adjustments are 16-bit codes less kAdjustmentBias, so least fits.
  lowest_[s.context] = static_cast<int16_t>(least);
  return least;
}

int32_t PairModel::find_lowest_hanzi_adjustment(uint16_t hanzi) {
  const uint32_t begin = hanzi_first_pair_[hanzi];
  const uint32_t end = hanzi_first_pair_[hanzi + 1];
  // No successors: every adjustment after it is 0.
  int32_t least = begin < end ? hanzi_costs_[hanzi_backoff_codes_[hanzi]] : 0;
  for (uint32_t slot = begin; slot < end; ++slot) {
    if (hanzi_right_[slot] != hanzi_count_)
      least = std::min(least, hanzi_costs_[hanzi_codes_[slot]]);
  }
  // The costs are 16-bit codes less kAdjustmentBias; kept below the mark.
  lowest_hanzi_[hanzi] = static_cast<int16_t>(std::min(least, 0));
  return lowest_hanzi_[hanzi];
}

}  // namespace ime_pinyin
