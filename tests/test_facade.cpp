// SPDX-License-Identifier: MIT
// The exported operations over small dictionaries made for each fault:
// argument checks and their texts, opening and closing, paging, and the
// retry that drops letters after an engine failure.
#include <morvane/morvane.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstring>
#include <ostream>
#include <utility>
#include <vector>

#include "testdict.h"
#include "userdict_fixture.h"

namespace {

using Morvane::Error;
using Morvane::SearchInArg;
using Morvane::SearchOutArg;

// Twenty-five hanzi read "a": the best one is the sentence and is not
// listed again, so "a" has 25 candidates.
const QByteArray kTwentyFiveLexicon =
    "啊 990 a\n阿 980 a\n吖 970 a\n嗄 960 a\n腌 950 a\n锕 940 a\n錒 930 a\n呵 920 a\n"
    "厑 910 a\n啰 900 a\n阸 890 a\n婀 880 a\n屙 870 a\n痾 860 a\n妸 850 a\n娿 840 a\n"
    "疴 830 a\n砨 820 a\n鈳 810 a\n锿 800 a\n嫒 790 a\n叆 780 a\n爱 770 a\n碍 760 a\n"
    "艾 750 a\n";

// Lemmas of one to eight syllables a: every letter of a long run of a
// extends matches at every level, so the trie runs out of milestones.
const QByteArray kMilestoneLexicon =
    "啊 900 a\n"
    "啊啊 800 a a\n"
    "啊啊啊 700 a a a\n"
    "啊啊啊啊 600 a a a a\n"
    "啊啊啊啊啊 500 a a a a a\n"
    "啊啊啊啊啊啊 400 a a a a a a\n"
    "啊啊啊啊啊啊啊 300 a a a a a a a\n"
    "啊啊啊啊啊啊啊啊 200 a a a a a a a a\n";

// The engine is reached through free functions and so is shared by the whole process. Each test
// therefore begins and ends with it closed, and works in a temporary folder of its own, so no test
// sees another's engine or user dictionary.
class FacadeTest : public testing::Test {
 protected:
  void SetUp() override {
    // An engine left open would make the next Initialize succeed without looking at its paths, so
    // a test could run over the wrong dictionary.
    Morvane::Destroy();
    ASSERT_TRUE(dir_.isValid());
    user_dict_ = dir_.filePath(QStringLiteral("user.dict"));
  }
  void TearDown() override { Morvane::Destroy(); }

  // Opens the engine over a dictionary compiled from the lexicon.
  void open(const QByteArray &lexicon, bool is_debug = false) {
    Morvane::InitArg init;
    init.isDebug = is_debug;
    init.enablePinyin = true;
    init.sysDictPath = morvane_test::write_test_dict(dir_.path(), lexicon);
    init.usrDictPath = user_dict_;
    ASSERT_FALSE(init.sysDictPath.isEmpty());
    Error err;
    ASSERT_TRUE(Morvane::Initialize(init, err)) << err.getMsg().toStdString();
    ASSERT_FALSE(err);
  }

  // Runs a pinyin search that must succeed. Tests that expect a refusal call SearchByPinyin
  // themselves, since a failure here is reported as a test failure. Page indexes count from 0.
  static SearchOutArg search(const QString &letters, int page_size, int page_index) {
    SearchInArg in;
    in.imeType = 1;
    in.pageCandsSize = page_size;
    in.pageIndex = page_index;
    in.spelling = letters;
    SearchOutArg out;
    Error err;
    EXPECT_TRUE(Morvane::SearchByPinyin(in, out, err)) << err.getMsg().toStdString();
    EXPECT_FALSE(err);
    return out;
  }

