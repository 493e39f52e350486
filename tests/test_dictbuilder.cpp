// SPDX-License-Identifier: MIT
// The dictionary builder, checked on the bytes it writes for tiny lexicons,
// and on the engine's loader opening every dictionary it builds.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dictbuilder.h"
#include "dictimage.h"
#include "dicttrie.h"
#include "scorequantiser.h"
#include "testdict.h"
#include "unigramtable.h"

namespace {

using morvane_dict::BuildLimits;
using morvane_dict::BuildStats;
using morvane_test::DictImage;

// Opens the bytes as the engine does, from a file in a temporary folder.
bool engine_opens(const QByteArray &bytes) {
  // Declared first and so destroyed last: the dictionary and the file object are gone before the
  // folder is removed.
  QTemporaryDir dir;
  QFile file(dir.filePath("system.dict"));
  // A short write returns false as well, so the caller sees it as a refused dictionary.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
    return false;
  // Closing flushes buffered bytes; open_dict goes by the file's name and could otherwise find it
  // incomplete.
  file.close();
  ime_pinyin::DictTrie dict;
  return dict.open_dict(file.fileName().toUtf8().constData(), ime_pinyin::kSysDictIdStart,
                        ime_pinyin::kSysDictIdEnd);
}

// Builds the lexicon, takes the file apart, and checks that the engine loads it.
DictImage build_image(const QByteArray &lexicon, BuildStats *stats = nullptr,
                      const BuildLimits &limits = BuildLimits()) {
  QByteArray bytes;
  QString error;
  BuildStats built{};
  DictImage image;
  if (!morvane_dict::build_dictionary(lexicon, limits, &bytes, &error, &built)) {
    // Records the failure without ending the calling test, which goes on with a default image. The
    // caller's stats are left as they were.
    ADD_FAILURE() << "build failed: " << error.toStdString();
    return image;
  }
  EXPECT_TRUE(morvane_test::read_dict_image(bytes, &image));
  EXPECT_EQ(image.trailing_bytes, 0u);
  EXPECT_TRUE(engine_opens(bytes)) << "the engine refuses the built dictionary";
  if (stats)
    *stats = built;
  return image;
}

std::u16string u16(const char *utf8) {
  return QString::fromUtf8(utf8).toStdU16String();
}

// Every text of the lemma list, in id order.
std::vector<std::u16string> lemma_texts(const DictImage &image) {
  std::vector<std::u16string> texts;
  // The array holds one more entry than there are lemma lengths: the first is the lowest id and
  // the last is one past the highest. With seven lemmas they are 1 and 8, giving ids 1 to 7.
  for (uint32_t id = image.start_id[0]; id < image.start_id[ime_pinyin::kMaxLemmaLen]; ++id)
    texts.push_back(image.lemma_text(id));
  return texts;
}

// Walks the whole trie and checks what the lookups rely on: sons strictly
// ascending, lemmas of a node in ascending score then id, a lemma of n hanzi
// at level n, and every lemma listed exactly once.
void expect_trie_invariants(const DictImage &image) {
  // Ids start at 1, so slot 0 stays unused and the vector needs one slot more than there are
  // lemmas.
  std::vector<int> seen(image.lemma_count() + 1, 0);
  // An ASSERT in here returns from the lambda only; the walk itself goes on with the next node.
  const auto check_homophones = [&](uint32_t first, uint32_t count, size_t level) {
    for (uint32_t i = first; i < first + count; ++i) {
      // The checked at() throws on an offset past the list, so a bad offset fails the test instead
      // of reading foreign memory.
      const uint32_t id = image.lemma_ids.at(i);
      ASSERT_GE(id, 1u);
      ASSERT_LE(id, image.lemma_count());
      ++seen[id];
      EXPECT_EQ(image.lemma_text(id).size(), level);
      // The first lemma of a node has no predecessor; the entry before it belongs to another node
      // and may have any score.
      if (i > first) {
        const uint32_t previous = image.lemma_ids[i - 1];
        EXPECT_TRUE(image.score(previous) < image.score(id) ||
                    (image.score(previous) == image.score(id) && previous < id));
      }
    }
  };
  // A run of sibling deep nodes still to be visited, with the number of hanzi that lemmas at these
  // nodes must have.
  struct Pending {
    uint32_t son_1st_off, son_num;
    size_t level;
  };
  std::vector<Pending> pending;
  ASSERT_EQ(image.first_level.size(), image.spellings.size() + 1);
  // Entry 0 is the root. Its sons start at entry 1, one for each spelling, which is why the table
  // has one entry more than there are spellings.
  EXPECT_EQ(image.first_level[0].son_1st_off, 1u);
  EXPECT_EQ(image.first_level[0].son_num, image.spellings.size());
  for (size_t i = 1; i < image.first_level.size(); ++i) {
    const ime_pinyin::LmaNodeLe0 &node = image.first_level[i];
    // The spelling at table index i - 1 belongs to entry i, so lookups can turn a full id into an
    // entry by subtraction alone.
    EXPECT_EQ(node.spl_idx, ime_pinyin::kFullSplIdStart + i - 1);
    check_homophones(node.homo_1st_off, node.homo_num, 1);
    // First-level nodes hold lemmas of one hanzi, so their sons, the first deep nodes, are at
    // level 2.
    pending.push_back({node.son_1st_off, node.son_num, 2});
  }
  size_t deep_visits = 0;
  // An explicit stack takes the place of recursion. The order of visits is free, since each check
  // looks only at one run of siblings or at the final counts.
  while (!pending.empty()) {
    const Pending run = pending.back();
    pending.pop_back();
    for (uint32_t i = run.son_1st_off; i < run.son_1st_off + run.son_num; ++i) {
      ++deep_visits;
      const ime_pinyin::LmaNodeGe1 &node = image.deep.at(i);
      if (i > run.son_1st_off) {
        EXPECT_LT(image.deep[i - 1].spl_idx, node.spl_idx);
      }
      check_homophones(ime_pinyin::homo_1st_off_of(node), node.homo_num, run.level);
      if (node.son_num > 0) {
        EXPECT_NE(ime_pinyin::son_1st_off_of(node), 0u);
      }
      // A leaf pushes an empty run, for which the loop above does nothing, so the walk ends by
      // itself.
      pending.push_back({ime_pinyin::son_1st_off_of(node), node.son_num, run.level + 1});
    }
  }
  EXPECT_EQ(deep_visits, image.deep.size()) << "every deep node is the son of one node";
  // Catches both a lemma that no node lists and one that is listed twice.
  for (uint32_t id = 1; id <= image.lemma_count(); ++id)
    EXPECT_EQ(seen[id], 1) << "lemma " << id;
}

// Engine form is upper case except for the h of Zh, Ch and Sh. A lower-case h sorts after the
// capitals in ASCII, and a prefix such as LV comes before LVE. 长 contributes two syllables, one
// for each reading.
TEST(DictBuilderSpellings, TableHoldsTheUsedSyllablesInEngineFormSorted) {
  const DictImage image = build_image(
      "中 10 zhong\n国 5 guo\n长 3 chang\n长 2 zhang\n绿 1 lv\n啊 1 a\n略 1 lve\n山 1 shan\n");
  const std::vector<std::string> expected = {"A",   "ChANG", "GUO",   "LV",
                                             "LVE", "ShAN",  "ZhANG", "ZhONG"};
  EXPECT_EQ(image.spellings, expected);
  // The longest spellings have 5 letters: 5 + 1 terminator + 1 score byte = 7.
  EXPECT_EQ(image.entry_size, 7u) << "ZhANG and ZhONG, a terminator and the score byte";
}

TEST(DictBuilderSpellings, ScoresFallWithSyllableFrequency) {
  // The two lemmas read de add up to 120, and 中国 adds its 10 to each of its two syllables, for 170
  // occurrences in all.
  BuildStats stats{};
  const DictImage image = build_image("的 100 de\n得 20 de\n了 30 le\n中国 10 zhong guo\n", &stats);
  ASSERT_EQ(image.spellings.size(), 4u);
  const auto score = [&](const char *spelling) {
    return image.spelling_scores[image.full_id(spelling) - ime_pinyin::kFullSplIdStart];
  };
  // Occurrences: DE 120, LE 30, GUO 10, ZhONG 10.
  EXPECT_LT(score("DE"), score("LE"));
  EXPECT_LT(score("LE"), score("GUO"));
  EXPECT_EQ(score("GUO"), score("ZhONG"));
  EXPECT_EQ(score("ZhONG"), 255) << "the rarest syllable takes the top of the scale";
  // The amplifier stretches the rarest syllable's negative logarithm to 255. Here -ln(10/170) is
  // about 2.833, so the amplifier is about 90; DE then lands near 31 and LE near 156.
  EXPECT_NEAR(image.score_amplifier * -std::log(10.0 / 170.0), 255.0, 1e-3);
  EXPECT_GT(image.average_score, score("DE"));
  EXPECT_LT(image.average_score, score("LE"));
  EXPECT_EQ(stats.spelling_count, 4u);
}

TEST(DictBuilderLemmaList, GroupsByLengthSortedByCodeUnitsWithIdsFromOne) {
  BuildStats stats{};
  const DictImage image = build_image(
      "国家 4 guo jia\n家 3 jia\n中国人 2 zhong guo ren\n人 9 ren\n中国 8 zhong guo\n"
      "国 7 guo\n中 6 zhong\n",
      &stats);
  // Start positions count code units: four lemmas of one hanzi take 4, two of two hanzi take 4
  // more, one of three hanzi takes 3, giving 0, 4, 8, 11. Start ids count lemmas: 1, 1 + 4 = 5, 5
  // + 2 = 7, 7 + 1 = 8. Lengths without lemmas repeat the end value.
  const uint32_t positions[] = {0, 4, 8, 11, 11, 11, 11, 11, 11};
  const uint32_t ids[] = {1, 5, 7, 8, 8, 8, 8, 8, 8};
  EXPECT_TRUE(std::equal(positions, positions + 9, image.start_pos));
  EXPECT_TRUE(std::equal(ids, ids + 9, image.start_id));
  // U+4E2D 中 < U+4EBA 人 < U+56FD 国 < U+5BB6 家.
  EXPECT_EQ(image.text, u16("中人国家中国国家中国人"));
  EXPECT_EQ(stats.lemma_count, 7u);
  const uint32_t per_length[8] = {4, 2, 1, 0, 0, 0, 0, 0};
  EXPECT_TRUE(std::equal(per_length, per_length + 8, stats.lemmas_per_length));
}

TEST(DictBuilderLemmaList, RepeatedLinesMergeWithSummedFrequency) {
  QByteArray merged, single;
  QString error;
  BuildStats stats{};
  ASSERT_TRUE(morvane_dict::build_dictionary("行 3 hang\n银行 7 yin hang\n行 2 hang\n银 1 yin\n",
                                             &merged, &error, &stats));
  ASSERT_TRUE(
      morvane_dict::build_dictionary("行 5 hang\n银行 7 yin hang\n银 1 yin\n", &single, &error));
  // The two 行 hang lines, 3 and 2, must act like one line of 5. Comparing the whole files also
  // covers the scores, which depend on the total frequency. The lemmas left are 行, 银 and 银行.
  EXPECT_EQ(merged, single);
  EXPECT_EQ(stats.lemma_count, 3u);
}

TEST(DictBuilderLemmaList, TextsWithSeveralReadingsAreAdjacentLemmas) {
  const DictImage image = build_image("行 4 xing\n银 1 yin\n行 5 hang\n银行 7 yin hang\n");
  // 行 hang and 行 xing, ordered by spelling id (HANG < XING), then 银.
  EXPECT_EQ(lemma_texts(image),
            (std::vector<std::u16string>{u16("行"), u16("行"), u16("银"), u16("银行")}));
  EXPECT_EQ(image.lemmas_at({image.full_id("HANG")}), std::vector<uint32_t>{1});
  EXPECT_EQ(image.lemmas_at({image.full_id("XING")}), std::vector<uint32_t>{2});
  // A hanzi is listed once for each of its readings, so that each entry can pair with one reading
  // in single_splid.
  EXPECT_EQ(image.single_hz, u16("行行银"));
}

// The half id fills the low five bits under the full id. The seven syllables sort as A, CAI,
// ChANG, GUO, ShAN, ZAI, ZhONG and get ids 30 to 36, so 中 packs to 36 * 32 + 29 = 1181. The most
// specific half id wins: zhong takes 29 for Zh, not the 28 that zai has, and chang takes 4 where
// cai takes 3.
TEST(DictBuilderLemmaList, ReadingListPacksFullIdAndMostSpecificHalfId) {
  struct Case {
    const char *hanzi;
    const char *spelling;
    uint16_t half_id;
  };
  const Case cases[] = {
      {"中", "ZhONG", 29}, {"长", "ChANG", 4}, {"山", "ShAN", 21}, {"在", "ZAI", 28},
      {"国", "GUO", 8},    {"啊", "A", 1},     {"菜", "CAI", 3},
  };
  // 国 appears only inside 中国, yet gets its reading.
  const DictImage image = build_image(
      "中国 5 zhong guo\n长 1 chang\n山 1 shan\n在 1 zai\n啊 1 a\n菜 1 cai\n中 1 zhong\n");
  // 中 occurs both alone and inside 中国 with the same reading, yet must be listed only once.
  ASSERT_EQ(image.single_hz.size(), std::size(cases));
  for (const Case &c : cases) {
    const char16_t hanzi = u16(c.hanzi)[0];
    const size_t at = image.single_hz.find(hanzi);
    ASSERT_NE(at, std::u16string::npos) << c.hanzi;
    EXPECT_EQ(image.single_splid[at], image.full_id(c.spelling) * 32 + c.half_id) << c.hanzi;
  }
  EXPECT_TRUE(std::is_sorted(image.single_hz.begin(), image.single_hz.end()));
}

// The lexicon gives zhang first, so the expected order can only come from the ids. ChANG, ChENG
// and ZhANG are 30, 31 and 32, which makes the two entries of 长 30 * 32 + 4 = 964 and 32 * 32 + 29
// = 1053.
TEST(DictBuilderLemmaList, HanziWithTwoReadingsListsBothInFullIdOrder) {
  const DictImage image = build_image("长 3 zhang\n长 5 chang\n长城 2 chang cheng\n");
  // 城 U+57CE sorts before 长 U+957F.
  ASSERT_EQ(image.single_hz, u16("城长长"));
  EXPECT_EQ(image.single_splid[1], image.full_id("ChANG") * 32 + 4);
  EXPECT_EQ(image.single_splid[2], image.full_id("ZhANG") * 32 + 29);
}

TEST(DictBuilderTrie, EverySpellingHasAFirstLevelNodeEvenWithoutLemmas) {
  const DictImage image = build_image("中国 5 zhong guo\n");
  ASSERT_EQ(image.spellings, (std::vector<std::string>{"GUO", "ZhONG"}));
  // The root plus one node for each of GUO and ZhONG. GUO occurs only as a second syllable, so its
  // first-level node is present but has neither lemmas nor sons.
  ASSERT_EQ(image.first_level.size(), 3u);
  EXPECT_EQ(image.first_level[1].spl_idx, 30);
  EXPECT_EQ(image.first_level[1].homo_num, 0);
  EXPECT_EQ(image.first_level[1].son_num, 0);
  EXPECT_EQ(image.first_level[2].son_num, 1);
  ASSERT_EQ(image.deep.size(), 1u);
  // Id 30 is GUO, the first in the sorted table; this deep node under ZhONG carries the lemma 中国.
  EXPECT_EQ(image.deep[0].spl_idx, 30);
  EXPECT_EQ(image.lemma_ids, std::vector<uint32_t>{1});
  EXPECT_LT(image.top_lemma_count, image.lemma_ids.size() * 3);
  expect_trie_invariants(image);
}

TEST(DictBuilderTrie, SonsAscendAndLemmasOfANodeAscendByScoreThenId) {
  const DictImage image = build_image(
      "中间 1 zhong jian\n中华 2 zhong hua\n中国 9 zhong guo\n钟 5 zhong\n中 50 zhong\n"
      "终 5 zhong\n种 7 zhong\n中国人 3 zhong guo ren\n中国话 1 zhong guo hua\n");
  expect_trie_invariants(image);
  const uint16_t zhong = image.full_id("ZhONG");
  std::vector<std::u16string> homophones;
  // A lower score means a more frequent lemma, so ascending scores list 中 with 50 first, then 种
  // with 7, then the two with 5.
  for (uint32_t id : image.lemmas_at({zhong}))
    homophones.push_back(image.lemma_text(id));
  // 终 (U+7EC8) and 钟 (U+949F) tie on frequency; the smaller id comes first.
  EXPECT_EQ(homophones, (std::vector<std::u16string>{u16("中"), u16("种"), u16("终"), u16("钟")}));
  // Full ids start at 30 and entry 0 is the root, so the entry of a spelling is its id - 30 + 1.
  const ime_pinyin::LmaNodeLe0 &node = image.first_level[zhong - 29];
  // Six longer lemmas begin with 中 but share three second syllables: 中国人 and 中国话 hang below the
  // same GUO node as 中国.
  ASSERT_EQ(node.son_num, 3);
  EXPECT_EQ(image.deep[node.son_1st_off].spl_idx, image.full_id("GUO"));
  EXPECT_EQ(image.deep[node.son_1st_off + 1].spl_idx, image.full_id("HUA"));
  EXPECT_EQ(image.deep[node.son_1st_off + 2].spl_idx, image.full_id("JIAN"));
  const std::vector<uint32_t> zhongguoren =
      image.lemmas_at({zhong, image.full_id("GUO"), image.full_id("REN")});
  ASSERT_EQ(zhongguoren.size(), 1u);
  EXPECT_EQ(image.lemma_text(zhongguoren[0]), u16("中国人"));
}

TEST(DictBuilderTrie, LongLemmasReachTheEighthLevel) {
  // The eight-hanzi lemma fills every level the format has. It gets id 2 although its line comes
  // first, because shorter lemmas are numbered before longer ones.
  const DictImage image = build_image("一二三四五六七八 1 yi er san si wu liu qi ba\n一 1 yi\n");
  expect_trie_invariants(image);
  std::vector<uint16_t> path;
  for (const char *spelling : {"YI", "ER", "SAN", "SI", "WU", "LIU", "QI", "BA"})
    path.push_back(image.full_id(spelling));
  EXPECT_EQ(image.lemmas_at(path), std::vector<uint32_t>{2});
}

BuildLimits limits_with(uint32_t max_lemmas, uint32_t first_level_homophones, uint32_t deep_sons,
                        uint32_t deep_homophones) {
  BuildLimits limits;
  limits.max_lemmas = max_lemmas;
  limits.max_first_level_homophones = first_level_homophones;
  limits.max_deep_sons = deep_sons;
  limits.max_deep_homophones = deep_homophones;
  return limits;
}

// Random lexicons, some under tight limits: whatever is kept, the file loads,
// the trie keeps its invariants and the counts add up.
TEST(DictBuilderTrie, RandomLexiconsKeepEveryInvariant) {
  const char *const syllables[] = {"a",   "ba",  "bo", "chi", "zhong", "guo",
                                   "shi", "lve", "e",  "o",   "ren",   "xian"};
  // The fixed seed makes a failing round repeatable, since the standard defines the exact sequence
  // of mt19937.
  std::mt19937 random(11);
  for (int round = 0; round < 12; ++round) {
    std::set<QByteArray> distinct;  // text and reading
    QByteArray lexicon;
    for (int line = 0; line < 300; ++line) {
      // About one line in three gets 1 to 8 hanzi; the others get 1 or 2, so that many lemmas
      // share their first nodes.
      const int length = 1 + static_cast<int>(random() % 3 == 0 ? random() % 8 : random() % 2);
      QString text;
      QByteArray reading;
      for (int i = 0; i < length; ++i) {
        // Only 40 hanzi and 12 syllables are used, so repeated lemmas and homophones, the cases
        // where merging and limits matter, turn up often.
        text += QChar(static_cast<char16_t>(0x4E00 + random() % 40));
        reading += QByteArray(" ") + syllables[random() % std::size(syllables)];
      }
      // The frequency is left out of the key because lines with the same text and reading merge
      // into one lemma whatever their frequencies.
      distinct.insert(text.toUtf8() + reading);
      lexicon += text.toUtf8() + " " + QByteArray::number(static_cast<int>(1 + random() % 500)) +
                 reading + "\n";
    }
    // Odd rounds force drops with tight limits; even rounds use limits wide enough that nothing
    // should be dropped.
    const BuildLimits limits =
        round % 2 ? limits_with(200, 4, 3, 2) : limits_with(UINT32_MAX, 65535, 255, 255);
    BuildStats stats{};
    const DictImage image = build_image(lexicon, &stats, limits);
    expect_trie_invariants(image);
    // A lemma that goes because a node above it was cut must be counted as dropped too, or the sum
    // would fall short.
    EXPECT_EQ(stats.lemma_count + stats.dropped_lemmas, distinct.size()) << "round " << round;
    EXPECT_EQ(image.lemma_count(), stats.lemma_count);
    if (round % 2 == 0) {
      EXPECT_EQ(stats.dropped_lemmas, 0u);
    } else {
      EXPECT_LE(stats.lemma_count, 200u);
    }
  }
}

// The dropped count and the kept texts are given separately, so a case fails if the builder keeps
// the right number of lemmas but the wrong ones, or miscounts what it left out.
struct LimitCase {
  const char *name;
  const char *lexicon;
  BuildLimits limits;
  uint32_t dropped;
  std::vector<const char *> kept;  // in id order
};

class DictBuilderLimits : public testing::TestWithParam<LimitCase> {};

TEST_P(DictBuilderLimits, DropTheLeastFrequentLemmas) {
  const LimitCase &c = GetParam();
  BuildStats stats{};
  const DictImage image = build_image(c.lexicon, &stats, c.limits);
  EXPECT_EQ(stats.dropped_lemmas, c.dropped);
  std::vector<std::u16string> kept;
  for (const char *text : c.kept)
    kept.push_back(u16(text));
  EXPECT_EQ(lemma_texts(image), kept);
  EXPECT_EQ(stats.lemma_count, kept.size());
  expect_trie_invariants(image);
}

// LemmaCount keeps three of four, so 国 with 3 goes although 中国 stays. With two homophones allowed
// on ZhONG, 钟 with 5 loses to 中 and 终, while 国 has a node of its own. DeepHomophones keeps 中国 with
// 10 over 种过 with 3. In DeepSons, HUA wins through 中国话 with 9 against 中国人 with 8, although the REN
// branch adds up to 15 and the HUA branch to 10; the three lost are 中国人, 中国人民 and 中国家.
INSTANTIATE_TEST_SUITE_P(
    Cases, DictBuilderLimits,
    testing::Values(LimitCase{"LemmaCount",
                              "中 5 zhong\n国 3 guo\n人 9 ren\n中国 4 zhong guo\n",
                              limits_with(3, 65535, 255, 255),
                              1,
                              {"中", "人", "中国"}},
                    LimitCase{"FirstLevelHomophones",
                              "中 50 zhong\n钟 5 zhong\n终 6 zhong\n国 1 guo\n",
                              limits_with(10, 2, 255, 255),
                              1,
                              {"中", "国", "终"}},
                    LimitCase{"DeepHomophones",
                              "中国 10 zhong guo\n种过 3 zhong guo\n中华 1 zhong hua\n",
                              limits_with(10, 65535, 255, 1),
                              1,
                              {"中华", "中国"}},
                    // Sons of a deep node beyond the limit go with everything below them;
                    // the first-level node keeps both of its sons.
                    LimitCase{"DeepSons",
                              "中国人 8 zhong guo ren\n中国人民 7 zhong guo ren min\n"
                              "中国话 9 zhong guo hua\n中国话题 1 zhong guo hua ti\n"
                              "中国家 2 zhong guo jia\n中华 1 zhong hua\n",
                              limits_with(10, 65535, 1, 255),
                              3,
                              {"中华", "中国话", "中国话题"}},
                    LimitCase{"FormatLimitsCapLargerValues",
                              "中 5 zhong\n",
                              limits_with(UINT32_MAX, 1u << 20, 1000, 1000),
                              0,
                              {"中"}}),
    [](const testing::TestParamInfo<LimitCase> &info) { return info.param.name; });

// Only the start of the message is compared, so a case can give as much of it as matters.
struct RefusalCase {
  const char *name;
  QByteArray lexicon;
  const char *error_start;
};

class DictBuilderRefusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(DictBuilderRefusals, NameTheLineAndTheReasonAndWriteNothing) {
  const RefusalCase &c = GetParam();
  // Filled beforehand so that the last check proves a refusal clears the output, rather than
  // finding it empty from the start.
  QByteArray bytes = "left over";
  QString error;
  EXPECT_FALSE(morvane_dict::build_dictionary(c.lexicon, &bytes, &error));
  EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.error_start))) << error.toStdString();
  EXPECT_TRUE(bytes.isEmpty());
}

