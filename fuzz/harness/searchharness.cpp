// SPDX-License-Identifier: MIT
// Any letters with any page arguments must give a well-formed result through
// the exported interface (searchcheck.h), which is opened once over the
// bundled dictionary; each line also drives one typing call (a pick, an
// undo, a commit ...) whose answer must keep its promises. The same letters also go through a
// decoder over the small dictionary: the harness's own copy of the engine, whose process-wide
// tables are apart from those inside the shared library. The first line searches without
// spelling options, the later ones with every fuzzy pair and correction on, in both.
#include <QByteArray>
#include <QFile>
#include <QList>

#include <string>

#include "fuzzpaths.h"
#include "harnesses.h"
#include "matrixsearch.h"
#include "morvane/morvane.h"
#include "scratchfiles.h"
#include "searchcheck.h"
#include "spellingexpansion.h"

namespace morvane_fuzz {
namespace {

using ime_pinyin::char16;
using ime_pinyin::MatrixSearch;

constexpr int kMaxSearches = 8;
constexpr uint32_t kCandidateUnits = 40;

void open_engine() {
  static bool opened = false;
  if (opened)
    return;
  remove_scratch_file("search-user.dict");
  Morvane::InitArg arg;
  arg.enablePinyin = true;
  arg.sysDictPath = QString::fromUtf8(MORVANE_FUZZ_BUNDLED_SYSTEM_DICT);
  arg.usrDictPath = QFile::decodeName(scratch_path("search-user.dict"));
  Morvane::Error err;
  if (!Morvane::Initialize(arg, err))
    fail_check("the engine does not open", err.getMsg().toUtf8());
  opened = true;
}

MatrixSearch &small_decoder() {
  static MatrixSearch decoder;
  static bool opened = false;
  if (!opened) {
    remove_scratch_file("search-small-user.dict");
    if (!decoder.init(MORVANE_FUZZ_TINY_SYSTEM_DICT,
                      scratch_path("search-small-user.dict").constData()))
      fail_check("the decoder does not open the small dictionary");
    opened = true;
  }
  return decoder;
}

// Turns every fuzzy pair and correction on or off in both engines.
void set_spelling_options(bool all) {
  Morvane::SpellingOptions options;
  if (all) {
    options.fuzzy = Morvane::AvailableFuzzyPairs();
    options.corrections = Morvane::AvailableCorrections();
  }
  Morvane::Error err;
  if (!Morvane::SetSpellingOptions(options, err))
    fail_check("the spelling options are refused", err.getMsg().toUtf8());
  if (!small_decoder().set_spelling_options(all ? ime_pinyin::kAllSpellingOptions : 0))
    fail_check("the small decoder refuses the spelling options");
}

// Searches as the exported layer does: a failed check costs the last letter.
void search_small(const QByteArray &letters, int page_size, int page_index) {
  MatrixSearch &decoder = small_decoder();
  for (int length = letters.size(); length >= 0; --length) {
    try {
      decoder.reset_search();
      const QByteArray attempt = letters.left(length);
      decoder.search(attempt.constData(), static_cast<uint32_t>(attempt.size()));
      uint32_t decoded_len = 0;
      decoder.decoded_letters(&decoded_len);
      if (page_size <= 0 || page_index < 0)
        return;
      const uint32_t count = decoder.candidate_count();
      const uint32_t first = static_cast<uint32_t>(page_size) * static_cast<uint32_t>(page_index);
      char16 candidate[kCandidateUnits + 1];
      for (uint32_t i = first; i < count && i < first + static_cast<uint32_t>(page_size); ++i)
        decoder.get_candidate(i, candidate, kCandidateUnits);
      return;
    } catch (const std::string &) {
    }
  }
}

}  // namespace

Outcome run_search_input(const uint8_t *data, size_t size) {
  const QByteArray input(reinterpret_cast<const char *>(data), static_cast<int>(size));
  const auto byte_at = [&input](int i) { return i < input.size() ? input.at(i) : '\0'; };
  open_engine();

  Morvane::SearchInArg in;
  in.imeType = 1;
  in.pageCandsSize = static_cast<signed char>(byte_at(0));
  in.pageIndex = static_cast<signed char>(byte_at(1));
  const QList<QByteArray> lines = input.mid(2).split('\n').mid(0, kMaxSearches);
  Outcome outcome = Outcome::kAccepted;
  for (int k = 0; k < lines.size(); ++k) {
    const QByteArray &line = lines.at(k);
    if (k < 2)
      set_spelling_options(k == 1);
    search_small(line, in.pageCandsSize, in.pageIndex);
    in.spelling = QString::fromLatin1(line);
    Morvane::SearchOutArg out;
    Morvane::Error err;
    if (!Morvane::SearchByPinyin(in, out, err)) {
      // Only a check failing while candidates are fetched ends a search
      // with an error; the result must still be consistent.
      outcome = Outcome::kRejected;
      if (!out.candidates.isEmpty())
        fail_check("a failed search returned candidates", line);
      continue;
    }
    const QString broken = broken_search_promise(in, out);
    if (!broken.isEmpty())
      fail_check(broken.toUtf8().constData(), line);
    // The line's last byte also picks a typing call over its letters.
    QString typing_broken;
    if (!line.isEmpty() &&
        !run_typing_step(static_cast<unsigned char>(line.back()), in.spelling, &typing_broken))
      fail_check(typing_broken.toUtf8().constData(), line);
  }
  return outcome;
}

}  // namespace morvane_fuzz
