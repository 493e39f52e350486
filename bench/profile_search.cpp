// SPDX-License-Identifier: MIT
// A fixed amount of search work through the exported interface, for
// instruction counts that repeat exactly from run to run (callgrind), where
// the timing benchmarks of bench_search vary with the machine's load.
//
//   profile_search SYSTEM_DICT QUERY_FILE phrase|typing|init REPEATS [all-options]
//
// phrase searches every query REPEATS times, typing every prefix of every
// query, init opens and closes the engine REPEATS times (a fresh user
// dictionary each time). It prints the sum of the candidate counts, so that
// two builds can be seen to do the same work. all-options searches with
// every fuzzy pair and every correction on.
#include <morvane/morvane.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "benchsupport.h"

int main(int argc, char **argv) {
  const bool all_options = argc == 6 && std::strcmp(argv[5], "all-options") == 0;
  if (argc != 5 && !all_options) {
    std::fprintf(stderr,
                 "usage: %s SYSTEM_DICT QUERY_FILE phrase|typing|init REPEATS [all-options]\n",
                 argv[0]);
    return 2;
  }
  const std::vector<QString> queries = bench::read_queries(QString::fromLocal8Bit(argv[2]));
  const char *mode = argv[3];
  const int repeats = std::atoi(argv[4]);
  if (queries.empty() || repeats < 1) {
    std::fprintf(stderr, "no queries in %s or no repeats\n", argv[2]);
    return 2;
  }

  QTemporaryDir dir;
  Morvane::InitArg init;
  init.enablePinyin = true;
  init.sysDictPath = QString::fromLocal8Bit(argv[1]);
  init.usrDictPath = dir.filePath(QStringLiteral("user.dict"));
  Morvane::Error err;
  if (std::strcmp(mode, "init") == 0) {
    for (int r = 0; r < repeats; ++r) {
      QFile::remove(init.usrDictPath);
      if (!Morvane::Initialize(init, err))
        return 1;
      Morvane::Destroy();
    }
    return 0;
  }
  const bool typing = std::strcmp(mode, "typing") == 0;
  if (!typing && std::strcmp(mode, "phrase") != 0) {
    std::fprintf(stderr, "unknown mode %s\n", mode);
    return 2;
  }
  Morvane::SpellingOptions options;
  if (all_options) {
    options.fuzzy = Morvane::AvailableFuzzyPairs();
    options.corrections = Morvane::AvailableCorrections();
  }
  if (!Morvane::Initialize(init, err) || !Morvane::SetSpellingOptions(options, err)) {
    std::fprintf(stderr, "%s\n", qPrintable(err.getMsg()));
    return 1;
  }
  Morvane::SearchInArg in;
  in.imeType = 1;
  in.pageCandsSize = 10;
  Morvane::SearchOutArg out;
  long long candidates = 0;
  for (int r = 0; r < repeats; ++r) {
    for (const QString &query : queries) {
      for (int len = typing ? 1 : query.size(); len <= query.size(); ++len) {
        in.spelling = query.left(len);
        Morvane::SearchByPinyin(in, out, err);
        candidates += out.totalCandsSize;
      }
    }
  }
  std::printf("%lld\n", candidates);
  Morvane::Destroy();
  return 0;
}
