// SPDX-License-Identifier: MIT
// The state of the repl's candidate window: the letters being typed, the page
// of candidates shown for them and the text committed so far. Every change
// of the letters or the page searches again at once.
#pragma once

#include <morvane/morvane.h>

#include <QString>

#include "enginesession.h"

class CandidateWindow {
 public:
  explicit CandidateWindow(const EngineSession &engine) : engine_(engine) {}

  // Letters a to z, A to Z and the separator '; false for any other character.
  static bool is_letter(char ch);

  void type_letter(char letter);
  void backspace();
  void page_forward();
  void page_back();
  // Appends candidate slot (0-based on the current page) to the committed
  // text and clears the letters; ignored when the page has no such slot.
  void pick(int slot);
  // Appends the raw letters to the committed text and clears them.
  void commit_letters();
  // Hands out the committed text and starts an empty one.
  QString take_committed();

  const QString &letters() const { return letters_; }
  const QString &committed() const { return committed_; }
  const Morvane::SearchOutArg &result() const { return result_; }
  // The engine's message when the last search failed, else empty.
  const QString &error() const { return error_; }

 private:
  void search(int page_index);

  const EngineSession &engine_;
  QString letters_;
  QString committed_;
  Morvane::SearchOutArg result_;
  QString error_;
};
