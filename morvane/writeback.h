// SPDX-License-Identifier: MIT
// The user dictionary written back while the engine runs, not only at
// Destroy: once learning changed it, the first exported call at least
// kWriteBackDelay after the last change writes it, and only while no
// composition holds lemma ids that a reload could renumber. So a crash
// loses at most the learning of the seconds before the last call, and a
// burst of commits costs one write. Not exported.
#pragma once

#include <chrono>

#include "userdict.h"

namespace Morvane {
namespace internal {

constexpr std::chrono::milliseconds kWriteBackDelay{2000};

class DelayedWriteBack {
 public:
  using Clock = std::chrono::steady_clock;

  // Learning changed the user dictionary at now.
  void note_change(Clock::time_point now) {
    pending_ = true;
    last_change_ = now;
  }

  // A change waited long enough to be written.
  bool due(Clock::time_point now) const {
    return pending_ && now - last_change_ >= kWriteBackDelay;
  }

  // Writes user back when a change is due; true when it wrote.
  // A write that failed leaves the changes in memory and pending, to be
  // tried again one delay later rather than at every call.
  bool write_if_due(Clock::time_point now, ime_pinyin::UserDict *user) {
    if (!due(now))
      return false;
    pending_ = false;
    if (user == nullptr)
      return false;
    if (!user->write_changes())
      note_change(now);
    return true;
  }

  // Forgets what is pending, as when the engine closes (which writes anyway).
  void reset() { pending_ = false; }

 private:
  bool pending_ = false;
  Clock::time_point last_change_;
};

// The one write-back schedule of the process.
DelayedWriteBack &delayed_write_back();
// At the start of an exported call: writes back when due and no pick is held.
void write_back_if_due();

}  // namespace internal
}  // namespace Morvane
