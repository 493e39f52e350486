// SPDX-License-Identifier: MIT
// The one lock that every exported operation holds for its whole run, so
// that calls which overlap from several threads run one after the other
// instead of sharing the engine's state half-changed.
#pragma once

#include <mutex>

namespace Morvane {

// Held from the start to the end of each exported operation.
std::unique_lock<std::mutex> take_call_lock();

}  // namespace Morvane
