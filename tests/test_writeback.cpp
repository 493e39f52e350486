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
 protected:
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

  ime_pinyin::UserDict dict_;
  DelayedWriteBack schedule_;
  const DelayedWriteBack::Clock::time_point start_{};
};

TEST_F(WriteBackTest, WritesOnceTheLastChangeWaitedTheDelay) {
  const std::chrono::milliseconds half = kWriteBackDelay / 2;
  EXPECT_FALSE(schedule_.write_if_due(start_ + 10 * kWriteBackDelay, &dict_));  // nothing changed

  ASSERT_NE(add(&dict_, sids({"NI", "HAO"}), u"你好"), 0u);
  schedule_.note_change(start_);
  EXPECT_FALSE(schedule_.write_if_due(start_ + half, &dict_));
  // Another change restarts the wait.
  ASSERT_NE(add(&dict_, sids({"ZhONG", "GUO"}), u"中国"), 0u);
  schedule_.note_change(start_ + half);
  EXPECT_FALSE(schedule_.write_if_due(start_ + kWriteBackDelay, &dict_));
  EXPECT_EQ(lemmas_on_disk(), 0u);

  EXPECT_TRUE(schedule_.write_if_due(start_ + half + kWriteBackDelay, &dict_));
  EXPECT_EQ(lemmas_on_disk(), 2u);
  EXPECT_EQ(dict_.state(), ime_pinyin::kUserDictClean);
  // Written: nothing is due any more.
  EXPECT_FALSE(schedule_.write_if_due(start_ + 10 * kWriteBackDelay, &dict_));
}

TEST_F(WriteBackTest, CommitsWithoutAPauseAreWrittenAfterTheLongestWait) {
  const std::chrono::milliseconds step = kWriteBackDelay / 2;
  ASSERT_NE(add(&dict_, sids({"NI", "HAO"}), u"你好"), 0u);
  schedule_.note_change(start_);
  DelayedWriteBack::Clock::time_point now = start_;
  while (now + step < start_ + kLongestWait) {
    now += step;
    schedule_.note_change(now);  // another commit before the delay is over
    EXPECT_FALSE(schedule_.write_if_due(now, &dict_));
  }
  EXPECT_EQ(lemmas_on_disk(), 0u);
  EXPECT_TRUE(schedule_.write_if_due(start_ + kLongestWait, &dict_));
  EXPECT_EQ(lemmas_on_disk(), 1u);
}

TEST_F(WriteBackTest, ResetDropsWhatIsPending) {
  ASSERT_NE(add(&dict_, sids({"NI", "HAO"}), u"你好"), 0u);
  schedule_.note_change(start_);
  schedule_.reset();
  EXPECT_FALSE(schedule_.write_if_due(start_ + 10 * kWriteBackDelay, &dict_));
  EXPECT_EQ(lemmas_on_disk(), 0u);
}

}  // namespace
}  // namespace userdict_test
