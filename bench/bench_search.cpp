// SPDX-License-Identifier: MIT
// Search speed and memory through the exported interface, as a host sees them.
//
//   bench_search [--queries=FILE] [--sys-dict=FILE] [--no-model] [benchmark flags]
//
// Every benchmark reports the median and 99th percentile of a single call
// (median_us, p99_us) besides Google Benchmark's mean; the peak resident
// memory before and after the first Initialize and at the end is reported as
// counters (MB).
#include <morvane/morvane.h>

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "benchsupport.h"

namespace {

QString g_sys_dict = QStringLiteral(MORVANE_BENCH_SYSTEM_DICT);
// The pair model beside the system dictionary, used unless --no-model.
bool g_pair_model = true;
QString g_queries_file = QStringLiteral(MORVANE_BENCH_QUERIES);
std::vector<QString> g_queries;
double g_peak_before_init_mb = 0;
double g_peak_after_init_mb = 0;

// Peak resident set size of the process so far, in MB.
double peak_rss_mb() {
  return bench::proc_self_kb("status", "VmHWM") / 1024.0;
}

// Collects the duration of single calls and reports their median and p99.
class CallTimes {
 public:
  template <typename Call>
  void time(Call &&call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    const auto end = std::chrono::steady_clock::now();
    samples_.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }

  void add(const CallTimes &other) {
    samples_.insert(samples_.end(), other.samples_.begin(), other.samples_.end());
  }
  void add_value(double us) { samples_.push_back(us); }
  double max() const {
    return samples_.empty() ? 0 : *std::max_element(samples_.begin(), samples_.end());
  }

  // Counters median_us, p99_us and calls, their names after prefix.
  void report(benchmark::State &state, const std::string &prefix = std::string()) {
    if (samples_.empty())
      return;
    state.counters[prefix + "median_us"] = bench::percentile(samples_, 0.5);
    state.counters[prefix + "p99_us"] = bench::percentile(samples_, 0.99);
    state.counters[prefix + "calls"] = static_cast<double>(samples_.size());
  }

 private:
  std::vector<double> samples_;
};

// The spelling options of a benchmark's engine: none, or every fuzzy pair
// and every correction.
enum class SpellingOptions { kNone, kAll };

// An engine over the bundled system dictionary and a fresh user dictionary.
class Engine {
 public:
  explicit Engine(SpellingOptions options = SpellingOptions::kNone) {
    Morvane::InitArg init;
    init.enablePinyin = true;
    init.sysDictPath = g_sys_dict;
    init.usrDictPath = user_dict_path();
    init.usePairModel = g_pair_model;
    Morvane::Error err;
    if (!Morvane::Initialize(init, err)) {
      std::fprintf(stderr, "%s\n", qPrintable(err.getMsg()));
      std::exit(1);
    }
    Morvane::SpellingOptions all;
    all.fuzzy = Morvane::AvailableFuzzyPairs();
    all.corrections = Morvane::AvailableCorrections();
    if (options == SpellingOptions::kAll && !Morvane::SetSpellingOptions(all, err)) {
      std::fprintf(stderr, "%s\n", qPrintable(err.getMsg()));
      std::exit(1);
    }
  }
  ~Engine() { Morvane::Destroy(); }

  bool search(const QString &letters, int page_size = 10) {
    Morvane::SearchInArg in;
    in.imeType = 1;
    in.pageCandsSize = page_size;
    in.spelling = letters;
    return Morvane::SearchByPinyin(in, out_, err_);
  }

  QString user_dict_path() const { return dir_.filePath(QStringLiteral("user.dict")); }

