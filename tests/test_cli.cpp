// SPDX-License-Identifier: MIT
// The command-line host run as a separate process over the bundled
// dictionary: its outputs, exit statuses and defaults.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <ostream>

#include "testpaths.h"
#include "toolrun.h"
#include "userdict_fixture.h"

namespace {

// Starts the command-line tool as a child process and checks what a user would see: standard
// output, standard error and the exit status. Each test calls run(), which appends dictionary
// options unless told not to and passes the arguments, input and environment_ to run_tool(). A
// temporary folder per test holds the user dictionary and input files, so tests share no learned
// words, while several runs inside one test use the same user dictionary. The exit statuses
// checked are 0 for success, 1 for an engine, option value or input line error, and 2 for a usage
// error.
const QString kTool = QStringLiteral(MORVANE_TOOLS_BIN_DIR "/morvane/morvane");

using morvane_test::ToolRun;

// Fixture for the tests below and the base of UsageTest. GoogleTest builds a new object for each
// test, so a change to environment_ or a file put in dir_ does not reach the next test.
class CliTest : public testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test goes on with paths in a
  // folder that does not exist.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  // Runs the tool with a user dictionary of the test's own, feeding input.
  ToolRun run(QStringList arguments, const QByteArray &input = QByteArray(),
              bool with_dictionaries = true) {
    // The options go after the caller's arguments, so the command name stays first. Pass false
    // when a test names its own dictionaries, relies on the defaults or asks for help; otherwise
    // these options would stand beside the ones under test.
    if (with_dictionaries)
      arguments << QStringLiteral("--sys-dict") << QStringLiteral(MORVANE_BUNDLED_SYSTEM_DICT)
                << QStringLiteral("--user-dict") << dir_.filePath(QStringLiteral("user.dict"));
    // environment_ is read at each call, so a test must change it before calling run().
    return morvane_test::run_tool(kTool, arguments, input, environment_);
  }

  // Writes content to a file in the test's folder and returns its full path. The name user.dict is
  // the path run() passes as the user dictionary, so writing it plants a dictionary for the next
  // run.
  QString write_file(const QString &name, const QByteArray &content) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    // EXPECT rather than ASSERT: the fatal macros return without a value and so cannot be used in
    // a function that returns a QString. The file closes when it goes out of scope, which puts the
    // bytes on disk before the tool starts.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
  }

  // Removed with its contents when the fixture is destroyed.
  QTemporaryDir dir_;
  // A copy for the child process; changing it leaves the test program's own environment alone.
  QProcessEnvironment environment_ = QProcessEnvironment::systemEnvironment();
};

TEST_F(CliTest, SearchPrintsTheSevenLinesOfEachQuery) {
  const ToolRun result =
      run({QStringLiteral("search"), QStringLiteral("nihao"), QStringLiteral("zhongguo")});
  // Fatal, because the indexed lines below mean nothing after a failed run. run_tool gives -1 when
  // the tool did not start or finish normally, so that case stops here too.
  ASSERT_EQ(result.exit_code, 0) << result.err.toStdString();
  const QStringList lines = result.out.split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 15);  // two results, then the empty rest after the last line feed
  EXPECT_EQ(lines[0], QStringLiteral("srcSpelling: nihao"));
  EXPECT_EQ(lines[1], QStringLiteral("imeSpelling: nihao"));
  EXPECT_TRUE(lines[4].startsWith(QStringLiteral("currPageIndex: 0")));
  EXPECT_EQ(lines[5], QStringLiteral("currCandsSize: 10"));
  EXPECT_TRUE(lines[6].startsWith(QStringLiteral("candidates: 你好,"))) << lines[6].toStdString();
  // Ten candidates on the default page are joined by nine commas, which agrees with currCandsSize
  // above.
  EXPECT_EQ(lines[6].count(QLatin1Char(',')), 9);
  EXPECT_EQ(lines[7], QStringLiteral("srcSpelling: zhongguo"));
  EXPECT_TRUE(lines[13].startsWith(QStringLiteral("candidates: 中国,")));
}

