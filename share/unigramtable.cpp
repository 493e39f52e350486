// SPDX-License-Identifier: MIT
#include "unigramtable.h"

#include <QIODevice>

#include <cmath>
#include <cstdlib>

#include "fileload.h"

namespace ime_pinyin {

UnigramTable &UnigramTable::instance() {
  // Never destroyed: the table lives until the process ends.
  static UnigramTable *const table = new UnigramTable();
  return *table;
}

bool UnigramTable::load(QIODevice *device) {
  if (device == nullptr)
    return false;
  initialized_ = false;
  if (!read_u32(device, &lemma_slot_count_))
    return false;

  std::free(code_of_lemma_);
  std::free(score_codes_);
  code_of_lemma_ = nullptr;
  score_codes_ = nullptr;
  const uint64_t codes_size = sizeof(uint16_t) * kScoreCodeCount;
  // A damaged slot count is refused before anything is allocated for it.
  if (!bytes_remain(device, codes_size + lemma_slot_count_))
    return false;
  code_of_lemma_ = allocate_array<uint8_t>(lemma_slot_count_);
  score_codes_ = allocate_array<uint16_t>(kScoreCodeCount);
  if (code_of_lemma_ == nullptr || score_codes_ == nullptr)
    return false;
  if (!read_exact(device, score_codes_, codes_size) ||
      !read_exact(device, code_of_lemma_, lemma_slot_count_))
    return false;

  initialized_ = true;
  others_total_ = 0;
  return true;
}

void UnigramTable::set_others_total(uint32_t count) {
  others_total_ = count;
  if (count == 0) {
    compensation_ = 0;
    return;
  }
  // The sum is formed in 32 bits, as the stored scores were computed.
  const uint32_t total = count + kSystemFreqTotal;
  compensation_ = static_cast<float>(
      std::log(static_cast<double>(kSystemFreqTotal) / static_cast<double>(total)) * kLogScale);
}

}  // namespace ime_pinyin
