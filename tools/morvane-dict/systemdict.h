// SPDX-License-Identifier: MIT
// Opening a system dictionary as the engine does, with the reason when it
// does not open, for every command that reads one.
#pragma once

#include <QString>

#include "dicttrie.h"

// Opens the file into dict; returns the reason when it does not load (the
// check that failed, with its section and byte), an empty string when it does.
QString open_failure(const QString &path, ime_pinyin::DictTrie *dict);

// Opens the file into dict; false, with the path and the reason on standard
// error, when it does not load.
bool open_system_dict(const QString &path, ime_pinyin::DictTrie *dict);
