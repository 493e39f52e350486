// SPDX-License-Identifier: MIT
// Helpers for zero-terminated strings of UTF-16 code units.
#pragma once

#include <cstddef>

#include "dictdef.h"

namespace ime_pinyin {

// Difference of the first pair of units that differ, as unsigned 16-bit values;
// 0 when both strings end at the same place without a difference.
int u16_compare(const char16 *a, const char16 *b);

// The same over at most n units; 0 when n is 0.
int u16_compare_n(const char16 *a, const char16 *b, size_t n);

// Copies at most n units, stopping after a copied zero unit; adds no terminator.
// Returns null when a pointer is null or n is 0, the destination otherwise.
// Overlapping ranges are handled: a destination inside the source range is
// copied from the last unit to the first.
char16 *u16_copy_n(char16 *destination, const char16 *source, size_t n);

}  // namespace ime_pinyin
