// SPDX-License-Identifier: MIT
#include "prediction.h"

#include <algorithm>
#include <cstring>

#include "atomdictbase.h"
#include "decoderfront.h"
#include "userdict.h"
#include "utf16text.h"

namespace Morvane {
namespace internal {
namespace {

using ime_pinyin::char16;

// Items asked of one dictionary for one length of history.
constexpr size_t kItemsPerLookup = 100;

size_t hash_units(const char16 *units, int length) {
  uint32_t h = 2166136261u;
  for (int k = 0; k < length; ++k)
    h = (h ^ units[k]) * 16777619u;
  return h ^ (h >> 15);
}

// Writes to order the n items by ascending score, of equal scores by index:
// each entry's low 16 bits are an item's index. Scores from +0 to infinity
// ascend as their bits do and are equal only when their bits are, so then
// the bits over the index, as one number, sort the same way with plain
// comparisons; other scores (-0, negative, NaN) take the comparison of the
// scores themselves.
void rank_by_score(const ime_pinyin::PredictItem *items, size_t n, uint64_t *order) {
  constexpr uint32_t kInfinityBits = 0x7F800000;
  uint32_t highest = 0;
  for (size_t i = 0; i < n; ++i) {
    uint32_t bits = 0;
    std::memcpy(&bits, &items[i].score, sizeof(bits));
    highest = std::max(highest, bits);
    order[i] = uint64_t{bits} << 32 | i;
  }
  if (highest <= kInfinityBits) {
    std::sort(order, order + n);
    return;
  }
  for (size_t i = 0; i < n; ++i)
    order[i] = i;
  std::sort(order, order + n, [items](uint64_t a, uint64_t b) {
    return items[a].score < items[b].score || (!(items[b].score < items[a].score) && a < b);
  });
}

// Appends the following texts of dict's predictions for the last h units of
// history, by ascending score, of equal scores in the dictionary's order.
void append_predictions(ime_pinyin::AtomDictBase *dict, const QString &history, int h,
                        Predictions *list) {
  if (dict == nullptr || list->full())
    return;
  const char16 *tail = history.utf16() + (history.size() - h);
  ime_pinyin::PredictItem items[kItemsPerLookup];
  const size_t found = dict->predict(tail, static_cast<uint16_t>(h), items, kItemsPerLookup, 0);
  uint64_t order[kItemsPerLookup];
  rank_by_score(items, found, order);
  for (size_t i = 0; i < found && !list->full(); ++i) {
    const char16 *following = items[static_cast<uint16_t>(order[i])].following;
    const auto end = std::find(following, following + ime_pinyin::kMaxPredictSize, 0);
    list->add(following, static_cast<int>(end - following));
  }
}

}  // namespace

QString Predictions::at(int k) const {
  const int begin = begin_of(k);
  return QString(reinterpret_cast<const QChar *>(units_ + begin), ends_[k] - begin);
}

QStringList Predictions::mid(int first, int count) const {
  QStringList texts;
  const int end = std::min(size(), first + count);
  texts.reserve(std::max(0, end - first));
  for (int k = std::max(0, first); k < end; ++k)
    texts.append(at(k));
  return texts;
}

void Predictions::clear() {
  size_ = 0;
  std::fill(std::begin(slots_), std::end(slots_), 0);
}

void Predictions::add(const char16 *units, int length) {
  if (full())
    return;
  // Only a text that begins with a byte order mark reads otherwise.
  QString read;
  if (length > 0 && (units[0] == 0xFEFF || units[0] == 0xFFFE)) {
    assign_utf16(units, length, &read);
    units = read.utf16();
    length = read.size();
  }
  if (length == 0)
    return;
  size_t slot = hash_units(units, length) & (kSlots - 1);
  for (; slots_[slot] != 0; slot = (slot + 1) & (kSlots - 1)) {
    const int k = slots_[slot] - 1;
    const int begin = begin_of(k);
    if (ends_[k] - begin == length &&
        std::memcmp(units_ + begin, units, sizeof(char16) * static_cast<size_t>(length)) == 0)
      return;
  }
  // A text has at most kMaxPredictSize units, so the list has room for it.
  const int begin = begin_of(size_);
  std::copy(units, units + length, units_ + begin);
  ends_[size_++] = static_cast<uint16_t>(begin + length);
  slots_[slot] = static_cast<uint8_t>(size_);
}

Predictions predict_following(const QString &history) {
  Predictions list;
  const int longest = std::min<int>(history.size(), ime_pinyin::kMaxPredictSize);
  ime_pinyin::AtomDictBase *dicts[] = {ime_pinyin::decoder_user_dict(),
                                       ime_pinyin::decoder_system_dict()};
  for (ime_pinyin::AtomDictBase *dict : dicts) {
    for (int h = longest; h >= 1; --h)
      append_predictions(dict, history, h, &list);
  }
  return list;
}

}  // namespace internal
}  // namespace Morvane
