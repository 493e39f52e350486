// SPDX-License-Identifier: MIT
// The lemma list on its own: readings of single hanzi, prefix searches and
// its comparison functions, read from the second section of small files.
#include "dictlist.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include "spellingtrie.h"
#include "systemdict_helpers.h"
#include "testdict.h"

using namespace ime_pinyin;
using namespace systemdict_test;

namespace {

// 重 is read zhong and chong; 中X are seven lemmas sharing their first hanzi,
// with lemmas before and after them in the group.
const char kLexicon[] =
    "中 1000 zhong\n"
    "重 800 zhong\n"
    "重 700 chong\n"
    "丁 100 ding\n"
    "一 100 yi\n"
    "二 100 er\n"
    "三 100 san\n"
    "四 100 si\n"
    "五 100 wu\n"
    "六 100 liu\n"
    "七 100 qi\n"
    "人 100 ren\n"
    "丁丁 50 ding ding\n"
    "中一 50 zhong yi\n"
    "中二 50 zhong er\n"
    "中三 50 zhong san\n"
    "中四 50 zhong si\n"
    "中五 50 zhong wu\n"
    "中六 50 zhong liu\n"
    "中七 50 zhong qi\n"
    "人人 50 ren ren\n";

constexpr char16 kZhong = 0x4E2D;       // 中
constexpr char16 kZhongChong = 0x91CD;  // 重

// Each test builds its own file and list, while the SpellingTrie is one shared instance that every
// SetUp loads again. list_ refers to text inside bytes_, so bytes_ must stay unchanged while the
// list is in use; declared later, list_ is also destroyed first.
class DictListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    const QString path = morvane_test::write_test_dict(dir_.path(), kLexicon);
    ASSERT_FALSE(path.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The list keeps its text where it lies in the buffer.
    bytes_ = file.readAll();
    QBuffer buffer(&bytes_);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // Both loads read on from the same buffer position. Loading the trie leaves the buffer where
    // the lemma list starts; in the other order the list would parse trie bytes.
    ASSERT_TRUE(SpellingTrie::instance().load(&buffer));
    ASSERT_TRUE(list_.load(&buffer));
  }

  // A half of 0 asks for every reading, another value keeps only those that fit that half id. The
  // vector offers max places and is then cut to the returned count, so unused places never reach a
  // comparison.
  std::vector<uint16_t> readings(char16 hanzi, uint16_t half, uint16_t max = 8) {
    std::vector<uint16_t> out(max);
    out.resize(list_.spelling_ids_of_hanzi(hanzi, half, out.data(), max));
    return out;
  }

  QTemporaryDir dir_;
  QByteArray bytes_;
  DictList list_;
};

TEST_F(DictListTest, ReadingsOfAHanziNarrowByHalfId) {
  const uint16_t zhong = full_id("zhong"), chong = full_id("chong");
  const std::vector<uint16_t> all = readings(kZhongChong, 0);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE(
      (all == std::vector<uint16_t>{zhong, chong} || all == std::vector<uint16_t>{chong, zhong}));

  struct Case {
    const char *half;
    uint16_t expected;
  } cases[] = {
      {"Zh", zhong},  // a reading has Zh exactly
      {"Ch", chong},
      {"Z", zhong},  // no reading has Z exactly: Z covers Zh
      {"C", chong},
  };
  for (const Case &c : cases)
    EXPECT_EQ(readings(kZhongChong, half_id(c.half)), std::vector<uint16_t>{c.expected}) << c.half;
  EXPECT_TRUE(readings(kZhongChong, half_id("B")).empty());
  EXPECT_EQ(readings(kZhong, 0), std::vector<uint16_t>{zhong});
}

