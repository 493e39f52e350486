// SPDX-License-Identifier: MIT
// Growth of an array from the plain allocator whose capacity is a 32-bit count.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace ime_pinyin {

// Grows the array by step entries, keeping its contents. False, with the
// array and the capacity unchanged, when the new capacity does not fit in 32
// bits (checked before anything is reallocated) or memory runs out.
template <typename T>
bool grow_array(T **array, uint32_t *capacity, uint32_t step) {
  const uint64_t grown_capacity = uint64_t{*capacity} + step;
  if (grown_capacity > UINT32_MAX)
    return false;
  auto *grown = static_cast<T *>(std::realloc(*array, grown_capacity * sizeof(T)));
  if (grown == nullptr)
    return false;
  *array = grown;
  *capacity = static_cast<uint32_t>(grown_capacity);
  return true;
}

}  // namespace ime_pinyin