// Writes i as three base-26 digits after a fixed b, which stays distinct up to 17576 syllables and
// avoids the refused leading letters i and v. For example, 0 gives baaa and 2018 gives bczq.
QByteArray distinct_syllables(int count) {
  QByteArray lexicon;
  for (int i = 0; i < count; ++i) {
    const char syllable[] = {'b', static_cast<char>('a' + i / 676),
                             static_cast<char>('a' + i / 26 % 26), static_cast<char>('a' + i % 26),
                             0};
    lexicon += QByteArray("中 1 ") + syllable + "\n";
  }
  return lexicon;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DictBuilderRefusals,
    testing::Values(
        RefusalCase{"LetterText", "# header\nA 1 a\n", "line 2: non-hanzi text"},
        RefusalCase{"SupplementaryPlane", "\xF0\xA0\x80\x80 1 a\n", "line 1: non-hanzi text"},
        RefusalCase{"InvalidUtf8", "\xFF 1 a\n", "line 1: non-hanzi text"},
        RefusalCase{"MissingFrequency", "中\n", "line 1: missing frequency"},
        RefusalCase{"TooLong", "一二三四五六七八九 1 yi er san si wu liu qi ba jiu\n",
                    "line 1: text '一二三四五六七八九' too long"},
        RefusalCase{"FewerSyllables", "中 1 zhong\n\n中国 1 zhong\n",
                    "line 3: wrong syllable count: 2 hanzi, 1 syllables"},
        RefusalCase{"MoreSyllables", "中 1 zhong guo\n", "line 1: wrong syllable count"},
        RefusalCase{"UpperCaseSyllable", "中 1 Zhong\n", "line 1: bad syllable 'Zhong'"},
        RefusalCase{"Tone", "中 1 zhong1\n", "line 1: bad syllable 'zhong1'"},
        RefusalCase{"UmlautLetter", "女 1 nü\n", "line 1: bad syllable"},
        RefusalCase{"LeadingI", "中 1 ing\n", "line 1: bad syllable 'ing'"},
        RefusalCase{"LeadingV", "中 1 ve\n", "line 1: bad syllable 've'"},
        RefusalCase{"EightLetters", "中 1 zhuangzh\n", "line 1: bad syllable 'zhuangzh'"},
        RefusalCase{"ZeroFrequency", "中 0 zhong\n", "line 1: bad frequency '0'"},
        RefusalCase{"NegativeFrequency", "中 -3 zhong\n", "line 1: bad frequency '-3'"},
        RefusalCase{"FrequencyPast32Bits", "中 4294967296 zhong\n",
                    "line 1: bad frequency '4294967296'"},
        RefusalCase{"WordFrequency", "中 many zhong\n", "line 1: bad frequency 'many'"},
        RefusalCase{"TooManySyllables", distinct_syllables(2019),
                    "line 2019: more than 2018 distinct syllables"},
        RefusalCase{"OnlyComments", "# nothing\n\n", "the lexicon holds no lemma"},
        RefusalCase{"Empty", "", "the lexicon holds no lemma"}),
    [](const testing::TestParamInfo<RefusalCase> &info) { return info.param.name; });

