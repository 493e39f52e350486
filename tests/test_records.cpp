// SPDX-License-Identifier: MIT
// The exported records: their renderings, the error record, and the value
// semantics of their special members.
#include <morvane/morvane.h>

#include <gtest/gtest.h>

#include <QJsonArray>

#include <ostream>
#include <utility>

namespace {

using Morvane::Error;
using Morvane::SearchOutArg;

// Returns a fresh record on each call, so a test can change its own copy and still compare with an
// untouched one. No field keeps its default value, so a copy or clear that skips one shows up in
// the text of tell().
SearchOutArg filled_result() {
  SearchOutArg result;
  // Place markers in the values must come out unchanged.
  result.srcSpelling = QStringLiteral("ni'hao%1");
  result.imeSpelling = QStringLiteral("nihao%2");
  // Text and JSON part ways on this value: tell() prints 4000000000, while toJsonObj() gives
  // 4000000000 - 4294967296 = -294967296.
  result.totalCandsSize = 4000000000u;  // above the signed range
  result.totalPagesSize = -7;
  result.currPageIndex = 2;
  result.currCandsSize = 3;
  // The middle candidate looks like a QString::arg() place marker. If the list were put into a
  // template that is filled again afterwards, that entry would be replaced and the rendering would
  // no longer match.
  result.candidates =
      QStringList{QStringLiteral("你好"), QStringLiteral("%1"), QStringLiteral("拟")};
  return result;
}

// Holds the record by value, so each case owns its data. The text is decoded with fromUtf8 before
// the comparison, which the Chinese candidates depend on.
struct RenderingCase {
  const char *name;
  SearchOutArg result;
  const char *text;  // UTF-8
};

// Test names show the case's name, not its bytes.
void PrintTo(const RenderingCase &test_case, std::ostream *os) {
  *os << test_case.name;
}

class TellTest : public testing::TestWithParam<RenderingCase> {};

// Compares the whole string, so field order, the space after each colon, the comma between
// candidates and the final newline are all fixed by the cases below.
TEST_P(TellTest, RendersSevenKeyValueLines) {
  EXPECT_EQ(GetParam().result.tell(), QString::fromUtf8(GetParam().text));
}

// An empty value still keeps its line: the key, the colon, one space and the newline. Candidates
// are joined by a bare comma, with no quoting.
INSTANTIATE_TEST_SUITE_P(Records, TellTest,
                         testing::Values(RenderingCase{"Default", SearchOutArg(),
                                                       "srcSpelling: \n"
                                                       "imeSpelling: \n"
                                                       "totalCandsSize: 0\n"
                                                       "totalPagesSize: 0\n"
                                                       "currPageIndex: 0\n"
                                                       "currCandsSize: 0\n"
                                                       "candidates: \n"},
                                         RenderingCase{"Filled", filled_result(),
                                                       "srcSpelling: ni'hao%1\n"
                                                       "imeSpelling: nihao%2\n"
                                                       "totalCandsSize: 4000000000\n"
                                                       "totalPagesSize: -7\n"
                                                       "currPageIndex: 2\n"
                                                       "currCandsSize: 3\n"
                                                       "candidates: 你好,%1,拟\n"}),
                         [](const testing::TestParamInfo<RenderingCase> &info) {
                           // The returned string becomes part of the test's name, so gtest needs
                           // it to be unique within the suite and made of letters and digits.
                           return std::string(info.param.name);
                         });

// Types are checked before values because QJsonObject::value() yields an undefined value for a
// missing key, and its toString() is empty as well. Without isString() a missing key would pass as
// an empty spelling.
TEST(JsonTest, DefaultHasSevenEmptyMembers) {
  const QJsonObject object = SearchOutArg().toJsonObj();
  EXPECT_EQ(object.size(), 7);
  for (const char *key : {"srcSpelling", "imeSpelling"}) {
    ASSERT_TRUE(object.value(QLatin1String(key)).isString()) << key;
    EXPECT_EQ(object.value(QLatin1String(key)).toString(), QString()) << key;
  }
  for (const char *key : {"totalCandsSize", "totalPagesSize", "currPageIndex", "currCandsSize"}) {
    ASSERT_TRUE(object.value(QLatin1String(key)).isDouble()) << key;
    // The fallback of -1 is what toInt() returns when the value is no integer, so a result of 0
    // has to come from the object itself.
    EXPECT_EQ(object.value(QLatin1String(key)).toInt(-1), 0) << key;
  }
  ASSERT_TRUE(object.value(QLatin1String("candidates")).isArray());
  EXPECT_TRUE(object.value(QLatin1String("candidates")).toArray().isEmpty());
}

TEST(JsonTest, FilledCarriesEveryField) {
  const QJsonObject object = filled_result().toJsonObj();
  EXPECT_EQ(object.size(), 7);
  EXPECT_EQ(object.value(QLatin1String("srcSpelling")).toString(), QStringLiteral("ni'hao%1"));
  EXPECT_EQ(object.value(QLatin1String("imeSpelling")).toString(), QStringLiteral("nihao%2"));
  // The unsigned count is rendered as a signed 32-bit number.
  EXPECT_EQ(object.value(QLatin1String("totalCandsSize")).toDouble(), -294967296.0);
  EXPECT_EQ(object.value(QLatin1String("totalPagesSize")).toInt(), -7);
  EXPECT_EQ(object.value(QLatin1String("currPageIndex")).toInt(), 2);
  EXPECT_EQ(object.value(QLatin1String("currCandsSize")).toInt(), 3);
  // Both sides become variant lists, so the order and the text of the candidates are compared,
  // including the "%1" entry.
  EXPECT_EQ(object.value(QLatin1String("candidates")).toArray().toVariantList(),
            QJsonArray::fromStringList(filled_result().candidates).toVariantList());
}

// The list gets its own check because a list holding one empty string joins to the same text as an
// empty list, which tell() could not tell apart.
TEST(SearchOutArgTest, ClearResetsEveryField) {
  SearchOutArg result = filled_result();
  result.clear();
  EXPECT_EQ(result.tell(), SearchOutArg().tell());
  EXPECT_TRUE(result.candidates.isEmpty());
}

// The object is const, so both the test for an error and getMsg() must work without changing it.
TEST(ErrorTest, DefaultRecordsNothing) {
  const Error err;
  EXPECT_FALSE(err);
  EXPECT_TRUE(err.getMsg().isEmpty());
}

// Whether an error is recorded depends on setMsg() having been called, not on the text: a null
// string still makes the record true. A second call replaces the message instead of adding to it,
// and line breaks are kept.
TEST(ErrorTest, SetMsgRecordsEvenAnEmptyText) {
  Error err;
  err.setMsg(QString());
  EXPECT_TRUE(err);
  EXPECT_TRUE(err.getMsg().isEmpty());
  err.setMsg(QStringLiteral("line one\nline two"));
  EXPECT_TRUE(err);
  EXPECT_EQ(err.getMsg(), QStringLiteral("line one\nline two"));
}

TEST(ErrorTest, ClearForgetsFlagAndText) {
  Error err;
  err.setMsg(QStringLiteral("curr type pinyin engine uninitialized"));
  err.clear();
  EXPECT_FALSE(err);
  EXPECT_TRUE(err.getMsg().isEmpty());
}

// The source is cleared before the copy is read, so the copy must hold its own flag and text. The
// assignment then takes its values from that copy, which covers the constructor and the operator
// in turn.
TEST(ErrorTest, CopiesCarryFlagAndText) {
  Error err;
  err.setMsg(QStringLiteral("x"));
  Error copy(err);
  err.clear();
  EXPECT_TRUE(copy);
  EXPECT_EQ(copy.getMsg(), QStringLiteral("x"));
  Error assigned;
  assigned = copy;
  EXPECT_TRUE(assigned);
  EXPECT_EQ(assigned.getMsg(), QStringLiteral("x"));
}

// Copy construction and copy assignment are separate special members, so both are made from the
// same source before it is cleared.
TEST(ValueSemanticsTest, CopyKeepsCandidatesWhenSourceIsCleared) {
  SearchOutArg source = filled_result();
  const SearchOutArg copy(source);
  SearchOutArg assigned;
  assigned = source;
  source.clear();
  EXPECT_EQ(copy.tell(), filled_result().tell());
  EXPECT_EQ(assigned.tell(), filled_result().tell());
}

TEST(ValueSemanticsTest, ChangeThroughCopyDoesNotShowInOriginal) {
  const SearchOutArg original = filled_result();
  SearchOutArg copy(original);
  // Qt strings and lists share their data until one is written to. These writes through the copy
  // must detach it first, or the original would change too.
  copy.candidates[0] = QStringLiteral("changed");
  copy.srcSpelling.append(QLatin1Char('x'));
  EXPECT_EQ(original.tell(), filled_result().tell());
}

TEST(ValueSemanticsTest, MoveTakesCandidatesAndLeavesSourceEmpty) {
  SearchOutArg source = filled_result();
  const SearchOutArg moved(std::move(source));
  // The records define what a move leaves behind.
  EXPECT_TRUE(source.candidates.isEmpty());
  EXPECT_EQ(moved.tell(), filled_result().tell());

  // A second source is needed because the first was emptied by the move constructor; this half
  // covers move assignment into an existing record.
  SearchOutArg again = filled_result();
  SearchOutArg target;
  target = std::move(again);
  EXPECT_TRUE(again.candidates.isEmpty());
  EXPECT_EQ(target.tell(), filled_result().tell());
}

// isNull() is stricter than isEmpty(): a default of "" would fail here, so a path or spelling that
// was never set can be told from one set to an empty text.
TEST(ValueSemanticsTest, RequestRecordsHaveTheDocumentedDefaultsAndCopy) {
  const Morvane::InitArg init;
  EXPECT_FALSE(init.isDebug);
  EXPECT_FALSE(init.enablePinyin);
  EXPECT_TRUE(init.sysDictPath.isNull());
  EXPECT_TRUE(init.usrDictPath.isNull());

  Morvane::SearchInArg in;
  EXPECT_EQ(in.imeType, 0);
  EXPECT_EQ(in.maxSpellingLen, 0);
  EXPECT_EQ(in.maxHanziLen, 0);
  EXPECT_EQ(in.pageCandsSize, 0);
  EXPECT_EQ(in.pageIndex, 0);
  EXPECT_TRUE(in.spelling.isNull());

  in.imeType = 1;
  in.pageCandsSize = 5;
  in.spelling = QStringLiteral("nihao");
  // The values pass through a move and then a copy assignment before they are checked, so losing
  // them in either step fails the test. The moved-from record is not read again.
  Morvane::SearchInArg moved(std::move(in));
  Morvane::SearchInArg copy;
  copy = moved;
  EXPECT_EQ(copy.imeType, 1);
  EXPECT_EQ(copy.pageCandsSize, 5);
  EXPECT_EQ(copy.spelling, QStringLiteral("nihao"));
}

}  // namespace
