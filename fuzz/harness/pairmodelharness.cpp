// SPDX-License-Identifier: MIT
// A pair model file of any content must either be refused whole by
// PairModel::open or load into arrays every lookup stays inside. Random bytes
// rarely pass the checksum and the fingerprint, so each input is also opened
// a second time with those header fields made to fit the small system
// dictionary, which lets the fuzzer reach the range checks behind them.
#include <QByteArray>
#include <QString>

#include <cstring>

#include "bytehash.h"
#include "dicttrie.h"
#include "fuzzpaths.h"
#include "harnesses.h"
#include "pairmodel.h"
#include "scratchfiles.h"
#include "unigramtable.h"

namespace morvane_fuzz {
namespace {

using ime_pinyin::DictTrie;
using ime_pinyin::LemmaIdType;
using ime_pinyin::PairModel;

// Header fields the second opening overwrites, by offset.
constexpr int kSlotCountAt = 12;
constexpr int kFingerprintAt = 16;
constexpr int kChecksumAt = 32;

template <typename T>
void put_field(QByteArray *bytes, int at, T value) {
  bytes->replace(at, sizeof(value),
                 QByteArray(reinterpret_cast<const char *>(&value), sizeof(value)));
}

// Every lemma id of the dictionary, and a few beyond it, as left and right:
// its pair or, unlisted, its back-off and hanzi adjustment.
void probe(PairModel &model, uint32_t slot_count) {
  for (LemmaIdType left = 0; left < slot_count + 2; ++left) {
    const PairModel::Successors next = model.after(left);
    if (next.count > model.pair_count())
      fail_check("a lemma has more successors than the model has pairs");
    int64_t sum = next.backoff;
    for (uint32_t k = 0; k < next.count; ++k)
      sum += next.words[k] + next.codes[k];
    if (0 == next.count)
      continue;
    const int32_t lowest = model.lowest_adjustment(next);
    const int32_t lowest_backoff = model.lowest_backoff(next);
    for (LemmaIdType right = 0; right < slot_count + 2; ++right) {
      int32_t adjustment = 0;
      if (!model.find_pair(next, right, &adjustment)) {
        adjustment = next.backoff + model.hanzi_adjustment(next, model.first_hanzi_of(right));
        if (adjustment < lowest_backoff)
          fail_check("a back-off lowers a score below its context's lowest back-off");
      }
      if (adjustment < lowest)
        fail_check("a pair or back-off lowers a score below its context's lowest adjustment");
      sum += adjustment;
    }
    // Keeps the reads from being optimised away.
    if (sum == INT64_MIN)
      fail_check("unreachable");
  }
}

bool open_and_probe(const QByteArray &bytes, uint64_t fingerprint, uint32_t slot_count) {
  const QByteArray path = write_scratch_file(
      "input.pairs", reinterpret_cast<const uint8_t *>(bytes.constData()), bytes.size());
  PairModel model;
  QString why;
  const bool loaded = model.open(path.constData(), fingerprint, slot_count, &why);
  if (loaded != model.loaded())
    fail_check("open's answer and the model's state disagree");
  if (!loaded) {
    if (why.isEmpty())
      fail_check("a refused model gave no reason");
    return false;
  }
  probe(model, slot_count);
  return true;
}

}  // namespace

Outcome run_pair_model_input(const uint8_t *data, size_t size) {
  static DictTrie dict;
  static const bool dict_open = dict.open_dict(
      MORVANE_FUZZ_TINY_SYSTEM_DICT, ime_pinyin::kSysDictIdStart, ime_pinyin::kSysDictIdEnd);
  if (!dict_open)
    fail_check("the small system dictionary does not load");
  const uint64_t fingerprint = dict.fingerprint();
  const uint32_t slot_count = ime_pinyin::UnigramTable::instance().slot_count();

  QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
  bool loaded = open_and_probe(bytes, fingerprint, slot_count);
  if (bytes.size() >= static_cast<int>(PairModel::kHeaderBytes)) {
    put_field(&bytes, kSlotCountAt, slot_count);
    put_field(&bytes, kFingerprintAt, fingerprint);
    put_field(&bytes, kChecksumAt,
              ime_pinyin::hash_bytes(bytes.constData() + PairModel::kHeaderBytes,
                                     bytes.size() - PairModel::kHeaderBytes));
    loaded = open_and_probe(bytes, fingerprint, slot_count) || loaded;
  }
  return loaded ? Outcome::kAccepted : Outcome::kRejected;
}

}  // namespace morvane_fuzz