TEST(DictBuilderLexicon, ToleratesBlankRunsTabsCarriageReturnsAndAByteOrderMark) {
  QByteArray plain, messy;
  QString error;
  ASSERT_TRUE(morvane_dict::build_dictionary("中 5 zhong\n中国 3 zhong guo\n", &plain, &error));
  // The byte order mark stands right before the comment sign, so it has to be skipped for that
  // line to count as a comment. The last line also lacks a line feed.
  ASSERT_TRUE(morvane_dict::build_dictionary(
      "\xEF\xBB\xBF# comment\r\n  中\t5   zhong\r\n\r\n中国 3 zhong\tguo", &messy, &error));
  EXPECT_EQ(plain, messy);
}

TEST(DictBuilderLexicon, OutputDependsOnlyOnTheLemmasNotOnLineOrder) {
  std::vector<QByteArray> lines = {"中 5 zhong\n", "国 3 guo\n",  "中国 8 zhong guo\n",
                                   "行 2 hang\n",  "行 4 xing\n", "银行 6 yin hang\n",
                                   "银 1 yin\n",   "人 9 ren\n",  "中国人 2 zhong guo ren\n"};
  const auto build = [](const std::vector<QByteArray> &in) {
    QByteArray lexicon, bytes;
    for (const QByteArray &line : in)
      lexicon += line;
    QString error;
    EXPECT_TRUE(morvane_dict::build_dictionary(lexicon, &bytes, &error));
    return bytes;
  };
  const QByteArray first = build(lines);
  // Building the same order twice comes first, so that output varying from run to run is not
  // mistaken for a dependence on line order.
  EXPECT_EQ(build(lines), first);
  std::reverse(lines.begin(), lines.end());
  EXPECT_EQ(build(lines), first);
  std::rotate(lines.begin(), lines.begin() + 4, lines.end());
  EXPECT_EQ(build(lines), first);
}

