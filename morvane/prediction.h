// SPDX-License-Identifier: MIT
// The words that usually follow a text: the dictionaries' lemmas that begin
// with its last hanzi. Not exported.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

#include "dictdef.h"

namespace Morvane {
namespace internal {

constexpr int kMaxPredictions = 60;

// A list of predicted texts, each once, at most kMaxPredictions. The texts
// are kept as the dictionaries' units, so that only those a page shows
// become QStrings; a text already listed is found by a table of hashes.
class Predictions {
 public:
  int size() const { return size_; }
  bool full() const { return size() >= kMaxPredictions; }
  // Text k, 0 <= k < size().
  QString at(int k) const;
  // Texts first to first + count - 1, of those that exist.
  QStringList mid(int first, int count) const;
  void clear();
  // Appends the text of the units (at most kMaxPredictSize), as
  // QString::fromUtf16 reads them, unless the list is full or the text is
  // empty or listed already.
  void add(const ime_pinyin::char16 *units, int length);

 private:
  // Twice the most texts at least, so a free slot ends every probe.
  static constexpr size_t kSlots = 128;
  static_assert(kSlots >= 2 * kMaxPredictions && kMaxPredictions < 256,
                "the table stays at most half full and its entries fit a byte");

  int begin_of(int k) const { return k == 0 ? 0 : ends_[k - 1]; }

  int size_ = 0;
  ime_pinyin::char16 units_[kMaxPredictions * ime_pinyin::kMaxPredictSize] = {};
  uint16_t ends_[kMaxPredictions] = {};  // where text k ends in units_
  uint8_t slots_[kSlots] = {};           // index + 1 of a listed text; 0 for a free slot
};

// User words first, then system words; longer matches of the text's end
// before shorter ones, each by score; every text once, at most kMaxPredictions.
Predictions predict_following(const QString &history);

}  // namespace internal
}  // namespace Morvane
