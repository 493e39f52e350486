// SPDX-License-Identifier: MIT
// An array of fixed-layout records read in place from a mapped file, where a
// record may lie at any address (the dictionary's sections start at odd
// offsets). Every element is copied out with memcpy, which compiles to plain
// loads of the fields that are used.
//
// Error contract: no bounds are checked; the loader verifies every index
// before a lookup follows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace ime_pinyin {

template <typename Record>
class FileRecords {
  static_assert(std::is_trivially_copyable<Record>::value, "records are copied out as bytes");

 public:
  FileRecords() = default;
  explicit FileRecords(const unsigned char *bytes) : bytes_(bytes) {}

  Record operator[](size_t index) const {
    Record record;
    std::memcpy(&record, bytes_ + index * sizeof(Record), sizeof(Record));
    return record;
  }
  // One field of a record, by its offset in the record: a load of the
  // field's bytes alone.
  template <typename Field>
  Field field(size_t index, size_t offset) const {
    Field value;
    std::memcpy(&value, bytes_ + index * sizeof(Record) + offset, sizeof(Field));
    return value;
  }
  // The records' bytes as the file holds them; null before a load.
  const unsigned char *bytes() const { return bytes_; }

 private:
  const unsigned char *bytes_ = nullptr;
};

}  // namespace ime_pinyin
