// SPDX-License-Identifier: MIT
#include "calllock.h"

namespace Morvane {

std::unique_lock<std::mutex> take_call_lock() {
  // A function-local static is built on first use, whatever the order in
  // which the library's globals are built.
  static std::mutex call_mutex;
  return std::unique_lock<std::mutex>(call_mutex);
}

}  // namespace Morvane
