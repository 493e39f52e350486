// SPDX-License-Identifier: MIT
// The morvane-dict tool, run as a separate process on files in a temporary
// folder and on the bundled dictionary.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "testpaths.h"
#include "toolrun.h"

namespace {

using morvane_test::ToolRun;

ToolRun run_tool(const QStringList &args) {
  return morvane_test::run_tool(QStringLiteral(MORVANE_DICT_TOOL), args);
}

// A file that cannot be opened gives the same empty array as an empty file, so callers must make
// sure that the file exists first.
QByteArray read_file(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly drops earlier content, which lets a test replace the fixture's lexicon.
// The QFile closes on return, so the bytes are flushed before the tool is started.
bool write_file(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Each test starts with a small lexicon in a folder of its own, but dict_ is only a path: a test
// that needs the dictionary has to run build first. The folder and all output in it go away with
// dir_.
class DictToolTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    lexicon_ = dir_.filePath("lexicon.txt");
    dict_ = dir_.filePath("out.dict");
    ASSERT_TRUE(write_file(lexicon_,
                           "# tiny\n中国 9 zhong guo\n种过 1 zhong guo\n中 5 zhong\n国 3 guo\n"
                           "中国人 2 zhong guo ren\n人 4 ren\n"));
  }

  QTemporaryDir dir_;
  QString lexicon_;
  QString dict_;
};

TEST_F(DictToolTest, BuildReportsCountsAndWritesALoadableFile) {
  const ToolRun build = run_tool({"build", lexicon_, "-o", dict_});
  ASSERT_EQ(build.exit_code, 0) << build.err.toStdString();
  EXPECT_TRUE(build.out.contains("spellings: 3\n")) << build.out.toStdString();
  // The six lemmas are 中, 国 and 人, then 中国 and 种过, then 中国人, which gives 3 2 1; the # line is not
  // counted. They use only zhong, guo and ren, hence three spellings.
  EXPECT_TRUE(build.out.contains("lemmas: 6 (by length: 3 2 1 0 0 0 0 0)"));
  EXPECT_TRUE(build.out.contains("dropped lemmas: 0\n"));
  EXPECT_TRUE(build.out.contains("RMS error"));

  const ToolRun info = run_tool({"info", dict_});
  EXPECT_EQ(info.exit_code, 0) << info.out.toStdString();
  EXPECT_TRUE(info.out.contains("  length 2: 2\n")) << info.out.toStdString();
  EXPECT_TRUE(info.out.contains("trie: 4 first-level nodes"));
  EXPECT_TRUE(info.out.contains(QString("file size: %1 bytes").arg(QFile(dict_).size())));
  EXPECT_TRUE(info.out.endsWith("valid: yes\n"));
}

// The lemmas must match the whole input: zhong'guo does not list 中国人, and r lists 人 alone. 中国 and
// 种过 have the same spellings, so their frequencies 9 and 1 decide the order.
TEST_F(DictToolTest, LookupListsTheLemmasOfFullAndHalfSpellings) {
  ASSERT_EQ(run_tool({"build", lexicon_, "-o", dict_}).exit_code, 0);
  struct Case {
    const char *letters;
    const char *spellings;
    QStringList texts;  // in the order printed
  };
  const Case cases[] = {
      {"zhong'guo", "spellings: ZhONG GUO\n", {"中国", "种过"}},
      {"zhongguoren", "spellings: ZhONG GUO REN\n", {"中国人"}},
      {"zh'g", "spellings: Zh G\n", {"中国", "种过"}},
      {"r", "spellings: R\n", {"人"}},
  };
  for (const Case &c : cases) {
    const ToolRun lookup = run_tool({"lookup", dict_, c.letters});
    EXPECT_EQ(lookup.exit_code, 0) << c.letters << ": " << lookup.err.toStdString();
    QStringList lines = lookup.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty()) << c.letters;
    // The first line shows how the letters were split, and the rest are lemmas with their text
    // before the first tab. Splitting removed the newline, so it is put back for the comparison.
    EXPECT_EQ(lines.takeFirst() + "\n", QString::fromUtf8(c.spellings));
    QStringList texts;
    for (const QString &line : lines)
      texts << line.section('\t', 0, 0);
    EXPECT_EQ(texts, c.texts) << c.letters;
  }
}

TEST_F(DictToolTest, LookupListsTheMostFrequentLemmaFirstAcrossSpellings) {
  // zh'g matches 炸糕 (ZhA GAO) before 中国 (ZhONG GUO) in the trie's order.
  ASSERT_TRUE(write_file(lexicon_,
                         "炸 1 zha\n糕 1 gao\n炸糕 2 zha gao\n"
                         "中 1 zhong\n国 1 guo\n中国 9 zhong guo\n"));
  // The dictionary has to be built after the lexicon is replaced. The frequency 9 of 中国 must then
  // outweigh the 2 of 炸糕, although their first spellings differ.
  ASSERT_EQ(run_tool({"build", lexicon_, "-o", dict_}).exit_code, 0);
  const ToolRun lookup = run_tool({"lookup", dict_, "zh'g"});
  ASSERT_EQ(lookup.exit_code, 0) << lookup.err.toStdString();
  QStringList texts;
  for (const QString &line : lookup.out.split('\n', Qt::SkipEmptyParts).mid(1))
    texts << line.section('\t', 0, 0);
  EXPECT_EQ(texts, (QStringList{"中国", "炸糕"}));
}

