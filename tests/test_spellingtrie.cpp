// SPDX-License-Identifier: MIT
#include "spellingtrie.h"

#include <QBuffer>
#include <QByteArray>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testspellings.h"

using ime_pinyin::kFullSplIdStart;
using ime_pinyin::SpellingTrie;
using ime_pinyin::SpellingTrieNode;
using spelling_test::build_trie;
using spelling_test::Spelling;

namespace {

// Checks how a spelling table becomes a trie and how ids are looked up in it afterwards. Full ids
// run from 30 in sorted order; half ids 1 to 29 stand for initials and map to ranges of full ids.
// The trie is one shared instance, so a test that needs a table builds or loads it before asking,
// and what it leaves stays for the next test. The later tests feed build and load broken input and
// check what the trie holds afterwards.
SpellingTrie &trie() {
  return SpellingTrie::instance();
}

// The node reached from the root by the letters of path; null if none.
const SpellingTrieNode *node_at(const char *path) {
  const SpellingTrieNode *node = trie().root();
  for (const char *p = path; *p && node != nullptr; ++p) {
    const SpellingTrieNode *next = nullptr;
    for (uint32_t i = 0; i < node->son_count; ++i) {
      // The match is exact in case: ZhA is reached by Z, h, A, while first_level takes a small
      // letter too.
      if (node->sons[i].letter == *p)
        next = &node->sons[i];
    }
    node = next;
  }
  return node;
}

// Given out of order, so that the ids show the table was sorted.
const std::vector<Spelling> kMixedTable = {
    {"ZhA", 0}, {"ShE", 0}, {"A", 0},  {"IO", 0}, {"CA", 0}, {"BA", 0},
    {"ShA", 0}, {"ChA", 0}, {"AI", 0}, {"SA", 0}, {"ZA", 0},
};
// Sorted: A 30, AI 31, BA 32, CA 33, ChA 34, IO 35, SA 36, ShA 37, ShE 38, ZA 39, ZhA 40.

TEST(SpellingTrieBuild, FinalLetterNodeCarriesHalfIdAndSpellingsBelowFullIds) {
  ASSERT_TRUE(build_trie({{"AO", 0}, {"ANG", 0}, {"A", 0}, {"AI", 0}, {"AN", 0}}));
  EXPECT_EQ(trie().spelling_count(), 5u);

  uint16_t first = 0;
  EXPECT_EQ(trie().half_to_full(1, &first), 5);
  EXPECT_EQ(first, 30);

  // The node of A carries half id 1 rather than the full id 30 of the spelling A. Below it, AI, AN
  // and AO make 3 sons, and ANG hangs under AN.
  struct Case {
    const char *path;
    uint16_t spelling_id;
    uint32_t son_count;
  } cases[] = {
      {"A", 1, 3}, {"AI", 31, 0}, {"AN", 32, 1}, {"ANG", 33, 0}, {"AO", 34, 0},
  };
  for (const Case &c : cases) {
    const SpellingTrieNode *node = node_at(c.path);
    ASSERT_NE(node, nullptr) << c.path;
    EXPECT_EQ(node->spelling_id, c.spelling_id) << c.path;
    EXPECT_EQ(node->son_count, c.son_count) << c.path;
    EXPECT_EQ(node->sons == nullptr, c.son_count == 0) << c.path;
  }
  EXPECT_EQ(trie().first_level('a'), node_at("A"));
  EXPECT_EQ(trie().first_level('B'), nullptr);
  EXPECT_EQ(trie().full_to_half(30), 1) << "the spelling A is covered by the half id of A";
}

TEST(SpellingTrieBuild, TwoLetterInitialsCoverTheTailOfTheirLetter) {
  // Sorted, these are CA 30, CE 31, ChA 32, ChE 33: small h sorts after the capitals, so the Ch
  // spellings end the range of C. Half id 3 covers 30 to 33 and half id 4 just 32 and 33.
  ASSERT_TRUE(build_trie({{"ChE", 0}, {"CA", 0}, {"ChA", 0}, {"CE", 0}}));
  uint16_t first = 0;
  EXPECT_EQ(trie().half_to_full(3, &first), 4);
  EXPECT_EQ(first, 30);
  EXPECT_EQ(trie().half_to_full(4, &first), 2);
  EXPECT_EQ(first, 32);
  EXPECT_EQ(node_at("Ch")->spelling_id, 4);

  const uint16_t expected_half[] = {3, 3, 4, 4};
  for (uint16_t i = 0; i < 4; ++i)
    EXPECT_EQ(trie().full_to_half(30 + i), expected_half[i]) << trie().spelling_str(30 + i);

  const uint16_t cha = spelling_test::full_id("ChA"), ca = spelling_test::full_id("CA");
  EXPECT_TRUE(trie().half_matches_full(3, cha)) << "C covers the Ch spellings";
  EXPECT_TRUE(trie().half_matches_full(4, cha));
  EXPECT_TRUE(trie().half_matches_full(3, ca));
  EXPECT_FALSE(trie().half_matches_full(4, ca)) << "Ch covers only the Ch spellings";
}

TEST(SpellingTrieBuild, HalfIdRangesOfEveryLetterKind) {
  ASSERT_TRUE(build_trie(kMixedTable));
  struct Case {
    uint16_t half_id;
    const char *name;
    uint16_t first, count;
  } cases[] = {
      {1, "A", 30, 2}, {2, "B", 32, 1},  {3, "C", 33, 2},   {4, "Ch", 34, 1},
      {5, "D", 0, 0},  {10, "I", 0, 0},  {20, "S", 36, 3},  {21, "Sh", 37, 2},
      {23, "U", 0, 0}, {28, "Z", 39, 2}, {29, "Zh", 40, 1},
  };
  for (const Case &c : cases) {
    uint16_t first = 0xFFFF;
    EXPECT_EQ(trie().half_to_full(c.half_id, &first), c.count) << c.name;
    EXPECT_EQ(first, c.first) << c.name;
  }
  EXPECT_EQ(node_at("I")->spelling_id, 0) << "I has no half-id node";
  EXPECT_EQ(node_at("Sh")->spelling_id, 21);
  EXPECT_EQ(node_at("Zh")->spelling_id, 29);
}

TEST(SpellingTrieBuild, FullToHalfGivesTheMostSpecificHalfIdWithinBounds) {
  ASSERT_TRUE(build_trie(kMixedTable));
  // With 11 spellings the full ids end at 40, so 41 and 2047 have no half id, and neither has 29,
  // itself a half id.
  struct Case {
    uint16_t full_id;
    uint16_t half_id;
  } cases[] = {
      {0, 0},   {29, 0},  {30, 1},  {31, 1},  {32, 2},  {33, 3}, {34, 4},
      {35, 0},  // IO: no half id covers a spelling that begins with I
      {36, 20}, {37, 21}, {38, 21}, {39, 28}, {40, 29}, {41, 0}, {2047, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(trie().full_to_half(c.full_id), c.half_id) << c.full_id;
  EXPECT_FALSE(trie().half_matches_full(10, 35)) << "I matches nothing, not even IO";
  // full_to_half(41) is 0 as well, so a bare comparison with half id 0 would call this a match.
  EXPECT_FALSE(trie().half_matches_full(0, 41));
}

TEST(SpellingTrieBuild, HalfToFullRefusesNullOutAndNonHalfIds) {
  ASSERT_TRUE(build_trie(kMixedTable));
  uint16_t first = 0xFFFF;
  // A refused id leaves first alone, unlike a half id without spellings, which sets it to 0.
  EXPECT_EQ(trie().half_to_full(30, &first), 0);
  EXPECT_EQ(first, 0xFFFF) << "nothing is written for a full id";
  EXPECT_EQ(trie().half_to_full(1, nullptr), 0);
}

TEST(SpellingTrieBuild, PrintableFormsOfHalfAndFullIds) {
  ASSERT_TRUE(build_trie(kMixedTable));
  struct Case {
    uint16_t id;
    std::string text;
  } cases[] = {
      {1, "A"},  {4, "Ch"},   {10, "I"},   {21, "Sh"}, {22, "T"}, {29, "Zh"},
      {30, "A"}, {34, "ChA"}, {40, "ZhA"}, {0, ""},    {41, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(trie().spelling_str(c.id), c.text) << c.id;
}

TEST(SpellingTrieBuild, NodeScoreIsTheSmallestScoreAtOrBelowIt) {
  ASSERT_TRUE(
      build_trie({{"A", 5}, {"AI", 9}, {"AN", 7}, {"ANG", 2}, {"AO", 8}, {"BA", 4}, {"BO", 6}}));
  // A gets 2 from ANG two levels down, not its own 5, and B gets 4 as the smaller of 4 and 6. The
  // root stays at 0 and takes no part.
  struct Case {
    const char *path;
    uint8_t score;
  } cases[] = {
      {"A", 2}, {"AI", 9}, {"AN", 2}, {"ANG", 2}, {"AO", 8}, {"B", 4}, {"BA", 4}, {"BO", 6},
  };
  for (const Case &c : cases)
    EXPECT_EQ(node_at(c.path)->score, c.score) << c.path;
  EXPECT_EQ(trie().root()->score, 0);

  ASSERT_TRUE(build_trie({{"A", 1}, {"AN", 7}}));
  EXPECT_EQ(node_at("A")->score, 1) << "a complete spelling's own score counts too";
}

TEST(SpellingTrieIds, AcceptIdTakesFullIdsAndAbbreviableHalfIds) {
  ASSERT_TRUE(build_trie(kMixedTable));
  EXPECT_FALSE(trie().accept_id(0));
  // 2047 is accepted though the table ends at 40: the id's range counts, not whether a spelling
  // has it.
  for (uint16_t id : {30, 40, 2047})
    EXPECT_TRUE(trie().accept_id(id)) << id;
  for (uint16_t id = 1; id <= 29; ++id) {
    const bool no_abbreviation = id == 10 || id == 23 || id == 24;  // I, U, V
    EXPECT_EQ(trie().accept_id(id), !no_abbreviation) << SpellingTrie::kHalfIdLetters[id];
  }
}

TEST(SpellingTrieIds, OnlyAEAndOAreFinalHalfIds) {
  for (uint16_t id = 0; id <= 31; ++id) {
    const bool is_final = id == 1 || id == 6 || id == 16;
    EXPECT_EQ(SpellingTrie::is_final_half_id(id), is_final) << id;
  }
}

// The largest table whose ids fit the 11 bits of a node: 2018 three-letter spellings.
std::vector<std::string> three_letter_spellings(size_t count) {
  std::vector<std::string> texts;
  // The letters rise in order, so the texts are already sorted and the n-th text gets id 29 + n.
  // Each loop tests the count, so that reaching it ends them all.
  for (char a = 'A'; a <= 'Z' && texts.size() < count; ++a) {
    for (char b = 'A'; b <= 'Z' && texts.size() < count; ++b) {
      for (char c = 'A'; c <= 'Z' && texts.size() < count; ++c)
        texts.push_back(std::string{a, b, c});
    }
  }
  return texts;
}

TEST(SpellingTrieBuild, TableSizeIsBoundByTheElevenBitId) {
  // 2018 is 2047 - 30 + 1. The size that fails comes first, because the checks after the loop need
  // the trie of 2018 spellings.
  for (size_t count : {size_t{2019}, size_t{2018}}) {
    const std::vector<std::string> texts = three_letter_spellings(count);
    std::vector<Spelling> spellings;
    for (const std::string &text : texts)
      spellings.push_back({text.c_str(), 1});
    EXPECT_EQ(build_trie(spellings), count == 2018) << count;
  }
  ASSERT_TRUE(trie().is_full_id(2047));
  // Counting from 0 it is text 2017 = 2 * 676 + 25 * 26 + 15, which gives C, Z, P.
  EXPECT_EQ(trie().spelling_str(2047), std::string("CZP")) << "the 2018th spelling";
  EXPECT_EQ(node_at("CZP")->spelling_id, 2047);
}

TEST(SpellingTrieBuild, RejectsTablesTheTrieCannotHoldAndIsLeftEmpty) {
  struct Case {
    const char *what;
    // Lengths are given because the tables contain zero bytes. An entry is a spelling with its
    // terminator, any padding, and a last byte for the score, so even a one-letter spelling needs
    // 3 bytes.
    QByteArray table;
    uint32_t entry_size, entry_count;
  } cases[] = {
      {"no entries", QByteArray(), 8, 0},
      {"entry too small for a spelling", QByteArray("A\0", 2), 2, 1},
      {"no terminator before the score byte", QByteArray("ABC\x05", 4), 4, 1},
      {"lower-case first letter", QByteArray("a\0\0\x01", 4), 4, 1},
      {"character that is not a letter", QByteArray("A1\0\x01", 4), 4, 1},
      {"empty spelling", QByteArray("\0\0\0\x01", 4), 4, 1},
      {"entry longer than any input", QByteArray("A").leftJustified(43, '\0'), 43, 1},
      {"duplicate spelling",
       QByteArray("BA\0\x01"
                  "BA\0\x02",
                  8),
       4, 2},
  };
  for (const Case &c : cases) {
    // Filled before each case, so that an empty trie afterwards is the work of the failed build.
    ASSERT_TRUE(build_trie(kMixedTable));
    EXPECT_FALSE(trie().build(c.table.constData(), c.entry_size, c.entry_count, 1.0f, 0)) << c.what;
    EXPECT_EQ(trie().spelling_count(), 0u) << c.what;
    EXPECT_EQ(trie().root(), nullptr) << c.what;
    EXPECT_EQ(trie().first_level('A'), nullptr) << c.what;
    EXPECT_FALSE(trie().is_full_id(30)) << c.what;
    EXPECT_EQ(trie().full_to_half(30), 0) << c.what;
    uint16_t first = 0xFFFF;
    EXPECT_EQ(trie().half_to_full(1, &first), 0) << c.what;
    EXPECT_EQ(trie().spelling_str(30), std::string()) << c.what;
  }
}

TEST(SpellingTrieBuild, NullTableFailsWithoutTouchingTheTrie) {
  ASSERT_TRUE(build_trie(kMixedTable));
  // Null is refused with the old table still in place, unlike the bad tables above, which leave
  // the trie empty.
  EXPECT_FALSE(trie().build(nullptr, 8, 3, 1.0f, 0));
  EXPECT_EQ(trie().spelling_count(), kMixedTable.size());
  EXPECT_EQ(trie().full_to_half(40), 29);
}

TEST(SpellingTrieBuild, RebuildReplacesEverything) {
  ASSERT_TRUE(build_trie(kMixedTable));
  ASSERT_TRUE(build_trie({{"ZhA", 0}, {"BA", 0}}));
  EXPECT_EQ(trie().spelling_count(), 2u);
  EXPECT_EQ(trie().first_level('A'), nullptr) << "first letters of the old table are gone";
  EXPECT_EQ(trie().full_to_half(31), 29);
  uint16_t first = 0;
  EXPECT_EQ(trie().half_to_full(1, &first), 0);
  EXPECT_EQ(trie().half_to_full(20, &first), 0);
}

TEST(SpellingTrieLoad, ReadsTheSectionExactlyAndBuilds) {
  const QByteArray section = spelling_test::section_bytes(kMixedTable, 2.5f, 17);
  // The bytes after the section show whether load reads too far; it must stop at the section's end
  // for what follows to be read from there.
  QByteArray file = section + "next section";
  QBuffer device(&file);
  ASSERT_TRUE(device.open(QIODevice::ReadOnly));
  ASSERT_TRUE(trie().load(&device));
  EXPECT_EQ(device.pos(), section.size()) << "the next section starts right after";
  EXPECT_EQ(trie().entry_size(), spelling_test::kEntrySize);
  EXPECT_EQ(trie().spelling_count(), kMixedTable.size());
  EXPECT_FLOAT_EQ(trie().score_amplifier(), 2.5f);
  EXPECT_EQ(trie().average_score(), 17);
  EXPECT_EQ(trie().spelling_str(34), std::string("ChA"));
  EXPECT_EQ(trie().full_to_half(37), 21);
}

TEST(SpellingTrieLoad, EveryTruncatedSectionFails) {
  const QByteArray section = spelling_test::section_bytes(kMixedTable, 1.0f, 0);
  // Each cut is tried, from no bytes to one short of the whole, so it falls in the header as well
  // as in the table.
  for (int size = 0; size < section.size(); ++size) {
    QByteArray bytes = section.left(size);
    QBuffer device(&bytes);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    EXPECT_FALSE(trie().load(&device)) << size << " bytes";
  }
  EXPECT_EQ(trie().spelling_count(), 0u);
  EXPECT_FALSE(trie().load(nullptr));
}

TEST(SpellingTrieLoad, RefusesACountBeyondTheRemainingBytes) {
  QByteArray bytes;
  // The header fields in order are entry size, entry count, score amplifier and average score.
  // They claim 2000 entries of 8 bytes, 16000 bytes in all, while just the 11 spellings of the
  // table follow.
  spelling_test::append_le<uint32_t>(&bytes, 8);
  spelling_test::append_le<uint32_t>(&bytes, 2000);
  spelling_test::append_le<float>(&bytes, 1.0f);
  spelling_test::append_le<uint8_t>(&bytes, 0);
  bytes += spelling_test::table_bytes(kMixedTable);
  QBuffer device(&bytes);
  ASSERT_TRUE(device.open(QIODevice::ReadOnly));
  EXPECT_FALSE(trie().load(&device));
  EXPECT_EQ(trie().spelling_count(), 0u);
}

}  // namespace
