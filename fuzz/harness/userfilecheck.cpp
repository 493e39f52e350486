// SPDX-License-Identifier: MIT
#include "userfilecheck.h"

#include <QFile>

#include <cstring>

namespace morvane_fuzz {
namespace {

// Accepts a buffer as a user dictionary file only when its first word matches and its size agrees
// with the counts in the 36 bytes at its end. The path overload loads the file and leaves the
// whole decision to the byte overload.
constexpr uint32_t kVersionWord = 0x0ABCDEF0;
constexpr int kVersionBytes = 4;
constexpr int kTrailerBytes = 36;
// Offsets of the trailer fields used here, in bytes from the trailer's start.
constexpr int kRecordCountAt = 12;
constexpr int kRecordBytesAt = 16;
constexpr int kRemovedCountAt = 20;
constexpr int kSyncCountAt = 28;

uint32_t load_u32(const char *at) {
  uint32_t value;
  std::memcpy(&value, at, sizeof(value));
  return value;
}

}  // namespace

bool check_user_file_frame(const QByteArray &bytes, UserFileFrame *frame) {
  // Keeps the version word and the trailer from overlapping and every fixed-offset load in bounds.
  if (bytes.size() < kVersionBytes + kTrailerBytes)
    return false;
  if (load_u32(bytes.constData()) != kVersionWord)
    return false;
  const char *trailer = bytes.constData() + bytes.size() - kTrailerBytes;
  UserFileFrame counts;
  counts.record_count = load_u32(trailer + kRecordCountAt);
  counts.record_bytes = load_u32(trailer + kRecordBytesAt);
  counts.removed_count = load_u32(trailer + kRemovedCountAt);
  counts.sync_count = load_u32(trailer + kSyncCountAt);
  // Summed in 64 bits so that large counts cannot wrap. Two records in 10 bytes with one sync
  // entry need 40 + 10 + 24 + 4 = 78 bytes; removed_count adds nothing.
  const uint64_t expected = uint64_t{kVersionBytes + kTrailerBytes} + counts.record_bytes +
                            uint64_t{12} * counts.record_count + uint64_t{4} * counts.sync_count;
  if (expected != static_cast<uint64_t>(bytes.size()))
    return false;
  if (frame)
    *frame = counts;
  return true;
}

bool check_user_file_frame(const QString &path, UserFileFrame *frame) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  return check_user_file_frame(file.readAll(), frame);
}

}  // namespace morvane_fuzz
