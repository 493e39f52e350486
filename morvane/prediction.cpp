// SPDX-License-Identifier: MIT
#include "prediction.h"

#include <algorithm>
#include <iterator>

#include "atomdictbase.h"
#include "decoderfront.h"
#include "dictdef.h"
#include "userdict.h"

namespace Morvane {
namespace internal {
namespace {

// Items asked of one dictionary for one length of history.
constexpr size_t kItemsPerLookup = 100;

// Appends the following texts of dict's predictions for the last h units of history.
void append_predictions(ime_pinyin::AtomDictBase *dict, const QString &history, int h,
                        QStringList *texts) {
  if (dict == nullptr)
    return;
  const QString tail = history.right(h);
  ime_pinyin::PredictItem items[kItemsPerLookup];
  const size_t found =
      dict->predict(tail.utf16(), static_cast<uint16_t>(h), items, kItemsPerLookup, 0);
  std::stable_sort(items, items + found,
                   [](const ime_pinyin::PredictItem &a, const ime_pinyin::PredictItem &b) {
                     return a.score < b.score;
                   });
  for (size_t i = 0; i < found && texts->size() < kMaxPredictions; ++i) {
    const ime_pinyin::char16 *following = items[i].following;
    const auto end = std::find(following, following + ime_pinyin::kMaxPredictSize, 0);
    const QString text = QString::fromUtf16(following, static_cast<int>(end - following));
    if (!text.isEmpty() && !texts->contains(text))
      texts->append(text);
  }
}

}  // namespace

QStringList predict_following(const QString &history) {
  QStringList texts;
  const int longest = std::min<int>(history.size(), ime_pinyin::kMaxPredictSize);
  ime_pinyin::AtomDictBase *dicts[] = {ime_pinyin::decoder_user_dict(),
                                       ime_pinyin::decoder_system_dict()};
  for (ime_pinyin::AtomDictBase *dict : dicts) {
    for (int h = longest; h >= 1; --h)
      append_predictions(dict, history, h, &texts);
  }
  return texts;
}

}  // namespace internal
}  // namespace Morvane