  // Deletes the folder when the fixture is destroyed, which is after TearDown has closed the
  // engine that uses the files in it.
  QTemporaryDir dir_;
  QString user_dict_;
};

// Alone, 我 + 事 beat 我 + 是; the counts say 是 follows 我.
const QByteArray kPairLexicon = "我 5000 wo\n是 3000 shi\n事 4000 shi\n";
const QByteArray kPairCounts = "<s>\t10\t0\t我:9\n我\t10\t0\t是:8\n";

TEST_F(FacadeTest, UsesThePairModelBesideTheDictionaryUnlessTurnedOff) {
  const QString dict = morvane_test::write_test_dict(dir_.path(), kPairLexicon);
  ASSERT_TRUE(
      morvane_test::write_test_pair_model(dict, kPairCounts, dir_.filePath("system.pairs")));
  QFile damaged(dir_.filePath("damaged.pairs"));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write("MVPAIRS");
  damaged.close();
  const QString other_dict = morvane_test::write_test_dict(
      dir_.path(), QByteArray(kPairLexicon).replace("事", "市"), "other.dict");
  ASSERT_TRUE(
      morvane_test::write_test_pair_model(other_dict, kPairCounts, dir_.filePath("other.pairs")));
  const struct {
    const char *name;
    bool use;
    QString path;
    const char *first;
  } cases[] = {
      {"found beside", true, QString(), "我是"},
      {"named", true, dir_.filePath("system.pairs"), "我是"},
      {"turned off", false, QString(), "我事"},
      {"damaged, refused", true, damaged.fileName(), "我事"},
      {"another dictionary's, refused", true, dir_.filePath("other.pairs"), "我事"},
  };
  for (const auto &c : cases) {
    Morvane::InitArg init;
    init.enablePinyin = true;
    init.sysDictPath = dict;
    init.usrDictPath = user_dict_;
    init.usePairModel = c.use;
    init.pairModelPath = c.path;
    Error err;
    ASSERT_TRUE(Morvane::Initialize(init, err)) << c.name << ": " << err.getMsg().toStdString();
    EXPECT_EQ(search(QStringLiteral("woshi"), 5, 0).candidates.value(0).toStdString(), c.first)
        << c.name;
    Morvane::Destroy();
  }
}

TEST_F(FacadeTest, ADictionaryThatDoesNotLoadLeavesNoModelAndReopeningUsesIt) {
  const QString dict = morvane_test::write_test_dict(dir_.path(), kPairLexicon);
  ASSERT_TRUE(
      morvane_test::write_test_pair_model(dict, kPairCounts, dir_.filePath("system.pairs")));
  Morvane::InitArg init;
  init.enablePinyin = true;
  init.sysDictPath = dir_.filePath("missing.dict");
  init.usrDictPath = user_dict_;
  init.pairModelPath = dir_.filePath("system.pairs");
  Error err;
  EXPECT_FALSE(Morvane::Initialize(init, err));
  SearchInArg in;
  in.imeType = 1;
  in.spelling = QStringLiteral("woshi");
  SearchOutArg out;
  EXPECT_FALSE(Morvane::SearchByPinyin(in, out, err));
  EXPECT_EQ(err.getMsg().toStdString(), "curr type pinyin engine uninitialized");
  init.sysDictPath = dict;
  ASSERT_TRUE(Morvane::Initialize(init, err)) << err.getMsg().toStdString();
  EXPECT_EQ(search(QStringLiteral("woshi"), 5, 0).candidates.value(0).toStdString(), "我是");
}

// A result with every field set, to show that a search clears it first.
SearchOutArg stale_result() {
  SearchOutArg out;
  out.imeSpelling = QStringLiteral("stale");
  out.totalCandsSize = 9;
  out.totalPagesSize = 9;
  out.currPageIndex = 9;
  out.currCandsSize = 9;
  out.candidates = QStringList{QStringLiteral("stale")};
  return out;
}

// One refused search. The cases also fix the order of the checks: the type is judged before the
// engine's state, so types 0 and -1 get their own texts even while the engine is closed.
struct RejectedCase {
  const char *name;
  // 1 is pinyin, 0 counts as unspecified, and the other values tried, 2 and -1, are unimplemented.
  qint32 ime_type;
  bool open_engine;
  const char *message;
};

// Test names show the case's name, not its bytes.
void PrintTo(const RejectedCase &test_case, std::ostream *os) {
  *os << test_case.name;
}

class RejectedSearchTest : public FacadeTest, public testing::WithParamInterface<RejectedCase> {};

// A refused search must return false, set the error's exact text and wipe the caller's old result,
// while still handing back the letters.
TEST_P(RejectedSearchTest, ReportsTheTextAndKeepsOnlyTheLetters) {
  if (GetParam().open_engine)
    open(kTwentyFiveLexicon);
  SearchInArg in;
  in.imeType = GetParam().ime_type;
  in.pageCandsSize = 10;
  // The %1 is a place marker of QString::arg, so letters that passed through text formatting would
  // come back changed. They must return as they were given.
  in.spelling = QStringLiteral("a%1");
  SearchOutArg out = stale_result();
  Error err;
  EXPECT_FALSE(Morvane::SearchByPinyin(in, out, err));
  EXPECT_TRUE(err);
  EXPECT_EQ(err.getMsg(), QString::fromUtf8(GetParam().message));
  // A default result with just the letters filled in. Comparing the tell() texts covers the fields
  // together, so a stale value that tell() prints makes the test fail.
  SearchOutArg expected;
  expected.srcSpelling = in.spelling;
  EXPECT_EQ(out.tell(), expected.tell());
}

INSTANTIATE_TEST_SUITE_P(
    Facade, RejectedSearchTest,
    testing::Values(RejectedCase{"Unspecified", 0, true, "inArg.imeType unspecified"},
                    RejectedCase{"UnspecifiedClosed", 0, false, "inArg.imeType unspecified"},
                    RejectedCase{"Uninitialized", 1, false,
                                 "curr type pinyin engine uninitialized"},
                    RejectedCase{"Unimplemented", 2, true, "curr type pinyin engine unimplemented"},
                    RejectedCase{"Negative", -1, false, "curr type pinyin engine unimplemented"}),
    [](const testing::TestParamInfo<RejectedCase> &info) { return std::string(info.param.name); });

TEST_F(FacadeTest, InitializeReportsBothPathsWhenTheEngineDoesNotOpen) {
  Morvane::InitArg init;
  init.enablePinyin = true;
  init.sysDictPath = dir_.filePath(QStringLiteral("missing %1.dict"));
  init.usrDictPath = user_dict_;
  Error err;
  EXPECT_FALSE(Morvane::Initialize(init, err));
  EXPECT_EQ(err.getMsg(),
            QStringLiteral("can't initialize pinyin engine, sys_dict: %1 usr_dict: %2\n"
                           "sys_dict %1 cannot be opened: No such file or directory")
                .arg(init.sysDictPath, init.usrDictPath));
  // The engine stays closed.
  SearchInArg in;
  in.imeType = 1;
  SearchOutArg out;
  EXPECT_FALSE(Morvane::SearchByPinyin(in, out, err));
  EXPECT_EQ(err.getMsg(), QStringLiteral("curr type pinyin engine uninitialized"));
}

// A damaged system dictionary: the message names the first check it fails,
// with its section and byte.
TEST_F(FacadeTest, InitializeNamesTheFirstCheckADamagedDictionaryFails) {
  const QString system_dict = morvane_test::write_test_dict(dir_.path(), kTwentyFiveLexicon);
  QFile file(system_dict);
  ASSERT_TRUE(file.resize(file.size() - 1));
  Morvane::InitArg init;
  init.enablePinyin = true;
  init.sysDictPath = system_dict;
  init.usrDictPath = user_dict_;
  Error err;
  EXPECT_FALSE(Morvane::Initialize(init, err));
  const QStringList lines = err.getMsg().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 2) << err.getMsg().toStdString();
  EXPECT_TRUE(
      lines[1].startsWith(QStringLiteral("sys_dict %1 unigram scores at byte ").arg(system_dict)))
      << lines[1].toStdString();
}

