// SPDX-License-Identifier: MIT
// The libFuzzer entry point of one fuzz target; the build names the harness
// function that this target runs.
#include <cstddef>
#include <cstdint>

#include "harnesses.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  MORVANE_FUZZ_HARNESS(data, size);
  return 0;
}
