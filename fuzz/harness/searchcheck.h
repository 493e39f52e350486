// SPDX-License-Identifier: MIT
// The promises of one search result through the exported interface, checked
// by the search fuzz target and by the stress test.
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

}  // namespace morvane_fuzz
