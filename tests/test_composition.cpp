// SPDX-License-Identifier: MIT
// The typing calls over a small dictionary: picks that keep the letters they
// did not cover, undo, commits early and late, and the requests they refuse.
#include <morvane/morvane.h>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <mutex>
#include <ostream>
#include <vector>

#include "testdict.h"

namespace {

using Morvane::ComposeInArg;
using Morvane::CompositionOutArg;
using Morvane::Error;

// zhong guo ren reads 中国人 best; 中 alone is a lemma of the list. 的 gives
// the counts the share of the total that words have in a real lexicon.
const QByteArray kLexicon =
    "的 1000000 de\n中国人 900 zhong guo ren\n中国 800 zhong guo\n中 700 zhong\n种 300 zhong\n"
    "国人 500 guo ren\n国 600 guo\n过 400 guo\n人 600 ren\n任 300 ren\n人民 500 ren min\n";

// How long a test waits for the engine to write its user dictionary.
constexpr int kFileWaitMs = 20000;

enum class Step { kType, kNextPage, kPick, kUndo, kCommit, kCancel };

struct Action {
  Step step;
  const char *letters;  // kType: the open letters; kPick: the text of the candidate to pick
  bool succeeds;
  const char *fixed;
  const char *open;
  const char *committed;
};

struct CompositionCase {
  const char *name;
  std::vector<Action> actions;
  qint32 page_size = 20;
};

std::ostream &operator<<(std::ostream &os, const CompositionCase &c) {
  return os << c.name;
}

class CompositionTest : public testing::TestWithParam<CompositionCase> {
 protected:
  void SetUp() override {
    Morvane::Destroy();
    ASSERT_TRUE(dir_.isValid());
    Morvane::InitArg init;
    init.enablePinyin = true;
    init.sysDictPath = morvane_test::write_test_dict(dir_.path(), kLexicon);
    init.usrDictPath = dir_.filePath(QStringLiteral("user.dict"));
    Error err;
    ASSERT_TRUE(Morvane::Initialize(init, err)) << err.getMsg().toStdString();
  }
  void TearDown() override { Morvane::Destroy(); }