// Reads a number in the machine's own byte order. The offsets used here need not be multiples of
// four, so the bytes are copied instead of being read through a cast pointer. The caller must keep
// offset + 4 within the array.
uint32_t load_u32(const QByteArray &bytes, int offset) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.constData() + offset, sizeof value);
  return value;
}

// The file with a first-level node count above what its spelling table
// allows, which the loader answers with the engine check.
QByteArray with_too_many_first_level_nodes(QByteArray file) {
  const uint32_t entry_size = load_u32(file, 0);
  const uint32_t spelling_count = load_u32(file, 4);
  // The spelling table starts at byte 13 and the lemma list follows it directly. For example, 10
  // spellings of 8 bytes each put the lemma list at 13 + 80 = 93.
  const int lemma_list = static_cast<int>(13 + spelling_count * entry_size);
  const uint32_t single_count = load_u32(file, lemma_list);
  const uint32_t text_length = load_u32(file, lemma_list + 4 + 8 * 4);
  // The trie's position depends on two counts stored in the lemma list. With the list at 93, a
  // single count of 25 and a text length of 25, the trie begins at 93 + 76 + 100 + 50 = 319. A
  // change to the file format has to be followed here, or the wrong bytes get overwritten.
  const int trie = lemma_list + static_cast<int>(76 + 4 * single_count + 2 * text_length);
  const uint32_t too_many = spelling_count + 2;
  // Overwrites the count in place with the same number of bytes, so everything behind it keeps its
  // offset. The array was passed by value, so the caller's copy is unchanged.
  file.replace(trie, sizeof too_many,
               QByteArray(reinterpret_cast<const char *>(&too_many), sizeof too_many));
  return file;
}

