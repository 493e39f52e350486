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
// due, then takes the call lock like an exported call and writes, unless
// picks are held, in which case it waits one delay more. It
// starts at the first change and is stopped and joined when the library is
// unloaded or the process ends.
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

  // Wakes the thread at deadline; false when it cannot be started.
  bool wake_at(Clock::time_point deadline) {
    std::lock_guard<std::mutex> lock(mutex_);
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
    wake_.notify_one();
    return true;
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
      bool again = false;
      {
        const auto call_lock = take_call_lock();
        DelayedWriteBack &schedule = delayed_write_back();
        if (composition().holds_picks()) {
          again = schedule.pending();
        } else if (schedule.write_if_due(Clock::now(), ime_pinyin::decoder_user_dict()) &&
                   schedule.pending()) {
          // Read-only folder, full disk, a lock held elsewhere: the changes
          // stay in memory and the write is tried again one delay later.
          qWarning("the user dictionary could not be written; its changes stay in memory");
        }
        again = again || schedule.pending();
      }
      lock.lock();
      if (again && !armed_) {
        deadline_ = Clock::now() + kWriteBackDelay;
        armed_ = true;
      }
    }
  }

  std::mutex mutex_;  // guards the members below; never held with the call lock
  std::condition_variable wake_;
  std::thread thread_;
  Clock::time_point deadline_;
  bool armed_ = false;
  bool stopping_ = false;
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

}  // namespace internal
}  // namespace Morvane
