// SPDX-License-Identifier: MIT
// The spelling options: names to option bits and back, set on the open engine.
#include "calllock.h"
#include "decoderfront.h"
#include "morvane.h"
#include "spellingexpansion.h"

namespace Morvane {
namespace {

struct NamedOption {
  const char *name;
  uint32_t bit;
};

// The order here is the order in which names_of lists the pairs, in answers and in error messages.
// Each entry needs a nonzero bit, since bit_of returns 0 for a name it does not find.
constexpr NamedOption kFuzzyPairs[] = {
    {"z=zh", ime_pinyin::kFuzzyZZh},         {"c=ch", ime_pinyin::kFuzzyCCh},
    {"s=sh", ime_pinyin::kFuzzySSh},         {"n=l", ime_pinyin::kFuzzyNL},
    {"r=l", ime_pinyin::kFuzzyRL},           {"f=h", ime_pinyin::kFuzzyFH},
    {"an=ang", ime_pinyin::kFuzzyAnAng},     {"en=eng", ime_pinyin::kFuzzyEnEng},
    {"in=ing", ime_pinyin::kFuzzyInIng},     {"ian=iang", ime_pinyin::kFuzzyIanIang},
    {"uan=uang", ime_pinyin::kFuzzyUanUang},
};

constexpr NamedOption kCorrections[] = {
    {"ign", ime_pinyin::kCorrectIgn}, {"uei", ime_pinyin::kCorrectUei},
    {"iou", ime_pinyin::kCorrectIou}, {"uen", ime_pinyin::kCorrectUen},
    {"v", ime_pinyin::kCorrectV},
};

// A pair may name either side first: "zh=z" is "z=zh".
QString pair_reversed(const QString &pair) {
  // For "zh=z" the sign is at 2, so "z", "=" and "zh" are joined to "z=zh". A text without the
  // sign gives a null string, which equals no name in the table.
  const int equals = pair.indexOf(QLatin1Char('='));
  return equals < 0 ? QString() : pair.mid(equals + 1) + QLatin1Char('=') + pair.left(equals);
}

template <size_t N>
uint32_t bit_of(const NamedOption (&options)[N], const QString &name, bool either_order) {
  for (const NamedOption &option : options) {
    const QLatin1String known(option.name);
    // The comparison is case-sensitive, and the name as given is tried before its reversed form.
    if (name == known || (either_order && pair_reversed(name) == known))
      return option.bit;
  }
  return 0;
}

template <size_t N>
QStringList names_of(const NamedOption (&options)[N], uint32_t bits) {
  QStringList names;
  for (const NamedOption &option : options) {
    if ((bits & option.bit) != 0)
      names.append(QLatin1String(option.name));
  }
  return names;
}

// Adds the bits of the names to *bits; false with *unknown naming the first
// name that is none of the options.
template <size_t N>
bool add_bits(const NamedOption (&options)[N], const QStringList &names, bool either_order,
              uint32_t *bits, QString *unknown) {
  for (const QString &name : names) {
    // Spaces around a name are ignored for the match, but *unknown gets the name as the caller
    // wrote it. A name given twice, or in both orders, sets the same bit again and changes
    // nothing.
    const uint32_t bit = bit_of(options, name.trimmed(), either_order);
    if (bit == 0) {
      *unknown = name;
      return false;
    }
    *bits |= bit;
  }
  return true;
}

}  // namespace

SpellingOptions::SpellingOptions() = default;
SpellingOptions::SpellingOptions(const SpellingOptions &other) = default;
SpellingOptions::SpellingOptions(SpellingOptions &&other) noexcept = default;
SpellingOptions &SpellingOptions::operator=(const SpellingOptions &other) = default;
SpellingOptions &SpellingOptions::operator=(SpellingOptions &&other) noexcept = default;
SpellingOptions::~SpellingOptions() = default;

bool SetSpellingOptions(const SpellingOptions &options, Error &err) {
  const auto lock = take_call_lock();
  err.clear();
  // Starting from 0 turns off whatever is not listed. The bits gather here and reach the decoder
  // only after both lists have passed, so a bad correction also leaves the fuzzy pairs as they
  // were.
  uint32_t bits = 0;
  QString unknown;
  if (!add_bits(kFuzzyPairs, options.fuzzy, true, &bits, &unknown)) {
    // Both texts go into one arg call, so a "%2" inside the unknown name is not taken for a
    // placeholder.
    err.setMsg(QStringLiteral("unknown fuzzy pair \"%1\" (known: %2)")
                   .arg(unknown, AvailableFuzzyPairs().join(QLatin1Char(' '))));
    return false;
  }
  if (!add_bits(kCorrections, options.corrections, false, &bits, &unknown)) {
    err.setMsg(QStringLiteral("unknown correction \"%1\" (known: %2)")
                   .arg(unknown, AvailableCorrections().join(QLatin1Char(' '))));
    return false;
  }
  if (!ime_pinyin::decoder_set_spelling_options(bits)) {
    err.setMsg(QStringLiteral("spelling options need an open engine: call Initialize first"));
    return false;
  }
  return true;
}

SpellingOptions GetSpellingOptions() {
  const auto lock = take_call_lock();
  const uint32_t bits = ime_pinyin::decoder_spelling_options();
  SpellingOptions options;
  // Pairs come back in the table's form: one set as "zh=z" is returned as "z=zh".
  options.fuzzy = names_of(kFuzzyPairs, bits);
  options.corrections = names_of(kCorrections, bits);
  return options;
}

// Takes no call lock, as SetSpellingOptions calls it while holding that lock.
QStringList AvailableFuzzyPairs() {
  // An entry whose bit is not in kAllSpellingOptions would be missing from this list.
  return names_of(kFuzzyPairs, ime_pinyin::kAllSpellingOptions);
}

QStringList AvailableCorrections() {
  return names_of(kCorrections, ime_pinyin::kAllSpellingOptions);
}

}  // namespace Morvane