// Here the file opens and the failure comes from a check inside the engine. It must arrive as an
// ordinary error text, and the process must be able to open a good dictionary afterwards.
TEST_F(FacadeTest, InitializeReportsAnEngineFailureAndClosesTheEngine) {
  QFile good(morvane_test::write_test_dict(dir_.path(), kTwentyFiveLexicon));
  ASSERT_TRUE(good.open(QIODevice::ReadOnly));
  QFile broken(dir_.filePath(QStringLiteral("broken.dict")));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write(with_too_many_first_level_nodes(good.readAll()));
  // Closing flushes the bytes to disk before Initialize reads the file.
  broken.close();

  Morvane::InitArg init;
  init.enablePinyin = true;
  init.sysDictPath = broken.fileName();
  init.usrDictPath = user_dict_;
  Error err;
  EXPECT_FALSE(Morvane::Initialize(init, err));
  // Compares only the start of the text, because the source file and line that follow may change
  // with the engine's code.
  EXPECT_TRUE(err.getMsg().startsWith(QStringLiteral(
      "can't initialize pinyin engine, Assertion failed: lma_node_num_le0_ <= buf_size, file "
      "share/")))
      << err.getMsg().toStdString();
  SearchInArg in;
  in.imeType = 1;
  SearchOutArg out;
  EXPECT_FALSE(Morvane::SearchByPinyin(in, out, err));
  EXPECT_EQ(err.getMsg(), QStringLiteral("curr type pinyin engine uninitialized"));
  open(kTwentyFiveLexicon);
  EXPECT_EQ(search(QStringLiteral("a"), 10, 0).totalCandsSize, 25u);
}

// With pinyin not enabled, Initialize succeeds without trying the dictionary path, which is why a
// missing file does no harm. Success must also clear an error left in err by earlier use, and the
// engine is still closed afterwards.
TEST_F(FacadeTest, InitializeWithoutPinyinOpensNothing) {
  Morvane::InitArg init;
  init.sysDictPath = dir_.filePath(QStringLiteral("missing.dict"));
  Error err;
  err.setMsg(QStringLiteral("left over"));
  EXPECT_TRUE(Morvane::Initialize(init, err));
  EXPECT_FALSE(err);
  EXPECT_TRUE(err.getMsg().isEmpty());
  SearchInArg in;
  in.imeType = 1;
  SearchOutArg out;
  EXPECT_FALSE(Morvane::SearchByPinyin(in, out, err));
}

