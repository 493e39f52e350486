// SPDX-License-Identifier: MIT
// The write-back schedule of the user dictionary over a real file, with the
// times given: nothing is written before the delay, the changes are on disk
// after it, a burst of changes waits for its last one, and changes that never
// pause are written after the longest wait.
#include "userdict_fixture.h"
#include "writeback.h"

namespace userdict_test {
namespace {

using Morvane::internal::DelayedWriteBack;
using Morvane::internal::kLongestWait;
using Morvane::internal::kWriteBackDelay;

class WriteBackTest : public UserDictFixture {
 public:
  void SetUp() override {
    UserDictFixture::SetUp();
    ASSERT_TRUE(open(&dict_));
  }

  // The lemmas of the file on disk, read by another dictionary.
  size_t lemmas_on_disk() const {
    ime_pinyin::UserDict reader;
    EXPECT_TRUE(open(&reader));
    const size_t count = reader.lemma_count();
    reader.close_dict();
    return count;
  }

  // The schedule's write of the changes when they are due, in one step;
  // true when it wrote or tried to.
  bool write_if_due(DelayedWriteBack::Clock::time_point now) {
    if (!schedule_.take_due(now))
      return false;
    if (!dict_.write_changes())
      schedule_.write_failed(now);
    return true;
  }

  // The lemmas of the file on disk that are not removed, as "text:frequency"
  // in the order of the offset array, read by another dictionary.
  std::string lemmas_with_frequencies_on_disk() const {
    ime_pinyin::UserDict reader;
    EXPECT_TRUE(open(&reader));
    EXPECT_EQ(reader.open_report(), "");
    std::string lemmas;
    ime_pinyin::UserDictEntry entry;
    for (uint32_t position = 0; reader.entry_at(position, &entry); ++position) {
      if (!entry.removed)
        lemmas += QString::fromStdU16String(text_of(&reader, entry.id)).toStdString() + ":" +
                  std::to_string(entry.frequency) + " ";
    }
    reader.close_dict();
    return lemmas;
  }

  ime_pinyin::UserDict dict_;
  DelayedWriteBack schedule_;
  const DelayedWriteBack::Clock::time_point start_{};
};

TEST_F(WriteBackTest, WritesOnceTheLastChangeWaitedTheDelay) {
  const std::chrono::milliseconds half = kWriteBackDelay / 2;
  EXPECT_FALSE(write_if_due(start_ + 10 * kWriteBackDelay));  // nothing changed

  ASSERT_NE(add(&dict_, sids({"NI", "HAO"}), u"你好"), 0u);
  schedule_.note_change(start_);
  EXPECT_FALSE(write_if_due(start_ + half));
  // Another change restarts the wait.
  ASSERT_NE(add(&dict_, sids({"ZhONG", "GUO"}), u"中国"), 0u);
  schedule_.note_change(start_ + half);
  EXPECT_FALSE(write_if_due(start_ + kWriteBackDelay));
  EXPECT_EQ(lemmas_on_disk(), 0u);

  EXPECT_TRUE(write_if_due(start_ + half + kWriteBackDelay));
  EXPECT_EQ(lemmas_on_disk(), 2u);
  EXPECT_EQ(dict_.state(), ime_pinyin::kUserDictClean);
  // Written: nothing is due any more.
  EXPECT_FALSE(write_if_due(start_ + 10 * kWriteBackDelay));
}

TEST_F(WriteBackTest, CommitsWithoutAPauseAreWrittenAfterTheLongestWait) {
  const std::chrono::milliseconds step = kWriteBackDelay / 2;
  ASSERT_NE(add(&dict_, sids({"NI", "HAO"}), u"你好"), 0u);
  schedule_.note_change(start_);
  DelayedWriteBack::Clock::time_point now = start_;
  while (now + step < start_ + kLongestWait) {
    now += step;
    schedule_.note_change(now);  // another commit before the delay is over
    EXPECT_FALSE(write_if_due(now));
  }
  EXPECT_EQ(lemmas_on_disk(), 0u);
  EXPECT_TRUE(write_if_due(start_ + kLongestWait));
  EXPECT_EQ(lemmas_on_disk(), 1u);
}

TEST_F(WriteBackTest, ResetDropsWhatIsPending) {
  ASSERT_NE(add(&dict_, sids({"NI", "HAO"}), u"你好"), 0u);
  schedule_.note_change(start_);
  schedule_.reset();
  EXPECT_FALSE(write_if_due(start_ + 10 * kWriteBackDelay));
  EXPECT_EQ(lemmas_on_disk(), 0u);
}

// A change made while the new file is written, between the first and the last
// step of a write-back, is not in that file: it stays pending and dirty, and
// the next write-back writes it.
struct ChangeDuringWrite {
  const char *name;
  void (*change)(WriteBackTest *test, ime_pinyin::LemmaIdType nihao);
  const char *after_next_write;
};

class ChangeDuringWriteTest : public WriteBackTest,
                              public ::testing::WithParamInterface<ChangeDuringWrite> {};

TEST_P(ChangeDuringWriteTest, StaysPendingAndIsWrittenNextTime) {
  const ime_pinyin::LemmaIdType nihao = add(&dict_, sids({"NI", "HAO"}), u"你好");
  ASSERT_NE(nihao, 0u);
  ime_pinyin::UserDictWrite write;
  ASSERT_TRUE(dict_.begin_write(&write));
  ASSERT_TRUE(write.begun());
  GetParam().change(this, nihao);
  EXPECT_FALSE(dict_.write_changes());  // one write-back at a time
  ASSERT_TRUE(ime_pinyin::UserDict::write_temporary(&write));
  ASSERT_TRUE(dict_.finish_write(&write));
  ime_pinyin::UserDict::settle_write(&write);

  EXPECT_EQ(lemmas_with_frequencies_on_disk(), "你好:1 ");
  EXPECT_NE(dict_.state(), ime_pinyin::kUserDictClean);
  EXPECT_EQ(dict_.pending_changes().size(), 1u);

  ASSERT_TRUE(dict_.write_changes());
  EXPECT_EQ(dict_.state(), ime_pinyin::kUserDictClean);
  EXPECT_TRUE(dict_.pending_changes().empty());
  EXPECT_EQ(lemmas_with_frequencies_on_disk(), GetParam().after_next_write);
}

const ChangeDuringWrite kChangesDuringWrite[] = {
    {"Add",
     [](WriteBackTest *test, ime_pinyin::LemmaIdType) {
       ASSERT_NE(test->add(&test->dict_, sids({"ZhONG", "GUO"}), u"中国"), 0u);
     },
     "你好:1 中国:1 "},
    {"Update",
     [](WriteBackTest *test, ime_pinyin::LemmaIdType nihao) {
       ASSERT_EQ(test->dict_.update_lemma(nihao, 4, false), nihao);
     },
     "你好:5 "},
    {"Remove",
     [](WriteBackTest *test, ime_pinyin::LemmaIdType nihao) {
       ASSERT_TRUE(test->dict_.remove_lemma(nihao));
     },
     ""},
};

INSTANTIATE_TEST_SUITE_P(Changes, ChangeDuringWriteTest, ::testing::ValuesIn(kChangesDuringWrite),
                         [](const ::testing::TestParamInfo<ChangeDuringWrite> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace userdict_test
