// SPDX-License-Identifier: MIT
// The library's typing interface for a front end: each call keeps the
// composition state and the page it answered with, or the library's message
// when it failed (the state then stays as it was).
#pragma once

#include <morvane/morvane.h>

#include <QString>

class TypingSession {
 public:
  explicit TypingSession(int page_size) : page_size_(page_size) {}

  bool set_open_letters(const QString &letters);
  // Picks candidate `index` of the whole list (of the predictions while they show).
  // Picks candidate `index` of the whole list (of the predictions while they show).
  bool pick(int index);
  bool undo();
  // The fixed text and the first candidate of the open letters.
  bool commit_early();
  bool cancel();
  bool show_page(int page_index);

  const Morvane::CompositionOutArg &state() const { return state_; }
  int page_size() const { return page_size_; }
  // Index in the whole list of slot `slot` of the page shown, or -1 when the
  // page has no such slot.
  int index_of_slot(int slot) const;
  // The library's message of the last failed call.
  const QString &error() const { return error_; }

 private:
  using Call = bool (*)(const Morvane::ComposeInArg &, Morvane::CompositionOutArg &,
                        Morvane::Error &);
  bool run(Call call, Morvane::ComposeInArg in);
  Morvane::ComposeInArg request() const;

  int page_size_;
  Morvane::CompositionOutArg state_;
  QString error_;
};
