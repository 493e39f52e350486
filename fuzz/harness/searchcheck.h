// SPDX-License-Identifier: MIT
// The promises of one search result and of one typing answer through the
// exported interface, checked by the search fuzz target and by the stress test.
#pragma once

#include <QString>

#include "morvane/morvane.h"

namespace morvane_fuzz {

// Empty when the result of a successful search keeps every promise: the
// request's letters copied, at most 39 decoded letters, the page count
// covering the candidates, a page inside the pages and no larger than the
// page size, currCandsSize counting the page's candidates. Otherwise what was
// broken.
QString broken_search_promise(const Morvane::SearchInArg &in, const Morvane::SearchOutArg &out);

// Empty when the answer of a successful typing call keeps every promise:
// the typed letters end with the open ones, the syllables make the open
// letters, a fixed text only with picks, a prediction page only with no
// letters open, and the page keeps the promises of a search of the open
// letters. Otherwise what was broken.
QString broken_typing_promise(const Morvane::ComposeInArg &in,
                              const Morvane::CompositionOutArg &out);

// A typing call of the exported interface chosen by a number, with a pick
// index in range or just past it; its promises are checked. False with
// *broken set when one is broken.
bool run_typing_step(unsigned choice, const QString &letters, QString *broken);

}  // namespace morvane_fuzz
