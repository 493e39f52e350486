// SPDX-License-Identifier: MIT
// The exported typing calls: they check the request and the engine, run the
// composition and report its failures in the Error. An engine failure while
// the letters are searched is reported like a search reports it.
#include <string>
#include <utility>

#include "calllock.h"
#include "composition.h"
#include "morvane.h"
#include "pinyinsearch.h"

namespace Morvane {
namespace {

using internal::Composition;
using internal::PageRequest;

// Runs one operation of the composition after the checks every typing call
// shares; the operation returns false with a message of its own.
template <typename Operation>
bool run_typing_call(const ComposeInArg &inArg, CompositionOutArg &outArg, Error &err,
                     Operation operation) {
  const auto lock = take_call_lock();
  err.clear();
  if (inArg.imeType == 0) {
    err.setMsg(QStringLiteral("inArg.imeType unspecified"));
    return false;
  }
  if (inArg.imeType != 1) {
    err.setMsg(QStringLiteral("curr type pinyin engine unimplemented"));
    return false;
  }
  if (!internal::g_pinyinInited) {
    err.setMsg(QStringLiteral("curr type pinyin engine uninitialized"));
    return false;
  }
  const PageRequest page{inArg.pageCandsSize, inArg.pageIndex};
  QString message;
  try {
    CompositionOutArg answer;
    if (!operation(internal::composition(), page, &answer, &message)) {
      err.setMsg(message);
      return false;
    }
    outArg = std::move(answer);
  } catch (const std::string &failure) {
    err.setMsg(QString::fromStdString(failure));
    return false;
  }
  return true;
}

}  // namespace

bool SetOpenSpelling(const ComposeInArg &inArg, CompositionOutArg &outArg, Error &err) {
  return run_typing_call(
      inArg, outArg, err,
      [&](Composition &c, const PageRequest &page, CompositionOutArg *out, QString *message) {
        return c.set_open(inArg.spelling, page, out, message);
      });
}

bool PickCandidate(const ComposeInArg &inArg, CompositionOutArg &outArg, Error &err) {
  return run_typing_call(
      inArg, outArg, err,
      [&](Composition &c, const PageRequest &page, CompositionOutArg *out, QString *message) {
        return c.pick(inArg.candIndex, page, out, message);
      });
}

bool UndoPick(const ComposeInArg &inArg, CompositionOutArg &outArg, Error &err) {
  return run_typing_call(inArg, outArg, err,
                         [](Composition &c, const PageRequest &page, CompositionOutArg *out,
                            QString *message) { return c.undo(page, out, message); });
}

bool CommitComposition(const ComposeInArg &inArg, CompositionOutArg &outArg, Error &err) {
  return run_typing_call(inArg, outArg, err,
                         [](Composition &c, const PageRequest &page, CompositionOutArg *out,
                            QString *message) { return c.commit(page, out, message); });
}

bool CancelComposition(const ComposeInArg &inArg, CompositionOutArg &outArg, Error &err) {
  return run_typing_call(
      inArg, outArg, err,
      [](Composition &c, const PageRequest &, CompositionOutArg *out, QString *) {
        c.cancel(out);
        return true;
      });
}

bool GetComposition(const ComposeInArg &inArg, CompositionOutArg &outArg, Error &err) {
  return run_typing_call(
      inArg, outArg, err,
      [](Composition &c, const PageRequest &page, CompositionOutArg *out, QString *) {
        c.show(page, out);
        return true;
      });
}

bool GetPredictions(const ComposeInArg &inArg, CompositionOutArg &outArg, Error &err) {
  return run_typing_call(
      inArg, outArg, err,
      [&](Composition &c, const PageRequest &page, CompositionOutArg *out, QString *message) {
        return c.predict(inArg.history, page, out, message);
      });
}

bool PickPrediction(const ComposeInArg &inArg, CompositionOutArg &outArg, Error &err) {
  return run_typing_call(
      inArg, outArg, err,
      [&](Composition &c, const PageRequest &page, CompositionOutArg *out, QString *message) {
        return c.pick_prediction(inArg.candIndex, page, out, message);
      });
}

}  // namespace Morvane
