// SPDX-License-Identifier: MIT
// Opening a dictionary file for reading by the exact bytes of its path, and
// refusing at once what is not a regular file: a FIFO would block the open or
// the reads for ever, and a directory, socket or device is no dictionary.
//
// Error contract: open_regular_file returns false with the problem named.
#pragma once

#include <QFile>

#include <string>

namespace ime_pinyin {

// Opens path read-only into file (which then owns the descriptor). False
// with *problem set ("is a FIFO, not a regular file", "cannot be opened: No
// such file or directory") when it cannot be opened or is not a regular file.
bool open_regular_file(const char *path, QFile *file, std::string *problem);

}  // namespace ime_pinyin
