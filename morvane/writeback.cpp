// SPDX-License-Identifier: MIT
#include "writeback.h"

#include <QtGlobal>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "calllock.h"
#include "composition.h"
#include "decoderfront.h"

namespace Morvane {
namespace internal {
namespace {

using Clock = DelayedWriteBack::Clock;

// Writes the user dictionary back from a thread of its own, so that no call
// of the host waits for the disk: the thread sleeps until the changes are
// due, then takes the call lock like an exported call to copy what is to be
// written (unless picks are held, in which case it waits one delay more),
// writes and syncs it without the call lock, takes the call lock again to
// put the new file in place, and syncs the folder without it. It starts at the first change and is
// stopped and joined when the library is unloaded or the process ends.
class BackgroundWriter {
 public:
  BackgroundWriter() = default;
  BackgroundWriter(const BackgroundWriter &) = delete;
  BackgroundWriter &operator=(const BackgroundWriter &) = delete;
  ~BackgroundWriter() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
      thread_.join();
  }

  // Wakes the thread at deadline; false when it cannot be started. A thread
  // that sleeps until an earlier deadline is left asleep: it finds the new
  // one when it wakes, so a burst of commits does not wake it at each.
  bool wake_at(Clock::time_point deadline) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool sooner = !armed_ || deadline < deadline_;
    deadline_ = deadline;
    armed_ = true;
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { run(); });
      } catch (const std::system_error &) {
        armed_ = false;
        return false;
      }
    }
    if (sooner)
      wake_.notify_one();
    return true;
  }

  void wait_until_idle(std::unique_lock<std::mutex> &call_lock) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (writing_) {
      call_lock.unlock();
      idle_.wait(lock, [this] { return !writing_; });
      lock.unlock();
      call_lock.lock();
      lock.lock();
    }
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
      if (!armed_) {
        wake_.wait(lock);
        continue;
      }
      if (Clock::now() < deadline_) {
        wake_.wait_until(lock, deadline_);
        continue;  // a new change may have moved the deadline
      }
      armed_ = false;
      lock.unlock();
      const bool again = write_back_if_due();
      lock.lock();
      if (again && !armed_) {
        deadline_ = Clock::now() + kWriteBackDelay;
        armed_ = true;
      }
    }
  }

  // Writes the changes back when they are due; true when some stay pending.
  bool write_back_if_due() {
    ime_pinyin::UserDictWrite write;
    ime_pinyin::UserDict *user = nullptr;
    {
      const auto call_lock = take_call_lock();
      DelayedWriteBack &schedule = delayed_write_back();
      if (composition().holds_picks() || !schedule.take_due(Clock::now()))
        return schedule.pending();
      user = ime_pinyin::decoder_user_dict();
      if (user != nullptr && !user->begin_write(&write))
        return report_failure(&schedule);
      if (!write.begun())
        return schedule.pending();
      set_writing(true);
    }
    ime_pinyin::UserDict::write_temporary(&write);
    bool pending = false;
    {
      const auto call_lock = take_call_lock();
      DelayedWriteBack &schedule = delayed_write_back();
      pending = user->finish_write(&write) ? schedule.pending() : report_failure(&schedule);
    }
    // The folder's sync makes the rename durable; no call waits for it.
    ime_pinyin::UserDict::settle_write(&write);
    set_writing(false);
    return pending;
  }

  // Read-only folder, full disk, a lock held elsewhere: the changes stay in
  // memory and the write is tried again one delay later.
  static bool report_failure(DelayedWriteBack *schedule) {
    qWarning("the user dictionary could not be written; its changes stay in memory");
    schedule->write_failed(Clock::now());
    return true;
  }

  // Taken with the call lock held or not; the call lock is never taken
  // while it is held.
  void set_writing(bool writing) {
    std::lock_guard<std::mutex> lock(mutex_);
    writing_ = writing;
    if (!writing)
      idle_.notify_all();
  }

  std::mutex mutex_;  // guards the members below; the call lock is not taken while held
  std::condition_variable wake_;
  std::condition_variable idle_;  // writing_ went false
  std::thread thread_;
  Clock::time_point deadline_;
  bool armed_ = false;
  bool stopping_ = false;
  bool writing_ = false;  // a write-back is between its first and last step
};

BackgroundWriter &background_writer() {
  static BackgroundWriter the_writer;
  return the_writer;
}

}  // namespace

DelayedWriteBack &delayed_write_back() {
  static DelayedWriteBack the_write_back;
  return the_write_back;
}

void note_learning_change() {
  DelayedWriteBack &schedule = delayed_write_back();
  schedule.note_change(Clock::now());
  background_writer().wake_at(schedule.due_time());
}

void wait_for_write_back(std::unique_lock<std::mutex> &call_lock) {
  background_writer().wait_until_idle(call_lock);
}

}  // namespace internal
}  // namespace Morvane
