// SPDX-License-Identifier: MIT
// Lookups, spellings of lemmas, predictions and milestones of the system
// dictionary, on a lexicon small enough to know every answer.
#include "dicttrie.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <string>

#include "itemorder.h"
#include "lpicache.h"
#include "systemdict_helpers.h"
#include "testdict.h"
#include "unigramtable.h"

using namespace ime_pinyin;
using namespace systemdict_test;

namespace {

// Three nodes under B (ba, bu); zhong with three lemmas and the sons gong and
// guo; a hanzi (重) read zhong and chong; a three-level path zhong guo ren.
const char kLexicon[] =
    "啊 700 a\n"
    "爱 650 ai\n"
    "安 600 an\n"
    "八 400 ba\n"
    "吧 350 ba\n"
    "不 3000 bu\n"
    "步 300 bu\n"
    "中 1000 zhong\n"
    "种 600 zhong\n"
    "重 800 zhong\n"
    "重 700 chong\n"
    "共 800 gong\n"
    "国 900 guo\n"
    "过 700 guo\n"
    "个 800 ge\n"
    "人 900 ren\n"
    "新 600 xin\n"
    "要 900 yao\n"
    "中国 2000 zhong guo\n"
    "中共 300 zhong gong\n"
    "中国人 800 zhong guo ren\n"
    "重新 500 chong xin\n"
    "重要 900 zhong yao\n"
    "不过 400 bu guo\n"
    "八个 100 ba ge\n";

// Each test gets a newly opened dictionary over kLexicon. The helpers share items_: lookup and
// extend fill it and texts_from reads it back, so a test must read the items it needs before
// another call replaces them. Milestones live in dict_ and last from one extend to the next within
// a test.
class DictTrieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    const QString path = morvane_test::write_test_dict(dir_.path(), kLexicon);
    ASSERT_FALSE(path.isEmpty());
    // The cache is a singleton and outlives the fixture, so whatever an earlier test put there is
    // dropped before this one starts.
    LpiCache::instance().clear();
    ASSERT_TRUE(dict_.open_dict(path.toUtf8().constData(), kSysDictIdStart, kSysDictIdEnd));
    dict_.set_others_total(0);
  }

  // Replaces the whole of items_, so items from earlier steps are gone, but tests can still read
  // fields such as lma_len after the call. The buffer has one slot more than max, which keeps
  // data() usable even for a max of 0.
  std::vector<QString> lookup(std::vector<uint16_t> splids, size_t max = 50) {
    items_.assign(max + 1, LpiItem{});
    const size_t count = dict_.lookup_lemmas(splids.data(), static_cast<uint16_t>(splids.size()),
                                             items_.data(), max);
    return item_texts(dict_, items_.data(), count);
  }

  // The arguments of an extension step over the spelling ids so far; the
  // last one is the step's.
  static DictExtArgs step_args(const std::vector<uint16_t> &splids) {
    // The copy below checks no length: splids must hold at least one id, because back() and size()
    // - 1 need it, and must fit the array in DictExtArgs.
    DictExtArgs dep{};
    std::copy(splids.begin(), splids.end(), dep.splids);
    // Counts the spellings before this step. For {zhong, guo} it is 1, so splids[1] is the one
    // being added; for a first step it is 0.
    dep.splids_extended = static_cast<uint16_t>(splids.size() - 1);
    const uint16_t step = splids.back();
    dep.id_start = step;
    dep.id_num = 1;
    // A full id is a range of one. A half id stands for a run of full ids, so half_to_full writes
    // the first of them to id_start and returns how many there are.
    if (SpellingTrie::is_half_id(step))
      dep.id_num = SpellingTrie::instance().half_to_full(step, &dep.id_start);
    return dep;
  }

  // One extension step over the spelling ids so far; the last one is the step's.
  MileStoneHandle extend(MileStoneHandle from, std::vector<uint16_t> splids, size_t *count,
                         size_t max = 50) {
    const DictExtArgs dep = step_args(splids);
    // The buffer is replaced only when it is too small. Later steps append after the items already
    // counted, so clearing it on each call would lose the matches of the shorter spellings.
    if (items_.size() < max)
      items_.assign(max, LpiItem{});
    return dict_.extend_by_step(from, &dep, items_.data(), max, count);
  }

  // first must not exceed count: both are unsigned, and the difference would wrap to a huge
  // length.
  std::vector<QString> texts_from(size_t first, size_t count) {
    return item_texts(dict_, items_.data() + first, count - first);
  }

  QTemporaryDir dir_;
  DictTrie dict_;
  std::vector<LpiItem> items_;
};