  QTemporaryDir dir_;
};

ComposeInArg request(qint32 page_size = 20) {
  ComposeInArg in;
  in.imeType = 1;
  in.pageCandsSize = page_size;
  return in;
}

// An undo must give back the page shown before the pick it undoes.
TEST_P(CompositionTest, FollowsTheActions) {
  CompositionOutArg out;
  std::vector<Morvane::SearchOutArg> pages_before_picks;
  for (const Action &action : GetParam().actions) {
    ComposeInArg in = request(GetParam().page_size);
    Error err;
    bool ok = false;
    switch (action.step) {
      case Step::kType:
        in.spelling = QString::fromUtf8(action.letters);
        ok = Morvane::SetOpenSpelling(in, out, err);
        break;
      case Step::kNextPage:
        in.pageIndex = out.page.currPageIndex + 1;
        ok = Morvane::GetComposition(in, out, err);
        break;
      case Step::kPick: {
        const qint32 slot = out.page.candidates.indexOf(QString::fromUtf8(action.letters));
        in.candIndex = slot < 0 ? 99 : out.page.currPageIndex * in.pageCandsSize + slot;
        pages_before_picks.push_back(out.page);
        ok = Morvane::PickCandidate(in, out, err);
        if (!ok || out.pickCount == 0)
          pages_before_picks.pop_back();
        break;
      }
      case Step::kUndo:
        ok = Morvane::UndoPick(in, out, err);
        if (ok) {
          ASSERT_FALSE(pages_before_picks.empty());
          EXPECT_EQ(out.page.currPageIndex, pages_before_picks.back().currPageIndex);
          EXPECT_EQ(out.page.candidates, pages_before_picks.back().candidates);
          pages_before_picks.pop_back();
        }
        break;
      case Step::kCommit:
        ok = Morvane::CommitComposition(in, out, err);
        break;
      case Step::kCancel:
        ok = Morvane::CancelComposition(in, out, err);
        break;
    }
    ASSERT_EQ(ok, action.succeeds) << err.getMsg().toStdString();
    ASSERT_EQ(bool(err), !action.succeeds);
    EXPECT_EQ(out.fixedText.toStdString(), action.fixed);
    EXPECT_EQ(out.openSpelling.toStdString(), action.open);
    EXPECT_EQ(out.committedText.toStdString(), action.committed);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompositionTest,
    testing::Values(
        CompositionCase{"PickKeepsTheLettersItDidNotCover",
                        {{Step::kType, "zhongguoren", true, "", "zhongguoren", ""},
                         {Step::kPick, "中", true, "中", "guoren", ""},
                         {Step::kPick, "过", true, "中过", "ren", ""},
                         {Step::kPick, "任", true, "", "", "中过任"}}},
        CompositionCase{"UndoOpensThePickedLettersAgain",
                        {{Step::kType, "zhongguoren", true, "", "zhongguoren", ""},
                         {Step::kPick, "中", true, "中", "guoren", ""},
                         {Step::kUndo, "", true, "", "zhongguoren", ""},
                         {Step::kUndo, "", false, "", "zhongguoren", ""}}},
        // 中 is on the second page of two candidates: the undo shows that page again.
        CompositionCase{"UndoGivesBackThePageOfThePick",
                        {{Step::kType, "zhongguoren", true, "", "zhongguoren", ""},
                         {Step::kNextPage, "", true, "", "zhongguoren", ""},
                         {Step::kPick, "中", true, "中", "guoren", ""},
                         {Step::kPick, "国", true, "中国", "ren", ""},
                         {Step::kUndo, "", true, "中", "guoren", ""},
                         {Step::kUndo, "", true, "", "zhongguoren", ""}},
                        2},
        CompositionCase{"EarlyCommitTakesTheFirstCandidateOfTheRest",
                        {{Step::kType, "zhongguoren", true, "", "zhongguoren", ""},
                         {Step::kPick, "种", true, "种", "guoren", ""},
                         {Step::kCommit, "", true, "", "", "种国人"}}},
        // Twelve spellings: the decoder reads the first nine; the rest stay open.
        CompositionCase{
            "LettersTheDecoderDidNotTakeStayOpen",
            {{Step::kType, "zhongguorenzhongguorenzhongguorenzhongguoren", true, "",
              "zhongguorenzhongguorenzhongguorenzhongguoren", ""},
             {Step::kPick, "中国人中国人中国人", true, "中国人中国人中国人", "zhongguoren", ""},
             {Step::kUndo, "", true, "", "zhongguorenzhongguorenzhongguorenzhongguoren", ""},
             {Step::kCommit, "", true, "", "", "中国人中国人中国人中国人"}}},
        CompositionCase{"OutOfRangePickChangesNothing",
                        {{Step::kType, "zhongguo", true, "", "zhongguo", ""},
                         {Step::kPick, "not listed", false, "", "zhongguo", ""},
                         {Step::kPick, "中", true, "中", "guo", ""}}},
        CompositionCase{
            "PickWithoutLettersFails",
            {{Step::kPick, "中", false, "", "", ""}, {Step::kCommit, "", false, "", "", ""}}},
        CompositionCase{"CancelDropsEverything",
                        {{Step::kType, "zhongguo", true, "", "zhongguo", ""},
                         {Step::kPick, "中", true, "中", "guo", ""},
                         {Step::kCancel, "", true, "", "", ""},
                         {Step::kUndo, "", false, "", "", ""}}}),
    [](const testing::TestParamInfo<CompositionCase> &info) { return info.param.name; });

}  // namespace

namespace {

class LearningTest : public testing::Test {
 protected:
  void SetUp() override {
    Morvane::Destroy();
    ASSERT_TRUE(dir_.isValid());
    init_.enablePinyin = true;
    init_.sysDictPath = morvane_test::write_test_dict(dir_.path(), kLexicon);
    init_.usrDictPath = dir_.filePath(QStringLiteral("user.dict"));
    open();
  }
  void TearDown() override { Morvane::Destroy(); }

  void open() {
    Error err;
    ASSERT_TRUE(Morvane::Initialize(init_, err)) << err.getMsg().toStdString();
  }

  static CompositionOutArg type(const char *letters) {
    ComposeInArg in = request();
    in.spelling = QString::fromUtf8(letters);
    CompositionOutArg out;
    Error err;
    EXPECT_TRUE(Morvane::SetOpenSpelling(in, out, err)) << err.getMsg().toStdString();
    return out;
  }

  static CompositionOutArg pick(const CompositionOutArg &shown, const char *text) {
    ComposeInArg in = request();
    in.candIndex = shown.page.candidates.indexOf(QString::fromUtf8(text));
    EXPECT_GE(in.candIndex, 0) << text;
    CompositionOutArg out;
    Error err;
    EXPECT_TRUE(Morvane::PickCandidate(in, out, err)) << err.getMsg().toStdString();
    return out;
  }

