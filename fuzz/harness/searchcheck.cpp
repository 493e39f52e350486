// SPDX-License-Identifier: MIT
#include "searchcheck.h"

namespace morvane_fuzz {
namespace {

// Checks one search result against its request and returns the first mismatch as text, or an empty
// string. Later checks rely on earlier ones, so their order matters.
constexpr int kMaxDecodedLetters = 39;

}  // namespace

QString broken_search_promise(const Morvane::SearchInArg &in, const Morvane::SearchOutArg &out) {
  if (out.srcSpelling != in.spelling)
    return "srcSpelling differs from the request";
  if (out.imeSpelling.size() > kMaxDecodedLetters)
    return "imeSpelling holds more letters than are decoded";
  if (out.currCandsSize != out.candidates.size())
    return "currCandsSize differs from the candidates returned";
  // Has to come before the page arithmetic, which divides by the page size.
  if (in.pageCandsSize <= 0) {
    if (out.totalPagesSize != 0 || !out.candidates.isEmpty())
      return "a page without a size was filled";
    return QString();
  }
  const quint32 size = static_cast<quint32>(in.pageCandsSize);
  // Rounds up: 23 candidates at 10 a page give 2 + 1 = 3 pages.
  const quint32 pages = out.totalCandsSize / size + (out.totalCandsSize % size ? 1 : 0);
  if (static_cast<quint32>(out.totalPagesSize) != pages)
    return "totalPagesSize does not cover totalCandsSize";
  if (out.candidates.size() > in.pageCandsSize)
    return "more candidates than the page size";
  // Without pages, only a negative index is refused.
  if (out.currPageIndex < 0 || (pages > 0 && static_cast<quint32>(out.currPageIndex) >= pages))
    return "currPageIndex outside the pages";
  return QString();
}

}  // namespace morvane_fuzz
