// SPDX-License-Identifier: MIT
// Fuzzy pairs and slip corrections through the exported interface, over the
// bundled system dictionary: what each option finds, what it must leave
// alone, and how the options are set, read back and refused.
#include <morvane/morvane.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "testpaths.h"

namespace {

using Morvane::Error;
using Morvane::SpellingOptions;

// Sets spelling options on a live engine and compares the candidate lists of searches made with
// and without them. The engine and its options are reached through free functions and so belong to
// the whole process: the fixture opens one engine for its tests, and its TearDown clears the
// options so that one test's choice does not reach the next. The last test has to begin with no
// engine, so it stands outside the fixture and opens and destroys its own.
SpellingOptions options_of(const QStringList &fuzzy, const QStringList &corrections) {
  SpellingOptions options;
  options.fuzzy = fuzzy;
  options.corrections = corrections;
  return options;
}

SpellingOptions all_options() {
  return options_of(Morvane::AvailableFuzzyPairs(), Morvane::AvailableCorrections());
}

// The user dictionary lies in user_dir, which must therefore outlive the engine. The message is
// copied to error on success as well, so callers go by the return value.
bool open_engine(const QTemporaryDir &user_dir, std::string *error) {
  Morvane::InitArg init;
  init.enablePinyin = true;
  init.sysDictPath = QStringLiteral(MORVANE_BUNDLED_SYSTEM_DICT);
  init.usrDictPath = user_dir.filePath(QStringLiteral("user.dict"));
  // The cases name the first candidates of the lemma scores alone.
  init.usePairModel = false;
  Error err;
  const bool opened = Morvane::Initialize(init, err);
  *error = err.getMsg().toStdString();
  return opened;
}

class SpellingOptionsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    user_dir_ = new QTemporaryDir();
    opened_ = open_engine(*user_dir_, &open_error_);
  }
  static void TearDownTestSuite() {
    // The engine goes first, since its user dictionary lies in the directory that the next line
    // deletes.
    Morvane::Destroy();
    delete user_dir_;
    user_dir_ = nullptr;
  }
  // SetUpTestSuite only records whether the engine opened. A failure is reported here, for each
  // test, and the fatal assertion keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(opened_) << open_error_; }
  void TearDown() override { set(SpellingOptions()); }

  static void set(const SpellingOptions &options) {
    Error err;
    ASSERT_TRUE(Morvane::SetSpellingOptions(options, err)) << err.getMsg().toStdString();
    EXPECT_FALSE(err);
  }

  // The whole candidate list of the letters.
  static QStringList candidates(const QString &letters) {
    Morvane::SearchInArg in;
    in.imeType = 1;
    // One large page stands for the whole list. The contains and duplicate checks see just what
    // this page holds, so it has to stay larger than the lists under test.
    in.pageCandsSize = 2000;
    in.spelling = letters;
    Morvane::SearchOutArg out;
    Error err;
    EXPECT_TRUE(Morvane::SearchByPinyin(in, out, err)) << err.getMsg().toStdString();
    return out.candidates;
  }

  static QTemporaryDir *user_dir_;
  static bool opened_;
  static std::string open_error_;
};

QTemporaryDir *SpellingOptionsTest::user_dir_ = nullptr;
bool SpellingOptionsTest::opened_ = false;
std::string SpellingOptionsTest::open_error_;

TEST_F(SpellingOptionsTest, EachOptionFindsTheOtherReading) {
  struct Case {
    QStringList fuzzy;
    QStringList corrections;
    const char *letters;
    const char *found;  // in the list with the option, not without
    bool first;         // the first candidate with the option, not without
  } cases[] = {
      {{"n=l"}, {}, "lan", "南", false},         {{"z=zh"}, {}, "zongguo", "中国", true},
      {{"an=ang"}, {}, "zhanhu", "账户", false}, {{"c=ch"}, {}, "cu", "出", false},
      {{"s=sh"}, {}, "si", "是", false},         {{"r=l"}, {}, "ru", "路", false},
      {{"f=h"}, {}, "fei", "黑", false},         {{"en=eng"}, {}, "fen", "风", false},
      {{"in=ing"}, {}, "xin", "星", false},      {{"ian=iang"}, {}, "xian", "想", false},
      {{"uan=uang"}, {}, "zhuan", "装", false},  {{}, {"ign"}, "xign", "星", false},
      {{}, {"uei"}, "guei", "贵", false},        {{}, {"iou"}, "liou", "六", false},
      {{}, {"uen"}, "luen", "论", false},        {{}, {"v"}, "jvn", "均", true},
      {{}, {"v"}, "xvan", "选", true},
  };
  for (const Case &c : cases) {
    const QString found = QString::fromUtf8(c.found);
    const QStringList without = candidates(QLatin1String(c.letters));
    // With first set, the word may already be in the plain list and just must not lead it, as 中国
    // for zongguo; otherwise it must be absent. value(0) gives an empty string for an empty list,
    // so having no candidates also counts as not leading.
    EXPECT_FALSE(c.first ? without.value(0) == found : without.contains(found)) << c.letters;
    set(options_of(c.fuzzy, c.corrections));
    const QStringList with_option = candidates(QLatin1String(c.letters));
    EXPECT_TRUE(with_option.contains(found)) << c.letters;
    if (c.first) {
      EXPECT_EQ(with_option.value(0), found) << c.letters;
    }
    set(SpellingOptions());
  }
}

