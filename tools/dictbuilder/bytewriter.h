// SPDX-License-Identifier: MIT
// Appends little-endian fields to a byte array, one field at a time, so that
// the file layout never depends on the host's struct packing or byte order.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <cstring>

namespace morvane_dict {

class ByteWriter {
 public:
  explicit ByteWriter(QByteArray *out) : out_(out) {}

  void put_u8(uint8_t value) { put_le(value); }
  void put_u16(uint16_t value) { put_le(value); }
  void put_u32(uint32_t value) { put_le(value); }
  // The 24-bit lemma ids of the trie's lemma id buffer.
  void put_u24(uint32_t value) {
    put_u8(static_cast<uint8_t>(value));
    put_u8(static_cast<uint8_t>(value >> 8));
    put_u8(static_cast<uint8_t>(value >> 16));
  }
  // IEEE 754 single precision, stored as its 32-bit pattern.
  void put_f32(float value) {
    uint32_t bits;
    static_assert(sizeof(bits) == sizeof(value), "float must be 32 bits wide");
    std::memcpy(&bits, &value, sizeof(bits));
    put_le(bits);
  }
  void put_bytes(const char *bytes, int size) { out_->append(bytes, size); }

 private:
  template <typename T>
  void put_le(T value) {
    char bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i)
      bytes[i] = static_cast<char>(static_cast<uint64_t>(value) >> (8 * i));
    out_->append(bytes, sizeof(T));
  }

  QByteArray *out_;
};

}  // namespace morvane_dict