TEST_F(FacadeTest, SecondInitializeKeepsTheOpenEngineAndDestroyAllowsReopening) {
  open(kTwentyFiveLexicon);
  Morvane::InitArg other;
  other.enablePinyin = true;
  other.sysDictPath = dir_.filePath(QStringLiteral("missing.dict"));
  other.usrDictPath = user_dict_;
  Error err;
  // Succeeds although the dictionary is missing, because an open engine is kept and the new paths
  // are ignored. The 25 candidates below show that the first dictionary is still in use.
  EXPECT_TRUE(Morvane::Initialize(other, err));
  EXPECT_EQ(search(QStringLiteral("a"), 10, 0).totalCandsSize, 25u);

  Morvane::Destroy();
  // Closing an engine that is already closed must do nothing.
  Morvane::Destroy();
  // Now the paths count: the missing dictionary does not open.
  EXPECT_FALSE(Morvane::Initialize(other, err));
  open(kTwentyFiveLexicon);
  EXPECT_EQ(search(QStringLiteral("a"), 10, 0).totalCandsSize, 25u);
}

TEST_F(FacadeTest, EmptyLettersGiveAnEmptySuccessfulResult) {
  open(kTwentyFiveLexicon);
  // The helper has already checked that the call succeeded. The result must equal a default one,
  // with no pages and no candidates.
  const SearchOutArg out = search(QString(), 10, 0);
  EXPECT_EQ(out.tell(), SearchOutArg().tell());
}

// One page request against the 25 candidates and what must come back. The page count is 25 divided
// by the size, rounded up, so size 10 gives 3. A negative index is treated as page 0, an index
// past the end gives index 0 with no candidates, and a size of zero or less gives no pages at all.
struct PageCase {
  const char *name;
  qint32 page_size;
  qint32 page_index;
  qint32 pages;       // totalPagesSize
  qint32 curr_index;  // currPageIndex
  int first;          // index of the page's first candidate in the whole list
  int count;          // candidates on the page
};

// Test names show the case's name, not its bytes.
void PrintTo(const PageCase &test_case, std::ostream *os) {
  *os << test_case.name;
}

class PagingTest : public FacadeTest, public testing::WithParamInterface<PageCase> {};

TEST_P(PagingTest, CutsTheCandidateListIntoPages) {
  open(kTwentyFiveLexicon);
  // A page larger than the list returns all of it, which serves as the reference that the smaller
  // pages are cut from.
  const QStringList all = search(QStringLiteral("a"), 1000, 0).candidates;
  ASSERT_EQ(all.size(), 25);

  const PageCase &page = GetParam();
  const SearchOutArg out = search(QStringLiteral("a"), page.page_size, page.page_index);
  EXPECT_EQ(out.srcSpelling, QStringLiteral("a"));
  EXPECT_EQ(out.imeSpelling, QStringLiteral("a"));
  EXPECT_EQ(out.totalCandsSize, 25u);
  EXPECT_EQ(out.totalPagesSize, page.pages);
  EXPECT_EQ(out.currPageIndex, page.curr_index);
  EXPECT_EQ(out.currCandsSize, page.count);
  // For an empty page the count is 0, so mid returns an empty list and the candidates must be
  // empty too.
  EXPECT_EQ(out.candidates, all.mid(page.first, page.count));
}

// The cases sit on the edges: with size 5, index 4 starts at 4 * 5 = 20 and is the last full page,
// while with size 25 there is one page and index 1 is already past the end.
INSTANTIATE_TEST_SUITE_P(Facade, PagingTest,
                         testing::Values(PageCase{"FirstOfThree", 10, 0, 3, 0, 0, 10},
                                         PageCase{"SecondOfThree", 10, 1, 3, 1, 10, 10},
                                         PageCase{"Remainder", 10, 2, 3, 2, 20, 5},
                                         PageCase{"ExactMultipleLast", 5, 4, 5, 4, 20, 5},
                                         PageCase{"OnePageExactly", 25, 0, 1, 0, 0, 25},
                                         PageCase{"PastExactMultiple", 25, 1, 1, 0, 0, 0},
                                         PageCase{"IndexAtPageCount", 10, 3, 3, 0, 0, 0},
                                         PageCase{"IndexFarPastTheEnd", 10, 99, 3, 0, 0, 0},
                                         PageCase{"NegativeIndex", 10, -4, 3, 0, 0, 10},
                                         PageCase{"SizeZero", 0, 1, 0, 0, 0, 0},
                                         PageCase{"SizeNegative", -3, 0, 0, 0, 0, 0}),
                         [](const testing::TestParamInfo<PageCase> &info) {
                           return std::string(info.param.name);
                         });

