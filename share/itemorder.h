// SPDX-License-Identifier: MIT
// The orders of lemma items, and the partial sorts that put only the items
// that will be read in order.
//
// Every order is total (ties broken by the lemma id), so that std::sort,
// which needs no extra memory, gives reproducible results, and the first k
// items of any partial sort are those of a full sort. They are function
// objects rather than functions so that the sorts can inline them.
//
// Error contract: nothing fails; the orders and sorts take any items.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "dictdef.h"

namespace ime_pinyin {

// Ascending score.
struct ByScore {
  bool operator()(const LpiItem &a, const LpiItem &b) const {
    if (a.score != b.score)
      return a.score < b.score;
    return a.id < b.id;
  }
};

// Ascending score per hanzi; at equal cost per hanzi the longer lemma first.
struct ByScorePerHanzi {
  bool operator()(const LpiItem &a, const LpiItem &b) const {
    const uint32_t cost_a = static_cast<uint32_t>(a.score) * b.lma_len;
    const uint32_t cost_b = static_cast<uint32_t>(b.score) * a.lma_len;
    if (cost_a != cost_b)
      return cost_a < cost_b;
    if (a.lma_len != b.lma_len)
      return a.lma_len > b.lma_len;
    return a.id < b.id;
  }
};

// Puts the middle - first smallest items of [first, last) at the front in
// ascending order, the others behind them in some order: the front that
// std::partial_sort makes, by insertion instead of a heap. An extension wants
// at most 15 of its items, and most items are refused by one comparison with
// the largest one kept.
template <typename Order>
void select_smallest(LpiItem *first, LpiItem *middle, LpiItem *last, Order order) {
  if (first == middle)
    return;
  auto insert = [first, order](LpiItem *hole, const LpiItem &item) {
    while (hole > first && order(item, *(hole - 1))) {
      *hole = *(hole - 1);
      --hole;
    }
    *hole = item;
  };
  for (LpiItem *next = first + 1; next < middle; ++next)
    insert(next, LpiItem(*next));
  for (LpiItem *next = middle; next < last; ++next) {
    if (!order(*next, *(middle - 1)))
      continue;
    const LpiItem item = *next;
    // The largest kept item moves behind the front, into the place it leaves.
    *next = *(middle - 1);
    insert(middle - 1, item);
  }
}

// Sorts [first, last) just far enough that [first, middle) holds, in order,
// what a sort of the whole range would put there. A short prefix, such as
// the first page of a list, is selected by insertion: most items are then
// refused by one comparison, where a heap costs a few per item.
template <typename Order>
void sort_prefix(LpiItem *first, LpiItem *middle, LpiItem *last, Order order) {
  constexpr std::ptrdiff_t kInsertionPrefix = 32;
  if (middle == last)
    std::sort(first, last, order);
  else if (middle - first <= kInsertionPrefix)
    select_smallest(first, middle, last, order);
  else
    std::partial_sort(first, middle, last, order);
}

}  // namespace ime_pinyin
