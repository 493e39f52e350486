// SPDX-License-Identifier: MIT
// A write-back that cannot complete must leave the user dictionary file as it
// was: on a full disk, past the file size limit, in a read-only folder, and
// when the writing process is killed at any moment. The search keeps working
// over the file that survived.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <map>
#include <random>
#include <thread>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include "dicttrie.h"
#include "morvane/morvane.h"
#include "testdict.h"
#include "userdict.h"
#include "userdictlock.h"
#include "userfilecheck.h"
#include "writeback_words.h"

namespace {

using ime_pinyin::LemmaIdType;
using ime_pinyin::UserDict;

constexpr uint32_t kWordsBefore = 40;  // more than the spare room of one load: the arrays grow
constexpr uint32_t kWordsAfter = 5;

QByteArray file_bytes(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class UserDictSafetyTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    system_path_ = morvane_test::write_test_dict(dir_.path(), writeback_test::kLexicon);
    ASSERT_FALSE(system_path_.isEmpty());
    ASSERT_TRUE(system_.open_dict(QFile::encodeName(system_path_).constData(),
                                  ime_pinyin::kSysDictIdStart, ime_pinyin::kSysDictIdEnd));
    folder_ = dir_.filePath("user");
    ASSERT_TRUE(QDir().mkpath(folder_));
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &file_size_limit_));
  }

  void TearDown() override {
    Morvane::Destroy();
    setrlimit(RLIMIT_FSIZE, &file_size_limit_);
    if (mounted_)
      umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
  }

 public:
  // Puts the user folder on a small file system of its own; false when the
  // machine does not allow mounting.
  bool mount_small_folder() {
    mounted_ = 0 == mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", 0, "size=256k");
    return mounted_;
  }

  QString user_path() const { return folder_ + "/user.dict"; }
  const QString &folder() const { return folder_; }
  const rlimit &file_size_limit() const { return file_size_limit_; }

  // Adds words first .. first + count - 1 in one load, then closes.
  void add_words(uint32_t first, uint32_t count) {
    ime_pinyin::g_user_dict_last_write = {};
    UserDict dict;
    ASSERT_TRUE(dict.open_dict(QFile::encodeName(user_path()).constData(),
                               ime_pinyin::kUserDictIdStart, ime_pinyin::kUserDictIdEnd));
    for (uint32_t k = first; k < first + count; ++k) {
      const writeback_test::Word word = writeback_test::word_at(k);
      ASSERT_NE(0u, dict.add_lemma(word.text, word.splids, writeback_test::kWordLen, 1));
    }
    dict.close_dict();
  }

  // Words first .. first + count - 1 that the file does not hold.
  std::vector<uint32_t> missing_words(uint32_t first, uint32_t count) {
    std::vector<uint32_t> missing;
    ime_pinyin::g_user_dict_last_write = {};
    UserDict dict;
    if (!dict.open_dict(QFile::encodeName(user_path()).constData(), ime_pinyin::kUserDictIdStart,
                        ime_pinyin::kUserDictIdEnd))
      return {first};
    for (uint32_t k = first; k < first + count; ++k) {
      const writeback_test::Word word = writeback_test::word_at(k);
      if (0 == dict.find_lemma_id(word.text, word.splids, writeback_test::kWordLen))
        missing.push_back(k);
    }
    return missing;
  }

  // The frequencies of words first .. first + count - 1 in the file, 0 for a
  // word that it does not hold.
  std::vector<int> frequencies(uint32_t first, uint32_t count) {
    std::vector<int> found(count, 0);
    UserDict dict;
    if (!dict.open_dict(QFile::encodeName(user_path()).constData(), ime_pinyin::kUserDictIdStart,
                        ime_pinyin::kUserDictIdEnd))
      return found;
    std::map<LemmaIdType, int> by_id;
    ime_pinyin::UserDictEntry entry = {};
    for (uint32_t position = 0; dict.entry_at(position, &entry); ++position) {
      if (!entry.removed)
        by_id[entry.id] = entry.frequency;
    }
    for (uint32_t i = 0; i < count; ++i) {
      const writeback_test::Word word = writeback_test::word_at(first + i);
      const LemmaIdType id = dict.find_lemma_id(word.text, word.splids, writeback_test::kWordLen);
      found[i] = id != 0 ? by_id[id] : 0;
    }
    return found;
  }

  void expect_search_works() {
    Morvane::InitArg arg;
    arg.enablePinyin = true;
    arg.sysDictPath = system_path_;
    arg.usrDictPath = user_path();
    Morvane::Error err;
    ASSERT_TRUE(Morvane::Initialize(arg, err)) << err.getMsg().toStdString();
    Morvane::SearchInArg in;
    in.imeType = 1;
    in.pageCandsSize = 5;
    in.spelling = "zhongguoren";
    Morvane::SearchOutArg out;
    EXPECT_TRUE(Morvane::SearchByPinyin(in, out, err)) << err.getMsg().toStdString();
    EXPECT_FALSE(out.candidates.isEmpty());
    Morvane::Destroy();
  }

  QTemporaryDir dir_;
  QString system_path_;
  ime_pinyin::DictTrie system_;
  ime_pinyin::UserDictFileLock other_writer_lock_;  // held as another writer would

 private:
  QString folder_;
  bool mounted_ = false;
  rlimit file_size_limit_ = {};
};

