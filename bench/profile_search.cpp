// SPDX-License-Identifier: MIT
// A fixed amount of search work through the exported interface, for
// instruction counts that repeat exactly from run to run (callgrind), where
// the timing benchmarks of bench_search vary with the machine's load.
//
//   profile_search SYSTEM_DICT QUERY_FILE phrase|typing|composing|init REPEATS
//                  [all-options] [page=N] [print]
//
// phrase searches every query REPEATS times, typing every prefix of every
// query, composing makes bench_search's Composing calls for every query
// (every prefix as the open letters, a pick of candidate 1 and, when letters
// stay open, its undo and a commit), init opens and closes the engine REPEATS
// times (a fresh user dictionary each time). It prints the sum of the
// candidate counts, so that two builds can be seen to do the same work.
// all-options searches with every fuzzy pair and every correction on; page=N
// asks for pages of N candidates (10 unless given); print writes every
// answer of composing as one line of JSON instead of the sum, so that two
// builds can be seen to compose alike.
#include <morvane/morvane.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "benchsupport.h"

namespace {

// Every query as bench_search's Composing types it: each prefix as the open
// letters, candidate 1 picked and, when letters stay open, the pick undone
// and the composition committed. Returns the sum of the candidate counts;
// with print, writes every answer.
long long compose(const std::vector<QString> &queries, int repeats, int page_size, bool print) {
  Morvane::ComposeInArg in;
  in.imeType = 1;
  in.pageCandsSize = page_size;
  Morvane::CompositionOutArg out;
  Morvane::Error err;
  long long candidates = 0;
  auto note = [&](bool ok) {
    candidates += out.page.totalCandsSize;
    if (print) {
      QJsonObject answer = out.toJsonObj();
      answer.insert(QStringLiteral("ok"), ok);
      std::printf("%s\n", QJsonDocument(answer).toJson(QJsonDocument::Compact).constData());
    }
  };
  for (int r = 0; r < repeats; ++r) {
    for (const QString &query : queries) {
      for (int len = 1; len <= query.size(); ++len) {
        in.spelling = query.left(len);
        note(Morvane::SetOpenSpelling(in, out, err));
      }
      if (out.page.totalCandsSize < 2)
        continue;
      in.candIndex = 1;
      note(Morvane::PickCandidate(in, out, err));
      if (!out.committedText.isEmpty())
        continue;
      note(Morvane::UndoPick(in, out, err));
      note(Morvane::CommitComposition(in, out, err));
    }
  }
  return candidates;
}

}  // namespace

int main(int argc, char **argv) {
  bool all_options = false;
  bool print = false;
  int page_size = 10;
  bool usage_error = argc < 5;
  for (int k = 5; k < argc; ++k) {
    if (std::strcmp(argv[k], "all-options") == 0)
      all_options = true;
    else if (std::strcmp(argv[k], "print") == 0)
      print = true;
    else if (std::strncmp(argv[k], "page=", 5) == 0 && std::atoi(argv[k] + 5) > 0)
      page_size = std::atoi(argv[k] + 5);
    else
      usage_error = true;
  }
  if (usage_error) {
    std::fprintf(stderr,
                 "usage: %s SYSTEM_DICT QUERY_FILE phrase|typing|composing|init REPEATS "
                 "[all-options] [page=N] [print]\n",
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
  const bool composing = std::strcmp(mode, "composing") == 0;
  if (!typing && !composing && std::strcmp(mode, "phrase") != 0) {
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
  long long candidates = 0;
  if (composing)
    candidates = compose(queries, repeats, page_size, print);
  Morvane::SearchInArg in;
  in.imeType = 1;
  in.pageCandsSize = page_size;
  Morvane::SearchOutArg out;
  for (int r = 0; r < repeats && !composing; ++r) {
    for (const QString &query : queries) {
      for (int len = typing ? 1 : query.size(); len <= query.size(); ++len) {
        in.spelling = query.left(len);
        Morvane::SearchByPinyin(in, out, err);
        candidates += out.totalCandsSize;
      }
    }
  }
  if (!print)
    std::printf("%lld\n", candidates);
  Morvane::Destroy();
  return 0;
}