TEST_F(DictToolTest, LookupFailsForLettersWithoutLemmasOrSpellings) {
  // The inputs fail for different reasons. guozhong splits into two spellings but no lemma has
  // them in that order; no spelling here begins with x or q; and the last input has nine
  // syllables, while build counts lemma lengths only up to eight.
  ASSERT_EQ(run_tool({"build", lexicon_, "-o", dict_}).exit_code, 0);
  for (const char *letters :
       {"guozhong", "xyz", "zhongq", "zhong'guo'ren'zhong'guo'ren'zhong'guo'ren"}) {
    const ToolRun lookup = run_tool({"lookup", dict_, letters});
    EXPECT_EQ(lookup.exit_code, 1) << letters;
    EXPECT_TRUE(lookup.err.startsWith("morvane-dict: ")) << letters;
  }
}

TEST_F(DictToolTest, BuildRefusesABadLexiconWithItsLineAndWritesNothing) {
  ASSERT_TRUE(write_file(lexicon_, "中 1 zhong\n国 x guo\n"));
  const ToolRun build = run_tool({"build", lexicon_, "-o", dict_});
  EXPECT_EQ(build.exit_code, 1);
  EXPECT_TRUE(build.err.contains("line 2: bad frequency 'x'")) << build.err.toStdString();
  EXPECT_FALSE(QFile::exists(dict_));
}

TEST_F(DictToolTest, InfoDescribesADamagedFileAndFails) {
  ASSERT_EQ(run_tool({"build", lexicon_, "-o", dict_}).exit_code, 0);
  QFile file(dict_);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // One missing byte is enough to leave the last section, the unigram scores, incomplete while the
  // three before it stay whole. info still prints its description to standard output, but exits
  // with 1.
  ASSERT_TRUE(file.resize(file.size() - 1));
  file.close();
  const ToolRun info = run_tool({"info", dict_});
  EXPECT_EQ(info.exit_code, 1);
  EXPECT_TRUE(info.out.contains("sections complete: 3 of 4")) << info.out.toStdString();
  // The first check that fails, with its section and byte.
  EXPECT_TRUE(info.out.contains("valid: no (unigram scores at byte ")) << info.out.toStdString();
  // Every command that reads the dictionary names the check that failed.
  const QString user = dir_.filePath("user.dict");
  // pairs is given the lexicon in place of a counts file, and the error expected below is still
  // the one about the dictionary. The byte number is left out of the expected text because it
  // depends on the size of the built file.
  const QStringList readers[] = {
      {"lookup", dict_, "zhong"},
      {"user", "--sys-dict", dict_, user, "add", "中国", "zhong'guo"},
      {"pairs", lexicon_, "--sys-dict", dict_, "-o", dir_.filePath("out.pairs")},
  };
  for (const QStringList &args : readers) {
    const ToolRun run = run_tool(args);
    EXPECT_EQ(run.exit_code, 1) << args.join(' ').toStdString();
    EXPECT_TRUE(run.err.contains("is not a valid system dictionary (unigram scores at byte "))
        << run.err.toStdString();
  }
}

// An output that names an input, directly or by another path to it, is
// refused before anything is written: the input keeps its bytes.
TEST_F(DictToolTest, BuildAndPairsRefuseToWriteOverTheirInputs) {
  ASSERT_EQ(run_tool({"build", lexicon_, "-o", dict_}).exit_code, 0);
  const QString counts = dir_.filePath("counts.tsv");
  ASSERT_TRUE(write_file(counts, "中国\t人\t3\n"));
  const QString linked = dir_.filePath("linked.txt");
  ASSERT_TRUE(QFile::link(lexicon_, linked));
  const QString dotted = dir_.filePath("sub/../lexicon.txt");
  // The folder must exist before the tool runs, because the system may resolve sub/.. only through
  // a real directory.
  ASSERT_TRUE(QDir(dir_.path()).mkdir("sub"));
  struct Case {
    QStringList args;
    QString overwritten;
  };
  // build is tried with the same path, a dotted path and a link as input whose target is the
  // output. pairs has two inputs, the counts and the system dictionary, and must protect both.
  const Case cases[] = {
      {{"build", lexicon_, "-o", lexicon_}, lexicon_},
      {{"build", lexicon_, "-o", dotted}, lexicon_},
      {{"build", linked, "-o", lexicon_}, lexicon_},
      {{"pairs", counts, "--sys-dict", dict_, "-o", counts}, counts},
      {{"pairs", counts, "--sys-dict", dict_, "-o", dict_}, dict_},
  };
  for (const Case &c : cases) {
    // The bytes are read again for each case, so every run is compared with the state just before
    // it and not with the start of the test.
    const QByteArray before = read_file(c.overwritten);
    const ToolRun run = run_tool(c.args);
    EXPECT_EQ(run.exit_code, 1) << c.args.join(' ').toStdString();
    EXPECT_TRUE(run.err.contains("; give -o another file")) << run.err.toStdString();
    EXPECT_EQ(read_file(c.overwritten), before) << c.args.join(' ').toStdString();
  }
}