// Fills the folder's file system to the last byte.
bool fill_disk(UserDictSafetyTest &test) {
  QFile filler(test.folder() + "/filler");
  if (!filler.open(QIODevice::WriteOnly))
    return false;
  const QByteArray block(4096, 'x');
  while (filler.write(block) == block.size() && filler.flush()) {
  }
  while (filler.write("x", 1) == 1 && filler.flush()) {
  }
  return true;
}

// No file of this process may grow beyond the user file's present size.
bool limit_file_size(UserDictSafetyTest &test) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = test.file_size_limit();
  limit.rlim_cur = static_cast<rlim_t>(QFile(test.user_path()).size());
  return 0 == setrlimit(RLIMIT_FSIZE, &limit);
}

bool remount_read_only(UserDictSafetyTest &test) {
  return 0 == mount(nullptr, QFile::encodeName(test.folder()).constData(), nullptr,
                    MS_REMOUNT | MS_RDONLY, nullptr);
}

// Permissions bind every process but the superuser's.
bool forbid_writing_the_folder(UserDictSafetyTest &test) {
  return 0 != geteuid() && QFile::setPermissions(test.folder(), QFile::ReadOwner | QFile::ExeOwner);
}

struct Obstacle {
  const char *name;
  bool needs_own_file_system;
  bool (*apply)(UserDictSafetyTest &test);  // false when this machine does not allow it
};

void PrintTo(const Obstacle &obstacle, std::ostream *out) {
  *out << obstacle.name;
}

const Obstacle kObstacles[] = {
    {"FullDisk", true, fill_disk},
    {"FileSizeLimit", false, limit_file_size},
    {"ReadOnlyFileSystem", true, remount_read_only},
    {"ReadOnlyFolder", false, forbid_writing_the_folder},
};

class WriteBackObstacleTest : public UserDictSafetyTest,
                              public testing::WithParamInterface<Obstacle> {};

TEST_P(WriteBackObstacleTest, KeepsThePreviousFileAndTheSearchWorks) {
  const Obstacle &obstacle = GetParam();
  if (obstacle.needs_own_file_system && !mount_small_folder())
    GTEST_SKIP() << "this machine does not allow mounting a small file system";
  ASSERT_NO_FATAL_FAILURE(add_words(0, kWordsBefore));
  const QByteArray before = file_bytes(user_path());
  ASSERT_TRUE(morvane_fuzz::check_user_file_frame(before, nullptr));
  const QStringList files_before = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
  if (!obstacle.apply(*this))
    GTEST_SKIP() << "this machine does not allow the obstacle";

  ASSERT_NO_FATAL_FAILURE(add_words(kWordsBefore, kWordsAfter));
  EXPECT_TRUE(before == file_bytes(user_path())) << "the failed write-back changed the file";
  QStringList files_after = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
  files_after.removeAll("filler");
  EXPECT_EQ(files_before, files_after) << "a failed write-back left a file behind";

  ASSERT_NO_FATAL_FAILURE(expect_search_works());
  EXPECT_TRUE(before == file_bytes(user_path())) << "closing the engine changed the file";
  EXPECT_TRUE(missing_words(0, kWordsBefore).empty());
}