TEST_F(CliTest, JsonPrintsOneObjectALineForTheRequestedPage) {
  const ToolRun result =
      run({QStringLiteral("search"), QStringLiteral("--json"), QStringLiteral("--page"),
           QStringLiteral("1"), QStringLiteral("--page-size"), QStringLiteral("3"),
           QStringLiteral("nihao")});
  ASSERT_EQ(result.exit_code, 0) << result.err.toStdString();
  ASSERT_TRUE(result.out.endsWith(QLatin1Char('\n')));
  // Together with the ending checked above, one line feed in all means the object is not spread
  // over several lines.
  ASSERT_EQ(result.out.count(QLatin1Char('\n')), 1);
  const QJsonObject object = QJsonDocument::fromJson(result.out.toUtf8()).object();
  // The same number of fields as the lines of the plain output for one query.
  EXPECT_EQ(object.size(), 7);
  EXPECT_EQ(object.value(QLatin1String("srcSpelling")).toString(), QStringLiteral("nihao"));
  // Pages count from 0, as the default page in the plain output shows, so --page 1 asks for the
  // second page: with 3 to a page, the fourth to sixth candidates.
  EXPECT_EQ(object.value(QLatin1String("currPageIndex")).toInt(), 1);
  EXPECT_EQ(object.value(QLatin1String("currCandsSize")).toInt(), 3);
  EXPECT_EQ(object.value(QLatin1String("candidates")).toArray().size(), 3);
}

TEST_F(CliTest, BatchPrintsOneSentenceALineFromFileOrStandardInput) {
  // Three edge cases in one input: a blank line, which keeps its place as an empty answer; a line
  // ending in CR LF, whose CR must not become part of the query; and a last line without a line
  // feed, which is still answered.
  const QByteArray queries = "nihao\n\nzhongguo\r\nwoshizhongguoren";
  const QString expected = QStringLiteral("你好\n\n中国\n我是中国人\n");
  const QString file = write_file(QStringLiteral("queries.txt"), queries);
  const ToolRun from_file = run({QStringLiteral("search"), QStringLiteral("--batch"), file});
  EXPECT_EQ(from_file.exit_code, 0) << from_file.err.toStdString();
  EXPECT_EQ(from_file.out, expected);
  // A dash in place of the file name means standard input; the same bytes must give the same
  // answers either way.
  const ToolRun from_stdin =
      run({QStringLiteral("search"), QStringLiteral("--batch"), QStringLiteral("-")}, queries);
  EXPECT_EQ(from_stdin.exit_code, 0) << from_stdin.err.toStdString();
  EXPECT_EQ(from_stdin.out, expected);
}

// A line that cannot be a query gets an empty answer and a report with its
// number; the lines after it are answered as if it were not there.
TEST_F(CliTest, BatchAnswersALineWithNulOrBadUtf8EmptyAndReportsIt) {
  const QStringList batch = {QStringLiteral("search"), QStringLiteral("--batch"),
                             QStringLiteral("-")};
  // A run without bad lines gives the expected answers, so this test does not depend on which
  // words the dictionary ranks first.
  const ToolRun good = run(batch, "nihao\nzhongguo\n");
  ASSERT_EQ(good.exit_code, 0) << good.err.toStdString();
  const QStringList answers = good.out.split(QLatin1Char('\n'));
  ASSERT_EQ(answers.size(), 3);

  // The length is passed because the input contains NUL bytes, at which a plain C string would
  // end. The five lines take 6 + 10 + 10 + 7 + 9 = 42 bytes; change the number whenever the text
  // changes.
  const ToolRun mixed = run(batch, QByteArray("nihao\n\0zhongguo\nzhong\xff"
                                              "guo\nni\0hao\nzhongguo\n",
                                              42));
  EXPECT_EQ(mixed.exit_code, 1);
  EXPECT_EQ(mixed.out, answers[0] + "\n\n\n\n" + answers[1] + "\n");
  EXPECT_TRUE(mixed.err.contains("-:2: a NUL byte at byte 1")) << mixed.err.toStdString();
  EXPECT_TRUE(mixed.err.contains("-:3: bytes that are not UTF-8")) << mixed.err.toStdString();
  EXPECT_TRUE(mixed.err.contains("-:4: a NUL byte at byte 3")) << mixed.err.toStdString();
}

TEST_F(CliTest, BatchJsonPrintsTheObjectOfEachQuery) {
  const ToolRun result = run({QStringLiteral("search"), QStringLiteral("--json"),
                              QStringLiteral("--batch"), QStringLiteral("-")},
                             "nihao\nzhongguo\n");
  ASSERT_EQ(result.exit_code, 0) << result.err.toStdString();
  const QStringList lines = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  // The second object is the one examined, which shows that it carries its own query and not that
  // of the first.
  const QJsonObject second = QJsonDocument::fromJson(lines[1].toUtf8()).object();
  EXPECT_EQ(second.value(QLatin1String("srcSpelling")).toString(), QStringLiteral("zhongguo"));
  EXPECT_EQ(second.value(QLatin1String("candidates")).toArray().first().toString(),
            QStringLiteral("中国"));
}