TEST_F(DictListTest, ReadingsNeedAKnownHanziAndRoomForOneMore) {
  EXPECT_THROW(readings(kZhongChong, 0, 2), std::string) << "two readings need three places";
  EXPECT_EQ(readings(kZhongChong, 0, 3).size(), 2u);
  try {
    readings(0x9FA5, 0);  // a hanzi of no lemma
    FAIL() << "expected the engine check";
  } catch (const std::string &failure) {
    // The failed check arrives as a std::string with the text of its condition, so rewording that
    // condition in the engine breaks this test.
    EXPECT_NE(failure.find("NULL != hz_found && hanzi == *hz_found"), std::string::npos);
  }
}

TEST_F(DictListTest, PrefixSearchReturnsTheFirstOfAllMatches) {
  const char16 key[] = {kZhong, 0};
  // Comparing one unit makes all seven 中X lemmas equal to the key, and the search must return the
  // lowest of them, not just any hit. The 2 selects the group of two-hanzi lemmas.
  const uint32_t found = list_.find_first_with_prefix(key, 2, list_.compare_n(1));
  ASSERT_NE(found, DictList::kNoPosition);
  EXPECT_EQ(list_.text_unit(found), kZhong);
  EXPECT_EQ(list_.text_unit(found - 2), 0x4E01) << "the element before is 丁丁, outside the match";
  int matches = 0;
  // Positions count char16 units and the lemmas lie back to back without terminators, so a step of
  // 2 reaches the next one. 人人 follows the last 中X and ends the loop.
  for (uint32_t w = found; list_.text_unit(w) == kZhong; w += 2)
    ++matches;
  EXPECT_EQ(matches, 7);

  const char16 absent[] = {0x4E03, 0};  // 七 begins no two-hanzi lemma
  EXPECT_EQ(list_.find_first_with_prefix(absent, 2, list_.compare_n(1)), DictList::kNoPosition);
  EXPECT_EQ(list_.find_first_with_prefix(key, 3, list_.compare_n(1)), DictList::kNoPosition)
      << "empty group";
}

TEST_F(DictListTest, LemmaStringNeedsAKnownIdAndRoom) {
  const uint32_t *ids = list_.len_start_id();
  // Two hanzi and the closing zero need three places: size 3 returns 2, size 2 returns 0. The 9s
  // make the written zero visible.
  char16 buf[4] = {9, 9, 9, 9};
  EXPECT_EQ(list_.lemma_string_of(ids[1], buf, 3), 2) << "first lemma of two hanzi";
  EXPECT_EQ(buf[0], 0x4E01);
  EXPECT_EQ(buf[2], 0);
  EXPECT_EQ(list_.lemma_string_of(ids[1], buf, 2), 0);
  // ids[n] is the first id of length n + 1, so ids[kMaxLemmaLen] lies one past the last lemma and
  // belongs to none.
  EXPECT_EQ(list_.lemma_string_of(ids[kMaxLemmaLen], buf, 4), 0);
  EXPECT_EQ(list_.lemma_string_of(ids[0], nullptr, 4), 0);
  EXPECT_EQ(list_.lemma_length_of(ids[1] - 1), 1);
  EXPECT_EQ(list_.lemma_length_of(ids[kMaxLemmaLen]), 0);
}

TEST(DictListCompare, FirstUnitGivesSignOnlyLongerOnesGiveDifferences) {
  DictList list;
  const char16 a[] = {5, 7, 0, 1}, b[] = {5, 9, 0, 2}, c[] = {1, 0};
  EXPECT_EQ(list.compare_n(1)(a, c), 1);
  EXPECT_EQ(list.compare_n(1)(c, a), -1);
  EXPECT_EQ(list.compare_n(1)(a, b), 0);
  EXPECT_EQ(list.compare_n(2)(a, b), 7 - 9);
  // d differs from a only behind the zero at index 2, which n = 4 would reach if the terminator
  // did not stop it.
  const char16 d[] = {5, 7, 0, 3};
  EXPECT_EQ(list.compare_n(4)(a, d), 0) << "comparison stops where the first string ends";
  const char16 e[] = {0xFFFF, 0}, f[] = {1, 0};
  EXPECT_GT(list.compare_n(2)(e, f), 0) << "units are unsigned";
}

}  // namespace