INSTANTIATE_TEST_SUITE_P(Obstacles, WriteBackObstacleTest, testing::ValuesIn(kObstacles),
                         [](const testing::TestParamInfo<Obstacle> &info) {
                           return std::string(info.param.name);
                         });

// A write-back that cannot complete keeps the changes in memory, still
// dirty, and the next write-back writes them once the obstacle is gone.
struct PassingObstacle {
  const char *name;
  bool (*apply)(UserDictSafetyTest &test);  // false when this machine does not allow it
  void (*remove)(UserDictSafetyTest &test);
};

const PassingObstacle kPassingObstacles[] = {
    {"LockHeldByAnotherWriter",
     [](UserDictSafetyTest &test) {
       return test.other_writer_lock_.acquire(QFile::encodeName(test.user_path()).toStdString(),
                                              true) == ime_pinyin::UserDictFileLock::kLocked;
     },
     [](UserDictSafetyTest &test) { test.other_writer_lock_.release(); }},
    {"FileSizeLimit", limit_file_size,
     [](UserDictSafetyTest &test) { setrlimit(RLIMIT_FSIZE, &test.file_size_limit()); }},
};

TEST_F(UserDictSafetyTest, FailedWriteBackStaysDirtyAndTheNextOneWritesTheChanges) {
  for (const PassingObstacle &obstacle : kPassingObstacles) {
    SCOPED_TRACE(obstacle.name);
    QFile::remove(user_path());
    ASSERT_NO_FATAL_FAILURE(add_words(0, kWordsAfter));
    const QByteArray before = file_bytes(user_path());
    UserDict dict;
    ASSERT_TRUE(dict.open_dict(QFile::encodeName(user_path()).constData(),
                               ime_pinyin::kUserDictIdStart, ime_pinyin::kUserDictIdEnd));
    for (uint32_t k = kWordsAfter; k < 2 * kWordsAfter; ++k) {
      const writeback_test::Word word = writeback_test::word_at(k);
      ASSERT_NE(0u, dict.add_lemma(word.text, word.splids, writeback_test::kWordLen, 1));
    }
    ASSERT_TRUE(obstacle.apply(*this));
    dict.flush();
    EXPECT_GT(dict.state(), ime_pinyin::kUserDictClean);
    EXPECT_EQ(dict.pending_changes().size(), kWordsAfter);
    EXPECT_TRUE(before == file_bytes(user_path())) << "the failed write-back changed the file";
    obstacle.remove(*this);
    EXPECT_TRUE(dict.close_dict());
    EXPECT_TRUE(missing_words(0, 2 * kWordsAfter).empty());
  }
}

TEST_F(UserDictSafetyTest, WriteBackCompletesOnceTheDiskHasRoomAgain) {
  if (!mount_small_folder())
    GTEST_SKIP() << "this machine does not allow mounting a small file system";
  ASSERT_NO_FATAL_FAILURE(add_words(0, kWordsBefore));
  ASSERT_TRUE(fill_disk(*this));
  ASSERT_NO_FATAL_FAILURE(add_words(kWordsBefore, kWordsAfter));
  ASSERT_TRUE(QFile::remove(folder() + "/filler"));

  ASSERT_NO_FATAL_FAILURE(add_words(kWordsBefore, kWordsAfter));
  EXPECT_TRUE(morvane_fuzz::check_user_file_frame(user_path(), nullptr));
  EXPECT_TRUE(missing_words(0, kWordsBefore + kWordsAfter).empty());
}

