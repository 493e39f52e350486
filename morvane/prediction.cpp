// SPDX-License-Identifier: MIT
#include "prediction.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "atomdictbase.h"
#include "decoderfront.h"
#include "dictdef.h"
#include "userdict.h"
#include "utf16text.h"

namespace Morvane {
namespace internal {
namespace {

using ime_pinyin::char16;

// Items asked of one dictionary for one length of history.
constexpr size_t kItemsPerLookup = 100;

// The list of predictions as it grows: each text once, found again by a
// table over the hashes of the texts held rather than by comparing it with
// every one of them.
class PredictionList {
 public:
  explicit PredictionList(QStringList *texts) : texts_(texts) {
    std::fill(std::begin(slots_), std::end(slots_), 0);
  }

  bool full() const { return texts_->size() >= kMaxPredictions; }

  // Appends the text of the units, as QString::fromUtf16 reads them, unless
  // it is empty or held already.
  void add(const char16 *units, int length) {
    // Only a text that begins with a byte order mark reads otherwise.
    QString read;
    if (length > 0 && (units[0] == 0xFEFF || units[0] == 0xFFFE)) {
      assign_utf16(units, length, &read);
      units = read.utf16();
      length = read.size();
    }
    if (length == 0)
      return;
    size_t slot = hash(units, length) & (kSlots - 1);
    for (; slots_[slot] != 0; slot = (slot + 1) & (kSlots - 1)) {
      const QString &held = texts_->at(slots_[slot] - 1);
      if (held.size() == length &&
          std::memcmp(held.utf16(), units, sizeof(char16) * static_cast<size_t>(length)) == 0)
        return;
    }
    texts_->append(QString(reinterpret_cast<const QChar *>(units), length));
    slots_[slot] = static_cast<uint8_t>(texts_->size());
  }

 private:
  // Twice the most texts held at least, so a free slot ends every probe.
  static constexpr size_t kSlots = 128;
  static_assert(kSlots >= 2 * kMaxPredictions && kMaxPredictions < 256,
                "the table stays at most half full and its entries fit a byte");

  static size_t hash(const char16 *units, int length) {
    uint32_t h = 2166136261u;
    for (int k = 0; k < length; ++k)
      h = (h ^ units[k]) * 16777619u;
    return h ^ (h >> 15);
  }

  QStringList *texts_;
  uint8_t slots_[kSlots];  // index + 1 of a held text; 0 for a free slot
};

// Appends the following texts of dict's predictions for the last h units of
// history, by ascending score, of equal scores in the dictionary's order.
void append_predictions(ime_pinyin::AtomDictBase *dict, const QString &history, int h,
                        PredictionList *list) {
  if (dict == nullptr || list->full())
    return;
  const QString tail = history.right(h);
  ime_pinyin::PredictItem items[kItemsPerLookup];
  const size_t found =
      dict->predict(tail.utf16(), static_cast<uint16_t>(h), items, kItemsPerLookup, 0);
  struct Ranked {
    float score;
    uint16_t index;
  };
  Ranked order[kItemsPerLookup];
  for (size_t i = 0; i < found; ++i)
    order[i] = {items[i].score, static_cast<uint16_t>(i)};
  std::sort(order, order + found, [](const Ranked &a, const Ranked &b) {
    return a.score < b.score || (!(b.score < a.score) && a.index < b.index);
  });
  for (size_t i = 0; i < found && !list->full(); ++i) {
    const char16 *following = items[order[i].index].following;
    const auto end = std::find(following, following + ime_pinyin::kMaxPredictSize, 0);
    list->add(following, static_cast<int>(end - following));
  }
}

}  // namespace

QStringList predict_following(const QString &history) {
  QStringList texts;
  PredictionList list(&texts);
  const int longest = std::min<int>(history.size(), ime_pinyin::kMaxPredictSize);
  ime_pinyin::AtomDictBase *dicts[] = {ime_pinyin::decoder_user_dict(),
                                       ime_pinyin::decoder_system_dict()};
  for (ime_pinyin::AtomDictBase *dict : dicts) {
    for (int h = longest; h >= 1; --h)
      append_predictions(dict, history, h, &list);
  }
  return texts;
}

}  // namespace internal
}  // namespace Morvane
