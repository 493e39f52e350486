// SPDX-License-Identifier: MIT
// Helpers of the system dictionary loaders: exact reads from a Qt I/O device,
// the arrays they read into, and arrays used in place in a buffer.
//
// A read counts only when it returns exactly the number of bytes asked for;
// anything shorter means the file ended early or could not be read.
#pragma once

#include <QBuffer>
#include <QIODevice>

#include <cstdint>
#include <cstdlib>

namespace ime_pinyin {

// Reads exactly size bytes into buffer.
inline bool read_exact(QIODevice *device, void *buffer, uint64_t size) {
  if (size > static_cast<uint64_t>(INT64_MAX))
    return false;
  const qint64 wanted = static_cast<qint64>(size);
  return device->read(static_cast<char *>(buffer), wanted) == wanted;
}

// Reads one little-endian 32-bit count.
inline bool read_u32(QIODevice *device, uint32_t *value) {
  return read_exact(device, value, sizeof(*value));
}

// False when a random-access device holds fewer than size bytes after its
// position, so that a damaged count is refused before anything is allocated
// for it. A sequential device cannot tell; its reads will fail instead.
inline bool bytes_remain(QIODevice *device, uint64_t size) {
  return device->isSequential() || size <= static_cast<uint64_t>(device->bytesAvailable());
}

// The next size bytes of the buffer, in place, and moves past them; null
// when fewer remain. The pointer lives as long as the buffer's bytes.
inline const unsigned char *take_in_place(QBuffer *buffer, uint64_t size) {
  const uint64_t at = static_cast<uint64_t>(buffer->pos());
  const uint64_t total = static_cast<uint64_t>(buffer->data().size());
  if (at > total || size > total - at || !buffer->seek(static_cast<qint64>(at + size)))
    return nullptr;
  return reinterpret_cast<const unsigned char *>(buffer->data().constData()) + at;
}

// An uninitialised array of count elements from the plain allocator, freed
// with std::free by its owner; null when the allocation fails. An empty array
// still gets a distinct address, so null always means failure.
template <typename T>
T *allocate_array(uint64_t count) {
  if (count > SIZE_MAX / sizeof(T))
    return nullptr;
  return static_cast<T *>(std::malloc(count ? count * sizeof(T) : 1));
}

}  // namespace ime_pinyin
