// SPDX-License-Identifier: MIT
// morvane-dict user, run as a separate process on a user dictionary in a
// temporary folder, over a small system dictionary and the bundled one.
#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "dicttrie.h"
#include "testdict.h"
#include "testpaths.h"
#include "toolrun.h"
#include "userdict.h"

namespace {

using morvane_test::ToolRun;

// Each test gets its own folder and each run is a new process, so one command hands its result to
// the next through the user dictionary file. SetUp() names that file without creating it, which
// lets a test tell whether a command did.
class UserCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The refusal cases below depend on these entries: 好 is read only as hao, and 们 does not occur
    // at all.
    system_dict_ = morvane_test::write_test_dict(
        dir_.path(),
        "你 9 ni\n好 8 hao\n中 7 zhong\n国 6 guo\n华 5 hua\n人 4 ren\n女 3 nv\n"
        "你好 5 ni hao\n中国 4 zhong guo\n");
    ASSERT_FALSE(system_dict_.isEmpty());
    user_dict_ = dir_.filePath("user.dict");
  }

  // Runs morvane-dict user [--sys-dict the small dictionary] USERDICT args...
  ToolRun run_user(const QStringList &args, bool own_system_dict = true) const {
    QStringList all = {"user"};
    if (own_system_dict)
      all << "--sys-dict" << system_dict_;
    all << user_dict_ << args;
    return morvane_test::run_tool(QStringLiteral(MORVANE_DICT_TOOL), all);
  }

  QStringList listed() const {
    const ToolRun list = run_user({"list"});
    EXPECT_EQ(list.exit_code, 0) << list.err.toStdString();
    // The output ends in a newline; skipping empty parts keeps the list's size equal to the number
    // of lemmas.
    return list.out.split('\n', Qt::SkipEmptyParts);
  }

  QByteArray user_bytes() const {
    QFile file(user_dict_);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir dir_;
  QString system_dict_;
  QString user_dict_;
};

QString week_start_today() {
  // Whole-number division drops the part of the week already gone: two and a half weeks after the
  // epoch give 2, so the result is the epoch plus two weeks. UTC keeps the date independent of the
  // local time zone.
  const qint64 week = (QDateTime::currentSecsSinceEpoch() - ime_pinyin::kUserDictEpoch) /
                      ime_pinyin::kUserDictWeekSeconds;
  return QDateTime::fromSecsSinceEpoch(
             ime_pinyin::kUserDictEpoch + week * ime_pinyin::kUserDictWeekSeconds, Qt::UTC)
      .date()
      .toString(Qt::ISODate);
}

TEST_F(UserCommandsTest, AddListRemoveImportRoundTrip) {
  const ToolRun added = run_user({"add", "中华", "zhong'hua", "--freq", "5"});
  ASSERT_EQ(added.exit_code, 0) << added.err.toStdString();
  EXPECT_EQ(added.out, "added 中华\tzhong'hua\t5\n");
  ASSERT_EQ(run_user({"add", "你好", "ni", "hao"}).exit_code, 0);
  // A reading may be joined by an apostrophe, split into arguments or held in one argument with
  // spaces. The new frequency replaces the old one: 7, not 5 + 7.
  EXPECT_EQ(run_user({"add", "中华", "zhong hua", "--freq", "7"}).out,
            "updated 中华\tzhong'hua\t7\n");

  const QString week = week_start_today();
  EXPECT_EQ(listed(), QStringList({"中华\tzhong'hua\t7\t" + week + "\tactive",
                                   "你好\tni'hao\t1\t" + week + "\tactive"}));

  const ToolRun removed = run_user({"remove", "中华", "zhong'hua"});
  ASSERT_EQ(removed.exit_code, 0) << removed.err.toStdString();
  // Removal only marks the lemma, which keeps its place and its frequency in the listing.
  EXPECT_EQ(listed()[0], "中华\tzhong'hua\t7\t" + week + "\tremoved");
  EXPECT_EQ(run_user({"remove", "中华", "zhong'hua"}).exit_code, 1) << "already removed";

  const QString lexicon = dir_.filePath("words.txt");
  {
    // The block closes the file, and so flushes it, before the tool reads it.
    QFile file(lexicon);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The comment and the blank line are not rejected but still count in the numbering, so the bad
    // lines are 5 to 8. The last one starts with two bytes of a three-byte UTF-8 sequence.
    file.write(
        "# my words\n中国人 zhong guo ren 3\n国人 guo'ren\n\n人 xyz\n女人 nv ren 0\n华人 hua\n"
        "\xe4\xb8 zhong\n");
  }
  const ToolRun imported = run_user({"import", lexicon});
  EXPECT_EQ(imported.exit_code, 1) << "bad lines make the import fail";
  EXPECT_TRUE(imported.out.endsWith("imported 2 lemmas, rejected 4 lines\n"))
      << imported.out.toStdString();
  EXPECT_TRUE(imported.err.contains(lexicon + ":5: 'xyz' is not a syllable"))
      << imported.err.toStdString();
  EXPECT_TRUE(imported.err.contains(lexicon + ":6: the frequency must be"));
  EXPECT_TRUE(
      imported.err.contains(lexicon + ":7: '华人' has 2 hanzi but 'hua' has 1 syllable(s)"));
  EXPECT_TRUE(imported.err.contains(lexicon + ":8: bytes that are not UTF-8"))
      << imported.err.toStdString();
  // The good lines were kept despite the exit code: two imported lemmas follow 你好 and the removed
  // 中华.
  const QStringList lemmas = listed();
  ASSERT_EQ(lemmas.size(), 4);
  EXPECT_EQ(lemmas[2], "中国人\tzhong'guo'ren\t3\t" + week + "\tactive");
  EXPECT_EQ(lemmas[3], "国人\tguo'ren\t1\t" + week + "\tactive");

  // The file the tool leaves is valid and holds the lemmas.
  ime_pinyin::DictTrie system;
  ASSERT_TRUE(system.open_dict(QFile::encodeName(system_dict_).constData(),
                               ime_pinyin::kSysDictIdStart, ime_pinyin::kSysDictIdEnd));
  ime_pinyin::UserDict user;
  ASSERT_TRUE(user.open_dict(QFile::encodeName(user_dict_).constData(),
                             ime_pinyin::kUserDictIdStart, ime_pinyin::kUserDictIdEnd));
  // open_dict() also succeeds on a damaged file, after setting it aside, so it is the missing
  // backup that shows the tool's file was valid.
  EXPECT_FALSE(QFileInfo::exists(user_dict_ + ".bak"));
  EXPECT_EQ(user.lemma_count(), 4u);
  EXPECT_EQ(user.trailer().removed_count, 1u);
  // The sum is 12: the removed 中华 still counts with its 7, as it does among the 4 lemmas.
  EXPECT_EQ(user.total_lemma_count(), 7u + 1 + 3 + 1);
}

