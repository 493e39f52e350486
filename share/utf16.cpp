// SPDX-License-Identifier: MIT
#include "utf16.h"

namespace ime_pinyin {

// Compares and copies zero-terminated strings one UTF-16 code unit at a time, with no special
// treatment of surrogate pairs.
int u16_compare(const char16 *a, const char16 *b) {
  while (*a == *b && *a != 0) {
    ++a;
    ++b;
  }
  return static_cast<int>(*a) - static_cast<int>(*b);
}

int u16_compare_n(const char16 *a, const char16 *b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i])
      return static_cast<int>(a[i]) - static_cast<int>(b[i]);
    if (a[i] == 0)
      return 0;
  }
  return 0;
}

char16 *u16_copy_n(char16 *destination, const char16 *source, size_t n) {
  if (destination == nullptr || source == nullptr || n == 0)
    return nullptr;
  if (destination == source)
    return destination;

  // Find how many units are copied: up to n, or through the first zero unit.
  size_t count = 0;
  // The zero unit counts as copied: "ab" with n 5 gives count 3.
  while (count < n) {
    if (source[count++] == 0)
      break;
  }
  // Moving "abc" one unit up must start at its end: a forward loop would overwrite b with a before
  // reading b.
  if (destination > source && destination < source + n) {
    for (size_t i = count; i > 0; --i)
      destination[i - 1] = source[i - 1];
  } else {
    for (size_t i = 0; i < count; ++i)
      destination[i] = source[i];
  }
  return destination;
}

}  // namespace ime_pinyin
