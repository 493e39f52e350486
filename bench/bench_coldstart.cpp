// SPDX-License-Identifier: MIT
// What a host sees when it starts: the first Initialize of a fresh process,
// the first search after it, and the memory the engine adds to the process.
//
//   bench_coldstart [--sys-dict=FILE] [--no-model] [--queries=FILE] [--processes=N]
//                   [benchmark flags]
//
// Every iteration starts this program again as a child (one fresh process,
// --processes of them, 50 by default), which opens the engine once and
// reports what it measured on one line; the parent reports the median and p99
// over the children. The dictionary file is read once before, so that it is in
// the page cache, as it is for a host that starts while others run.
//
//   ColdStart/Initialize           the first Initialize (fresh user dictionary)
//   ColdStart/InitializeAndSearch  that Initialize and the first search after it
//   Memory/OwnShare                peak resident memory after Initialize less before,
//                                  beside the sizes of the dictionary and pair model files
//   Memory/TwoProcesses            proportional set size (PSS) added by Initialize
//                                  while another process holds the same dictionary
#include <morvane/morvane.h>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "benchsupport.h"

namespace {

QString g_program;
QString g_sys_dict = QStringLiteral(MORVANE_BENCH_SYSTEM_DICT);
// The pair model beside the system dictionary, used unless --no-model.
bool g_pair_model = true;
QString g_queries_file = QStringLiteral(MORVANE_BENCH_QUERIES);
std::vector<QString> g_queries;
int g_processes = 50;

using Clock = std::chrono::steady_clock;

double micros_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// ---- the child: one fresh process, one Initialize ----

// Opens the engine, searches QUERY once when one is given, and prints
// "key=value" fields: the times in µs, peak resident memory (VmHWM) and the
// proportional and resident set sizes (smaps_rollup) before and after
// Initialize, in kB. With hold it then keeps the engine open until its
// standard input closes.
int run_child(const QString &query, bool hold) {
  QTemporaryDir dir;
  Morvane::InitArg init;
  init.enablePinyin = true;
  init.sysDictPath = g_sys_dict;
  init.usePairModel = g_pair_model;
  init.usrDictPath = dir.filePath(QStringLiteral("user.dict"));
  const double hwm_before = bench::proc_self_kb("status", "VmHWM");
  const double pss_before = bench::proc_self_kb("smaps_rollup", "Pss");
  const double rss_before = bench::proc_self_kb("smaps_rollup", "Rss");

  Morvane::Error err;
  const Clock::time_point init_start = Clock::now();
  if (!Morvane::Initialize(init, err)) {
    std::fprintf(stderr, "%s\n", qPrintable(err.getMsg()));
    return 1;
  }
  const double init_us = micros_since(init_start);
  double search_us = 0;
  if (!query.isEmpty()) {
    Morvane::SearchInArg in;
    in.imeType = 1;
    in.pageCandsSize = 10;
    in.spelling = query;
    Morvane::SearchOutArg out;
    const Clock::time_point search_start = Clock::now();
    if (!Morvane::SearchByPinyin(in, out, err) || out.candidates.isEmpty()) {
      std::fprintf(stderr, "no candidates for %s\n", qPrintable(query));
      return 1;
    }
    search_us = micros_since(search_start);
  }
  std::printf(
      "init_us=%.1f search_us=%.1f hwm_before_kb=%.0f hwm_after_kb=%.0f "
      "pss_before_kb=%.0f pss_after_kb=%.0f rss_before_kb=%.0f rss_after_kb=%.0f\n",
      init_us, search_us, hwm_before, bench::proc_self_kb("status", "VmHWM"), pss_before,
      bench::proc_self_kb("smaps_rollup", "Pss"), rss_before,
      bench::proc_self_kb("smaps_rollup", "Rss"));
  std::fflush(stdout);
  if (hold) {
    char sink[64];
    while (std::fread(sink, 1, sizeof sink, stdin) > 0) {
    }
  }
  Morvane::Destroy();
  return 0;
}

// ---- the parent: spawns children and reports over them ----

using Fields = QHash<QString, double>;

QStringList child_arguments(const QString &query, bool hold) {
  QStringList args{QStringLiteral("--child"), QStringLiteral("--sys-dict=") + g_sys_dict};
  if (!g_pair_model)
    args << QStringLiteral("--no-model");
  if (!query.isEmpty())
    args << QStringLiteral("--query=") + query;
  if (hold)
    args << QStringLiteral("--hold");
  return args;
}

// Reads the child's line of fields; empty when the child failed.
Fields read_fields(QProcess &child) {
  while (!child.canReadLine() && child.waitForReadyRead(30000)) {
  }
  Fields fields;
  const QString line = QString::fromUtf8(child.readLine()).trimmed();
  for (const QString &field : line.split(' ', Qt::SkipEmptyParts)) {
    const int eq = field.indexOf('=');
    if (eq > 0)
      fields.insert(field.left(eq), field.mid(eq + 1).toDouble());
  }
  return fields;
}

// Starts a child, waits for its fields and its exit.
Fields run_child_process(const QString &query) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(g_program, child_arguments(query, false));
  Fields fields = read_fields(child);
  child.waitForFinished(60000);
  if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
    fields.clear();
  return fields;
}

double field(const Fields &fields, const char *name) {
  return fields.value(QLatin1String(name));
}

// What a field grew by over Initialize: "NAME_after_kb" less "NAME_before_kb".
double growth_kb(const Fields &fields, const QString &name) {
  return fields.value(name + QLatin1String("_after_kb")) -
         fields.value(name + QLatin1String("_before_kb"));
}

