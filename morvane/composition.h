// SPDX-License-Identifier: MIT
// The typing session behind the exported typing calls: the text fixed by
// picks, the letters still open and, after a commit, the predictions.
// Not exported.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

#include "learning.h"
#include "morvane.h"
#include "prediction.h"

namespace Morvane {
namespace internal {

// The page a typing call answers with.
struct PageRequest {
  qint32 size = 0;
  qint32 index = 0;
};

// Every operation searches through the decoder, whose failures pass to the
// caller as a thrown std::string; one that fails by its own rules returns
// false with *message set. In both cases the state stays as it was.
class Composition {
 public:
  bool set_open(const QString &letters, const PageRequest &page, CompositionOutArg *out,
                QString *message);
  bool pick(qint32 index, const PageRequest &page, CompositionOutArg *out, QString *message);
  bool undo(const PageRequest &page, CompositionOutArg *out, QString *message);
  bool commit(const PageRequest &page, CompositionOutArg *out, QString *message);
  void cancel(CompositionOutArg *out);
  void show(const PageRequest &page, CompositionOutArg *out);
  bool predict(const QString &history, const PageRequest &page, CompositionOutArg *out,
               QString *message);
  bool pick_prediction(qint32 index, const PageRequest &page, CompositionOutArg *out,
                       QString *message);
  // True while picks hold lemma ids of the user dictionary as loaded.
  bool holds_picks() const;
  // Forgets everything, as when the engine closes.
  void reset();

 private:
  // Searches the open letters and fills *out with the state and the page.
  void answer(const PageRequest &page, CompositionOutArg *out);
  // The part that candidate index of the last search, of the letters, makes.
  static CommitPart part_of_candidate(qint32 index, const QString &letters);
  // Commits text made of parts, learns it, then answers with the
  // predictions after it.
  void commit_parts(const std::vector<CommitPart> &parts, const PageRequest &page,
                    CompositionOutArg *out);
  void answer_predictions(const PageRequest &page, CompositionOutArg *out);
  // Raises the learned lemmas until the text is the first candidate of its
  // letters, or they can rise no more.
  void bring_to_front(const std::vector<ime_pinyin::LemmaIdType> &ids, const QString &text,
                      const QString &letters);
  QString fixed_text() const;

  std::vector<CommitPart> picks_;
  QString open_;
  // The open letters were searched without failure, so a pick may follow.
  bool searched_ = false;
  // After a commit, until letters are set: the page holds predictions.
  bool predicting_ = false;
  QString history_;
  Predictions predictions_;
};

// The one composition of the process.
Composition &composition();

}  // namespace internal
}  // namespace Morvane
