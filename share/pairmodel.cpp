// SPDX-License-Identifier: MIT
#include "pairmodel.h"

#include <algorithm>
#include <cstring>

#include "bytehash.h"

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

constexpr size_t round_up4(size_t bytes) {
  return (bytes + 3) / 4 * 4;
}

// Header fields, by offset.
constexpr size_t kVersionAt = 8;
constexpr size_t kSlotCountAt = 12;
constexpr size_t kFingerprintAt = 16;
constexpr size_t kPairCountAt = 24;
constexpr size_t kReservedAt = 28;
constexpr size_t kChecksumAt = 32;
constexpr size_t kCostTablesAt = PairModel::kHeaderBytes;
constexpr size_t kCostTableBytes = PairModel::kCodeCount * sizeof(uint16_t);

}  // namespace

constexpr char PairModel::kMagic[8];

PairModelLayout pair_model_layout(uint32_t slot_count, uint32_t pair_count) {
  PairModelLayout layout;
  layout.first_pair_offset = kCostTablesAt + 2 * kCostTableBytes;
  layout.backoff_code_offset = layout.first_pair_offset + (size_t{slot_count} + 1) * 4;
  layout.right_id_offset = round_up4(layout.backoff_code_offset + slot_count);
  layout.pair_code_offset = layout.right_id_offset + size_t{pair_count} * 4;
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
  pair_count_ = 0;
  first_pair_ = nullptr;
  backoff_codes_ = nullptr;
  right_ids_ = nullptr;
  pair_codes_ = nullptr;
}

bool PairModel::open(const QString &path, uint64_t dict_fingerprint, uint32_t lemma_slots,
                     QString *why) {
  close();
  file_.setFileName(path);
  if (!file_.open(QIODevice::ReadOnly)) {
    *why = QStringLiteral("cannot read it: ") + file_.errorString();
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
  const uint32_t pair_count = u32_at(bytes + kPairCountAt);
  if (u64_at(bytes + kFingerprintAt) != dict_fingerprint || slot_count != lemma_slots)
    return "it was built for another system dictionary";
  if (0 != u32_at(bytes + kReservedAt))
    return "its reserved header field is not 0";
  // Both counts are 32-bit, so the layout cannot overflow a 64-bit size.
  const PairModelLayout layout = pair_model_layout(slot_count, pair_count);
  if (layout.file_size != size_)
    return "its size does not match its counts (truncated or damaged)";
  if (hash_bytes(bytes + kHeaderBytes, size_ - kHeaderBytes) != u64_at(bytes + kChecksumAt))
    return "its checksum does not match (damaged)";

  std::memcpy(pair_costs_, bytes + kCostTablesAt, kCostTableBytes);
  std::memcpy(backoff_costs_, bytes + kCostTablesAt + kCostTableBytes, kCostTableBytes);
  const uint32_t *first_pair = reinterpret_cast<const uint32_t *>(bytes + layout.first_pair_offset);
  // The ranges of consecutive lemmas follow each other and end at the pair count.
  if (0 != first_pair[0] || first_pair[slot_count] != pair_count)
    return "its pair ranges do not cover the pairs";
  for (uint32_t id = 0; id < slot_count; ++id) {
    if (first_pair[id] > first_pair[id + 1])
      return "its pair ranges are out of order";
  }
  slot_count_ = slot_count;
  pair_count_ = pair_count;
  first_pair_ = first_pair;
  backoff_codes_ = bytes + layout.backoff_code_offset;
  right_ids_ = reinterpret_cast<const uint32_t *>(bytes + layout.right_id_offset);
  pair_codes_ = bytes + layout.pair_code_offset;
  return nullptr;
}

int32_t PairModel::find_pair_cost(const Successors &s, LemmaIdType right) const {
  const uint32_t *end = s.ids + s.count;
  const uint32_t *found = std::lower_bound(s.ids, end, right);
  if (found == end || *found != right)
    return -1;
  return pair_costs_[s.codes[found - s.ids]];
}

}  // namespace ime_pinyin