TEST(DictBuilderScores, StoredCodesFollowTheLogarithmOfTheFrequencyShare) {
  BuildStats stats{};
  const DictImage image =
      build_image("的 60 de\n中 25 zhong\n国 10 guo\n中国 5 zhong guo\n", &stats);
  ASSERT_EQ(image.lemma_count(), 4u);
  ASSERT_EQ(image.code_of_lemma.size(), 5u) << "one slot per id and one for id 0";
  // Id order: 中 U+4E2D, 国 U+56FD, 的 U+7684, then 中国.
  const std::u16string texts[] = {u16("中"), u16("国"), u16("的"), u16("中国")};
  // Listed in id order, not in lexicon order. They add up to 100, so dividing by 100 gives each
  // lemma's share.
  const double frequencies[] = {25, 10, 60, 5};
  double squared_error = 0;
  for (uint32_t id = 1; id <= 4; ++id) {
    ASSERT_EQ(image.lemma_text(id), texts[id - 1]);
    const double exact = ime_pinyin::UnigramTable::kLogScale * std::log(frequencies[id - 1] / 100);
    // Four distinct scores keep a code each: only the truncation is lost.
    EXPECT_EQ(image.score(id), static_cast<uint16_t>(exact));
    squared_error += (exact - image.score(id)) * (exact - image.score(id));
  }
  // The error is a plain mean over the four lemmas; a frequent lemma weighs no more than a rare
  // one.
  EXPECT_NEAR(stats.quantisation_rms, std::sqrt(squared_error / 4), 1e-9);
  // Id 4 is 中国, whose frequency of 5 is the lowest.
  EXPECT_EQ(image.score(0), image.score(4)) << "id 0 takes the costliest code";
  EXPECT_TRUE(std::is_sorted(image.codes.begin(), image.codes.end()));
}