// A user dictionary made with another system dictionary: the search answers
// without it, says why on standard error, and leaves the file as it was.
TEST_F(CliTest, UserDictionaryOfAnotherSpellingTableIsNamedOnStandardError) {
  // Spelling id 4000 lies past the loaded table, while the rest of the file is well formed, so the
  // id is what the tool must object to.
  const QByteArray foreign = userdict_test::one_lemma_file(4000, u"中");
  write_file(QStringLiteral("user.dict"), foreign);
  const ToolRun result = run({QStringLiteral("search"), QStringLiteral("nihao")});
  EXPECT_EQ(result.exit_code, 0) << result.err.toStdString();
  EXPECT_TRUE(result.out.contains(QStringLiteral("srcSpelling: nihao")));
  EXPECT_TRUE(result.err.contains(QStringLiteral("spelling id 4000")) &&
              result.err.contains(QStringLiteral("kept as it is and not used")))
      << result.err.toStdString();
  QFile file(dir_.filePath(QStringLiteral("user.dict")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Compares the whole file, so even a rewrite of the same length with a changed score or trailer
  // would be noticed.
  EXPECT_EQ(file.readAll(), foreign);
}

TEST_F(CliTest, EngineErrorGoesToStandardErrorWithStatusOne) {
  const QString missing = dir_.filePath(QStringLiteral("missing.dict"));
  const QString user = dir_.filePath(QStringLiteral("user.dict"));
  const ToolRun result = run({QStringLiteral("search"), QStringLiteral("--sys-dict"), missing,
                              QStringLiteral("--user-dict"), user, QStringLiteral("nihao")},
                             QByteArray(), false);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(result.out.isEmpty());
  // The two-argument arg() fills all places in one pass: %1 is replaced in both lines, and a
  // percent sign inside a path is not taken for another place.
  EXPECT_EQ(result.err, QStringLiteral("can't initialize pinyin engine, sys_dict: %1 usr_dict: %2\n"
                                       "sys_dict %1 cannot be opened: No such file or directory\n")
                            .arg(missing, user));
}

// Sixty letters of one syllable overflow the decoder's milestones; the search
// still answers, and only --debug reports the failures it absorbed.
TEST_F(CliTest, DebugLogsTheEngineFailuresASearchAbsorbs) {
  const QString letters(60, QLatin1Char('z'));
  const ToolRun quiet = run({QStringLiteral("search"), letters});
  const ToolRun debug = run({QStringLiteral("search"), QStringLiteral("--debug"), letters});
  ASSERT_EQ(quiet.exit_code, 0) << quiet.err.toStdString();
  ASSERT_EQ(debug.exit_code, 0) << debug.err.toStdString();
  EXPECT_TRUE(quiet.err.isEmpty()) << quiet.err.toStdString();
  EXPECT_TRUE(debug.err.contains(QStringLiteral("Assertion failed: "))) << debug.err.toStdString();
  // Logging must not change the answer; both runs get the same letters and the same user
  // dictionary path.
  EXPECT_EQ(debug.out, quiet.out);
}

// Each row is one run of the tool. A malformed pair or slip ends with status 1 and names the bad
// item, unlike the usage errors of UsageTest, which end with status 2. In "z=zh,q=x" the valid
// first pair does not save the list, and the message quotes the second.
TEST_F(CliTest, FuzzyAndCorrectOptionsReachTheEngineOfSearchAndRepl) {
  struct Case {
    QStringList arguments;
    QByteArray input;
    int exit_code;
    QString out_start;  // what standard output starts with; empty: nothing printed
    // Empty means that standard error must be empty.
    QString err_part;   // what standard error contains
  } cases[] = {
      {{"search", "--fuzzy", "z=zh", "--batch", "-"}, "zongguo\n", 0, "中国\n", ""},
      // By the lemma scores alone: the pair model prefers 难求, read exactly.
      {{"search", "--no-model", "--fuzzy", "n=l", "--fuzzy", "an=ang", "--batch", "-"},
       "nanqiu\n",
       0,
       "篮球\n",
       ""},
      {{"search", "--correct", "ign,v", "--batch", "-"}, "xvan\n", 0, "选\n", ""},
      {{"search", "--fuzzy", "z=zh,q=x", "nihao"}, "", 1, "", "\"q=x\""},
      {{"repl", "--fuzzy", "z=zh"}, "zongguo\n", 0, "zongguo: 1.中国 ", ""},
      {{"repl", "--correct", "ing"}, "xing\n", 1, "", "\"ing\""},
  };
  // With --fuzzy given twice the values must add up: 篮球 is lan qiu, so nanqiu reaches it through
  // n=l, which would be lost if the later an=ang replaced it.
  for (const Case &c : cases) {
    const ToolRun result = run(c.arguments, c.input);
    const std::string what = c.arguments.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(result.exit_code, c.exit_code) << what << ": " << result.err.toStdString();
    // An empty expectation needs its own branch, since startsWith() and contains() are true for an
    // empty string and would accept whatever was printed.
    EXPECT_TRUE(c.out_start.isEmpty() ? result.out.isEmpty() : result.out.startsWith(c.out_start))
        << what << ": " << result.out.toStdString();
    EXPECT_TRUE(c.err_part.isEmpty() ? result.err.isEmpty() : result.err.contains(c.err_part))
        << what << ": " << result.err.toStdString();
  }
}

// The name becomes part of the test's name, so it must be unique in the list and hold just letters
// and digits or underscores.
struct UsageCase {
  const char *name;
  QStringList arguments;
};

// Test names show the case's name, not its bytes.
void PrintTo(const UsageCase &test_case, std::ostream *os) {
  *os << test_case.name;
}

// Takes run() and the temporary folder from CliTest and adds the parameter.
class UsageTest : public CliTest, public testing::WithParamInterface<UsageCase> {};

// run() adds valid dictionary options to these cases too, so the error comes from the arguments
// listed and not from a missing dictionary. Standard output must stay empty, so that a script
// reading it never takes the usage text for an answer.
TEST_P(UsageTest, UsageErrorsExitWithStatusTwo) {
  const ToolRun result = run(GetParam().arguments);
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_TRUE(result.out.isEmpty());
  EXPECT_TRUE(result.err.contains(QStringLiteral("Usage: morvane"))) << result.err.toStdString();
}

// Cases cover a missing query, options that exclude each other, values that are not numbers or out
// of range, and unknown names. The function at the end labels each test with its case's name
// instead of an index.
INSTANTIATE_TEST_SUITE_P(
    Cli, UsageTest,
    testing::Values(UsageCase{"NoLetters", {QStringLiteral("search")}},
                    UsageCase{"LettersAndBatch",
                              {QStringLiteral("search"), QStringLiteral("--batch"),
                               QStringLiteral("-"), QStringLiteral("nihao")}},
                    UsageCase{"PageSizeNotANumber",
                              {QStringLiteral("search"), QStringLiteral("--page-size"),
                               QStringLiteral("ten"), QStringLiteral("nihao")}},
                    UsageCase{"UnknownOption",
                              {QStringLiteral("search"), QStringLiteral("--frobnicate"),
                               QStringLiteral("nihao")}},
                    UsageCase{"ReplPageSizeTooLarge",
                              {QStringLiteral("repl"), QStringLiteral("--page-size"),
                               QStringLiteral("11")}},
                    UsageCase{"PairsAndNoModel",
                              {QStringLiteral("search"), QStringLiteral("--no-model"),
                               QStringLiteral("--pairs"), QStringLiteral("other.pairs"),
                               QStringLiteral("nihao")}},
                    UsageCase{"UnknownCommand", {QStringLiteral("serch")}}),
    [](const testing::TestParamInfo<UsageCase> &info) { return std::string(info.param.name); });

// Run without dictionary options, so help must work on its own. The text is matched with its
// spacing, so realigning the help output means changing this string.
TEST_F(CliTest, HelpNamesTheDefaultPageSize) {
  const ToolRun result =
      run({QStringLiteral("search"), QStringLiteral("--help")}, QByteArray(), false);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(
      result.out.contains(QStringLiteral("--page-size N       candidates per page (default 10)")));
}

// Each command's help names every option the command takes.
TEST_F(CliTest, HelpOfEachCommandListsEveryEngineOption) {
  // Placeholders such as FILE are part of the match, so an option listed without its value would
  // fail.
  const char *const options[] = {"--page-size N", "--sys-dict FILE", "--user-dict FILE",
                                 "--pairs FILE",  "--no-model",      "--debug",
                                 "--fuzzy PAIRS", "--correct SLIPS"};
  for (const char *command : {"search", "repl"}) {
    const ToolRun result =
        run({QString::fromLatin1(command), QStringLiteral("--help")}, QByteArray(), false);
    EXPECT_EQ(result.exit_code, 0) << command;
    for (const char *option : options)
      EXPECT_TRUE(result.out.contains(QString::fromLatin1(option))) << command << " " << option;
  }
}

TEST_F(CliTest, DefaultUserDictionaryFolderIsCreatedUnderTheDataHome) {
  // The data folder does not exist yet. Pointing the variable into dir_ also keeps the test away
  // from the real dictionary of the user running it.
  environment_.insert(QStringLiteral("XDG_DATA_HOME"), dir_.filePath(QStringLiteral("data")));
  const ToolRun result = run({QStringLiteral("search"), QStringLiteral("--sys-dict"),
                              QStringLiteral(MORVANE_BUNDLED_SYSTEM_DICT), QStringLiteral("nihao")},
                             QByteArray(), false);
  EXPECT_EQ(result.exit_code, 0) << result.err.toStdString();
  // Looks for the file itself, which can be there only if both folders above it were made.
  EXPECT_TRUE(QFile::exists(dir_.filePath(QStringLiteral("data/morvane/user.dict"))));
}

// Leaves out --sys-dict, so the tool has to find the system dictionary by itself; the user
// dictionary is still named to keep the run inside dir_.
TEST_F(CliTest, BundledDictionaryIsFoundNextToTheBuildTree) {
  const ToolRun result =
      run({QStringLiteral("search"), QStringLiteral("--user-dict"),
           dir_.filePath(QStringLiteral("user.dict")), QStringLiteral("zhongguo")},
          QByteArray(), false);
  EXPECT_EQ(result.exit_code, 0) << result.err.toStdString();
  EXPECT_TRUE(result.out.contains(QStringLiteral("candidates: 中国,")));
}

TEST_F(CliTest, ReplWithoutTerminalPrintsNumberedCandidatesALine) {
  const ToolRun result =
      run({QStringLiteral("repl"), QStringLiteral("--page-size"), QStringLiteral("3")},
          "nihao\nzhongguo\n");
  ASSERT_EQ(result.exit_code, 0) << result.err.toStdString();
  // Skipping empty parts drops the rest after the last line feed, leaving one entry for each
  // query.
  const QStringList lines = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("nihao: 1.你好 2."))) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].contains(QStringLiteral(" 3."))) << lines[0].toStdString();
  // Numbers 1 to 3 are present and 4 is not, so the page holds exactly the three candidates asked
  // for.
  EXPECT_FALSE(lines[0].contains(QStringLiteral(" 4.")));
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("zhongguo: 1.中国 ")));
}

