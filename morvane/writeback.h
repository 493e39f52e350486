// SPDX-License-Identifier: MIT
// The user dictionary written back while the engine runs, not only at
// Destroy: once learning changed it, it is written kWriteBackDelay after the
// last change, or kLongestWait after the first change not yet written when
// commits never pause that long, by a thread of the library between the
// host's calls, and only while no composition holds lemma ids. So a crash
// loses at most the learning of the last seconds, a burst of commits costs
// one write, writes are at least kWriteBackDelay apart, and no call waits for
// the disk: the new file is written and synced without the call lock. Not exported.
#pragma once

#include <algorithm>
#include <chrono>
#include <mutex>

#include "userdict.h"

namespace Morvane {
namespace internal {

constexpr std::chrono::milliseconds kWriteBackDelay{2000};
constexpr std::chrono::milliseconds kLongestWait{10000};

class DelayedWriteBack {
 public:
  using Clock = std::chrono::steady_clock;

  // Learning changed the user dictionary at now.
  void note_change(Clock::time_point now) {
    if (!pending_)
      first_change_ = now;
    pending_ = true;
    last_change_ = now;
  }

  // When the changes become due: kWriteBackDelay after the last one, or
  // kLongestWait after the first, whichever comes first.
  Clock::time_point due_time() const {
    return std::min(last_change_ + kWriteBackDelay, first_change_ + kLongestWait);
  }

  // The changes waited long enough to be written.
  bool due(Clock::time_point now) const { return pending_ && now >= due_time(); }

  // Takes the changes when they are due, as a write-back of them starts;
  // false when none is due.
  bool take_due(Clock::time_point now) {
    if (!due(now))
      return false;
    pending_ = false;
    return true;
  }

  // The write-back that take_due started failed: the changes stay in memory
  // and pending, to be tried again one delay later rather than at every call.
  void write_failed(Clock::time_point now) {
    pending_ = true;
    first_change_ = last_change_ = now;
  }

  bool pending() const { return pending_; }
  // Forgets what is pending, as when the engine closes (which writes anyway).
  void reset() { pending_ = false; }

 private:
  bool pending_ = false;
  Clock::time_point first_change_;  // the first change not yet written
  Clock::time_point last_change_;
};

// The one write-back schedule of the process; the caller holds the call lock.
DelayedWriteBack &delayed_write_back();
// Learning changed the user dictionary (the caller holds the call lock):
// a thread of the library writes it back once the change is
// kWriteBackDelay old. Without that thread, the changes wait for Destroy.
void note_learning_change();
// Waits, with call_lock let go meanwhile, until no write-back of the thread is
// under way, so that the caller may close the user dictionary.
void wait_for_write_back(std::unique_lock<std::mutex> &call_lock);

}  // namespace internal
}  // namespace Morvane