// The least squared error over every split of sorted values into three
// contiguous groups, each represented by its mean.
std::vector<uint8_t> brute_force_three_codes(const std::vector<double> &sorted) {
  double best = INFINITY;
  std::vector<uint8_t> best_codes;
  const auto group_error = [&](size_t begin, size_t end) {
    double mean = 0;
    for (size_t i = begin; i < end; ++i)
      mean += sorted[i];
    mean /= static_cast<double>(end - begin);
    double error = 0;
    for (size_t i = begin; i < end; ++i)
      error += (sorted[i] - mean) * (sorted[i] - mean);
    return error;
  };
  // a and b are the starts of the second and third groups. Their bounds leave at least one value
  // in each group, so the mean never divides by zero. Fourteen values give 13 * 12 / 2 = 78
  // splits.
  for (size_t a = 1; a < sorted.size(); ++a) {
    for (size_t b = a + 1; b < sorted.size(); ++b) {
      const double error = group_error(0, a) + group_error(a, b) + group_error(b, sorted.size());
      if (error < best) {
        best = error;
        // The order of the fills matters, as each overwrites the front of the one before. With
        // five values, a = 1 and b = 3 the result is 0 1 1 2 2.
        best_codes.assign(sorted.size(), 2);
        std::fill(best_codes.begin(), best_codes.begin() + b, 1);
        std::fill(best_codes.begin(), best_codes.begin() + a, 0);
      }
    }
  }
  return best_codes;
}