  QTemporaryDir dir_;
  Morvane::InitArg init_;
};

TEST_F(LearningTest, ComposedTextComesFirstAfterDestroyAndInitialize) {
  CompositionOutArg out = type("zhongguoren");
  out = pick(out, "种");
  out = pick(out, "过");
  out = pick(out, "任");
  ASSERT_EQ(out.committedText.toStdString(), "种过任");
  Morvane::Destroy();
  open();
  EXPECT_EQ(type("zhongguoren").page.candidates.value(0).toStdString(), "种过任");
}

// The engine writes what it learned by itself, soon after the last commit,
// while it stays open.
TEST_F(LearningTest, LearnedTextReachesTheFileWithoutDestroy) {
  const qint64 empty_size = QFileInfo(init_.usrDictPath).size();
  CompositionOutArg out = pick(pick(type("zhongguoren"), "种"), "过");
  ASSERT_EQ(pick(out, "任").committedText.toStdString(), "种过任");
  QDeadlineTimer deadline(kFileWaitMs);
  while (QFileInfo(init_.usrDictPath).size() == empty_size && !deadline.hasExpired())
    QThread::msleep(50);
  EXPECT_GT(QFileInfo(init_.usrDictPath).size(), empty_size);
}

// Warnings of the library, which a thread of its own may log.
std::mutex g_warnings_mutex;
QStringList g_warnings;

void keep_warning(QtMsgType type, const QMessageLogContext &, const QString &message) {
  const std::lock_guard<std::mutex> lock(g_warnings_mutex);
  if (type == QtWarningMsg)
    g_warnings.append(message);
}

QStringList warnings() {
  const std::lock_guard<std::mutex> lock(g_warnings_mutex);
  return g_warnings;
}

// A user dictionary whose folder is gone cannot be written: the engine says
// so in the log, keeps what it learned in memory and goes on answering.
TEST_F(LearningTest, UnwritableUserDictionaryIsLoggedAndTypingGoesOn) {
  Morvane::Destroy();
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("gone")));
  init_.usrDictPath = dir_.filePath(QStringLiteral("gone/user.dict"));
  open();
  ASSERT_TRUE(QDir(dir_.filePath(QStringLiteral("gone"))).removeRecursively());
  const QtMessageHandler previous = qInstallMessageHandler(keep_warning);
  CompositionOutArg out = pick(pick(type("zhongguoren"), "种"), "过");
  ASSERT_EQ(pick(out, "任").committedText.toStdString(), "种过任");
  QDeadlineTimer deadline(kFileWaitMs);
  while (warnings().filter(QStringLiteral("could not be written")).isEmpty() &&
         !deadline.hasExpired())
    QThread::msleep(50);
  qInstallMessageHandler(previous);
  const QStringList logged = warnings();
  EXPECT_FALSE(logged.filter(QStringLiteral("user dictionary could not be written")).isEmpty())
      << logged.join(QLatin1Char('\n')).toStdString();
  // What was learned still counts, and typing goes on.
  EXPECT_EQ(type("zhongguoren").page.candidates.value(0).toStdString(), "种过任");
}

TEST_F(LearningTest, CommitShowsWhatFollowsAndAPickedPredictionCommits) {
  CompositionOutArg out = pick(type("zhongguo"), "中国");
  ASSERT_EQ(out.committedText.toStdString(), "中国");
  ASSERT_TRUE(out.isPrediction);
  EXPECT_TRUE(out.page.candidates.contains(QStringLiteral("人"))) << out.tell().toStdString();

  out = pick(out, "人");
  EXPECT_EQ(out.committedText.toStdString(), "人");
  ASSERT_TRUE(out.isPrediction);
  EXPECT_TRUE(out.page.candidates.contains(QStringLiteral("民"))) << out.tell().toStdString();

  // Letters end the predictions.
  out = type("ren");
  EXPECT_FALSE(out.isPrediction);
  EXPECT_EQ(out.page.candidates.value(0).toStdString(), "人");
}

TEST_F(LearningTest, UserWordsArePredictedFirst) {
  CompositionOutArg out = pick(pick(pick(type("zhongguoren"), "中"), "过"), "任");
  ASSERT_EQ(out.committedText.toStdString(), "中过任");
  ComposeInArg in = request();
  in.history = QStringLiteral("中");
  Error err;
  ASSERT_TRUE(Morvane::GetPredictions(in, out, err)) << err.getMsg().toStdString();
  // The learned 中过任 before the system's far more frequent 中国人 and 中国.
  EXPECT_EQ(out.page.candidates,
            (QStringList{QStringLiteral("过任"), QStringLiteral("国人"), QStringLiteral("国")}))
      << out.tell().toStdString();
}

