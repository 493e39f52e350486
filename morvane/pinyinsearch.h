// SPDX-License-Identifier: MIT
// The search that the exported calls share: decode letters, fill one page of
// candidates. Not exported.
#pragma once

#include <QString>
#include <QStringList>

#include "morvane.h"

namespace Morvane {
namespace internal {

// Set by Initialize: log the engine failures a search absorbs.
extern bool g_isDebug;
// True while the pinyin engine is open.
extern bool g_pinyinInited;

// One page of a list: its first entry and how many it holds.
struct PageSpan {
  qint32 first;
  qint32 count;
};

// The page table of total entries: full pages of page_size, then one page
// with the remainder if there is one; no pages for no entries. A search
// reads one page, so the table is computed rather than built: its size and
// the entry asked for.
class PageTable {
 public:
  PageTable(quint32 total, quint32 page_size)
      : page_size_(page_size), full_pages_(total / page_size), remainder_(total % page_size) {}

  qint32 size() const { return static_cast<qint32>(full_pages_ + (remainder_ > 0 ? 1 : 0)); }
  // Entry k, 0 <= k < size().
  PageSpan at(quint32 k) const {
    return {static_cast<qint32>(k * page_size_),
            static_cast<qint32>(k < full_pages_ ? page_size_ : remainder_)};
  }

 private:
  quint32 page_size_;
  quint32 full_pages_;
  quint32 remainder_;
};

// The text of candidate i of the last search, null when the decoder delivers none.
QString fetch_candidate(int i);
// The same into *text, whose buffer is reused when it is not shared.
void fetch_candidate_into(int i, QString *text);

// Letters the last search decoded, from the first.
quint32 decoded_length();

// Decodes the letters, dropping the last one after each engine failure, and
// fills the result with one page. A failure while a candidate is fetched
// passes to the caller as a thrown std::string. The page's texts are written
// into storage's strings (a list of an earlier page, whose buffers an
// unshared list and its strings lend), which then becomes outArg.candidates.
void run_pinyin_search(const SearchInArg &inArg, SearchOutArg &outArg,
                       QStringList storage = QStringList());

// The candidate count of the request's letters, for a caller that reads the
// candidates from the decoder: when the decoder holds the last search of
// run_pinyin_search, made of the same letters and lengths, and nothing
// changed since (no call that changes what the decoder holds, the same
// dictionaries), that search's count; otherwise a new search's.
quint32 search_unless_held(const SearchInArg &inArg);

}  // namespace internal
}  // namespace Morvane
