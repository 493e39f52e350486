// SPDX-License-Identifier: MIT
// Speed of the system dictionary: opening the bundled file (all four sections
// read and validated) and exact lookups of spelling id strings.
//
//   bench_dicttrie [--sys-dict=FILE] [benchmark flags]
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QList>

#include <cstring>
#include <string>
#include <vector>

#include "dicttrie.h"
#include "spellingtrie.h"

using ime_pinyin::DictTrie;
using ime_pinyin::kFullSplIdStart;
using ime_pinyin::LpiItem;
using ime_pinyin::SpellingTrie;

namespace {

// Times two operations on DictTrie with Google Benchmark: opening a dictionary file and looking up
// id strings in it. main takes the dictionary path out of the arguments before the library parses
// the rest, and both benchmarks read it from this global. The lookup benchmark opens the
// dictionary before it converts its syllables, because the conversion searches the process-wide
// SpellingTrie.
std::string g_sys_dict = MORVANE_BENCH_SYSTEM_DICT;

// Spelling ids of blank-separated syllables in lower case ("zhong guo"); a
// syllable written in upper case ("B", "Zh") is a half id.
std::vector<uint16_t> spelling_ids(const char *syllables) {
  SpellingTrie &trie = SpellingTrie::instance();
  std::vector<uint16_t> ids;
  for (const QByteArray &syllable : QByteArray(syllables).split(' ')) {
    if (syllable[0] >= 'A' && syllable[0] <= 'Z') {
      // A half id is the index of its letter in kHalfIdLetters. A two-letter initial is found by
      // its lower-case first letter, so "Zh" searches for 'z' while "B" searches for 'B'.
      const char letter =
          syllable.size() == 2 ? static_cast<char>(syllable[0] + 'a' - 'A') : syllable[0];
      ids.push_back(static_cast<uint16_t>(std::strchr(SpellingTrie::kHalfIdLetters, letter) -
                                          SpellingTrie::kHalfIdLetters));
      continue;
    }
    // Full ids are consecutive from kFullSplIdStart, so a linear scan finds the spelling; a
    // syllable without a match adds no id.
    for (uint32_t id = kFullSplIdStart; id < kFullSplIdStart + trie.spelling_count(); ++id) {
      if (QByteArray(trie.spelling_str(static_cast<uint16_t>(id))).toLower() == syllable) {
        ids.push_back(static_cast<uint16_t>(id));
        break;
      }
    }
  }
  return ids;
}

void BM_OpenDict(benchmark::State &state) {
  DictTrie dict;
  for (auto _ : state) {
    if (!dict.open_dict(g_sys_dict.c_str(), ime_pinyin::kSysDictIdStart,
                        ime_pinyin::kSysDictIdEnd)) {
      state.SkipWithError("the system dictionary does not open");
      return;
    }
  }
  state.counters["lemmas"] = dict.lemma_num();
  state.counters["deep_nodes"] = dict.deep_node_count();
}
BENCHMARK(BM_OpenDict)->Unit(benchmark::kMillisecond);

const char *const kLookups[] = {"zhong guo", "shi", "B", "Zh G", "zhong hua ren min", "S Sh"};

void BM_LookupLemmas(benchmark::State &state) {
  DictTrie dict;
  if (!dict.open_dict(g_sys_dict.c_str(), ime_pinyin::kSysDictIdStart, ime_pinyin::kSysDictIdEnd)) {
    state.SkipWithError("the system dictionary does not open");
    return;
  }
  const char *syllables = kLookups[state.range(0)];
  const std::vector<uint16_t> ids = spelling_ids(syllables);
  state.SetLabel(syllables);
  // Allocated once outside the timed loop; its size is also the limit passed to each lookup.
  std::vector<LpiItem> items(1000);
  size_t found = 0;
  for (auto _ : state) {
    found = dict.lookup_lemmas(ids.data(), static_cast<uint16_t>(ids.size()), items.data(),
                               items.size());
    benchmark::DoNotOptimize(items.data());
  }
  state.counters["items"] = static_cast<double>(found);
}
// DenseRange includes both ends, so six entries give the arguments 0 to 5, each an index into
// kLookups.
BENCHMARK(BM_LookupLemmas)->DenseRange(0, std::size(kLookups) - 1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  const char kFlag[] = "--sys-dict=";
  std::vector<char *> rest;
  for (int i = 0; i < argc; ++i) {
    // sizeof counts the terminating zero: 12 - 1 = 11 characters are compared and then skipped.
    // argv[0] does not match and stays first in rest, where Initialize expects the program name.
    if (std::strncmp(argv[i], kFlag, sizeof(kFlag) - 1) == 0)
      g_sys_dict = argv[i] + sizeof(kFlag) - 1;
    else
      rest.push_back(argv[i]);
  }
  int rest_count = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
