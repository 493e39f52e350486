// SPDX-License-Identifier: MIT
#include "userdictlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace ime_pinyin {
namespace {

// Serializes access through flock on a lock file, tried again after each short pause until a
// deadline, and reduces stat results to stamps that can be compared. user_dict_target resolves
// symbolic links, so a lock name built from its result is the same for every link to a file. The
// descriptor in fd_ is the whole state of a lock: acquire stores it only once flock succeeds, and
// release closes it.
constexpr auto kRetryPause = std::chrono::milliseconds(2);

UserDictFileStamp stamp_of_stat(const struct stat &info) {
  UserDictFileStamp stamp;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  stamp.mtime_ns = int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
  return stamp;
}

}  // namespace

std::string user_dict_target(const std::string &path) {
  char *resolved = ::realpath(path.c_str(), nullptr);
  // realpath fails for a file that does not exist yet; the path as given then serves as the name.
  const std::string target = resolved != nullptr ? resolved : path;
  std::free(resolved);
  return target;
}

UserDictFileLock::~UserDictFileLock() {
  release();
}

void UserDictFileLock::release() {
  if (fd_ >= 0)
    ::close(fd_);  // closing the only descriptor releases the lock
  fd_ = -1;
}

UserDictFileLock::Result UserDictFileLock::acquire(const std::string &target, bool create,
                                                   int wait_ms) {
  // A lock already held is answered without looking at target, so an object must be released
  // before it can lock another file.
  if (fd_ >= 0)
    return kLocked;
  const std::string lock_path = target + ".lock";
  // A lock file that is not a regular file (a FIFO would block the open) is
  // not used.
  const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (create ? O_CREAT : 0);
  int fd = ::open(lock_path.c_str(), flags, 0644);
  // flock works on a read-only descriptor too. This second open does not create, so a missing file
  // still ends in kNoLockFile.
  if (fd < 0 && (errno == EACCES || errno == EROFS))
    fd = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  struct stat info;
  if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0)
    return kNoLockFile;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return kLocked;
    }
    // The deadline is checked after an attempt, so a wait_ms of 0 still tries once. An unexpected
    // flock error ends the wait early, also as kBusy.
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return kBusy;
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

bool UserDictFileStamp::operator==(const UserDictFileStamp &other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         mtime_ns == other.mtime_ns;
}

UserDictFileStamp stamp_of_fd(int fd) {
  struct stat info;
  return ::fstat(fd, &info) == 0 ? stamp_of_stat(info) : UserDictFileStamp{};
}

UserDictFileStamp stamp_of_path(const std::string &path) {
  struct stat info;
  // stat follows symbolic links, so a link gets the stamp of the file it leads to.
  return ::stat(path.c_str(), &info) == 0 ? stamp_of_stat(info) : UserDictFileStamp{};
}

}  // namespace ime_pinyin