// A host passes the same result record to every search and may keep the
// texts of a page: the record answers each search as a fresh one would,
// through pages that grow, shrink and vanish, and a kept list keeps its texts.
TEST_F(FacadeTest, OneRecordForEverySearchAnswersAsAFreshOneAndKeptPagesStay) {
  open(kTwentyFiveLexicon);
  struct Step {
    const char *letters;
    qint32 page_size;
    qint32 page_index;
  };
  const Step steps[] = {{"a", 10, 0}, {"a", 10, 2}, {"a", 25, 0}, {"a", 3, 1},
                        {"a", 10, 9}, {"a", 10, 1}, {"", 10, 0},  {"a", 1, 0}};
  SearchOutArg reused;
  std::vector<std::pair<QStringList, QStringList>> kept;  // a kept list and its texts then
  for (const Step &step : steps) {
    SCOPED_TRACE(testing::Message()
                 << step.letters << " page " << step.page_index << " of " << step.page_size);
    SearchInArg in;
    in.imeType = 1;
    in.pageCandsSize = step.page_size;
    in.pageIndex = step.page_index;
    in.spelling = QString::fromLatin1(step.letters);
    Error err;
    ASSERT_TRUE(Morvane::SearchByPinyin(in, reused, err)) << err.getMsg().toStdString();
    const SearchOutArg fresh =
        search(QString::fromLatin1(step.letters), step.page_size, step.page_index);
    EXPECT_EQ(reused.tell(), fresh.tell());
    QStringList deep_copy;
    for (const QString &text : reused.candidates)
      deep_copy.append(QString(text.constData(), text.size()));
    kept.emplace_back(reused.candidates, deep_copy);
  }
  for (const auto &list : kept)
    EXPECT_EQ(list.first, list.second);
}

// Warnings sent to Qt's log while a test runs.
QStringList g_warnings;

// Qt takes a plain function pointer as handler, which can't carry a test object, so the texts go
// to a global list. Messages of other types are dropped while this handler is installed.
void collect_warning(QtMsgType type, const QMessageLogContext &, const QString &text) {
  if (type == QtWarningMsg)
    g_warnings.append(text);
}

// Runs with the debug flag off and on, since the flag decides whether engine failures are logged
// as warnings.
class RetryTest : public FacadeTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    FacadeTest::SetUp();
    g_warnings.clear();
    // The message handler belongs to the whole process, so the old one is kept and put back in
    // TearDown. Otherwise later tests would lose their log output.
    previous_handler_ = qInstallMessageHandler(collect_warning);
  }
  void TearDown() override {
    qInstallMessageHandler(previous_handler_);
    FacadeTest::TearDown();
  }

  QtMessageHandler previous_handler_ = nullptr;
};

// A user dictionary made with another system dictionary (its spelling ids
// are past this one's table) is not damaged: the engine opens without it,
// leaves it byte for byte, and the log says why.
TEST_F(RetryTest, UserDictionaryOfAnotherSpellingTableIsKeptAndLogged) {
  const QByteArray foreign = userdict_test::one_lemma_file(430, u"啊");
  {
    QFile file(user_dict_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(foreign), foreign.size());
  }
  open(kTwentyFiveLexicon, false);  // logged without isDebug too
  EXPECT_EQ(search(QStringLiteral("a"), 5, 0).totalCandsSize, 25u);
  Morvane::Destroy();
  QFile file(user_dict_);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), foreign);
  EXPECT_FALSE(QFile::exists(user_dict_ + ".bak"));
  ASSERT_EQ(g_warnings.size(), 1);
  EXPECT_TRUE(g_warnings[0].contains("spelling id 430")) << g_warnings[0].toStdString();
  EXPECT_TRUE(g_warnings[0].contains("kept as it is")) << g_warnings[0].toStdString();
}

