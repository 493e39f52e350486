// SPDX-License-Identifier: MIT
// Files the harnesses write their inputs to, in one temporary folder per
// process that is removed at exit.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace morvane_fuzz {

// The path of a file named name in the process's scratch folder.
QByteArray scratch_path(const char *name);

// Replaces the scratch file name with the bytes; returns its path.
QByteArray write_scratch_file(const char *name, const uint8_t *data, size_t size);

// Removes the scratch file name if it exists.
void remove_scratch_file(const char *name);

// Prints what was broken and aborts, so that the fuzzer records the input.
[[noreturn]] void fail_check(const char *what, const QByteArray &detail = QByteArray());

}  // namespace morvane_fuzz