 private:
  QTemporaryDir dir_;
  Morvane::SearchOutArg out_;
  Morvane::Error err_;
};

void BM_Initialize(benchmark::State &state) {
  CallTimes times;
  for (auto _ : state)
    times.time([] { Engine engine; });
  times.report(state);
}

// Whole phrases, one page of state.range(0) candidates each.
void BM_SearchPhrase(benchmark::State &state, SpellingOptions options) {
  Engine engine(options);
  CallTimes times;
  const int page_size = static_cast<int>(state.range(0));
  size_t next = 0;
  for (auto _ : state) {
    const QString &query = g_queries[next++ % g_queries.size()];
    times.time([&] { benchmark::DoNotOptimize(engine.search(query, page_size)); });
  }
  times.report(state);
}

// The searches a host makes while a phrase is typed: every prefix, one key at
// a time, one page of state.range(0) candidates each.
void BM_Typing(benchmark::State &state, SpellingOptions options) {
  Engine engine(options);
  CallTimes times;
  const int page_size = static_cast<int>(state.range(0));
  size_t next = 0;
  for (auto _ : state) {
    const QString &query = g_queries[next++ % g_queries.size()];
    for (int len = 1; len <= query.size(); ++len) {
      const QString prefix = query.left(len);
      times.time([&] { benchmark::DoNotOptimize(engine.search(prefix, page_size)); });
    }
  }
  times.report(state);
}

// A front end's typing calls, per query: every letter typed as the open
// letters grow (a keystroke), a pick of the second candidate, then, when the
// pick left letters open, its undo and a commit of the whole composition
// (which the user dictionary learns).
void BM_Composing(benchmark::State &state) {
  Engine engine;
  CallTimes keys, picks, undos, commits;
  Morvane::ComposeInArg in;
  in.imeType = 1;
  in.pageCandsSize = 10;
  Morvane::CompositionOutArg out;
  Morvane::Error err;
  bool ok = true;
  size_t next = 0;
  for (auto _ : state) {
    const QString &query = g_queries[next++ % g_queries.size()];
    for (int len = 1; len <= query.size(); ++len) {
      in.spelling = query.left(len);
      keys.time([&] { ok &= Morvane::SetOpenSpelling(in, out, err); });
    }
    if (out.page.totalCandsSize < 2)
      continue;
    in.candIndex = 1;
    picks.time([&] { ok &= Morvane::PickCandidate(in, out, err); });
    if (out.committedText.isEmpty()) {
      undos.time([&] { ok &= Morvane::UndoPick(in, out, err); });
      commits.time([&] { ok &= Morvane::CommitComposition(in, out, err); });
    }
    if (!ok) {
      state.SkipWithError(qPrintable(err.getMsg()));
      return;
    }
  }
  keys.report(state, "key_");
  picks.report(state, "pick_");
  undos.report(state, "undo_");
  commits.report(state, "commit_");
}

// Composes every query with the second candidate of each page until it
// commits, as a user who corrects the engine would: the user dictionary
// learns one lemma or more per query.
bool learn_queries() {
  Morvane::ComposeInArg in;
  in.imeType = 1;
  in.pageCandsSize = 10;
  Morvane::CompositionOutArg out;
  Morvane::Error err;
  for (const QString &query : g_queries) {
    in.spelling = query;
    if (!Morvane::SetOpenSpelling(in, out, err))
      return false;
    while (out.committedText.isEmpty()) {
      in.candIndex = out.page.totalCandsSize > 1 ? 1 : 0;
      if (!Morvane::PickCandidate(in, out, err))
        return false;
    }
  }
  return true;
}

// Typing every prefix, as Typing does, over a user dictionary that learned
// the queries: what learned lemmas cost the lookups.
void BM_TypingLearned(benchmark::State &state) {
  Engine engine;
  if (!learn_queries()) {
    state.SkipWithError("the queries could not be composed");
    return;
  }
  CallTimes times;
  size_t next = 0;
  for (auto _ : state) {
    const QString &query = g_queries[next++ % g_queries.size()];
    for (int len = 1; len <= query.size(); ++len) {
      const QString prefix = query.left(len);
      times.time([&] { benchmark::DoNotOptimize(engine.search(prefix)); });
    }
  }
  times.report(state);
}

// The user dictionary's delayed write-back, as the keys typed around it: the
// query's second candidate picked and the rest committed teach the user
// dictionary a text; a thread of the library writes it back 2 s after that
// change, while a key is typed every state.range(0) ms for 3 s (10 ms: keys
// without a pause; 100 ms: a fast typist). Every key is timed (key_); the
// slowest of each iteration is the one that came while the write was under
// way, if one did (slowest_key_). A user dictionary that did not change in
// the 3 s fails the benchmark.
void BM_WriteBack(benchmark::State &state) {
  Engine engine;
  CallTimes keys, slowest;
  Morvane::ComposeInArg in;
  in.imeType = 1;
  in.pageCandsSize = 10;
  Morvane::CompositionOutArg out;
  Morvane::Error err;
  auto set_open = [&](const QString &letters) {
    in.spelling = letters;
    return Morvane::SetOpenSpelling(in, out, err);
  };
  auto file_stamp = [&] {
    const QFileInfo file(engine.user_dict_path());
    return std::make_pair(file.size(), file.lastModified());
  };
  bool ok = true;
  size_t next = 0;
  for (auto _ : state) {
    const QString &learnt = g_queries[next++ % g_queries.size()];
    const QString &typed = g_queries[next % g_queries.size()];
    const auto before = file_stamp();
    in.candIndex = 1;
    ok &= set_open(learnt) && Morvane::PickCandidate(in, out, err);
    if (out.committedText.isEmpty())
      ok &= Morvane::CommitComposition(in, out, err);
    CallTimes window;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
    for (int k = 0; std::chrono::steady_clock::now() < end; ++k) {
      const QString letters = typed.left(1 + k % typed.size());
      window.time([&] { ok &= set_open(letters); });
      std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
    }
    ok &= Morvane::CancelComposition(in, out, err);
    if (file_stamp() == before) {
      state.SkipWithError("the delayed write-back did not change the user dictionary");
      return;
    }
    if (!ok) {
      state.SkipWithError(qPrintable(err.getMsg()));
      return;
    }
    keys.add(window);
    slowest.add_value(window.max());
  }
  keys.report(state, "key_");
  slowest.report(state, "slowest_key_");
}

void BM_SpecialInput(benchmark::State &state, const char *letters) {
  Engine engine;
  const QString query = QString::fromLatin1(letters);
  CallTimes times;
  for (auto _ : state)
    times.time([&] { benchmark::DoNotOptimize(engine.search(query)); });
  times.report(state);
}

// One search of a line of 1 MB (1 << 20 letters) that the decoder cannot
// take whole: a run of one letter, so that every attempt fails or stops early.
void BM_MegabyteInput(benchmark::State &state, char letter) {
  Engine engine;
  const QString query(1 << 20, QLatin1Char(letter));
  CallTimes times;
  for (auto _ : state)
    times.time([&] { benchmark::DoNotOptimize(engine.search(query)); });
  times.report(state);
}

void BM_PeakMemory(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(peak_rss_mb());
  state.counters["before_init_MB"] = g_peak_before_init_mb;
  state.counters["after_init_MB"] = g_peak_after_init_mb;
  state.counters["at_end_MB"] = peak_rss_mb();
}

// The engine's own arguments come before Google Benchmark sees the rest.
void take_own_arguments(int &argc, char **argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--queries=", 10) == 0)
      g_queries_file = QString::fromLocal8Bit(argv[i] + 10);
    else if (std::strncmp(argv[i], "--sys-dict=", 11) == 0)
      g_sys_dict = QString::fromLocal8Bit(argv[i] + 11);
    else if (std::strcmp(argv[i], "--no-model") == 0)
      g_pair_model = false;
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
}

}  // namespace

