// SPDX-License-Identifier: MIT
#include "spellingparser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testspellings.h"

using ime_pinyin::SpellingParser;
using spelling_test::full_id;

namespace {

// Checks how letters are split into spelling ids over a small trie that SetUp builds afresh for
// each fixture test. The three ways to ask are checked in a chain: parse against a table of worked
// splits, single_id against its own table and against parse, and span_id against single_id, the
// last two over a great many strings. Many outputs start with filler or with the wrong flag, so
// that a value left unwritten, or written where none belongs, shows up.
constexpr uint16_t kG = 8;  // the half id of G
// Filler for the outputs. No id or start in these tests comes near it, so an element that still
// holds it was not written.
constexpr uint16_t kUnwritten = 0xFFFF;

class SpellingParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(spelling_test::build_trie({{"A", 0},
                                           {"AI", 0},
                                           {"AN", 0},
                                           {"ANG", 0},
                                           {"AO", 0},
                                           {"GE", 0},
                                           {"GUO", 0},
                                           {"ZA", 0},
                                           {"ZE", 0},
                                           {"ZhA", 0},
                                           {"ZhONG", 0},
                                           {"ZhU", 0}}));
  }

  SpellingParser parser_;
};

struct ParseCase {
  const char *letters;
  uint16_t max_size;
  std::vector<const char *> spellings;  // stored spellings, or "#n" for half id n
  // One entry more than spellings: the last is where the final spelling ends, with the separators
  // after it included, as in 6 for zhong'.
  std::vector<uint16_t> starts;
  // True when the letters run out inside a path of the trie, even one without an id yet such as
  // zho; false after a separator, a letter that fits nowhere, or a full output.
  bool last_is_pre;
};

// "#29" gives the number 29; other text is looked up in the trie, so the trie must be built before
// this is called.
uint16_t id_of(const char *spelling) {
  return spelling[0] == '#' ? static_cast<uint16_t>(std::stoi(spelling + 1)) : full_id(spelling);
}

TEST_F(SpellingParserTest, SplitsGreedilyAndRecordsStarts) {
  // The longest reading wins: angao takes ANG over A and AN, then AO, with starts 0, 3, 5. A lone
  // final a gives half id 1, not the full id of A. A letter that fits nowhere ends the split but
  // keeps what came before, so au gives #1.
  const ParseCase cases[] = {
      {"zh", 8, {"#29"}, {0, 2}, true},
      {"z", 8, {"#28"}, {0, 1}, true},
      {"zhong", 8, {"ZhONG"}, {0, 5}, true},
      {"ZHONG", 8, {"ZhONG"}, {0, 5}, true},
      {"zhong'", 8, {"ZhONG"}, {0, 6}, false},
      {"zho", 8, {}, {0}, true},
      {"zhongg", 8, {"ZhONG", "#8"}, {0, 5, 6}, true},
      {"zhongguo", 8, {"ZhONG", "GUO"}, {0, 5, 8}, true},
      {"zhonga", 8, {"ZhONG", "#1"}, {0, 5, 6}, true},
      {"angao", 8, {"ANG", "AO"}, {0, 3, 5}, true},
      {"au", 8, {"#1"}, {0, 1}, false},
      {"zh'", 8, {"#29"}, {0, 3}, false},
      {"zhong guo", 8, {"ZhONG", "GUO"}, {0, 6, 9}, true},
      {"zhong''guo", 8, {"ZhONG", "GUO"}, {0, 7, 10}, true},
      {"zhong'guo'", 8, {"ZhONG", "GUO"}, {0, 6, 10}, false},
      {"zhong'''", 8, {"ZhONG"}, {0, 8}, false},
      {"zhongguo", 1, {"ZhONG"}, {0, 5}, false},
      {"zhong'guo", 1, {"ZhONG"}, {0, 6}, false},
      {"ia", 8, {}, {0}, false},
      {"ui", 8, {}, {0}, false},
      {"vu", 8, {}, {0}, false},
      {"zhox", 8, {}, {0}, false},
      {"zho'a", 8, {}, {0}, false},
      {"zhong'zho'a", 8, {"ZhONG"}, {0, 6}, false},
  };
  for (const ParseCase &c : cases) {
    // One element beyond what a max_size of 8 can fill: 8 ids, and 9 starts because the end is
    // stored too. This keeps ids[count] and starts[count + 1] readable for the filler checks.
    std::vector<uint16_t> ids(9, kUnwritten), starts(10, kUnwritten);
    bool last_is_pre = !c.last_is_pre;
    const uint16_t count = parser_.parse(c.letters, static_cast<uint16_t>(std::strlen(c.letters)),
                                         ids.data(), starts.data(), c.max_size, last_is_pre);
    std::vector<uint16_t> expected_ids;
    for (const char *spelling : c.spellings)
      expected_ids.push_back(id_of(spelling));
    ASSERT_EQ(count, expected_ids.size()) << c.letters;
    EXPECT_EQ(std::vector<uint16_t>(ids.begin(), ids.begin() + count), expected_ids) << c.letters;
    EXPECT_EQ(std::vector<uint16_t>(starts.begin(), starts.begin() + count + 1), c.starts)
        << c.letters;
    EXPECT_EQ(ids[count], kUnwritten) << c.letters << ": no id past the count";
    EXPECT_EQ(starts[count + 1], kUnwritten) << c.letters << ": no start past the count";
    EXPECT_EQ(last_is_pre, c.last_is_pre) << c.letters;
  }
}

