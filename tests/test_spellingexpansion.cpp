// SPDX-License-Identifier: MIT
#include "spellingexpansion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "spellingparser.h"
#include "testspellings.h"

using namespace ime_pinyin;
using spelling_test::full_id;

namespace {

// Half ids, which stand for an initial without a final. They must match the trie's own numbering,
// and kN is also written out as "#15" in the changed readings test, so both change together.
constexpr uint16_t kL = 13;
constexpr uint16_t kN = 15;
constexpr uint16_t kZ = 28;
constexpr uint16_t kZh = 29;

// A test builds expansion_ with some options over the trie of SetUp and then asks for
// alternatives, correction ids or readings. The trie is one shared instance, so SetUp fills it
// again before each test, while expansion_ is new with each fixture and is rebuilt within a test
// for other options.
class SpellingExpansionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected tables depend on what is absent here as much as on what is present. Without
    // NIANG, LIAN under ian=iang and n=l gives only LIANG and NIAN; without RANG, LAN under r=l
    // and an=ang has no RANG:2. Adding a spelling can therefore lengthen lists in several tests.
    ASSERT_TRUE(spelling_test::build_trie(
        {{"AN", 0},    {"ANG", 0},   {"FU", 0},   {"GUI", 0},  {"GUO", 0},  {"HU", 0},
         {"JU", 0},    {"JUE", 0},   {"LAN", 0},  {"LANG", 0}, {"LIAN", 0}, {"LIANG", 0},
         {"LIU", 0},   {"LUN", 0},   {"NAN", 0},  {"NANG", 0}, {"NIAN", 0}, {"RAN", 0},
         {"XIN", 0},   {"XING", 0},  {"ZAN", 0},  {"ZANG", 0}, {"ZONG", 0}, {"ZhAN", 0},
         {"ZhANG", 0}, {"ZhONG", 0}, {"ZhUN", 0}, {"ZUN", 0},  {"XUN", 0},  {"XUAN", 0}}));
  }

  // The alternatives of an id as "SPELLING:changes", in the table's order.
  std::vector<std::string> describe(uint16_t splid) const {
    // Stays 0 for an id without alternatives, so the result is then an empty list. The tests also
    // pass id 0 and expect that.
    size_t count = 0;
    const SpellingAlternative *alternatives = expansion_.alternatives(splid, &count);
    std::vector<std::string> out;
    for (size_t k = 0; k < count; ++k)
      out.push_back(std::string(trie().spelling_str(alternatives[k].id)) + ":" +
                    std::to_string(alternatives[k].changes));
    return out;
  }

  static SpellingTrie &trie() { return SpellingTrie::instance(); }

  SpellingExpansion expansion_;
};

TEST_F(SpellingExpansionTest, FuzzyPairsGiveTheSpellingsOfTheOtherSide) {
  struct Case {
    uint32_t options;
    const char *spelling;
    // Compared as a whole, order included: fewer changes come first. LAN under n=l and an=ang
    // gives LANG and NAN at one change each, then NANG at two, one for the initial and one for the
    // final.
    std::vector<std::string> alternatives;
  } cases[] = {
      {kFuzzyNL, "LAN", {"NAN:1"}},
      {kFuzzyNL, "NAN", {"LAN:1"}},
      {kFuzzyNL | kFuzzyAnAng, "LAN", {"LANG:1", "NAN:1", "NANG:2"}},
      {kFuzzyNL | kFuzzyRL | kFuzzyAnAng, "LAN", {"LANG:1", "NAN:1", "RAN:1", "NANG:2"}},
      // r=l pairs r with l only: n and r are no pair through l.
      {kFuzzyNL | kFuzzyRL, "RAN", {"LAN:1"}},
      {kFuzzyZZh, "ZONG", {"ZhONG:1"}},
      {kFuzzyZZh, "ZhONG", {"ZONG:1"}},
      {kFuzzyZZh | kFuzzyAnAng, "ZAN", {"ZANG:1", "ZhAN:1", "ZhANG:2"}},
      {kFuzzyAnAng, "AN", {"ANG:1"}},
      // A final pair needs the whole final: an=ang leaves lian alone.
      {kFuzzyAnAng, "LIAN", {}},
      {kFuzzyIanIang, "LIAN", {"LIANG:1"}},
      {kFuzzyIanIang | kFuzzyNL, "LIAN", {"LIANG:1", "NIAN:1"}},
      // Pairs whose other side is no spelling add nothing.
      {kFuzzyFH, "GUO", {}},
      {kFuzzyCCh, "ZONG", {}},
      {kFuzzyFH, "HU", {"FU:1"}},
      {kCorrectIgn, "XIN", {}},
  };
  for (const Case &c : cases) {
    expansion_.build(trie(), c.options);
    EXPECT_EQ(describe(full_id(c.spelling)), c.alternatives) << c.spelling;
  }
}

