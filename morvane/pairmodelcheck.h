// SPDX-License-Identifier: MIT
// The pair model's file mapped and checked (PairModel::check_file, which
// needs nothing from the system dictionary) on a second thread, so that it
// runs while Initialize loads the dictionary; the decoder then binds it to
// the dictionary. The thread is joined by take() or by the destructor,
// whichever comes first, so it never outlives the Initialize that made it.
// A process that may run on one core only checks the file in take() instead.
// Not exported.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <thread>

#include "pairmodel.h"

namespace Morvane {
namespace internal {

class PairModelCheck {
 public:
  // Starts checking the file at path; nothing when path is empty (no model
  // wanted).
  explicit PairModelCheck(const QString &path);
  ~PairModelCheck();
  PairModelCheck(const PairModelCheck &) = delete;
  PairModelCheck &operator=(const PairModelCheck &) = delete;

  bool wanted() const { return !path_.isEmpty(); }
  const QString &path() const { return path_; }
  // Waits for the check and hands over the model, checked but not bound;
  // null when there was no memory for it. Checks the file itself when no
  // thread was started. Once.
  std::unique_ptr<ime_pinyin::PairModel> take();

 private:
  QString path_;
  QByteArray file_;
  std::unique_ptr<ime_pinyin::PairModel> model_;
  std::thread thread_;
};

}  // namespace internal
}  // namespace Morvane