// Samples over the children, reported as median and p99 counters.
class Samples {
 public:
  void add(double value) { values_.push_back(value); }
  void report(benchmark::State &state, const std::string &name, double scale) const {
    state.counters[name + "_median"] = bench::percentile(values_, 0.5) * scale;
    state.counters[name + "_p99"] = bench::percentile(values_, 0.99) * scale;
  }

 private:
  std::vector<double> values_;
};

// Spawns one child per iteration (with a query of the list when search is
// set) and hands its fields to take, which returns the time that stands for
// the iteration, in µs. A failed child fails the benchmark.
template <typename Take>
void spawn_per_iteration(benchmark::State &state, bool search, Take &&take) {
  size_t next = 0;
  for (auto _ : state) {
    const Fields fields =
        run_child_process(search ? g_queries[next++ % g_queries.size()] : QString());
    if (fields.isEmpty()) {
      state.SkipWithError("a child process failed");
      return;
    }
    state.SetIterationTime(take(fields) / 1e6);
  }
  state.counters["processes"] = static_cast<double>(state.iterations());
}

void BM_ColdInitialize(benchmark::State &state) {
  Samples init;
  spawn_per_iteration(state, false, [&](const Fields &f) {
    init.add(field(f, "init_us"));
    return field(f, "init_us");
  });
  init.report(state, "init_ms", 1e-3);
}

void BM_ColdInitializeAndSearch(benchmark::State &state) {
  Samples total, search;
  spawn_per_iteration(state, true, [&](const Fields &f) {
    total.add(field(f, "init_us") + field(f, "search_us"));
    search.add(field(f, "search_us"));
    return field(f, "init_us") + field(f, "search_us");
  });
  total.report(state, "init_and_search_ms", 1e-3);
  search.report(state, "first_search_us", 1);
}

void BM_OwnShare(benchmark::State &state) {
  Samples own;
  spawn_per_iteration(state, false, [&](const Fields &f) {
    own.add(growth_kb(f, QStringLiteral("hwm")));
    return field(f, "init_us");
  });
  own.report(state, "own_MB", 1.0 / 1024);
  state.counters["dict_file_MB"] = static_cast<double>(QFile(g_sys_dict).size()) / (1024 * 1024);
  // The pair model that Initialize opens beside the dictionary: NAME.pairs for NAME.dict.
  const QFileInfo dict(g_sys_dict);
  const QFileInfo pairs(dict.dir().filePath(dict.completeBaseName() + QStringLiteral(".pairs")));
  if (g_pair_model && pairs.exists())
    state.counters["pairs_file_MB"] = static_cast<double>(pairs.size()) / (1024 * 1024);
}

void BM_TwoProcesses(benchmark::State &state) {
  // The first process holds the engine open for the whole run.
  QProcess holder;
  holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  holder.start(g_program, child_arguments(QString(), true));
  if (read_fields(holder).isEmpty()) {
    state.SkipWithError("the holding process failed");
    return;
  }
  Samples pss, rss;
  spawn_per_iteration(state, false, [&](const Fields &f) {
    pss.add(growth_kb(f, QStringLiteral("pss")));
    rss.add(growth_kb(f, QStringLiteral("rss")));
    return field(f, "init_us");
  });
  holder.closeWriteChannel();
  holder.waitForFinished(30000);
  pss.report(state, "own_pss_MB", 1.0 / 1024);
  rss.report(state, "own_rss_MB", 1.0 / 1024);
}

// Arguments of this program come before Google Benchmark sees the rest.
struct OwnArguments {
  bool child = false;
  bool hold = false;
  QString query;
};

OwnArguments take_own_arguments(int &argc, char **argv) {
  OwnArguments own;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--child") == 0)
      own.child = true;
    else if (std::strcmp(argv[i], "--hold") == 0)
      own.hold = true;
    else if (std::strncmp(argv[i], "--query=", 8) == 0)
      own.query = QString::fromLocal8Bit(argv[i] + 8);
    else if (std::strncmp(argv[i], "--queries=", 10) == 0)
      g_queries_file = QString::fromLocal8Bit(argv[i] + 10);
    else if (std::strncmp(argv[i], "--sys-dict=", 11) == 0)
      g_sys_dict = QString::fromLocal8Bit(argv[i] + 11);
    else if (std::strcmp(argv[i], "--no-model") == 0)
      g_pair_model = false;
    else if (std::strncmp(argv[i], "--processes=", 12) == 0)
      g_processes = std::max(1, std::atoi(argv[i] + 12));
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  return own;
}

}  // namespace

int main(int argc, char **argv) {
  const OwnArguments own = take_own_arguments(argc, argv);
  if (own.child)
    return run_child(own.query, own.hold);

  g_program = QString::fromLocal8Bit(argv[0]);
  g_queries = bench::read_queries(g_queries_file);
  QFile dict(g_sys_dict);
  if (g_queries.empty() || !dict.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "no queries in %s or no dictionary %s\n", qPrintable(g_queries_file),
                 qPrintable(g_sys_dict));
    return 1;
  }
  // The dictionary and the program's libraries into the page cache.
  dict.readAll();
  if (run_child_process(QString()).isEmpty())
    return 1;

  const auto per_process = [](benchmark::internal::Benchmark *b) {
    b->Iterations(g_processes)->UseManualTime()->Unit(benchmark::kMillisecond);
  };
  per_process(benchmark::RegisterBenchmark("ColdStart/Initialize", BM_ColdInitialize));
  per_process(
      benchmark::RegisterBenchmark("ColdStart/InitializeAndSearch", BM_ColdInitializeAndSearch));
  per_process(benchmark::RegisterBenchmark("Memory/OwnShare", BM_OwnShare));
  per_process(benchmark::RegisterBenchmark("Memory/TwoProcesses", BM_TwoProcesses));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
