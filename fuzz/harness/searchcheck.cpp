// SPDX-License-Identifier: MIT
#include "searchcheck.h"

namespace morvane_fuzz {
namespace {

// broken_search_promise compares this limit with the length of imeSpelling, so exactly 39 letters
// still pass.
constexpr int kMaxDecodedLetters = 39;

}  // namespace

// The checks run in order and the first broken one is returned, so a later one may rely on those
// before it.
QString broken_search_promise(const Morvane::SearchInArg &in, const Morvane::SearchOutArg &out) {
  if (out.srcSpelling != in.spelling)
    return "srcSpelling differs from the request";
  if (out.imeSpelling.size() > kMaxDecodedLetters)
    return "imeSpelling holds more letters than are decoded";
  if (out.currCandsSize != out.candidates.size())
    return "currCandsSize differs from the candidates returned";
  // Leaving here also keeps zero out of the division below and negative sizes out of the unsigned
  // cast.
  if (in.pageCandsSize <= 0) {
    if (out.totalPagesSize != 0 || !out.candidates.isEmpty())
      return "a page without a size was filled";
    return QString();
  }
  const quint32 size = static_cast<quint32>(in.pageCandsSize);
  // Rounds up: 21 candidates at 5 a page give 4 full pages and 1 for the remainder, so 5.
  const quint32 pages = out.totalCandsSize / size + (out.totalCandsSize % size ? 1 : 0);
  if (static_cast<quint32>(out.totalPagesSize) != pages)
    return "totalPagesSize does not cover totalCandsSize";
  if (out.candidates.size() > in.pageCandsSize)
    return "more candidates than the page size";
  // With no pages there is no upper bound to hold, so only a negative index is refused.
  if (out.currPageIndex < 0 || (pages > 0 && static_cast<quint32>(out.currPageIndex) >= pages))
    return "currPageIndex outside the pages";
  return QString();
}

QString broken_typing_promise(const Morvane::ComposeInArg &in,
                              const Morvane::CompositionOutArg &out) {
  if (!out.typedSpelling.endsWith(out.openSpelling))
    return "typedSpelling does not end with openSpelling";
  if (out.openSyllables.join(QString()) != out.openSpelling)
    return "openSyllables do not make openSpelling";
  // Picks with an empty fixedText pass; only the reverse is broken.
  if (out.pickCount < 0 || (out.pickCount == 0 && !out.fixedText.isEmpty()))
    return "a fixed text without picks";
  if (out.isPrediction && (!out.openSpelling.isEmpty() || out.pickCount != 0))
    return "predictions while letters are open";
  if (!out.committedText.isEmpty() && (out.pickCount != 0 || !out.openSpelling.isEmpty()))
    return "a commit left a composition";
  // The request is rebuilt from the answer's own srcSpelling, which leaves the length and paging
  // checks to do the work.
  Morvane::SearchInArg search;
  search.pageCandsSize = in.pageCandsSize;
  search.pageIndex = in.pageIndex;
  search.spelling = out.page.srcSpelling;
  return broken_search_promise(search, out.page);
}

bool run_typing_step(unsigned choice, const QString &letters, QString *broken) {
  using TypingCall =
      bool (*)(const Morvane::ComposeInArg &, Morvane::CompositionOutArg &, Morvane::Error &);
  // The position decides which remainder of choice makes which call, so reordering or adding
  // entries changes what a saved input replays. PickCandidate fills two of the nine places and is
  // chosen more often.
  static const TypingCall kCalls[] = {
      Morvane::SetOpenSpelling, Morvane::PickCandidate,     Morvane::PickCandidate,
      Morvane::UndoPick,        Morvane::CommitComposition, Morvane::CancelComposition,
      Morvane::GetComposition,  Morvane::GetPredictions,    Morvane::PickPrediction};
  constexpr unsigned kCallCount = sizeof(kCalls) / sizeof(kCalls[0]);
  Morvane::ComposeInArg in;
  in.imeType = 1;
  // The quotient sets the page: choice 110 makes call 2, and 110 / 9 = 12 gives page size 3 and
  // page index 1.
  in.pageCandsSize = 1 + static_cast<int>(choice / kCallCount % 10);
  in.pageIndex = static_cast<int>(choice / kCallCount / 10 % 3);
  in.spelling = letters;
  Morvane::CompositionOutArg shown;
  Morvane::Error err;
  // The remainder runs from 0 to totalCandsSize, whose top value is one past the last candidate;
  // adding 1 also avoids dividing by zero when there are none.
  if (Morvane::GetComposition(in, shown, err))
    in.candIndex = static_cast<int>(choice % (shown.page.totalCandsSize + 1));
  Morvane::CompositionOutArg out;
  if (!kCalls[choice % kCallCount](in, out, err))
    return true;  // refused: out is left as it was
  *broken = broken_typing_promise(in, out);
  return broken->isEmpty();
}

}  // namespace morvane_fuzz
