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

// Header fields, by offset.
constexpr size_t kVersionAt = 8;
constexpr size_t kSlotCountAt = 12;
constexpr size_t kFingerprintAt = 16;
constexpr size_t kWordCountAt = 24;
constexpr size_t kPairCountAt = 28;
constexpr size_t kChecksumAt = 32;
constexpr size_t kCostTablesAt = PairModel::kHeaderBytes;
constexpr size_t kCostTableBytes = PairModel::kCodeCount * sizeof(uint16_t);

// True when every entry of the array is at most limit.
bool all_at_most(const uint32_t *values, size_t count, uint32_t limit) {
  uint32_t largest = 0;
  for (size_t i = 0; i < count; ++i)
    largest = std::max(largest, values[i]);
  return largest <= limit;
}

}  // namespace

constexpr char PairModel::kMagic[8];

PairModelLayout pair_model_layout(uint32_t slot_count, uint32_t word_count, uint32_t pair_count) {
  PairModelLayout layout;
  layout.head_offset = kCostTablesAt + 2 * kCostTableBytes;
  layout.tail_offset = layout.head_offset + size_t{slot_count} * 4;
  layout.first_pair_offset = layout.tail_offset + size_t{slot_count} * 4;
  layout.backoff_code_offset = layout.first_pair_offset + (size_t{word_count} + 2) * 4;
  layout.right_word_offset = round_up4(layout.backoff_code_offset + word_count);
  layout.pair_code_offset = layout.right_word_offset + size_t{pair_count} * 4;
  layout.file_size = layout.pair_code_offset + pair_count;
  return layout;
}

PairModel::~PairModel() {
  close();
}

void PairModel::close() {
  if (file_.isOpen())
    file_.close();  // unmaps too
  size_ = 0;
  slot_count_ = 0;
  word_count_ = 0;
  pair_count_ = 0;
  head_ = nullptr;
  tail_ = nullptr;
  first_pair_ = nullptr;
  backoff_codes_ = nullptr;
  right_words_ = nullptr;
  pair_codes_ = nullptr;
  lowest_.reset();
}

bool PairModel::open(const char *path, uint64_t dict_fingerprint, uint32_t lemma_slots,
                     QString *why) {
  close();
  std::string not_open;
  if (!open_regular_file(path, &file_, &not_open)) {
    *why = QStringLiteral("it ") + QString::fromStdString(not_open);
    return false;
  }
  size_ = static_cast<size_t>(file_.size());
  const unsigned char *bytes = size_ >= kHeaderBytes ? file_.map(0, file_.size()) : nullptr;
  const char *problem = nullptr == bytes ? (size_ < kHeaderBytes ? "it is shorter than its header"
                                                                 : "it cannot be mapped")
                                         : check_and_bind(bytes, dict_fingerprint, lemma_slots);
  if (nullptr != problem) {
    *why = QString::fromUtf8(problem);
    close();
    return false;
  }
  return true;
}

const char *PairModel::check_and_bind(const unsigned char *bytes, uint64_t dict_fingerprint,
                                      uint32_t lemma_slots) {
  if (0 != std::memcmp(bytes, kMagic, sizeof(kMagic)))
    return "it is not a pair model (wrong magic)";
  if (u32_at(bytes + kVersionAt) != kVersion)
    return "it has an unknown version";
  const uint32_t slot_count = u32_at(bytes + kSlotCountAt);
  const uint32_t word_count = u32_at(bytes + kWordCountAt);
  const uint32_t pair_count = u32_at(bytes + kPairCountAt);
  if (u64_at(bytes + kFingerprintAt) != dict_fingerprint || slot_count != lemma_slots)
    return "it was built for another system dictionary";
  // The counts are 32-bit, so the layout cannot overflow a 64-bit size;
  // word_count + 2 entries must fit 32 bits too.
  if (word_count > UINT32_MAX - 2)
    return "its word count is too large";
  const PairModelLayout layout = pair_model_layout(slot_count, word_count, pair_count);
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
  if (0 != first_pair[0] || first_pair[word_count] != pair_count ||
      first_pair[word_count + 1] != pair_count)
    return "its pair ranges do not cover the pairs";
  for (uint32_t word = 0; word < word_count; ++word) {
    if (first_pair[word] > first_pair[word + 1])
      return "its pair ranges are out of order";
  }
  lowest_.reset(new (std::nothrow) int16_t[word_count]);
  if (nullptr == lowest_ && word_count > 0)
    return "there is no memory to index it";
  std::fill(lowest_.get(), lowest_.get() + word_count, kLowestUnknown);
  for (size_t code = 0; code < kCodeCount; ++code) {
    adjustments_[code] =
        static_cast<int32_t>(u16_at(bytes + kCostTablesAt + 2 * code)) - kAdjustmentBias;
    backoff_costs_[code] = u16_at(bytes + kCostTablesAt + kCostTableBytes + 2 * code);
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

}  // namespace ime_pinyin