TEST(DictBuilderScores, QuantisationFindsTheOptimalGrouping) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> score(0, 3000);
  for (int round = 0; round < 20; ++round) {
    std::vector<double> values(14);
    for (double &value : values)
      value = score(random);
    // The reference solution only tries contiguous groups, which needs sorted input. It also lets
    // the two code lists be compared index by index.
    std::sort(values.begin(), values.end());
    const morvane_dict::ScoreQuantisation result = morvane_dict::quantise_scores(values, 3);
    EXPECT_EQ(result.code_of_score, brute_force_three_codes(values)) << "round " << round;
  }
}

TEST(DictBuilderScores, QuantisationKeepsCodesAscendingAndErrorsSmall) {
  struct Case {
    size_t count;
    size_t codes;
    double spacing;
  };
  // 1000 distinct values into 256 codes; 70000 into 4, past the pooling threshold.
  for (const Case &c : {Case{1000, 256, 1.0}, Case{70000, 4, 0.1}}) {
    std::vector<double> values;
    // 7919 is a prime that divides neither count, so this visits each number from 0 to count - 1
    // once, in mixed order. The quantiser thus gets distinct but unsorted values.
    for (size_t i = 0; i < c.count; ++i)
      values.push_back(static_cast<double>((i * 7919) % c.count) * c.spacing);
    const morvane_dict::ScoreQuantisation result = morvane_dict::quantise_scores(values, c.codes);
    EXPECT_TRUE(std::is_sorted(result.codes.begin(), result.codes.end()));
    // Code values ascend, so the costliest code is the last; this also requires that all the codes
    // asked for are in use.
    EXPECT_EQ(result.worst_code, c.codes - 1);
    for (size_t i = 1; i < values.size(); ++i) {
      // The input is unsorted, so neighbours are compared only where the value falls; a smaller
      // value may share the code but must not get a higher one.
      if (values[i] < values[i - 1]) {
        EXPECT_LE(result.code_of_score[i], result.code_of_score[i - 1]);
      }
    }
    // Evenly spread values: equal groups, each off by width / sqrt(12) on
    // average, plus at most one unit lost to truncation.
    const double width = static_cast<double>(c.count) * c.spacing / static_cast<double>(c.codes);
    // For 1000 values in 256 codes the width is about 3.9 and the bound about 2.1; for 70000
    // values in 4 codes they are 1750 and about 506.
    EXPECT_LT(result.rms_error, width / std::sqrt(12.0) + 1.0);
  }
}

