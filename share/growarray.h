// SPDX-License-Identifier: MIT
// Growth of an array from the plain allocator whose capacity is a 32-bit count.
//
// Error contract: both functions return false, leaving the array as it was,
// when the size overflows or memory runs out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace ime_pinyin {

// Reallocates the array to count entries, keeping its contents; false, with
// the array unchanged, when memory runs out.
template <typename T>
bool resize_array(T **array, uint64_t count) {
  if (count == 0 || count > SIZE_MAX / sizeof(T))
    return false;
  auto *resized = static_cast<T *>(std::realloc(*array, count * sizeof(T)));
  if (resized == nullptr)
    return false;
  *array = resized;
  return true;
}

// Grows the array by step entries, keeping its contents. False, with the
// array and the capacity unchanged, when the new capacity does not fit in 32
// bits (checked before anything is reallocated) or memory runs out.
template <typename T>
bool grow_array(T **array, uint32_t *capacity, uint32_t step) {
  const uint64_t grown_capacity = uint64_t{*capacity} + step;
  if (grown_capacity > UINT32_MAX || !resize_array(array, grown_capacity))
    return false;
  *capacity = static_cast<uint32_t>(grown_capacity);
  return true;
}

}  // namespace ime_pinyin