// Kills a process that adds a word and writes back in a loop, at random
// moments, many times over: every surviving file must validate and hold every
// word whose write-back the writer reported complete.
TEST_F(UserDictSafetyTest, KilledWriterLeavesAValidFileWithEveryCompletedWord) {
  constexpr int kRounds = 40;
  constexpr uint32_t kPrefilledWords = 2000;  // a file of some size makes each write-back longer
  ASSERT_NO_FATAL_FAILURE(add_words(0, kPrefilledWords));
  uint32_t completed = kPrefilledWords;  // words 0 .. completed - 1 must be held
  std::mt19937 random(7);
  std::uniform_int_distribution<int> delay_ms(5, 120);
  for (int round = 0; round < kRounds; ++round) {
    QProcess writer;
    writer.start(MORVANE_TEST_USERDICT_WRITER,
                 {system_path_, user_path(), QString::number(completed)});
    ASSERT_TRUE(writer.waitForStarted());
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
    ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
    ASSERT_TRUE(writer.waitForFinished());
    const QList<QByteArray> reported = writer.readAllStandardOutput().trimmed().split('\n');
    if (!reported.last().isEmpty())
      completed = reported.last().toUInt() + 1;

    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(morvane_fuzz::check_user_file_frame(user_path(), nullptr));
    ASSERT_TRUE(missing_words(0, completed).empty());
  }
  RecordProperty("write_backs_completed_while_killed",
                 static_cast<int>(completed - kPrefilledWords));
}

// Two writer processes add and update words of their own ranges in one user
// dictionary at the same time, and are killed at random moments. At the end
// of every round each word whose write-back a writer reported is in the file,
// each word whose update was reported (by the round of the next word) has its
// frequency raised, the file validates, and no backup was made, so none was
// overwritten.
TEST_F(UserDictSafetyTest, TwoWritersAtOnceKeepEveryCompletedAdd) {
  constexpr int kRounds = 16;
  constexpr int kWordsPerRound = 40;
  const uint32_t firsts[2] = {0, writeback_test::kWordCount / 2};
  uint32_t next[2] = {firsts[0], firsts[1]};  // each writer's first word not reported yet
  std::mt19937 random(11);
  std::uniform_int_distribution<int> delay_ms(5, 80);
  std::bernoulli_distribution kill_it(0.5);
  // Both writers of a round may be killed before either opens the file, so
  // the rounds start from a file that exists.
  ASSERT_NO_FATAL_FAILURE(add_words(0, 0));
  ASSERT_TRUE(QFile::exists(user_path()));
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    QProcess writers[2];
    for (int w = 0; w < 2; ++w) {
      writers[w].start(
          MORVANE_TEST_USERDICT_WRITER,
          {system_path_, user_path(), QString::number(next[w]), QString::number(kWordsPerRound)});
      ASSERT_TRUE(writers[w].waitForStarted());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
    for (QProcess &writer : writers) {
      if (kill_it(random))
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
    }
    for (int w = 0; w < 2; ++w) {
      ASSERT_TRUE(writers[w].waitForFinished(60000));
      const QList<QByteArray> reported = writers[w].readAllStandardOutput().trimmed().split('\n');
      if (!reported.last().isEmpty())
        next[w] = reported.last().toUInt() + 1;
    }
    ASSERT_TRUE(morvane_fuzz::check_user_file_frame(user_path(), nullptr));
    for (int w = 0; w < 2; ++w) {
      const std::vector<int> found = frequencies(firsts[w], next[w] - firsts[w]);
      for (size_t i = 0; i < found.size(); ++i) {
        ASSERT_GE(found[i], 1) << "word " << firsts[w] + i << " was lost";
        if (i + 1 < found.size()) {
          ASSERT_GE(found[i], 2) << "the update of word " << firsts[w] + i << " was lost";
        }
      }
    }
  }
  EXPECT_TRUE(QDir(folder()).entryList({"*.bak*"}, QDir::Files | QDir::Hidden).isEmpty());
  RecordProperty("words_of_writer_0", static_cast<int>(next[0] - firsts[0]));
  RecordProperty("words_of_writer_1", static_cast<int>(next[1] - firsts[1]));
}

}  // namespace
