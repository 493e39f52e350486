// SPDX-License-Identifier: MIT
#include "unigramtable.h"

#include <QBuffer>

#include <algorithm>
#include <cmath>

#include "fileload.h"

namespace ime_pinyin {

bool UnigramTable::load(QBuffer *device, std::shared_ptr<const void> bytes_owner) {
  if (device == nullptr)
    return false;
  initialized_ = false;
  code_of_lemma_ = nullptr;
  bytes_owner_.reset();
  if (!read_u32(device, &lemma_slot_count_) ||
      !read_exact(device, score_codes_, sizeof(score_codes_)))
    return false;
  code_of_lemma_ = take_in_place(device, lemma_slot_count_);
  if (code_of_lemma_ == nullptr)
    return false;
  bytes_owner_ = std::move(bytes_owner);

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
