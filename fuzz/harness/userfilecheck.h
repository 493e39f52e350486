// SPDX-License-Identifier: MIT
// An independent check of a user dictionary file's frame: the version word
// and the trailer's counts against the file's length. The harnesses and the
// tests use it on files the engine wrote, so it must not share the engine's
// own validation code.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace morvane_fuzz {

struct UserFileFrame {
  uint32_t record_count = 0;
  uint32_t record_bytes = 0;
  uint32_t removed_count = 0;
  uint32_t sync_count = 0;
};

// True when the bytes are a well-framed user dictionary file; *frame (may be
// null) then receives its counts.
bool check_user_file_frame(const QByteArray &bytes, UserFileFrame *frame);

// The same for a file on disk; false when it cannot be read.
bool check_user_file_frame(const QString &path, UserFileFrame *frame);

}  // namespace morvane_fuzz
