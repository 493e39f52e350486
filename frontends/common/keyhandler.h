// SPDX-License-Identifier: MIT
// The key handling both front ends share: keys in, text to commit and the
// panel to show out, over the library's typing interface. The framework
// layers only translate their events into Key and show the PanelView.
#pragma once

#include <QString>
#include <QStringList>

#include "key.h"
#include "punctuation.h"
#include "settings.h"
#include "typingsession.h"

// What the framework shows after a key.
struct PanelView {
  QString preedit;         // the fixed hanzi, then the open letters split into syllables
  QStringList candidates;  // the page shown, labelled 1 to 9 then 0
  bool has_prev = false;
  bool has_next = false;
  bool predictions = false;  // the candidates are words predicted after a commit

  bool empty() const { return preedit.isEmpty() && candidates.isEmpty(); }
};

// The label of candidate slot `slot` of a page: "1" to "9", then "0".
QString candidate_label(int slot);

class KeyHandler {
 public:
  // The engine must be open for as long as the handler is used.
  explicit KeyHandler(const FrontendSettings &settings);

  // Handles one key; false when the key is not taken and goes on to the
  // application as it is.
  bool process(const Key &key);
  // A click on candidate `slot` of the page shown.
  void select(int slot);
  // Moves the page shown by `delta` pages when there is one.
  void turn_page(int delta);
  // Drops the composition and the predictions without committing anything
  // (focus moved, the input method was switched off).
  void reset();

  // The text committed by the keys since the last call.
  QString take_commit();
  const PanelView &view() const { return view_; }
  // Grows with every change of the view or of the text to commit, so that a
  // framework updates its panel only when there is something new to show.
  int revision() const { return revision_; }
  bool chinese_mode() const { return chinese_; }
  // Chinese punctuation: on as the settings say, Ctrl+. toggles it.
  bool chinese_punctuation() const { return punctuation_on_; }
  void set_chinese_mode(bool chinese);
  // The last message of a failed library call, for the log; cleared by the call.
  QString take_error();

 private:
  bool composing() const;
  bool process_composing(const Key &key);
  bool process_predicting(const Key &key);
  bool process_idle(const Key &key);
  bool punctuation_key(char ch);
  void pick_slot(int slot);
  void after_commit(const QString &committed);
  void commit_letters_as_typed();
  void refresh();
  void note(const QString &error);

  FrontendSettings settings_;
  TypingSession session_;
  Punctuation punctuation_;
  PanelView view_;
  QString commit_;
  QString error_;
  bool chinese_ = true;
  bool punctuation_on_;
  bool shift_alone_ = false;  // Shift is down and no other key came since
  bool last_was_pick_ = false;
  bool predicting_ = false;
  int revision_ = 0;
};
