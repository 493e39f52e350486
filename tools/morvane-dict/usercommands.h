// SPDX-License-Identifier: MIT
// morvane-dict user: lists and edits a user dictionary.
//
//   user [--sys-dict FILE] USERDICT list
//   user [--sys-dict FILE] USERDICT add TEXT PINYIN [--freq N]
//   user [--sys-dict FILE] USERDICT remove TEXT PINYIN
//   user [--sys-dict FILE] USERDICT import FILE
//
// PINYIN is one syllable per hanzi, separated by ' or blanks (ni'hao, "ni hao"),
// with v for ü. Syllables are checked against the spelling table of the system
// dictionary (the bundled one unless --sys-dict names another); add and import
// also require every hanzi to have that reading there. Changes are written
// back when the command ends.
#pragma once

#include <QStringList>

// The usage lines of the user subcommands, for the tool's usage text.
extern const char *const kUserSynopsis;

int run_user(const QStringList &args);