// A valid dictionary followed by 2 GiB of zeros (a sparse file, so it costs
// no disk): the size and the trailing bytes are shown as the file is.
TEST_F(DictToolTest, InfoShowsTheSizeOfAFileLargerThanTwoGibibytes) {
  ASSERT_EQ(run_tool({"build", lexicon_, "-o", dict_}).exit_code, 0);
  QFile file(dict_);
  const qint64 sections = file.size();
  // 2^31 is 2147483648, one more than a signed 32-bit integer holds, so a size kept in an int
  // could not print correctly. The shift is done in qint64 for the same reason.
  constexpr qint64 kZeros = qint64{1} << 31;
  ASSERT_TRUE(file.resize(sections + kZeros));
  const ToolRun info = run_tool({"info", dict_});
  EXPECT_TRUE(info.out.contains(QString("file size: %1 bytes").arg(sections + kZeros)))
      << info.out.toStdString();
  EXPECT_TRUE(info.out.contains(QString("trailing bytes after the last section: %1").arg(kZeros)))
      << info.out.toStdString();
}

// Exit code 2 means wrong arguments and 1 means that the work itself failed. The test creates none
// of the files named here, so a result of 2 also shows that the arguments are checked before a
// file is opened.
TEST(DictTool, WrongArgumentsPrintTheUsageAndExitWithTwo) {
  const QStringList cases[] = {
      {},
      {"frobnicate"},
      {"build"},
      {"build", "lexicon.txt"},
      {"build", "-o"},
      {"info"},
      {"info", "a", "b"},
      {"lookup", "file"},
      // pairs: a missing input or output, and every weight outside its range
      {"pairs", "c.tsv", "--sys-dict", "s.dict"},
      {"pairs", "c.tsv", "-o", "m.pairs"},
      {"pairs", "c.tsv", "--sys-dict", "s.dict", "-o", "m.pairs", "--discount", "1"},
      {"pairs", "c.tsv", "--sys-dict", "s.dict", "-o", "m.pairs", "--min-count", "0"},
      {"pairs", "c.tsv", "--sys-dict", "s.dict", "-o", "m.pairs", "--backoff-weight", "-1"},
      {"pairs", "c.tsv", "--sys-dict", "s.dict", "-o", "m.pairs", "--pair-weight", "-0.5"},
      {"pairs", "c.tsv", "--sys-dict", "s.dict", "-o", "m.pairs", "--pair-weight", "1.5"},
  };
  for (const QStringList &args : cases) {
    const ToolRun run = run_tool(args);
    EXPECT_EQ(run.exit_code, 2) << args.join(' ').toStdString();
    EXPECT_TRUE(run.err.contains("usage: morvane-dict")) << args.join(' ').toStdString();
  }
  // Help that was asked for succeeds and goes to standard output, whereas the usage text after
  // wrong arguments goes to standard error.
  const ToolRun help = run_tool({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(help.out.contains("morvane-dict lookup FILE LETTERS"));
  EXPECT_TRUE(help.out.contains("[--pair-weight P]"));
}

// The arguments are well formed here, so the exit code has to be 1 and not the 2 of a usage error.
TEST(DictTool, MissingFilesFail) {
  QTemporaryDir dir;
  const QString missing = dir.filePath("missing");
  EXPECT_EQ(run_tool({"build", missing, "-o", dir.filePath("out.dict")}).exit_code, 1);
  EXPECT_EQ(run_tool({"info", missing}).exit_code, 1);
  EXPECT_EQ(run_tool({"lookup", missing, "zhong"}).exit_code, 1);
}

TEST(DictToolBundled, ValidatesAndListsZhongguoFirst) {
  const QString bundled = QStringLiteral(MORVANE_BUNDLED_SYSTEM_DICT);
  // Checking the bundled file with info first tells a damaged dictionary apart from a wrong order
  // in the lookup below.
  const ToolRun info = run_tool({"info", bundled});
  EXPECT_EQ(info.exit_code, 0) << info.out.toStdString();
  EXPECT_TRUE(info.out.endsWith("valid: yes\n"));
  const ToolRun lookup = run_tool({"lookup", bundled, "zhong'guo"});
  ASSERT_EQ(lookup.exit_code, 0) << lookup.err.toStdString();
  const QStringList lines = lookup.out.split('\n');
  // lines[0] holds the spellings and lines[1] the first lemma, so the size is asserted before the
  // index is used.
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines[1].section('\t', 0, 0), QString::fromUtf8("中国"));
}

}  // namespace
