// SPDX-License-Identifier: MIT
// File names as the bytes the system uses, carried in a QString without
// loss: valid UTF-8 as its characters, and every byte that is not part of
// valid UTF-8 as the lone code unit U+DC00 + byte (0x80 to 0xFF give U+DC80
// to U+DCFF, which no valid UTF-8 text contains). A name that is not UTF-8
// therefore goes from argv through a QString to open() byte for byte.
//
// Error contract: neither conversion fails; every byte sequence and every
// QString has an image.
#pragma once

#include <QByteArray>
#include <QString>

namespace ime_pinyin {

QString path_from_bytes(const QByteArray &bytes);
QByteArray path_to_bytes(const QString &path);

}  // namespace ime_pinyin