TEST(DictBuilderEngine, LookupsFindTheBuiltLemmas) {
  QTemporaryDir dir;
  const QString path = morvane_test::write_test_dict(
      dir.path(), "中国 9 zhong guo\n种过 1 zhong guo\n中 5 zhong\n国 3 guo\n");
  ASSERT_FALSE(path.isEmpty());
  ime_pinyin::DictTrie dict;
  ASSERT_TRUE(dict.open_dict(path.toUtf8().constData(), 1, 500000));
  // Reads the same file a second time to learn the spelling ids, which depend on the syllables in
  // the lexicon. The lambda returns a value, so its checks must be EXPECT; ASSERT would not
  // compile there.
  const DictImage image = [&] {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    DictImage read;
    EXPECT_TRUE(morvane_test::read_dict_image(file.readAll(), &read));
    return read;
  }();
  const uint16_t splids[] = {image.full_id("ZhONG"), image.full_id("GUO")};
  ime_pinyin::LpiItem items[4];
  // There is room for four items, so a result of 2 shows that only the lemmas read zhong guo
  // match, not 中 or 国 alone.
  ASSERT_EQ(dict.lookup_lemmas(splids, 2, items, 4), 2u);
  ime_pinyin::char16 text[9];
  // The buffer has room for eight hanzi and a terminator; the returned length leaves out the
  // terminator.
  ASSERT_EQ(dict.lemma_string(items[0].id, text, 9), 2);
  EXPECT_EQ(std::u16string(text, text + 2), u16("中国"));
  // 中国 with frequency 9 must come before 种过 with 1, and the lower score marks the more frequent
  // one.
  EXPECT_LT(items[0].score, items[1].score);
}

}  // namespace
