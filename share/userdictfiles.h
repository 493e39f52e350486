// SPDX-License-Identifier: MIT
// The files the engine keeps beside a user dictionary: backups of files that
// failed validation, and the temporary new versions of write-backs.
//
// Error contract: back_up_user_dict answers an empty name when the file could
// not be moved; remove_stale_writes ignores what it cannot remove.
#pragma once

#include <string>

namespace ime_pinyin {

// Backups kept of one dictionary: <target>.bak, <target>.bak.1 ... .bak.9.
constexpr int kUserDictMaxBackups = 10;
// A write-back writes its new version as <target>.writing.XXXXXX.
constexpr const char kUserDictWritingInfix[] = ".writing.";

// The name of backup slot i: <target>.bak for 0, <target>.bak.i after.
std::string user_dict_backup_name(const std::string &target, int slot);

// Moves the file at target aside without overwriting any backup: to the
// first free slot; when every slot is taken the oldest (.bak) is dropped and
// the others move down one slot, so the last slot takes the file. Returns the
// backup's name, empty when the file could not be moved. The caller holds
// the dictionary's file lock.
std::string back_up_user_dict(const std::string &target);

// Removes the new versions that interrupted write-backs left beside target
// (<target>.writing. and six more characters, nothing else). The caller holds
// the file lock, so no write-back is running.
void remove_stale_writes(const std::string &target);

}  // namespace ime_pinyin
