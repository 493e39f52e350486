// SPDX-License-Identifier: MIT
#include "regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ime_pinyin {
namespace {

const char *kind_of(mode_t mode) {
  if (S_ISDIR(mode))
    return "a directory";
  if (S_ISFIFO(mode))
    return "a FIFO";
  if (S_ISSOCK(mode))
    return "a socket";
  if (S_ISCHR(mode))
    return "a character device";
  if (S_ISBLK(mode))
    return "a block device";
  return "not a file";
}

}  // namespace

bool open_regular_file(const char *path, QFile *file, std::string *problem) {
  // Without O_NONBLOCK the open of a FIFO would wait for a writer.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat info;
  if (fd < 0) {
    // A socket cannot be opened at all; it is named like the others.
    const int open_errno = errno;
    if (::stat(path, &info) == 0 && !S_ISREG(info.st_mode))
      *problem = std::string("is ") + kind_of(info.st_mode) + ", not a regular file";
    else
      *problem = std::string("cannot be opened: ") + std::strerror(open_errno);
    return false;
  }
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *problem = std::string("is ") + kind_of(info.st_mode) + ", not a regular file";
    ::close(fd);
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
      !file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    *problem = std::string("cannot be read: ") + std::strerror(errno);
    ::close(fd);
    return false;
  }
  return true;
}

}  // namespace ime_pinyin
