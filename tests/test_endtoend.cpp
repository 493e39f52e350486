// SPDX-License-Identifier: MIT
// The whole engine over the bundled system dictionary, through the exported
// interface: well-known phrases come first, and no input makes a search fail.
#include <morvane/morvane.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <ostream>
#include <random>

#include "testpaths.h"

namespace {

using Morvane::Error;
using Morvane::SearchInArg;
using Morvane::SearchOutArg;

constexpr int kPageSize = 10;

// The engine is opened once for a suite and not for each test, so its state is kept in static
// members. PhraseTest inherits these functions, so it opens and destroys the engine again for its
// own suite.
class EndToEndTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    user_dir_ = new QTemporaryDir();
    Morvane::InitArg init;
    init.enablePinyin = true;
    init.sysDictPath = QStringLiteral(MORVANE_BUNDLED_SYSTEM_DICT);
    // The user dictionary lies in a new temporary folder, so the results do not depend on words
    // stored on the machine.
    init.usrDictPath = user_dir_->filePath(QStringLiteral("user.dict"));
    Error err;
    opened_ = Morvane::Initialize(init, err);
    open_error_ = err.getMsg().toStdString();
  }
  static void TearDownTestSuite() {
    // The engine is shut down before the folder holding its user dictionary is removed.
    Morvane::Destroy();
    delete user_dir_;
    user_dir_ = nullptr;
  }
  // A failure to open is recorded during suite setup and reported here, which stops each test
  // before it searches a closed engine.
  void SetUp() override { ASSERT_TRUE(opened_) << open_error_; }

  // Searches page 0 and checks what every successful result must satisfy.
  static SearchOutArg search(const QString &letters) {
    SearchInArg in;
    in.imeType = 1;
    in.pageCandsSize = kPageSize;
    in.spelling = letters;
    SearchOutArg out;
    Error err;
    EXPECT_TRUE(Morvane::SearchByPinyin(in, out, err)) << err.getMsg().toStdString();
    EXPECT_FALSE(err);
    EXPECT_EQ(out.srcSpelling, letters);
    // The spelling used may be shorter than the input, but it has to be a beginning of it.
    EXPECT_TRUE(letters.startsWith(out.imeSpelling)) << out.tell().toStdString();
    // This rounds up: 23 candidates at 10 to a page give 32 / 10 = 3 pages, and no candidates give
    // 0.
    EXPECT_EQ(out.totalPagesSize,
              static_cast<qint32>((out.totalCandsSize + kPageSize - 1) / kPageSize));
    EXPECT_EQ(out.currCandsSize, out.candidates.size());
    EXPECT_EQ(out.candidates.size(),
              static_cast<int>(std::min<quint32>(out.totalCandsSize, kPageSize)));
    return out;
  }

  static QTemporaryDir *user_dir_;
  static bool opened_;
  static std::string open_error_;
};

QTemporaryDir *EndToEndTest::user_dir_ = nullptr;
bool EndToEndTest::opened_ = false;
std::string EndToEndTest::open_error_;

struct PhraseCase {
  const char *letters;
  const char *sentence;  // UTF-8
};

// Test names show the case's name, not its bytes.
void PrintTo(const PhraseCase &test_case, std::ostream *os) {
  *os << test_case.letters;
}

class PhraseTest : public EndToEndTest, public testing::WithParamInterface<PhraseCase> {};

TEST_P(PhraseTest, BestSentenceComesFirst) {
  const SearchOutArg out = search(QString::fromLatin1(GetParam().letters));
  ASSERT_FALSE(out.candidates.isEmpty());
  EXPECT_EQ(out.candidates.first(), QString::fromUtf8(GetParam().sentence));
  // This is stricter than the check in search: the engine must have used all the letters for the
  // sentence.
  EXPECT_EQ(out.imeSpelling, out.srcSpelling);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, PhraseTest,
                         testing::Values(PhraseCase{"nihao", "你好"},
                                         PhraseCase{"zhongguo", "中国"},
                                         PhraseCase{"woshizhongguoren", "我是中国人"}),
                         [](const testing::TestParamInfo<PhraseCase> &info) {
                           // Test names may contain only letters, digits and underscores. The
                           // pinyin meets this, while the sentence would not.
                           return std::string(info.param.letters);
                         });

TEST_F(EndToEndTest, TestSpellingsSearchSuccessfully) {
  for (const QString &letters : Morvane::GetTestData_Pinyin_UnableSpellings())
    search(letters);
}

TEST_F(EndToEndTest, RandomLettersSearchSuccessfully) {
  // The seed is fixed, so a failing input comes up again on the next run with the same standard
  // library.
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> length(1, 45);
  std::uniform_int_distribution<int> letter(0, 26);  // 26 stands for the separator
  for (int query = 0; query < 400; ++query) {
    QString letters;
    for (int i = length(random); i > 0; --i) {
      // Separators are drawn like letters, so they can also stand first, last or next to each
      // other.
      const int pick = letter(random);
      letters.append(pick == 26 ? QLatin1Char('\'') : QLatin1Char(static_cast<char>('a' + pick)));
    }
    // Adds the letters to the failure messages from search, which would otherwise not tell which
    // of the 400 inputs failed.
    SCOPED_TRACE(letters.toStdString());
    search(letters);
  }
}

}  // namespace