TEST_F(SpellingOptionsTest, OptionsNeverChangeAnExactFirstCandidate) {
  const char *const exact[] = {"nan",   "lan",    "zhanghu", "zhongguo", "xing",   "nihao",
                               "shi",   "zhuang", "lianxi",  "chifan",   "renmin", "fenzhong",
                               "nvren", "xuanze", "gui",     "liu",      "lun",    "ju"};
  QStringList firsts;
  for (const char *letters : exact)
    firsts.append(candidates(QLatin1String(letters)).value(0));
  set(all_options());
  for (int k = 0; k < firsts.size(); ++k) {
    // Not const, because removeDuplicates works in place. It returns the number of entries it
    // removed, so 0 means no candidate came twice.
    QStringList with_options = candidates(QLatin1String(exact[k]));
    EXPECT_EQ(with_options.value(0), firsts[k]) << exact[k];
    // Each lemma appears once, at its exact reading's place or its best fuzzy one.
    EXPECT_EQ(with_options.removeDuplicates(), 0) << exact[k];
  }
}

TEST_F(SpellingOptionsTest, OptionsTurnedOffAgainGiveTheListsOfNone) {
  const char *const inputs[] = {"lan", "zongguo", "xign", "jv", "zhanhu", "nihaoshijie", "zg"};
  QList<QStringList> before;
  for (const char *letters : inputs)
    before.append(candidates(QLatin1String(letters)));
  set(all_options());
  for (const char *letters : inputs)
    candidates(QLatin1String(letters));
  set(SpellingOptions());
  for (int k = 0; k < before.size(); ++k)
    EXPECT_EQ(candidates(QLatin1String(inputs[k])), before[k]) << inputs[k];
}

TEST_F(SpellingOptionsTest, SetOptionsAreReadBackByTheirOwnNamesUntilChanged) {
  set(options_of({"zh=z", "l=n", "an=ang"}, {"v", "ign"}));
  candidates(QStringLiteral("zongguo"));
  const SpellingOptions read = Morvane::GetSpellingOptions();
  // Reading back gives the library's own form of a pair, so zh=z returns as z=zh and l=n as n=l.
  // The order given is not kept either: v, ign returns as ign, v.
  EXPECT_EQ(read.fuzzy, QStringList({"z=zh", "n=l", "an=ang"}));
  EXPECT_EQ(read.corrections, QStringList({"ign", "v"}));
  set(options_of({"f=h"}, {}));
  // A new set replaces the old one whole: v and ign are gone though this call named no
  // corrections.
  EXPECT_EQ(Morvane::GetSpellingOptions().fuzzy, QStringList({"f=h"}));
  EXPECT_TRUE(Morvane::GetSpellingOptions().corrections.isEmpty());
}

TEST_F(SpellingOptionsTest, UnknownNamesAreRefusedByNameAndChangeNothing) {
  // The bad name can follow a good one, be half of a pair, or belong to the other list, as ign
  // does among the fuzzy pairs.
  struct Case {
    QStringList fuzzy;
    QStringList corrections;
    const char *named;
  } cases[] = {
      {{"z=zh", "q=x"}, {}, "q=x"}, {{"an"}, {}, "an"},     {{}, {"ign", "ing"}, "ing"},
      {{"ign"}, {}, "ign"},         {{}, {"z=zh"}, "z=zh"},
  };
  set(options_of({"n=l"}, {"uei"}));
  for (const Case &c : cases) {
    Error err;
    EXPECT_FALSE(Morvane::SetSpellingOptions(options_of(c.fuzzy, c.corrections), err)) << c.named;
    EXPECT_TRUE(err) << c.named;
    // The quotes are part of the match, since a bare an could turn up inside other words of the
    // message.
    EXPECT_TRUE(err.getMsg().contains(QStringLiteral("\"%1\"").arg(QLatin1String(c.named))))
        << err.getMsg().toStdString();
    // Still the set made before the loop: z=zh is not taken over, although it is valid and
    // precedes q=x.
    EXPECT_EQ(Morvane::GetSpellingOptions().fuzzy, QStringList({"n=l"})) << c.named;
    EXPECT_EQ(Morvane::GetSpellingOptions().corrections, QStringList({"uei"})) << c.named;
  }
}

TEST(SpellingOptionsLifetime, NeedAnOpenEngineAndEndWithIt) {
  QTemporaryDir user_dir;
  std::string open_error;
  auto refused = [](const char *when) {
    Error err;
    EXPECT_FALSE(Morvane::SetSpellingOptions(all_options(), err)) << when;
    EXPECT_TRUE(err.getMsg().contains(QStringLiteral("Initialize"))) << when;
    EXPECT_TRUE(Morvane::GetSpellingOptions().fuzzy.isEmpty()) << when;
  };
  // Holds even after the fixture's tests, because their TearDownTestSuite destroys the shared
  // engine.
  refused("before Initialize");
  ASSERT_TRUE(open_engine(user_dir, &open_error)) << open_error;
  Error err;
  EXPECT_TRUE(Morvane::SetSpellingOptions(all_options(), err)) << err.getMsg().toStdString();
  EXPECT_EQ(Morvane::GetSpellingOptions().fuzzy, Morvane::AvailableFuzzyPairs());
  Morvane::Destroy();
  refused("after Destroy");
  // A new engine starts without options.
  ASSERT_TRUE(open_engine(user_dir, &open_error)) << open_error;
  // The same user directory is used again, so this also shows that the options are not stored with
  // the user dictionary.
  EXPECT_TRUE(Morvane::GetSpellingOptions().fuzzy.isEmpty());
  EXPECT_TRUE(Morvane::GetSpellingOptions().corrections.isEmpty());
  Morvane::Destroy();
}

}  // namespace