// Takes its list by value, so the caller's order survives. Used where a test fixes which lemmas
// one node gives but not their order inside that node.
std::vector<QString> sorted(std::vector<QString> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

using Texts = std::vector<QString>;

TEST_F(DictTrieTest, LooksUpFullSpellingsLevelByLevel) {
  EXPECT_EQ(sorted(lookup({full_id("zhong")})), sorted(Texts{"中", "种", "重"}));
  EXPECT_EQ(lookup({full_id("chong")}), Texts{"重"});
  EXPECT_EQ(lookup({full_id("zhong"), full_id("guo")}), Texts{"中国"});
  EXPECT_EQ(lookup({full_id("zhong"), full_id("guo"), full_id("ren")}), Texts{"中国人"});
  // Both spellings exist, but the guo node has no son zhong, so the order of the ids matters.
  EXPECT_TRUE(lookup({full_id("guo"), full_id("zhong")}).empty());
  EXPECT_TRUE(lookup({full_id("zhong"), full_id("guo"), full_id("ren"), full_id("ren")}).empty());

  // The temporary vector lives until the end of the full expression, so its pointer holds through
  // the call. items_ still has the 51 slots of the last lookup, enough for a max of 5.
  const size_t count = dict_.lookup_lemmas(
      std::vector<uint16_t>{full_id("zhong"), full_id("guo")}.data(), 2, items_.data(), 5);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(items_[0].lma_len, 2u) << "the length of the spelling string";
}

// Results are grouped by node, not by count: 不 with 3000 still comes after 八 with 400 and 吧 with
// 350. The longer lemmas 八个 and 不过 stay out, because one spelling id gives lemmas of one hanzi.
TEST_F(DictTrieTest, HalfIdAloneTakesEveryNodeItCoversInOrder) {
  const Texts found = lookup({half_id("B")});
  ASSERT_EQ(found.size(), 4u);
  // The ba node's lemmas come first, then the bu node's.
  EXPECT_EQ(sorted(Texts{found[0], found[1]}), sorted(Texts{"八", "吧"}));
  EXPECT_EQ(sorted(Texts{found[2], found[3]}), sorted(Texts{"不", "步"}));
  for (size_t i = 0; i < found.size(); ++i)
    EXPECT_EQ(items_[i].lma_len, 1u);
}

TEST_F(DictTrieTest, FinalHalfIdAloneKeepsOnlyItsFirstNode) {
  EXPECT_EQ(lookup({half_id("A")}), Texts{"啊"}) << "A covers a, ai, an; only a counts";
  // 爱 is found under its own spelling, so its absence above is due to the half id and not to the
  // lexicon.
  EXPECT_EQ(lookup({full_id("ai")}), Texts{"爱"});
}

TEST_F(DictTrieTest, HalfIdSecondTakesEverySonInRangeInSonOrder) {
  // gong comes before guo among the sons, so 中共 with 300 precedes 中国 with 2000. In the next check
  // the order of the parents decides first: the son of ba, then the son of bu.
  EXPECT_EQ(lookup({full_id("zhong"), half_id("G")}), (Texts{"中共", "中国"}));
  EXPECT_EQ(lookup({half_id("B"), half_id("G")}), (Texts{"八个", "不过"}));
  // G admits both gong and guo under zhong, but only guo has a son that R covers, so a single path
  // is left.
  EXPECT_EQ(lookup({half_id("Zh"), half_id("G"), half_id("R")}), Texts{"中国人"});
  EXPECT_TRUE(lookup({full_id("zhong"), half_id("B")}).empty());
}

TEST_F(DictTrieTest, MaxCutsItemsAndLeavesTheRestOfTheBufferAlone) {
  // zhong has three lemmas, so a max of 2 really cuts the list. The marker values show which
  // fields and slots the call wrote.
  std::vector<LpiItem> items(4);
  for (LpiItem &item : items) {
    item.id = 0xABCDE;
    item.spare = 0xA;
    item.hanzi = 0x1234;
  }
  const uint16_t zhong = full_id("zhong");
  ASSERT_EQ(dict_.lookup_lemmas(&zhong, 1, items.data(), 2), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NE(items[i].id, 0xABCDEu);
    EXPECT_EQ(items[i].lma_len, 1u);
    EXPECT_EQ(items[i].spare, 0xAu) << "spare bits are the caller's";
    EXPECT_EQ(items[i].hanzi, 0x1234u) << "hanzi is the caller's";
  }
  EXPECT_EQ(items[2].id, 0xABCDEu) << "nothing written past max";
  EXPECT_EQ(dict_.lookup_lemmas(&zhong, 1, items.data(), 0), 0u);
}

TEST_F(DictTrieTest, RefusesStringsOutsideTheLookupLimits) {
  const uint16_t zhong = full_id("zhong");
  std::vector<uint16_t> nine(9, zhong);
  // items_ is still empty here although max is 1, so both calls must return before they write an
  // item. The array holds nine valid ids each time, which leaves the length as the only reason for
  // the 0.
  EXPECT_EQ(dict_.lookup_lemmas(nine.data(), 9, items_.data(), 1), 0u);
  EXPECT_EQ(dict_.lookup_lemmas(nine.data(), 0, items_.data(), 1), 0u);
  // Ids naming no spelling of this dictionary reach no node.
  EXPECT_TRUE(lookup({0}).empty());
  // Full ids run from kFullSplIdStart for spelling_count entries, so this sum is the first id past
  // the last spelling.
  EXPECT_TRUE(
      lookup({static_cast<uint16_t>(kFullSplIdStart + SpellingTrie::instance().spelling_count())})
          .empty());
  EXPECT_TRUE(lookup({zhong, 0}).empty());
}

// No spelling in kLexicon starts with i, so the half id expands to an empty range. That is an
// engine failure, reported by a thrown std::string, and not an empty result.
TEST_F(DictTrieTest, HalfIdCoveringNoSpellingFailsTheRangeCheck) {
  const uint16_t letter_i = half_id("I");
  items_.resize(4);
  try {
    dict_.lookup_lemmas(&letter_i, 1, items_.data(), 4);
    FAIL() << "expected the engine check";
  } catch (const std::string &failure) {
    // rfind from position 0 can match only at the start, so this tests a prefix. The prefix stops
    // before the line number, which lets dicttrie.cpp change without breaking the test.
    EXPECT_EQ(failure.rfind("Assertion failed: id_num > 0, file share/dicttrie.cpp, line ", 0), 0u)
        << failure;
  }
}

TEST_F(DictTrieTest, SpellingIdsOfALemmaFollowThePathThatHoldsIt) {
  const LemmaIdType zhongguo = lemma_id(dict_, "中国");
  uint16_t splids[8] = {};
  EXPECT_EQ(dict_.lemma_spelling_ids(zhongguo, splids, 8, false), 2);
  EXPECT_EQ(splids[0], full_id("zhong"));
  EXPECT_EQ(splids[1], full_id("guo"));

  // With the last argument true the array is both input and output: the given ids limit the
  // readings that are tried, and the half ids are replaced by the full ids of the path found.
  uint16_t halves[2] = {half_id("Zh"), half_id("G")};
  EXPECT_EQ(dict_.lemma_spelling_ids(zhongguo, halves, 2, true), 2);
  EXPECT_EQ(halves[0], full_id("zhong"));
  EXPECT_EQ(halves[1], full_id("guo"));

  EXPECT_THROW(dict_.lemma_spelling_ids(zhongguo, splids, 1, true), std::string)
      << "a valid argument must have the lemma's length";
  EXPECT_EQ(dict_.lemma_spelling_ids(0, splids, 8, false), 0) << "no lemma, no spelling";
}

// Example: if the list holds zhong and then chong, the lemma is 重新. The first combination, zhong
// xin, holds no such lemma, so the answer must come from the second, chong xin. With the readings
// the other way round, 重要 does the same job through chong yao and zhong yao.
TEST_F(DictTrieTest, PolyphonicFirstHanziTriesItsReadingsInListOrder) {
  // Whichever reading of 重 the list holds second, the lemma that needs it is
  // found only after the first combination fails.
  uint16_t readings[4] = {};
  const char16 zhong_chong = 0x91CD;  // 重
  ASSERT_EQ(dict_.dict_list()->spelling_ids_of_hanzi(zhong_chong, 0, readings, 4), 2);
  const bool chong_second = readings[1] == full_id("chong");
  const QString lemma = chong_second ? "重新" : "重要";
  const uint16_t second = chong_second ? full_id("xin") : full_id("yao");

  uint16_t first_try[2] = {readings[0], second};
  EXPECT_FALSE(dict_.path_has_lemma(first_try, 2, lemma_id(dict_, lemma)));
  uint16_t splids[2] = {};
  EXPECT_EQ(dict_.lemma_spelling_ids(lemma_id(dict_, lemma), splids, 2, false), 2);
  EXPECT_EQ(splids[0], readings[1]);
  EXPECT_EQ(splids[1], second);

  // With no path holding the lemma, every combination is tried in order and
  // the last one stays behind.
  uint16_t wrong_second[2] = {0, full_id("guo")};
  // zhong guo is a real path in the trie, but it holds 中国 and not this lemma, so finding a path is
  // not enough: the lemma id must be on it.
  EXPECT_EQ(dict_.lemma_spelling_ids(lemma_id(dict_, lemma), wrong_second, 2, true), 0);
  EXPECT_EQ(wrong_second[0], readings[1]);
  EXPECT_EQ(wrong_second[1], full_id("guo"));
}

TEST_F(DictTrieTest, PredictsLongerLemmasAfterShorterOnesAndSkipsHeldItems) {
  const char16 zhong = 0x4E2D;  // 中
  PredictItem items[10] = {};
  // Two-hanzi lemmas come before three-hanzi ones. Within one length the counts do not decide: 共
  // comes from 中共 with 300 and still precedes 国 from 中国 with 2000.
  ASSERT_EQ(dict_.predict(&zhong, 1, items, 10, 0), 3u);
  EXPECT_EQ(QString::fromUtf16(items[0].following), "共");
  EXPECT_EQ(QString::fromUtf16(items[1].following), "国");
  EXPECT_EQ(QString::fromUtf16(items[2].following), "国人");
  for (const PredictItem &item : {items[0], items[1], items[2]}) {
    EXPECT_EQ(item.history_len, 1);
    EXPECT_GT(item.score, 0.f);
  }

  // Two predictions held before the buffer; one of them is 国.
  PredictItem buffer[12] = {};
  buffer[0].following[0] = 0x56FD;  // 国
  buffer[1].following[0] = 0x4EBA;  // 人
  // The held predictions lie directly before the pointer that is passed, and the last argument
  // says how many there are. Of the three predictions 国 is dropped as a duplicate; 人 matches none,
  // since 国人 is a different text, so two remain.
  ASSERT_EQ(dict_.predict(&zhong, 1, buffer + 2, 10, 2), 2u);
  EXPECT_EQ(QString::fromUtf16(buffer[2].following), "共");
  EXPECT_EQ(QString::fromUtf16(buffer[3].following), "国人") << "the gap is closed";

  EXPECT_EQ(dict_.predict(&zhong, 1, items, 1, 0), 1u);
  EXPECT_THROW(dict_.predict(&zhong, 0, items, 10, 0), std::string);
}

TEST_F(DictTrieTest, OthersTotalShiftsEveryScore) {
  const uint16_t zhong = full_id("zhong");
  LpiItem before[3], after[3];
  ASSERT_EQ(dict_.lookup_lemmas(&zhong, 1, before, 3), 3u);
  // A shift of 800 ln 2 is what a doubled total gives.
  dict_.set_others_total(100000000);
  ASSERT_EQ(dict_.lookup_lemmas(&zhong, 1, after, 3), 3u);
  for (int i = 0; i < 3; ++i) {
    // 800 ln 2 = 554.5, added before the truncation to an integer.
    EXPECT_GE(after[i].score - before[i].score, 554);
    EXPECT_LE(after[i].score - before[i].score, 555);
  }
  // Setting the total replaces the old one and does not add to it, so going back to 0 restores the
  // first scores exactly.
  dict_.set_others_total(0);
  ASSERT_EQ(dict_.lookup_lemmas(&zhong, 1, after, 3), 3u);
  EXPECT_EQ(after[0].score, before[0].score);
}

TEST_F(DictTrieTest, SystemDictionaryRefusesUpdatesAndKeepsWorkingAfterClose) {
  const char16 text[] = {0x4E2D, 0};
  uint16_t splids[1] = {full_id("zhong")};
  // 中 read zhong is in the lexicon, yet the find and score calls below also answer 0: these
  // operations give the empty answer whatever the dictionary holds.
  EXPECT_EQ(dict_.add_lemma(text, splids, 1, 5), 0u);
  EXPECT_EQ(dict_.update_lemma(1, 1, true), 0u);
  EXPECT_EQ(dict_.find_lemma_id(text, splids, 1), 0u);
  EXPECT_EQ(dict_.lemma_score_of(text, splids, 1), 0);
  EXPECT_EQ(dict_.lemma_score(1), 0);
  EXPECT_FALSE(dict_.remove_lemma(1));
  EXPECT_EQ(dict_.lemma_count(), 0u);
  EXPECT_EQ(dict_.total_lemma_count(), 0u);
  // Closing reports success but does not unload, so the lookup after it still finds its lemma.
  EXPECT_TRUE(dict_.close_dict());
  EXPECT_EQ(lookup({full_id("zhong"), full_id("guo")}), Texts{"中国"});
}

TEST_F(DictTrieTest, LemmaStringNeedsRoomForTheTerminator) {
  const LemmaIdType zhongguo = lemma_id(dict_, "中国");
  char16 buf[3] = {7, 7, 7};
  // Two hanzi and the terminator need three units. With room for two the call returns 0 and leaves
  // the buffer as it was, with no shortened text in it.
  EXPECT_EQ(dict_.lemma_string(zhongguo, buf, 2), 0);
  EXPECT_EQ(buf[0], 7);
  EXPECT_EQ(dict_.lemma_string(zhongguo, buf, 3), 2);
  EXPECT_EQ(buf[2], 0);
  EXPECT_EQ(dict_.lemma_string(dict_.dict_list()->len_start_id()[kMaxLemmaLen], buf, 3), 0);
}

// Milestones ------------------------------------------------------------------

TEST_F(DictTrieTest, StepsExtendAMatchOneSpellingAtATime) {
  size_t count = 99;
  const MileStoneHandle h1 = extend(0, {full_id("zhong")}, &count);
  EXPECT_EQ(h1, 1) << "the first handle after a reset";
  ASSERT_EQ(count, 3u) << "the step from the root overwrites the count";
  EXPECT_EQ(sorted(texts_from(0, count)), sorted(Texts{"中", "种", "重"}));

  // Each step passes the whole path so far together with the handle of the step before. The three
  // items of the first step stay in slots 0 to 2, so the new one lands in slot 3.
  const MileStoneHandle h2 = extend(h1, {full_id("zhong"), full_id("guo")}, &count);
  EXPECT_EQ(h2, 2);
  ASSERT_EQ(count, 4u) << "later steps add to the count";
  EXPECT_EQ(texts_from(3, count), Texts{"中国"});
  EXPECT_EQ(items_[3].lma_len, 2u);

  const MileStoneHandle h3 = extend(h2, {full_id("zhong"), full_id("guo"), full_id("ren")}, &count);
  EXPECT_EQ(h3, 3);
  ASSERT_EQ(count, 5u);
  EXPECT_EQ(texts_from(4, count), Texts{"中国人"});
  EXPECT_EQ(items_[4].lma_len, 3u);

  const uint16_t before = dict_.mile_stones_pos();
  EXPECT_EQ(extend(h3, {full_id("zhong"), full_id("guo"), full_id("ren"), full_id("ren")}, &count),
            0)
      << "no son matches";
  EXPECT_EQ(dict_.mile_stones_pos(), before) << "and no milestone is added";
}

TEST_F(DictTrieTest, HalfIdStepMarksTheWholeRange) {
  size_t count = 0;
  const MileStoneHandle h1 = extend(0, {half_id("B")}, &count);
  ASSERT_NE(h1, 0);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(dict_.marks_pos(), 1) << "one mark over the ba and bu nodes";

  // The sons of ba and the sons of bu are separate runs, so ge under ba and guo under bu need a
  // mark each: 1 + 2 = 3.
  EXPECT_NE(extend(h1, {half_id("B"), half_id("G")}, &count), 0);
  EXPECT_EQ(texts_from(4, count), (Texts{"八个", "不过"}));
  EXPECT_EQ(dict_.marks_pos(), 3) << "one mark per node with matching sons";

  // A lone final gives the lemmas of its own node but marks its whole range.
  EXPECT_NE(extend(0, {half_id("A")}, &count), 0);
  // A step from the root starts the list over, so 啊 is in slot 0 and not after the six items
  // counted so far.
  EXPECT_EQ(texts_from(0, count), Texts{"啊"});
}

// Without the cache entry this step would count four items. With it the count is set to 0, so a
// caller has to take the items from the cache, while the milestone still lets later steps extend
// the match.
TEST_F(DictTrieTest, CachedFirstSpellingGetsAMilestoneButNoItems) {
  const uint16_t b = half_id("B");
  LpiItem cached{};
  cached.id = 1;
  LpiCache::instance().put(b, &cached, 1);
  size_t count = 7;
  EXPECT_NE(extend(0, {b}, &count), 0);
  EXPECT_EQ(count, 0u);
  // The checks above are EXPECTs, so the test reaches this line even when one fails and leaves no
  // made-up entry in the shared cache.
  LpiCache::instance().clear();
}

TEST_F(DictTrieTest, OpeningADictionaryEmptiesTheLpiCache) {
  LpiItem cached{};
  LpiCache::instance().put(half_id("B"), &cached, 1);
  const QString path = morvane_test::write_test_dict(dir_.path(), "八 400 ba\n", "other.dict");
  DictTrie other;
  ASSERT_TRUE(other.open_dict(path.toUtf8().constData(), kSysDictIdStart, kSysDictIdEnd));
  EXPECT_FALSE(LpiCache::instance().is_cached(half_id("B")));

  // The successful open has just emptied the cache, so the entry is put back; otherwise the check
  // after the failed open would prove nothing.
  LpiCache::instance().put(half_id("B"), &cached, 1);
  EXPECT_FALSE(other.open_dict(dir_.filePath("missing.dict").toUtf8().constData(), 1, 500000));
  EXPECT_FALSE(LpiCache::instance().is_cached(half_id("B"))) << "failed attempts too";
}

TEST_F(DictTrieTest, ResetDropsMilestonesFromAHandleOrAll) {
  size_t count = 0;
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(extend(0, {full_id("zhong")}, &count), i + 1);
  // The position is the next free handle: slot 0 is never given out, so handles 1 to 4 leave it at
  // 5.
  ASSERT_EQ(dict_.mile_stones_pos(), 5);

  dict_.reset_milestones(3, 5);
  dict_.reset_milestones(3, 0);
  EXPECT_EQ(dict_.mile_stones_pos(), 5) << "handles 0 and 5 name no milestone";

  // Handle 2 and those after it are dropped and handle 1 stays. Each zhong step added one mark, so
  // handle 1 owns mark 0 and the marks are cut back to 1.
  dict_.reset_milestones(3, 2);
  EXPECT_EQ(dict_.mile_stones_pos(), 2);
  EXPECT_EQ(dict_.marks_pos(), 1) << "milestone 2's marks started at 1";
  EXPECT_EQ(extend(0, {full_id("zhong")}, &count), 2);

  // A first argument of 0 drops everything, whatever the handle, and numbering starts again at 1.
  dict_.reset_milestones(0, 0);
  EXPECT_EQ(dict_.mile_stones_pos(), 1);
  EXPECT_EQ(dict_.marks_pos(), 0);
  EXPECT_EQ(extend(0, {full_id("zhong")}, &count), 1);
}

TEST_F(DictTrieTest, FullMilestoneStoreStillDeliversItems) {
  size_t count = 0;
  while (dict_.mile_stones_pos() < DictTrie::kMaxMileStones)
    ASSERT_NE(extend(0, {full_id("zhong")}, &count), 0);
  // A returned 0 therefore does not mean that nothing matched: only the count tells a full store
  // from a failed match. A step from an older handle still works, adding 中国 to the three items.
  EXPECT_EQ(extend(0, {full_id("zhong")}, &count), 0);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(extend(1, {full_id("zhong"), full_id("guo")}, &count), 0);
  EXPECT_EQ(count, 4u);
}

// extend_keeping_best gives the count, the handle and the milestones of
// extend_by_step and its best items in order, whether a second step is made
// or taken from the step cache; a third step goes on alike from either.
TEST_F(DictTrieTest, KeepingTheBestItemsChangesNothingElseMadeOrKept) {
  struct Case {
    std::vector<uint16_t> first, second, third;
    size_t keep;
  } cases[] = {
      {{full_id("zhong")}, {full_id("guo")}, {full_id("ren")}, 1},
      {{full_id("zhong")}, {half_id("G")}, {full_id("ren")}, 2},
      {{half_id("B")}, {half_id("G")}, {}, 1},
      {{half_id("Z")}, {half_id("G")}, {half_id("R")}, 5},
      {{full_id("chong")}, {full_id("xin")}, {}, 3},
      {{full_id("ba")}, {full_id("guo")}, {}, 1},
  };
  for (const Case &c : cases) {
    std::vector<uint16_t> two = c.first;
    two.insert(two.end(), c.second.begin(), c.second.end());
    std::vector<uint16_t> three = two;
    three.insert(three.end(), c.third.begin(), c.third.end());
    const DictExtArgs second = step_args(two);
    // When a case has no third spelling, three equals two and this step is never used.
    const DictExtArgs third = step_args(three);
    const std::string what = std::to_string(two[0]) + " " + std::to_string(two[1]);

    // Every item, unordered; then the best ones, made the first time and
    // kept the second.
    size_t count = 0;
    // Every run starts from an empty store, so that handles and mark positions can be compared as
    // plain numbers.
    dict_.reset_milestones(0, 0);
    std::vector<LpiItem> all(50);
    MileStoneHandle first = extend(0, c.first, &count);
    size_t all_num = 0;
    const MileStoneHandle handle =
        dict_.extend_by_step(first, &second, all.data(), all.size(), &all_num);
    const uint16_t marks = dict_.marks_pos();
    // Copied now because the third step below writes into all from slot 0 again.
    std::vector<LpiItem> expected(all.begin(), all.begin() + all_num);
    std::sort(expected.begin(), expected.end(), ByScore());
    // keep is an upper limit. For chong xin it is 3 with one lemma, so one item is compared; for
    // ba guo nothing matches, so the handle and the count must both be 0.
    expected.resize(std::min(c.keep, all_num));
    std::vector<QString> after_all;
    if (!c.third.empty() && 0 != handle) {
      count = 0;
      dict_.extend_by_step(handle, &third, all.data(), all.size(), &count);
      after_all = item_texts(dict_, all.data(), count);
    }
    for (int pass = 0; pass < 2; ++pass) {
      dict_.reset_milestones(0, 0);
      std::vector<LpiItem> best(50);
      first = extend(0, c.first, &count);
      // A stale 7 shows that this call sets the count, whereas extend_by_step adds to it on later
      // steps.
      size_t best_num = 7;
      EXPECT_EQ(
          dict_.extend_keeping_best(first, &second, best.data(), best.size(), c.keep, &best_num),
          handle)
          << what << " pass " << pass;
      // The count covers every match, not only those kept: B then G with a keep of 1 still reports
      // 2, and only the first slot is compared.
      EXPECT_EQ(best_num, all_num) << what << " pass " << pass;
      EXPECT_EQ(dict_.marks_pos(), marks) << what << " pass " << pass;
      for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(best[i].id, expected[i].id) << what << " pass " << pass << " item " << i;
        EXPECT_EQ(best[i].score, expected[i].score) << what << " pass " << pass;
        EXPECT_EQ(best[i].lma_len, 2u) << what << " pass " << pass;
      }
      if (!c.third.empty() && 0 != handle) {
        count = 0;
        dict_.extend_by_step(handle, &third, all.data(), all.size(), &count);
        EXPECT_EQ(item_texts(dict_, all.data(), count), after_all) << what << " pass " << pass;
      }
    }
  }
  size_t count = 0;
  EXPECT_THROW(dict_.extend_keeping_best(0, nullptr, items_.data(), 1, 0, &count), std::string)
      << "at least one item is kept";
}

