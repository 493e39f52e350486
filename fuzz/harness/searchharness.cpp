// SPDX-License-Identifier: MIT
// Any letters with any page arguments must give a well-formed result through
// the exported interface (searchcheck.h).
#include <QByteArray>
#include <QFile>
#include <QList>

#include "fuzzpaths.h"
#include "harnesses.h"
#include "morvane/morvane.h"
#include "scratchfiles.h"
#include "searchcheck.h"

namespace morvane_fuzz {
namespace {

constexpr int kMaxSearches = 8;

// Opens the engine over the chosen system dictionary unless it is already
// open over it; the user dictionary starts empty each time.
void open_engine(bool bundled) {
  static int open_over = -1;
  if (open_over == static_cast<int>(bundled))
    return;
  Morvane::Destroy();
  remove_scratch_file("search-user.dict");
  Morvane::InitArg arg;
  arg.enablePinyin = true;
  arg.sysDictPath =
      QString::fromUtf8(bundled ? MORVANE_FUZZ_BUNDLED_SYSTEM_DICT : MORVANE_FUZZ_TINY_SYSTEM_DICT);
  arg.usrDictPath = QFile::decodeName(scratch_path("search-user.dict"));
  Morvane::Error err;
  if (!Morvane::Initialize(arg, err))
    fail_check("the engine does not open", err.getMsg().toUtf8());
  open_over = static_cast<int>(bundled);
}

}  // namespace

Outcome run_search_input(const uint8_t *data, size_t size) {
  const QByteArray input(reinterpret_cast<const char *>(data), static_cast<int>(size));
  const auto byte_at = [&input](int i) { return i < input.size() ? input.at(i) : '\0'; };
  open_engine(byte_at(0) & 1);

  Morvane::SearchInArg in;
  in.imeType = 1;
  in.pageCandsSize = static_cast<signed char>(byte_at(1));
  in.pageIndex = static_cast<signed char>(byte_at(2));
  const QList<QByteArray> lines = input.mid(3).split('\n').mid(0, kMaxSearches);
  Outcome outcome = Outcome::kAccepted;
  for (const QByteArray &line : lines) {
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
  }
  return outcome;
}

}  // namespace morvane_fuzz