TEST_F(LearningTest, PredictionsOfAGivenText) {
  ComposeInArg in = request();
  in.history = QStringLiteral("中国");
  CompositionOutArg out;
  Error err;
  ASSERT_TRUE(Morvane::GetPredictions(in, out, err)) << err.getMsg().toStdString();
  EXPECT_TRUE(out.isPrediction);
  EXPECT_EQ(out.page.candidates, QStringList{QStringLiteral("人")});

  type("zhong");
  EXPECT_FALSE(Morvane::GetPredictions(in, out, err));
  EXPECT_EQ(err.getMsg().toStdString(), "no predictions while letters are open");
}

// A pick reads the list of its letters as it is when it is made: another
// search of the host or new spelling options between the key and the pick
// leave the pick its own letters' candidate (中 of zhongguoren; 种 of
// zongguoren, read with the fuzzy pair z=zh).
TEST_F(LearningTest, APickAfterAnotherCallPicksFromItsOwnLettersAsTheyReadNow) {
  Morvane::SpellingOptions fuzzy;
  fuzzy.fuzzy = QStringList{QStringLiteral("z=zh")};
  Error err;
  ASSERT_TRUE(Morvane::SetSpellingOptions(fuzzy, err)) << err.getMsg().toStdString();
  const qint32 fuzzy_index = type("zongguoren").page.candidates.indexOf(QStringLiteral("种"));
  ASSERT_GT(fuzzy_index, 0);
  ASSERT_TRUE(Morvane::SetSpellingOptions(Morvane::SpellingOptions(), err));
  const qint32 plain_index = type("zhongguoren").page.candidates.indexOf(QStringLiteral("中"));
  ASSERT_GT(plain_index, 0);

  struct Case {
    const char *name;
    const char *letters;
    qint32 index;
    const char *text;
    std::function<void()> between;
  };
  const Case cases[] = {
      {"another search", "zhongguoren", plain_index, "中",
       [] {
         Morvane::SearchInArg in;
         in.imeType = 1;
         in.pageCandsSize = 10;
         in.spelling = QStringLiteral("renmin");
         Morvane::SearchOutArg out;
         Error search_err;
         ASSERT_TRUE(Morvane::SearchByPinyin(in, out, search_err));
       }},
      {"new options", "zongguoren", fuzzy_index, "种",
       [&fuzzy] {
         Error options_err;
         ASSERT_TRUE(Morvane::SetSpellingOptions(fuzzy, options_err));
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Morvane::SetSpellingOptions(Morvane::SpellingOptions(), err));
    type(c.letters);
    c.between();
    ComposeInArg in = request();
    in.candIndex = c.index;
    CompositionOutArg out;
    ASSERT_TRUE(Morvane::PickCandidate(in, out, err)) << err.getMsg().toStdString();
    EXPECT_EQ(out.fixedText.toStdString(), c.text);
    EXPECT_EQ(out.typedSpelling.toStdString(), c.letters);
    ASSERT_TRUE(Morvane::CancelComposition(in, out, err));
  }
}

// An undo answers as a fresh search of its letters, whatever came between
// the pick and it: the rows of the search before the pick, which the search
// after it overwrote, are put back as they were.
TEST_F(LearningTest, AnUndoAnswersAsAFreshSearchOfItsLetters) {
  const auto search = [](const char *letters) {
    Morvane::SearchInArg in;
    in.imeType = 1;
    in.pageCandsSize = 20;
    in.spelling = QString::fromUtf8(letters);
    Morvane::SearchOutArg out;
    Error err;
    EXPECT_TRUE(Morvane::SearchByPinyin(in, out, err)) << err.getMsg().toStdString();
    return out.candidates;
  };
  // Letters of another first letter leave no row to take back.
  const auto fresh_list = [&search](const char *letters) {
    search("renmin");
    return search(letters);
  };
  struct Case {
    const char *name;
    const char *letters;
    const char *text;
    const char *searched_between;  // null for none
  };
  const Case cases[] = {
      {"nothing between", "zhongguoren", "中", nullptr},
      {"two spellings picked", "zhongguorenmin", "中国", nullptr},
      {"the letters after the pick searched from their first", "zhongguorenmin", "种", nullptr},
      {"the same, one spelling fewer", "zhongguoren", "种", nullptr},
      {"another search between", "zhongguoren", "中", "renmin"},
      {"a search of the same first letters between", "zhongguoren", "中", "zhongguo"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CompositionOutArg out = pick(type(c.letters), c.text);
    ASSERT_EQ(out.pickCount, 1);
    if (c.searched_between != nullptr)
      search(c.searched_between);
    ComposeInArg in = request();
    Error err;
    ASSERT_TRUE(Morvane::UndoPick(in, out, err)) << err.getMsg().toStdString();
    EXPECT_EQ(out.openSpelling.toStdString(), c.letters);
    EXPECT_EQ(out.page.candidates, fresh_list(c.letters));
    ASSERT_TRUE(Morvane::CancelComposition(in, out, err));
  }
}

// Seventy lemmas 国 + one hanzi of equal count, whose texts follow 国 in
// code point order, besides 中国人 and 国人: the list of what follows 中国
// holds 人 once (from 中国人, then again from 国人), then the seventy by
// score, of equal scores in text order, up to the limit of sixty texts.
TEST(PredictionListTest, EachTextOnceByScoreThenTextOrderUpToSixty) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QByteArray lexicon =
      "的 1000000 de\n中国人 900 zhong guo ren\n国人 500 guo ren\n"
      "中 700 zhong\n国 600 guo\n人 600 ren\n";
  QStringList followers;
  for (int k = 0; k < 70; ++k) {
    const QString hanzi(QChar(0x5000 + k));
    followers.append(hanzi);
    lexicon += hanzi.toUtf8() + " 10 a\n";
    lexicon += (QStringLiteral("国") + hanzi).toUtf8() + " 100 guo a\n";
  }
  Morvane::InitArg init;
  init.enablePinyin = true;
  init.sysDictPath = morvane_test::write_test_dict(dir.path(), lexicon);
  init.usrDictPath = dir.filePath(QStringLiteral("user.dict"));
  Error err;
  Morvane::Destroy();
  ASSERT_TRUE(Morvane::Initialize(init, err)) << err.getMsg().toStdString();
  ComposeInArg in = request(100);
  in.history = QStringLiteral("中国");
  CompositionOutArg out;
  ASSERT_TRUE(Morvane::GetPredictions(in, out, err)) << err.getMsg().toStdString();
  const QStringList expected = QStringList{QStringLiteral("人")} + followers.mid(0, 59);
  EXPECT_EQ(out.page.totalCandsSize, 60u);
  EXPECT_EQ(out.page.candidates, expected);
  Morvane::Destroy();
}

using TypingCall = bool (*)(const ComposeInArg &, CompositionOutArg &, Error &);

struct RefusedCase {
  const char *name;
  qint32 ime_type;
  bool engine_open;
  const char *message;
};

std::ostream &operator<<(std::ostream &os, const RefusedCase &c) {
  return os << c.name;
}

class RefusedTest : public LearningTest, public testing::WithParamInterface<RefusedCase> {};

// Every typing call refuses the request alike, and a refused request leaves
// the composition as it was.
TEST_P(RefusedTest, EveryCallRefusesAndKeepsTheComposition) {
  const CompositionOutArg before = pick(type("zhongguoren"), "中");
  ASSERT_EQ(before.openSpelling.toStdString(), "guoren");
  if (!GetParam().engine_open)
    Morvane::Destroy();
  const TypingCall calls[] = {Morvane::SetOpenSpelling,   Morvane::PickCandidate,
                              Morvane::UndoPick,          Morvane::CommitComposition,
                              Morvane::CancelComposition, Morvane::GetComposition,
                              Morvane::GetPredictions,    Morvane::PickPrediction};
  for (const TypingCall call : calls) {
    ComposeInArg in = request();
    in.imeType = GetParam().ime_type;
    in.candIndex = 0;
    CompositionOutArg out = before;
    Error err;
    EXPECT_FALSE(call(in, out, err));
    EXPECT_EQ(err.getMsg().toStdString(), GetParam().message);
    EXPECT_EQ(out.openSpelling, before.openSpelling);
  }
  if (!GetParam().engine_open)
    return;
  ComposeInArg in = request();
  CompositionOutArg out;
  Error err;
  ASSERT_TRUE(Morvane::GetComposition(in, out, err));
  EXPECT_EQ(out.fixedText.toStdString(), "中");
  EXPECT_EQ(out.openSpelling.toStdString(), "guoren");
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RefusedTest,
    testing::Values(RefusedCase{"Unspecified", 0, true, "inArg.imeType unspecified"},
                    RefusedCase{"Unimplemented", 2, true, "curr type pinyin engine unimplemented"},
                    RefusedCase{"EngineClosed", 1, false, "curr type pinyin engine uninitialized"}),
    [](const testing::TestParamInfo<RefusedCase> &info) { return info.param.name; });

}  // namespace