int main(int argc, char **argv) {
  take_own_arguments(argc, argv);
  g_queries = bench::read_queries(g_queries_file);
  if (g_queries.empty()) {
    std::fprintf(stderr, "no queries in %s\n", qPrintable(g_queries_file));
    return 1;
  }
  // Memory is measured before anything else has grown the process, whichever
  // benchmarks run: the peak of the host alone (Qt, Google Benchmark, the
  // queries), then after the process's first Initialize.
  g_peak_before_init_mb = peak_rss_mb();
  {
    Engine engine;
    g_peak_after_init_mb = peak_rss_mb();
  }
  // A front end shows a page of 5 to 10 candidates; 1 is the least a search returns.
  benchmark::RegisterBenchmark("SearchPhrase", BM_SearchPhrase, SpellingOptions::kNone)
      ->ArgName("page")
      ->Arg(10)
      ->Arg(1);
  benchmark::RegisterBenchmark("Typing", BM_Typing, SpellingOptions::kNone)
      ->ArgName("page")
      ->Arg(10)
      ->Arg(1);
  // Every fuzzy pair and correction on: what the options cost a search.
  benchmark::RegisterBenchmark("SearchPhrase/all_options", BM_SearchPhrase, SpellingOptions::kAll)
      ->ArgName("page")
      ->Arg(10);
  benchmark::RegisterBenchmark("Typing/all_options", BM_Typing, SpellingOptions::kAll)
      ->ArgName("page")
      ->Arg(10);
  benchmark::RegisterBenchmark("Composing", BM_Composing);
  benchmark::RegisterBenchmark("Typing/learned", BM_TypingLearned);
  // Each iteration types for 3 s across the engine's write-back.
  benchmark::RegisterBenchmark("WriteBack", BM_WriteBack)
      ->ArgName("key_ms")
      ->Arg(10)
      ->Arg(100)
      ->Iterations(6);
  benchmark::RegisterBenchmark("Initialize", BM_Initialize);
  benchmark::RegisterBenchmark("Special/initials_zgrm", BM_SpecialInput, "zgrm");
  benchmark::RegisterBenchmark("Special/letters_39", BM_SpecialInput,
                               "zhonghuarenmingongheguowansuishijiedaxx");
  benchmark::RegisterBenchmark("Special/separators", BM_SpecialInput, "xi'an'zhong'guo");
  benchmark::RegisterBenchmark("Special/single_letter", BM_SpecialInput, "w");
  for (const char letter : {'a', 'z', 'v', 'i'})
    benchmark::RegisterBenchmark((std::string("Megabyte/") + letter).c_str(), BM_MegabyteInput,
                                 letter);
  benchmark::RegisterBenchmark("PeakMemory", BM_PeakMemory)->Iterations(1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
