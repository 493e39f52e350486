// SPDX-License-Identifier: MIT
#include "userdictfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ime_pinyin {
namespace {

// The characters that mkostemp puts in place of XXXXXX.
constexpr size_t kUniqueLength = 6;

// Renames from to to only when to does not exist.
bool rename_without_replacing(const std::string &from, const std::string &to) {
  // With RENAME_NOREPLACE the check and the rename are one step, so a file that appears at the new
  // name after back_up_user_dict looked for a free slot is still not overwritten.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  // Any other error is final, an existing name (EEXIST) included; only a missing call or flag
  // leads on to the hard link.
  if (errno != EINVAL && errno != ENOSYS)
    return false;
  // A file system without the flag: a hard link fails on an existing name too.
  if (::link(from.c_str(), to.c_str()) != 0)
    return false;
  ::unlink(from.c_str());
  return true;
}

bool exists(const std::string &path) {
  // A name that cannot be examined, for instance for lack of permission, counts as taken, so it is
  // not picked as a free slot.
  return ::access(path.c_str(), F_OK) == 0 || errno != ENOENT;
}

}  // namespace

std::string user_dict_backup_name(const std::string &target, int slot) {
  return target + ".bak" + (slot == 0 ? std::string() : "." + std::to_string(slot));
}

std::string back_up_user_dict(const std::string &target) {
  for (int slot = 0; slot < kUserDictMaxBackups; ++slot) {
    const std::string name = user_dict_backup_name(target, slot);
    if (!exists(name))
      return rename_without_replacing(target, name) ? name : std::string();
  }
  if (::unlink(user_dict_backup_name(target, 0).c_str()) != 0)
    return std::string();
  // Slots move in ascending order because the rename refuses an existing name: .bak.1 goes to the
  // .bak just removed, then .bak.2 to .bak.1, up to .bak.9 to .bak.8.
  for (int slot = 1; slot < kUserDictMaxBackups; ++slot) {
    if (!rename_without_replacing(user_dict_backup_name(target, slot),
                                  user_dict_backup_name(target, slot - 1)))
      return std::string();
  }
  const std::string last = user_dict_backup_name(target, kUserDictMaxBackups - 1);
  return rename_without_replacing(target, last) ? last : std::string();
}

void remove_stale_writes(const std::string &target) {
  const size_t slash = target.rfind('/');
  // The slash stays in the folder, so a file directly under the root gives "/" and not an empty
  // name.
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string prefix =
      (slash == std::string::npos ? target : target.substr(slash + 1)) + kUserDictWritingInfix;
  DIR *dir = ::opendir(folder.c_str());
  if (dir == nullptr)
    return;
  while (const dirent *entry = ::readdir(dir)) {
    const size_t length = std::strlen(entry->d_name);
    // The exact length spares longer and shorter names: for user.dict the prefix has 18
    // characters, so only names of 24 are removed.
    if (length == prefix.size() + kUniqueLength &&
        std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace ime_pinyin
