// SPDX-License-Identifier: MIT
#include "filemapping.h"

#include <sys/mman.h>

namespace ime_pinyin {

bool FileMapping::map(int fd, size_t size) {
  unmap();
  if (0 == size)
    return true;
  // Private and read-only: the process never writes the file. Not
  // populated up front: the kernel maps the pages around each fault, and
  // populating the whole file first measured no faster.
  void *data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (MAP_FAILED == data)
    return false;
  data_ = static_cast<unsigned char *>(data);
  size_ = size;
  return true;
}

void FileMapping::unmap() {
  if (nullptr != data_)
    ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace ime_pinyin
