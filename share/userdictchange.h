// SPDX-License-Identifier: MIT
// One change that a UserDict made in memory and has not written back yet.
// The dictionary keeps them in order; when the file on disk changed since it
// was loaded (another process wrote it), the write-back loads that version
// and applies the changes to it again, so that no process's changes are lost.
//
// Error contract: a plain record, nothing fails.
#pragma once

#include <cstdint>

#include "dictdef.h"

namespace ime_pinyin {

struct UserDictChange {
  enum Kind : uint8_t {
    kAdd,     // add the lemma, or set the frequency of the one there
    kUpdate,  // move the lemma's frequency by delta (and its time when selected)
    kRemove,  // mark the lemma removed
  };
  Kind kind;
  uint16_t length;  // hanzi of the lemma, 1 to kMaxLemmaLen
  uint16_t splids[kMaxLemmaLen];
  char16 text[kMaxLemmaLen];
  uint16_t count;        // kAdd: the frequency
  int16_t delta;         // kUpdate: the frequency change
  bool selected;         // kUpdate: the time of use becomes time_seconds
  int64_t time_seconds;  // kAdd, kUpdate: the time of use, seconds since the Unix epoch
};

}  // namespace ime_pinyin