// A pair of finals such as an=ang leaves a half id alone, since it has no final to change. The
// z=zh pair works in one direction only here: Zh gains Z, but Z gains nothing.
TEST_F(SpellingExpansionTest, InitialPairsAlsoJoinHalfIds) {
  struct Case {
    uint32_t options;
    uint16_t half_id;
    std::vector<std::string> alternatives;
  } cases[] = {
      {kFuzzyNL, kN, {"L:1"}},
      {kFuzzyNL, kL, {"N:1"}},
      {kFuzzyZZh, kZh, {"Z:1"}},
      // Z already covers every spelling of Zh.
      {kFuzzyZZh, kZ, {}},
      {kFuzzyAnAng, kN, {}},
  };
  for (const Case &c : cases) {
    expansion_.build(trie(), c.options);
    EXPECT_EQ(describe(c.half_id), c.alternatives) << c.half_id;
  }
}

TEST_F(SpellingExpansionTest, MisspeltFormsGetCorrectionIdsThatNeverAreSpellings) {
  struct Case {
    uint32_t options;
    const char *letters;
    std::vector<std::string> corrected;  // empty: no correction id
  } cases[] = {
      {kCorrectIgn, "xign", {"XING:1"}},
      {kCorrectIgn | kFuzzyInIng, "xign", {"XING:1", "XIN:2"}},
      {kCorrectIgn, "XIGN", {"XING:1"}},
      {kCorrectIgn, "xign'", {"XING:1"}},
      {kCorrectUei, "guei", {"GUI:1"}},
      {kCorrectIou, "liou", {"LIU:1"}},
      {kCorrectUen, "luen", {"LUN:1"}},
      {kCorrectUen | kFuzzyZZh, "zuen", {"ZUN:1", "ZhUN:2"}},
      {kCorrectV, "jv", {"JU:1"}},
      {kCorrectV, "jve", {"JUE:1"}},
      {kCorrectV, "xvan", {"XUAN:1"}},
      {kCorrectUen | kCorrectV, "xvn", {"XUN:1"}},
      // Each correction only under its own option, and never for a spelling.
      {kCorrectUei, "xign", {}},
      {kFuzzyNL, "xign", {}},
      {kCorrectIgn, "xing", {}},
      {kCorrectIgn, "xi'gn", {}},
  };
  for (const Case &c : cases) {
    expansion_.build(trie(), c.options);
    bool begins_form = true;
    // The length leaves out the terminating NUL but counts a trailing separator, so "xign'" is
    // passed as five letters and still has to give XING.
    const uint16_t id = expansion_.correction_id(
        c.letters, static_cast<uint16_t>(std::strlen(c.letters)), &begins_form);
    EXPECT_EQ(id != 0, !c.corrected.empty()) << c.letters;
    // Id 0 means no correction, so it must not count as a correction id either.
    EXPECT_EQ(expansion_.is_correction_id(id), id != 0) << c.letters;
    EXPECT_FALSE(trie().is_full_id(id)) << c.letters;
    // A correction costs one change and a fuzzy pair on top of it one more: "zuen" gives ZUN:1
    // through uen and ZhUN:2 when z=zh is on as well. For id 0 the list must be empty.
    EXPECT_EQ(describe(id), c.corrected) << c.letters;
  }
}

