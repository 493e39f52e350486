// SPDX-License-Identifier: MIT
// UTF-16 units of the engine into a QString without QString::fromUtf16's
// converter. Not exported.
#pragma once

#include <QString>

#include <algorithm>

#include "dictdef.h"

namespace Morvane {
namespace internal {

// Sets *text to what QString::fromUtf16(units, length) makes: the units as
// they are, except that a leading byte order mark is read as one. The
// buffer of *text is reused when it has room and is not shared.
inline void assign_utf16(const ime_pinyin::char16 *units, int length, QString *text) {
  if (length == 0 || units[0] == 0xFEFF || units[0] == 0xFFFE) {
    *text = QString::fromUtf16(units, length);
    return;
  }
  // resize is a call into Qt even when the length stays; data() detaches a shared string.
  if (text->size() != length)
    text->resize(length);
  std::copy(units, units + length, reinterpret_cast<ime_pinyin::char16 *>(text->data()));
}

// Sets *text as assign_utf16 does to the units before the first zero unit
// of the first `length`, in one pass that copies them up to the zero.
inline void assign_utf16_to_zero(const ime_pinyin::char16 *units, int length, QString *text) {
  // One comparison sends a first unit of 0, 0xFEFF, 0xFFFE (and a few more)
  // to assign_utf16, which gives the same text for every unit.
  if (length == 0 || static_cast<ime_pinyin::char16>(units[0] - 1) >= 0xFEFE) {
    assign_utf16(units, static_cast<int>(std::find(units, units + length, 0) - units), text);
    return;
  }
  if (text->size() != length)
    text->resize(length);
  ime_pinyin::char16 *out = reinterpret_cast<ime_pinyin::char16 *>(text->data());
  int copied = 0;
  for (; copied < length && units[copied] != 0; ++copied)
    out[copied] = units[copied];
  if (copied < length)
    text->resize(copied);
}

}  // namespace internal
}  // namespace Morvane
