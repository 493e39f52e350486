// SPDX-License-Identifier: MIT
#include "unigramtable.h"

#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "fileload.h"

namespace ime_pinyin {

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
  update_item_scores();
  return true;
}

LmaScoreType UnigramTable::to_item_score(float score) {
  if (std::isnan(score))
    return 0;
  // Values beyond the 32-bit range (an extreme compensation) are clamped
  // first, since converting them directly is undefined.
  const double clamped = std::clamp(static_cast<double>(score), -2147483648.0, 2147483647.0);
  return static_cast<LmaScoreType>(static_cast<int32_t>(clamped));
}

void UnigramTable::update_item_scores() {
  if (score_codes_ == nullptr)
    return;
  for (uint32_t code = 0; code < kScoreCodeCount; ++code)
    item_scores_[code] = to_item_score(static_cast<float>(score_codes_[code]) + compensation_);
}

void UnigramTable::set_others_total(uint32_t count) {
  others_total_ = count;
  if (count == 0) {
    compensation_ = 0;
  } else {
    // The sum is formed in 32 bits, as the stored scores were computed.
    const uint32_t total = count + kSystemFreqTotal;
    compensation_ = static_cast<float>(
        std::log(static_cast<double>(kSystemFreqTotal) / static_cast<double>(total)) * kLogScale);
  }
  update_item_scores();
}

}  // namespace ime_pinyin
