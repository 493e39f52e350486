// SPDX-License-Identifier: MIT
// The process-wide table of system lemma scores: 256 distinct score values and
// one code byte per lemma id, plus one compensation added to every score so
// that system scores weigh against the frequencies of the other dictionaries.
//
// load returns false for a null device, a short read or a failed allocation;
// score requires a loaded table and an id below slot_count.
#pragma once

#include <cstdint>
#include <memory>

#include "dictdef.h"

class QBuffer;

namespace ime_pinyin {

class UnigramTable {
 public:
  // The frequency total that the stored scores are relative to.
  static constexpr uint32_t kSystemFreqTotal = 100000000;
  // Score units per unit of natural logarithm: a factor of e costs 800.
  static constexpr double kLogScale = -800.0;
  static constexpr uint32_t kScoreCodeCount = 256;

  // The one table of the process, created empty on the first call.
  static UnigramTable &instance() {
    // Never destroyed: the table lives until the process ends. Inline, as
    // the lookups ask for it for every node whose lemmas they fill.
    static UnigramTable *const table = new UnigramTable();
    return *table;
  }

  UnigramTable(const UnigramTable &) = delete;
  UnigramTable &operator=(const UnigramTable &) = delete;

  // Reads the score section of a system dictionary from the buffer's
  // position on: the slot count, the 256 score codes (copied), one code byte
  // per slot (used where it lies in the buffer's bytes, which bytes_owner
  // keeps alive until the next load). Keeps the compensation.
  bool load(QBuffer *device, std::shared_ptr<const void> bytes_owner);

  // The cost of a system lemma, compensation included.
  float score(LemmaIdType id) const {
    return static_cast<float>(score_codes_[code_of_lemma_[id]]) + compensation_;
  }
  // The same cost as a lemma item carries it: truncated toward zero, low 16
  // bits kept. Taken from a table of the 256 codes, kept in step with the
  // codes and the compensation, since the lookups read it for every lemma.
  LmaScoreType item_score(LemmaIdType id) const { return item_scores_[code_of_lemma_[id]]; }
  // The truncation item_score applies to score.
  static LmaScoreType to_item_score(float score);

  // Sets the compensation from the other dictionaries' frequency total.
  void set_others_total(uint32_t count);

  uint32_t slot_count() const { return lemma_slot_count_; }
  float compensation() const { return compensation_; }
  uint32_t others_total() const { return others_total_; }
  bool initialized() const { return initialized_; }

 private:
  UnigramTable() = default;

  bool initialized_ = false;
  uint32_t lemma_slot_count_ = 0;
  uint32_t others_total_ = 0;
  float compensation_ = 0;
  uint16_t score_codes_[kScoreCodeCount] = {};  // the distinct scores
  // In the loaded bytes: lemma_slot_count_ codes, index = lemma id.
  const uint8_t *code_of_lemma_ = nullptr;
  std::shared_ptr<const void> bytes_owner_;         // keeps code_of_lemma_ alive
  LmaScoreType item_scores_[kScoreCodeCount] = {};  // to_item_score of each code's score

  // Refills item_scores_ after the codes or the compensation changed.
  void update_item_scores();
};

}  // namespace ime_pinyin