// With the milestones full, a step kept in the step cache makes no
// milestone either, and still counts its items.
TEST_F(DictTrieTest, KeptStepWithTheMilestonesFullMakesNone) {
  const DictExtArgs second = step_args({full_id("zhong"), full_id("guo")});
  size_t count = 0;
  const MileStoneHandle first = extend(0, {full_id("zhong")}, &count);
  // This call makes the step and leaves it in the step cache, so the same call after the store is
  // full is answered from there. No reset comes between, so first stays valid.
  ASSERT_NE(dict_.extend_keeping_best(first, &second, items_.data(), 50, 1, &count), 0);
  while (dict_.mile_stones_pos() < DictTrie::kMaxMileStones)
    ASSERT_NE(extend(0, {full_id("zhong")}, &count), 0);
  EXPECT_EQ(dict_.extend_keeping_best(first, &second, items_.data(), 50, 1, &count), 0);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(item_texts(dict_, items_.data(), count), Texts{"中国"});
}

TEST_F(DictTrieTest, ExtensionWithoutArgumentsTouchesNothing) {
  size_t count = 42;
  EXPECT_EQ(dict_.extend_by_step(0, nullptr, items_.data(), 1, &count), 0);
  EXPECT_EQ(count, 42u);
  DictExtArgs dep{};
  // Handle 0 means the root, which contradicts one spelling already extended. This throws, whereas
  // a null argument just returns 0.
  dep.splids_extended = 1;
  EXPECT_THROW(dict_.extend_by_step(0, &dep, items_.data(), 1, &count), std::string)
      << "a first step must start from no spelling";
}

// The arguments are well formed, so each empty answer comes from the missing dictionary alone. The
// milestone position is already 1, because slot 0 is reserved from construction.
TEST(DictTrieUnloaded, FindsNothing) {
  DictTrie dict;
  const uint16_t splid = kFullSplIdStart;
  LpiItem item{};
  EXPECT_EQ(dict.lookup_lemmas(&splid, 1, &item, 1), 0u);
  char16 buf[4];
  EXPECT_EQ(dict.lemma_string(1, buf, 4), 0);
  DictExtArgs dep{};
  dep.id_start = kFullSplIdStart;
  dep.id_num = 1;
  size_t count = 0;
  EXPECT_EQ(dict.extend_by_step(0, &dep, &item, 1, &count), 0);
  EXPECT_FALSE(dict.path_has_lemma(&splid, 1, 1));
  EXPECT_EQ(dict.mile_stones_pos(), 1);
}

}  // namespace