// The bytes of a literal, NUL bytes included, without its terminator.
template <size_t N>
QByteArray with_nuls(const char (&text)[N]) {
  // N counts the terminator too: for "ni\0hao" it is 7, giving 6 bytes. Building the array from
  // the pointer alone would stop at the first NUL and keep just "ni".
  return QByteArray(text, static_cast<int>(N - 1));
}

// A line that cannot be a query is reported with its number and skipped;
// the lines after it are still answered.
TEST_F(CliTest, ReplWithoutTerminalReportsBadLinesAndGoesOn) {
  // The bad line comes first in one case and between good lines in the others. The second input
  // also lacks a final line feed, so its last line must be answered without one.
  struct Case {
    QByteArray input;
    QString err_part;
  } cases[] = {
      {with_nuls("\0x\nzhongguo\n"), "standard input:1: a NUL byte at byte 1"},
      {with_nuls("nihao\nni\0hao\nzhongguo"), "standard input:2: a NUL byte at byte 3"},
      {with_nuls("nihao\nni\xffhao\nzhongguo\n"), "standard input:2: bytes that are not UTF-8"},
  };
  for (const Case &c : cases) {
    const ToolRun result =
        run({QStringLiteral("repl"), QStringLiteral("--page-size"), QStringLiteral("3")}, c.input);
    // The status is 1 although the later lines are answered, so a caller can tell that some input
    // was skipped.
    EXPECT_EQ(result.exit_code, 1) << c.err_part.toStdString();
    EXPECT_TRUE(result.err.contains(c.err_part)) << result.err.toStdString();
    const QStringList lines = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Fatal, because last() must not be called on an empty list.
    ASSERT_FALSE(lines.isEmpty()) << c.err_part.toStdString();
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("zhongguo: 1.中国 ")))
        << result.out.toStdString();
    // Bad lines print nothing here, unlike in batch mode. Inputs starting with nihao have two good
    // lines around the bad one and the first input has one, hence 2 or 1.
    EXPECT_EQ(lines.size(), c.input.startsWith("nihao") ? 2 : 1) << result.out.toStdString();
  }
}

}  // namespace