TEST_F(SpellingParserTest, LengthLimitsTheLettersRead) {
  uint16_t ids[4], starts[5];
  bool last_is_pre = false;
  ASSERT_EQ(parser_.parse("zhongguo", 5, ids, starts, 4, last_is_pre), 1);
  EXPECT_EQ(ids[0], full_id("ZhONG"));
  EXPECT_EQ(starts[1], 5);
  EXPECT_TRUE(last_is_pre);
}

TEST_F(SpellingParserTest, StartsMayBeOmitted) {
  uint16_t ids[4] = {kUnwritten, kUnwritten, kUnwritten, kUnwritten};
  bool last_is_pre = false;
  ASSERT_EQ(parser_.parse("zhong''g", 8, ids, nullptr, 4, last_is_pre), 2);
  EXPECT_EQ(ids[0], full_id("ZhONG"));
  EXPECT_EQ(ids[1], kG);
  EXPECT_EQ(ids[2], kUnwritten);
}

TEST_F(SpellingParserTest, RejectedInputLeavesTheFlagAndArraysUntouched) {
  struct Case {
    const char *what;
    const char *letters;
    uint16_t length, max_size;
  } cases[] = {
      {"null letters", nullptr, 3, 4},       {"no letters", "zh", 0, 4},    {"no room", "zh", 2, 0},
      {"leading separator", "'zhong", 6, 4}, {"leading blank", " a", 2, 4},
  };
  for (const Case &c : cases) {
    uint16_t ids[4] = {kUnwritten}, starts[5] = {kUnwritten};
    bool last_is_pre = true;
    // Unlike zho above, which also gives 0 but sets the flag and starts[0], these inputs are
    // turned away before anything is written.
    EXPECT_EQ(parser_.parse(c.letters, c.length, ids, starts, c.max_size, last_is_pre), 0)
        << c.what;
    EXPECT_TRUE(last_is_pre) << c.what;
    EXPECT_EQ(ids[0], kUnwritten) << c.what;
    EXPECT_EQ(starts[0], kUnwritten) << c.what;
  }
}

TEST_F(SpellingParserTest, SingleIdCoversAllLettersOrNothing) {
  struct Case {
    const char *letters;
    const char *spelling;  // nullptr: no single id
    bool is_pre;
  } cases[] = {
      {"zh", "#29", true},        {"z", "#28", true},          {"zhong", "ZhONG", true},
      {"zhong'", "ZhONG", false}, {"zhong''", "ZhONG", false}, {"a", "#1", true},
      {"ang", "ANG", true},       {"zho", nullptr, true},      {"zhongg", nullptr, true},
      {"au", nullptr, false},     {"zhonggu", nullptr, true},  {"i", nullptr, false},
  };
  for (const Case &c : cases) {
    bool is_pre = !c.is_pre;
    const uint16_t id =
        parser_.single_id(c.letters, static_cast<uint16_t>(std::strlen(c.letters)), &is_pre);
    EXPECT_EQ(id, c.spelling ? id_of(c.spelling) : 0) << c.letters;
    EXPECT_EQ(is_pre, c.is_pre) << c.letters;
  }
  // The flag pointer is required: zh has id 29, yet without the pointer the answer is 0.
  EXPECT_EQ(parser_.single_id("zh", 2, nullptr), 0);
  bool untouched = true;
  EXPECT_EQ(parser_.single_id("'", 1, &untouched), 0);
  EXPECT_TRUE(untouched);
}

