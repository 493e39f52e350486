// SPDX-License-Identifier: MIT
// Coordination of the processes that share one user dictionary file: an
// advisory lock on <path>.lock beside it, held around every load and every
// write-back, and the identity of the file as loaded, so that a write-back
// can tell whether another process replaced the file meanwhile.
//
// Error contract: acquire reports failure as kBusy or kNoLockFile; nothing
// raises MV_CHECK.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace ime_pinyin {

// How long a load or a write-back waits for the lock before it gives up.
constexpr int kUserDictLockWaitMs = 500;

// The file a lock or a backup of the dictionary at path is named after: the
// dictionary itself when path is a symbolic link, so that every link to one
// file shares one lock.
std::string user_dict_target(const std::string &path);

// An exclusive advisory lock (flock) on <target>.lock, released when the
// object goes. Every process and every open of this process that writes the
// dictionary takes it, so only one of them loads or writes back at a time.
class UserDictFileLock {
 public:
  enum Result {
    kLocked,      // the lock is held
    kBusy,        // another holder kept it past the wait
    kNoLockFile,  // the lock file cannot be opened or made (read-only folder, full disk)
  };

  UserDictFileLock() = default;
  ~UserDictFileLock();
  UserDictFileLock(const UserDictFileLock &) = delete;
  UserDictFileLock &operator=(const UserDictFileLock &) = delete;

  // Waits up to wait_ms for the lock on the target's lock file, creating the
  // file when create is true.
  Result acquire(const std::string &target, bool create, int wait_ms = kUserDictLockWaitMs);
  bool held() const { return fd_ >= 0; }
  void release();

 private:
  int fd_ = -1;
};

// What identifies one version of the file: a write-back renames a new file
// into place, so another process's write-back changes the inode, and an
// edit in place changes the size or the modification time.
struct UserDictFileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t size = -1;
  int64_t mtime_ns = 0;

  bool operator==(const UserDictFileStamp &other) const;
  bool operator!=(const UserDictFileStamp &other) const { return !(*this == other); }
};

// The stamp of an open file or of a path; a stamp that matches no file (size
// -1) when it cannot be read.
UserDictFileStamp stamp_of_fd(int fd);
UserDictFileStamp stamp_of_path(const std::string &path);

}  // namespace ime_pinyin
