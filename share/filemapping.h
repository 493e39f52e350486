// SPDX-License-Identifier: MIT
// A read-only private mapping of a whole open file, so that its arrays can
// be used where they lie instead of being copied.
//
// Error contract: map returns false (and holds nothing) when the file cannot
// be mapped; an empty file maps to no bytes and succeeds.
#pragma once

#include <cstddef>

namespace ime_pinyin {

class FileMapping {
 public:
  FileMapping() = default;
  ~FileMapping() { unmap(); }
  FileMapping(const FileMapping &) = delete;
  FileMapping &operator=(const FileMapping &) = delete;

  // Maps size bytes of the open descriptor fd from its start.
  bool map(int fd, size_t size);
  void unmap();

  const unsigned char *data() const { return data_; }
  size_t size() const { return size_; }

 private:
  unsigned char *data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace ime_pinyin
