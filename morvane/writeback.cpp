// SPDX-License-Identifier: MIT
#include "writeback.h"

#include "composition.h"
#include "decoderfront.h"

namespace Morvane {
namespace internal {

DelayedWriteBack &delayed_write_back() {
  static DelayedWriteBack the_write_back;
  return the_write_back;
}

void write_back_if_due() {
  DelayedWriteBack &schedule = delayed_write_back();
  const DelayedWriteBack::Clock::time_point now = DelayedWriteBack::Clock::now();
  if (schedule.due(now) && !composition().holds_picks())
    schedule.write_if_due(now, ime_pinyin::decoder_user_dict());
}

}  // namespace internal
}  // namespace Morvane