TEST_F(UserCommandsTest, ReadingsThatDoNotFitTheTextAreRefused) {
  struct Case {
    QStringList args;
    const char *error;
  };
  // Nine hanzi come with nine syllables, so just the length is wrong there. Both guo and ren are
  // real syllables, so those two cases reach the check against the system dictionary. 70000 does
  // not fit the 16 bits of a frequency.
  const Case cases[] = {
      {{"add", "你好", "ni"}, "'你好' has 2 hanzi but 'ni' has 1 syllable(s)"},
      {{"add", "你好", "ni'hao'ma"}, "'你好' has 2 hanzi but 'ni'hao'ma' has 3 syllable(s)"},
      {{"add", "你好", "ni'xyz"}, "'xyz' is not a syllable of the spelling table"},
      {{"add", "你好", "ni'guo"}, "the system dictionary does not read '好' as 'guo'"},
      {{"add", "你们", "ni ren"}, "the system dictionary does not read '们' as 'ren'"},
      {{"add", "中国中国中国中国中", "zhong guo zhong guo zhong guo zhong guo zhong"},
       "a lemma has 1 to 8 hanzi"},
      {{"add", "你好", "ni'hao", "--freq", "70000"}, "the frequency must be a number"},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.args.join(' ').toStdString());
    const ToolRun run = run_user(test.args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.err.contains(test.error)) << run.err.toStdString();
  }
  // The refused adds still created the file: the version word and 36 zero bytes make an empty
  // dictionary of 40 bytes.
  EXPECT_EQ(user_bytes(), QByteArray::fromHex("F0DEBC0A") + QByteArray(36, '\0'))
      << "nothing was added";
  EXPECT_EQ(run_user({"add", "女", "nü"}).exit_code, 0) << "ü is taken as v";
}

TEST_F(UserCommandsTest, ArgumentsThatDoNotFitPrintTheUsage) {
  const QStringList cases[] = {{},         {"list", "extra"}, {"add", "你好"},
                               {"import"}, {"rename"},        {"list", "--freq", "3"}};
  for (const QStringList &args : cases) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const ToolRun run = run_user(args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_TRUE(run.err.contains("usage: morvane-dict"));
  }
  // Bad arguments are refused before the dictionary is opened, since opening a missing one for an
  // add would create it.
  EXPECT_FALSE(QFileInfo::exists(user_dict_));
}

TEST_F(UserCommandsTest, ListingAMissingFileFailsWithoutCreatingIt) {
  const ToolRun run = run_user({"list"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.err.contains("does not exist"));
  EXPECT_FALSE(QFileInfo::exists(user_dict_));
}

// A listing only reads: on an invalid file it says what is wrong and where,
// and leaves every file as it was. A change sets the invalid file aside as a
// backup and starts an empty one.
TEST_F(UserCommandsTest, ListingReportsAnInvalidFileAndAChangeKeepsItAsBackup) {
  // At 44 bytes this is longer than the 40 of an empty dictionary, so the file gets past the size
  // check and fails on its first word.
  const QByteArray words = "not a dictionary at all, but someone's words";
  {
    QFile file(user_dict_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(words);
  }
  // Hidden files are included so that a leftover lock, temporary or backup file would show in the
  // comparison.
  const QStringList before =
      QDir(QFileInfo(user_dict_).path()).entryList(QDir::Files | QDir::Hidden);
  const ToolRun listing = run_user({"list"});
  EXPECT_EQ(listing.exit_code, 1);
  EXPECT_TRUE(listing.err.contains("is not a valid user dictionary (header, file offset 0:"))
      << listing.err.toStdString();
  EXPECT_EQ(QDir(QFileInfo(user_dict_).path()).entryList(QDir::Files | QDir::Hidden), before);
  QFile file(user_dict_);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), words);

  const ToolRun adding = run_user({"add", "中国", "zhong'guo"});
  EXPECT_EQ(adding.exit_code, 0) << adding.err.toStdString();
  EXPECT_TRUE(adding.err.contains("it was kept as " + user_dict_ + ".bak and an empty one"))
      << adding.err.toStdString();
  QFile backup(user_dict_ + ".bak");
  ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
  EXPECT_EQ(backup.readAll(), words);
}

TEST_F(UserCommandsTest, BundledSystemDictionaryIsTheDefault) {
  // Without --sys-dict the readings of 中 and 国 have to come from the bundled dictionary. The
  // frequency is 1 when --freq is not given.
  const ToolRun run = run_user({"add", "中国", "zhong'guo"}, false);
  EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
  EXPECT_EQ(run.out, "added 中国\tzhong'guo\t1\n");
}

}  // namespace