TEST_F(SpellingExpansionTest, ChangedReadingsChangeOneSpellingOrEveryCorrection) {
  // Turns the notation of typed into ids: "#15" becomes 15, "~xign" the correction id of "xign",
  // and plain text a full id. It must run after build, because whether a form has a correction id
  // depends on the options built.
  const auto id_of = [this](const char *text) -> uint16_t {
    if (text[0] == '#')
      return static_cast<uint16_t>(std::stoi(text + 1));
    if (text[0] != '~')
      return full_id(text);
    bool begins_form = false;
    return expansion_.correction_id(text + 1, static_cast<uint16_t>(std::strlen(text + 1)),
                                    &begins_form);
  };
  struct Case {
    uint32_t options;
    std::vector<const char *> typed;  // "~form" for a correction id, "#n" for half id n
    // Fewest changes first, and at equal cost the change in the earlier spelling first. ZONG LAN
    // under z=zh and n=l has no "ZhONG NAN:2", as two spellings are not both changed by fuzzy
    // pairs, though one spelling may take two changes, as in NANG:2.
    std::vector<std::string> readings;
  } cases[] = {
      {kFuzzyZZh, {"ZONG", "GUO"}, {"ZhONG GUO:1"}},
      {kFuzzyZZh | kFuzzyNL, {"ZONG", "LAN"}, {"ZhONG LAN:1", "ZONG NAN:1"}},
      {kFuzzyNL | kFuzzyAnAng, {"LAN"}, {"LANG:1", "NAN:1", "NANG:2"}},
      // An initial changes alone only.
      {kFuzzyNL, {"#15"}, {"L:1"}},
      {kFuzzyNL, {"GUO", "#15"}, {}},
      // Every correction id is changed, with one fuzzy change at most beside it.
      {kCorrectIgn, {"~xign"}, {"XING:1"}},
      {kCorrectIgn | kCorrectUei, {"~xign", "~guei"}, {"XING GUI:2"}},
      {kCorrectIgn | kFuzzyZZh, {"~xign", "ZONG"}, {"XING ZONG:1", "XING ZhONG:2"}},
      {kCorrectIgn | kFuzzyInIng, {"~xign", "GUO"}, {"XING GUO:1", "XIN GUO:2"}},
  };
  for (const Case &c : cases) {
    expansion_.build(trie(), c.options);
    std::vector<uint16_t> typed;
    for (const char *text : c.typed)
      typed.push_back(id_of(text));
    // Larger than the longest expected list, so that surplus readings show up as a mismatch
    // instead of being cut off.
    ChangedReading readings[8];
    const size_t num =
        expansion_.changed_readings(typed.data(), static_cast<uint16_t>(typed.size()), readings, 8);
    std::vector<std::string> described;
    for (size_t r = 0; r < num; ++r) {
      std::string text;
      // The ids of a reading run parallel to typed, unchanged spellings included.
      for (size_t k = 0; k < typed.size(); ++k)
        text += (k > 0 ? " " : "") + std::string(trie().spelling_str(readings[r].ids[k]));
      described.push_back(text + ":" + std::to_string(readings[r].changes));
    }
    EXPECT_EQ(described, c.readings) << c.typed.front();
  }
}

TEST_F(SpellingExpansionTest, NoOptionsLeaveNoAlternatives) {
  // Filling the table with every option first makes the second build prove that it clears old
  // entries; on a new expansion the checks below would pass without that.
  expansion_.build(trie(), kAllSpellingOptions);
  ASSERT_FALSE(describe(full_id("LAN")).empty());
  expansion_.build(trie(), 0);
  EXPECT_EQ(expansion_.options(), 0u);
  EXPECT_FALSE(expansion_.has_corrections());
  // Runs over the half ids as well as the full ids, and leaves out 0, which is no spelling.
  for (uint16_t id = 1; id < kFullSplIdStart + trie().spelling_count(); ++id)
    EXPECT_TRUE(describe(id).empty()) << id;
}

TEST_F(SpellingExpansionTest, ParserGivesCorrectionIdsOnlyForSpansThatAreNoSpelling) {
  SpellingParser parser;
  struct Case {
    const char *letters;
    bool with_corrections;
    const char *corrected;  // the first alternative of the id given; nullptr: a plain id or 0
    const char *exact;      // the full id given; nullptr: none
    bool is_pre;
  } cases[] = {
      {"xign", true, "XING", nullptr, false},
      {"xign", false, nullptr, nullptr, false},
      {"xing", true, nullptr, "XING", true},
      // Letters that begin a misspelt form stay open as a prefix.
      {"xig", true, nullptr, nullptr, true},
      {"xig", false, nullptr, nullptr, false},
      {"jv", true, "JU", nullptr, true},
      {"jv", false, nullptr, nullptr, false},
      {"ju", true, nullptr, "JU", true},
  };
  // One build serves all cases; they differ only in whether the parser is given the expansion.
  expansion_.build(trie(), kCorrectIgn | kCorrectV);
  for (const Case &c : cases) {
    parser.set_expansion(c.with_corrections ? &expansion_ : nullptr);
    const auto len = static_cast<uint16_t>(std::strlen(c.letters));
    // Starts as the opposite of the expected value, so a call that leaves the flag unset fails the
    // check.
    bool is_pre = !c.is_pre;
    const uint16_t id = parser.single_id(c.letters, len, &is_pre);
    EXPECT_EQ(is_pre, c.is_pre) << c.letters;
    // The decoder's form of the same question, over the letters as its input.
    parser.set_input(c.letters);
    bool span_pre = !c.is_pre;
    // The same letters asked for as a span of the parser's input must give the same id and prefix
    // flag as single_id.
    EXPECT_EQ(parser.span_id(0, len, &span_pre), id) << c.letters;
    EXPECT_EQ(span_pre, c.is_pre) << c.letters;
    if (c.exact != nullptr) {
      EXPECT_EQ(id, full_id(c.exact)) << c.letters;
    } else if (c.corrected != nullptr) {
      ASSERT_TRUE(expansion_.is_correction_id(id)) << c.letters;
      EXPECT_EQ(describe(id).front(), std::string(c.corrected) + ":1") << c.letters;
    } else {
      // An id of 0 does not settle the prefix flag: "xig" has no id, yet with corrections it stays
      // open because "xign" may follow.
      EXPECT_EQ(id, 0) << c.letters;
    }
  }
}

}  // namespace
