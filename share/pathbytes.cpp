// SPDX-License-Identifier: MIT
#include "pathbytes.h"

#include <cstdint>

namespace ime_pinyin {
namespace {

constexpr ushort kEscapeBase = 0xDC00;

// The length of the valid UTF-8 sequence at bytes[i], or 0 when it is not one
// (a stray continuation, an overlong form, a surrogate, past U+10FFFF, cut off).
int utf8_sequence_length(const QByteArray &bytes, int i) {
  const auto byte = [&](int k) { return static_cast<unsigned char>(bytes[i + k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80)
    return 1;
  int length = 0;
  uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > bytes.size())
    return 0;
  for (int k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80)
      return 0;
    code = (code << 6) | (byte(k) & 0x3F);
  }
  const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return 0;
  return length;
}

}  // namespace

QString path_from_bytes(const QByteArray &bytes) {
  QString path;
  int run = 0;  // start of the valid UTF-8 not yet appended
  int i = 0;
  while (i < bytes.size()) {
    const int length = utf8_sequence_length(bytes, i);
    if (length > 0) {
      i += length;
      continue;
    }
    path += QString::fromUtf8(bytes.constData() + run, i - run);
    path += QChar(static_cast<ushort>(kEscapeBase + static_cast<unsigned char>(bytes[i])));
    run = ++i;
  }
  path += QString::fromUtf8(bytes.constData() + run, bytes.size() - run);
  return path;
}

QByteArray path_to_bytes(const QString &path) {
  QByteArray bytes;
  int run = 0;  // start of the text not yet appended
  for (int i = 0; i < path.size(); ++i) {
    const ushort unit = path[i].unicode();
    // A lone low surrogate of the escape range: a high one before it would
    // make it half of a real character.
    const bool escaped = unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF &&
                         (i == 0 || !path[i - 1].isHighSurrogate());
    if (!escaped)
      continue;
    bytes += path.midRef(run, i - run).toUtf8();
    bytes += static_cast<char>(unit - kEscapeBase);
    run = i + 1;
  }
  bytes += path.midRef(run).toUtf8();
  return bytes;
}

}  // namespace ime_pinyin
