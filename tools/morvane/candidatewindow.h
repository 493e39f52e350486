// SPDX-License-Identifier: MIT
// The state of the repl's candidate window over the library's composition:
// the text fixed by picks, the letters still open, the page of candidates
// (or, after a commit, of predictions) and the text committed so far.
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
  // Right after a pick, takes the pick back; otherwise deletes the last letter.
  void backspace();
  void page_forward();
  void page_back();
  // Picks candidate slot (0-based on the current page): its text is fixed and
  // the letters it did not cover stay open, or the composition is committed
  // when it covers them all. Ignored when the page has no such slot.
  void pick(int slot);
  // Commits the fixed text and the first candidate of the open letters.
  void commit_first();
  // Appends the letters as typed to the committed text and drops the composition.
  void commit_letters();
  // Hands out the committed text and starts an empty one.
  QString take_committed();

  // The composition as the letters line shows it: fixed text, then open letters.
  QString letters() const;
  bool composing() const { return !state_.typedSpelling.isEmpty(); }
  const QString &committed() const { return committed_; }
  const Morvane::SearchOutArg &result() const { return state_.page; }
  bool showing_predictions() const { return state_.isPrediction; }
  // The engine's message when the last call failed, else empty.
  const QString &error() const { return error_; }

 private:
  using TypingCall = bool (*)(const Morvane::ComposeInArg &, Morvane::CompositionOutArg &,
                              Morvane::Error &);
  // Runs a typing call; keeps the committed text it reports.
  void run(TypingCall call, Morvane::ComposeInArg in);

  const EngineSession &engine_;
  Morvane::CompositionOutArg state_;
  QString committed_;
  QString error_;
  bool just_picked_ = false;
};