// Every string of up to five characters from letters that split, end and
// begin the test spellings, both cases and the separator: 111111 strings.
std::vector<std::string> every_short_string() {
  const std::string alphabet = "aghinouzZ'";
  std::vector<std::string> strings = {""};
  // Walks by index because the vector grows under the loop, which can invalidate iterators.
  // Strings of five characters are kept but not extended, which ends the walk: 1 + 10 + 100 + 1000
  // + 10000 + 100000 = 111111.
  for (size_t first = 0; first < strings.size(); ++first) {
    if (strings[first].size() == 5)
      continue;
    for (char ch : alphabet)
      strings.push_back(strings[first] + ch);
  }
  return strings;
}

// single_id answers as parse does with room for two ids, on every short string.
TEST_F(SpellingParserTest, SingleIdAgreesWithTheSplitOnEveryShortString) {
  const std::vector<std::string> strings = every_short_string();
  ASSERT_EQ(strings.size(), 111111u);
  for (const std::string &letters : strings) {
    const uint16_t len = static_cast<uint16_t>(letters.size());
    // Both values are tried, since refused input leaves the flag as it was and a single value
    // could hide a wrong write.
    for (bool flag_before : {false, true}) {
      uint16_t ids[2] = {0, 0};
      uint16_t starts[3] = {0, 0, 0};
      bool parse_pre = flag_before;
      // Room for a second id matters for the flag: with room for one, zhongguo ends with it false.
      // The length check in the next step rejects au, where one id covers just 1 of the 2 letters.
      const uint16_t count = parser_.parse(letters.c_str(), len, ids, starts, 2, parse_pre);
      const uint16_t expected = count == 1 && starts[1] == len ? ids[0] : 0;
      bool single_pre = flag_before;
      ASSERT_EQ(parser_.single_id(letters.c_str(), len, &single_pre), expected) << letters;
      ASSERT_EQ(single_pre, parse_pre) << letters << " with the flag " << flag_before << " before";
    }
  }
}

// span_id answers as single_id over the span, for every span of every short
// string of five characters, and of a long input whose late starts and long
// spans are walked afresh.
TEST_F(SpellingParserTest, SpanIdAgreesWithSingleIdOnEverySpan) {
  std::vector<std::string> inputs;
  for (const std::string &letters : every_short_string()) {
    if (letters.size() == 5)
      inputs.push_back(letters);
  }
  std::string long_input;
  while (long_input.size() < 70)
    long_input += "zhongguo'anZhAgeaiang";
  inputs.push_back(long_input);
  for (const std::string &input : inputs) {
    // span_id answers about the input set last, so each string is set before its spans are asked
    // for.
    parser_.set_input(input.c_str());
    for (uint16_t begin = 0; begin < input.size(); ++begin) {
      for (uint16_t len = 1; begin + len <= input.size() && len <= 12; ++len) {
        for (bool flag_before : {false, true}) {
          bool single_pre = flag_before;
          const uint16_t expected = parser_.single_id(input.c_str() + begin, len, &single_pre);
          bool span_pre = flag_before;
          ASSERT_EQ(parser_.span_id(begin, len, &span_pre), expected)
              << input << " from " << begin << ", " << len << " letters";
          ASSERT_EQ(span_pre, single_pre) << input << " from " << begin << ", " << len;
        }
      }
    }
  }
}

TEST(SpellingParserLetters, OnlyAsciiLettersAreSpellingLetters) {
  // An int, so that the loop can pass 127 and end; the cast then covers each value of a signed
  // char, including the negative ones of non-ASCII bytes.
  for (int ch = -128; ch < 128; ++ch) {
    const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
    EXPECT_EQ(SpellingParser::is_spelling_letter(static_cast<char>(ch)), letter) << ch;
  }
}

}  // namespace
