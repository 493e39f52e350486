// SPDX-License-Identifier: MIT
// morvane-dict lookup FILE LETTERS
#include <algorithm>
#include <string>
#include <vector>

#include "commands.h"
#include "console.h"
#include "dicttrie.h"
#include "spellingparser.h"
#include "spellingtrie.h"
#include "systemdict.h"

namespace {

using ime_pinyin::kMaxLemmaLen;

// Enough for every lemma of the widest half-id lookup of a full dictionary.
constexpr size_t kMaxLookupItems = 100000;

// Splits the letters into spelling ids; an empty result means they do not split.
std::vector<uint16_t> parse_letters(const QByteArray &letters, QString *problem) {
  // Room for one spelling more than a lemma may have, so that a string that is too long shows as a
  // count above the limit instead of ending quietly at it. starts has a further element because
  // starts[count] is the position where the split ended.
  uint16_t ids[kMaxLemmaLen + 1];
  uint16_t starts[kMaxLemmaLen + 2];
  bool last_is_prefix = false;
  ime_pinyin::SpellingParser parser;
  const uint16_t count = parser.parse(letters.constData(), static_cast<uint16_t>(letters.size()),
                                      ids, starts, kMaxLemmaLen + 1, last_is_prefix);
  if (count > kMaxLemmaLen) {
    *problem = QStringLiteral("more than %1 spellings").arg(kMaxLemmaLen);
    return {};
  }
  // A split that ends early is refused, not shortened: if it stops after 5 of 8 letters,
  // starts[count] is 5 and the message names position 5.
  if (count == 0 || starts[count] != letters.size()) {
    *problem = QStringLiteral("the letters do not split into spellings after position %1")
                   .arg(count == 0 ? 0 : starts[count]);
    return {};
  }
  // count is at least 1 here, so the caller can take an empty result as failure.
  return std::vector<uint16_t>(ids, ids + count);
}

int look_up(const QString &path, const QByteArray &letters) {
  QTextStream &err = standard_error();
  ime_pinyin::DictTrie dict;
  // Opened before the letters are split, as the spelling table behind SpellingTrie::instance()
  // comes from the system dictionary.
  if (!open_system_dict(path, &dict))
    return kExitFailure;
  QString problem;
  const std::vector<uint16_t> splids = parse_letters(letters, &problem);
  if (splids.empty()) {
    err << "morvane-dict: " << QString::fromLatin1(letters) << ": " << problem << "\n";
    return kExitFailure;
  }

  QTextStream &out = standard_output();
  out << "spellings:";
  for (uint16_t splid : splids)
    out << " " << ime_pinyin::SpellingTrie::instance().spelling_str(splid);
  out << "\n";

  std::vector<ime_pinyin::LpiItem> items(kMaxLookupItems);
  // Only the first found items are filled in; the sorting and printing below must stay within
  // them. The stable sort keeps lemmas of equal score in the order of the lookup.
  const size_t found = dict.lookup_lemmas(splids.data(), static_cast<uint16_t>(splids.size()),
                                          items.data(), items.size());
  // Most likely first: a lower score is a higher frequency.
  std::stable_sort(
      items.begin(), items.begin() + static_cast<std::ptrdiff_t>(found),
      [](const ime_pinyin::LpiItem &a, const ime_pinyin::LpiItem &b) { return a.score < b.score; });
  for (size_t i = 0; i < found; ++i) {
    ime_pinyin::char16 text[kMaxLemmaLen + 1];
    const uint16_t length = dict.lemma_string(items[i].id, text, kMaxLemmaLen + 1);
    out << QString::fromUtf16(text, length) << "\t" << items[i].score << "\tid " << items[i].id
        << "\n";
  }
  // The spellings line is already out by now, so a lookup without a match still shows how the
  // letters were split.
  if (found == 0) {
    err << "morvane-dict: no lemma for " << QString::fromLatin1(letters) << "\n";
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace

int run_lookup(const QStringList &args) {
  if (args.size() != 2)
    return kExitUsage;
  // A std::string is not derived from std::exception, so it has to be caught by its own type;
  // uncaught, it would end the program without a message.
  try {
    return look_up(args[0], args[1].toLatin1());
  } catch (const std::string &failure) {
    standard_error() << "morvane-dict: " << QString::fromStdString(failure) << "\n";
    return kExitFailure;
  }
}