TEST_P(RetryTest, EngineFailureCostsTheLastLetters) {
  const bool is_debug = GetParam();
  open(kMilestoneLexicon, is_debug);
  const QString letters(39, QLatin1Char('a'));
  const SearchOutArg out = search(letters, 10, 0);

  EXPECT_EQ(out.srcSpelling, letters);
  ASSERT_FALSE(out.imeSpelling.isEmpty());
  ASSERT_LT(out.imeSpelling.size(), letters.size());
  EXPECT_TRUE(letters.startsWith(out.imeSpelling));
  EXPECT_GT(out.totalCandsSize, 0u);
  ASSERT_FALSE(out.candidates.isEmpty());
  EXPECT_EQ(out.currCandsSize, out.candidates.size());
  if (!is_debug) {
    EXPECT_TRUE(g_warnings.isEmpty());
    return;
  }
  // Each warning is the failure's text alone.
  const QRegularExpression failure_text(
      QStringLiteral("^Assertion failed: .+, file share/\\w+\\.cpp, line \\d+$"));
  for (const QString &warning : g_warnings)
    EXPECT_TRUE(failure_text.match(warning).hasMatch()) << warning.toStdString();

  // The shortest run of letters that fails on its own tells how many
  // attempts the long run needs: one warning for each letter dropped.
  const int failed_attempts = g_warnings.size();
  int shortest_failing = 0;
  for (int length = 1; length <= letters.size() && shortest_failing == 0; ++length) {
    g_warnings.clear();
    search(letters.left(length), 10, 0);
    if (!g_warnings.isEmpty())
      shortest_failing = length;
  }
  ASSERT_GT(shortest_failing, 1);
  EXPECT_EQ(g_warnings.size(), 1);
  // The failure came while letter shortest_failing - 1 was decoded, which
  // every longer attempt would repeat: one failed attempt, and the search
  // goes on with the letters before that one, as the shorter run does.
  EXPECT_EQ(failed_attempts, 1);
  SearchOutArg shorter = search(letters.left(shortest_failing - 1), 10, 0);
  shorter.srcSpelling = out.srcSpelling;
  EXPECT_EQ(out.tell(), shorter.tell());
}

// The decoder reads 39 letters at most, so a longer input answers as its
// first 39 letters do, and its retries start there: a run of 1 MB costs as
// few failed attempts (one warning each) as its first 39 letters.
TEST_F(RetryTest, InputPastTheDecoderCapacityAnswersAsItsFirstLetters) {
  open(kMilestoneLexicon, true);
  const QString inputs[] = {QString(1 << 20, QLatin1Char('a')), QString(40, QLatin1Char('a')),
                            QString(39, QLatin1Char('a')) + QStringLiteral("zhongguo")};
  for (const QString &input : inputs) {
    SCOPED_TRACE(input.size());
    g_warnings.clear();
    SearchOutArg first_letters = search(input.left(39), 10, 0);
    const int attempts_of_first_letters = g_warnings.size();
    g_warnings.clear();
    const SearchOutArg whole = search(input, 10, 0);
    EXPECT_EQ(g_warnings.size(), attempts_of_first_letters);
    first_letters.srcSpelling = input;
    EXPECT_EQ(whole.tell(), first_letters.tell());
  }
}

INSTANTIATE_TEST_SUITE_P(Facade, RetryTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "Debug" : "Quiet");
                         });

// The second call shows that reading the list does not change it. The order of the spellings
// counts as well.
TEST(UnableSpellingsTest, AreTheFiveFixedSpellingsOnEveryCall) {
  const QStringList expected{QStringLiteral("ymyyv"), QStringLiteral("ymyiy"),
                             QStringLiteral("yimyy"), QStringLiteral("zanl"),
                             QStringLiteral("ymyy")};
  EXPECT_EQ(Morvane::GetTestData_Pinyin_UnableSpellings(), expected);
  EXPECT_EQ(Morvane::GetTestData_Pinyin_UnableSpellings(), expected);
}

}  // namespace
