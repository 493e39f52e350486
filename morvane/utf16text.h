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
  text->resize(length);
  std::copy(units, units + length, reinterpret_cast<ime_pinyin::char16 *>(text->data()));
}

}  // namespace internal
}  // namespace Morvane
