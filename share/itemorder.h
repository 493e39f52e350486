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
  // The highest score of an item that may come before `bar`.
  static uint32_t highest_score_before(const LpiItem &bar, uint16_t /*len*/) { return bar.score; }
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
  // The highest score of an item of len hanzi that may come before `bar`:
  // a higher one costs more per hanzi. Any score when len is 0 (unknown).
  static uint32_t highest_score_before(const LpiItem &bar, uint16_t len) {
    if (0 == len || 0 == bar.lma_len)
      return UINT32_MAX;
    return static_cast<uint32_t>(bar.score) * len / bar.lma_len;
  }
};

// Puts item into [first, hole], which holds items in ascending order before
// the free place hole, moving the larger ones up by one.
template <typename Order>
void insert_in_order(LpiItem *first, LpiItem *hole, const LpiItem &item, Order order) {
  while (hole > first && order(item, *(hole - 1))) {
    *hole = *(hole - 1);
    --hole;
  }
  *hole = item;
}

// Keeps in [first, middle), which holds items in ascending order, the
// middle - first smallest of them and of [scan, scan_last), in ascending
// order; the others go to [scan, scan_last) in some order. When len is not 0,
// every scanned item has len hanzi, and most are refused by one comparison
// of their score.
template <typename Order>
void select_into_front(LpiItem *first, LpiItem *middle, LpiItem *scan, LpiItem *scan_last,
                       Order order, uint16_t len) {
  if (first == middle)
    return;
  LpiItem *const back = middle - 1;
  uint32_t bound = Order::highest_score_before(*back, len);
  for (LpiItem *next = scan; next < scan_last; ++next) {
    // Four at a time while none of them may enter.
    while (scan_last - next >= 4 && std::min(std::min(next[0].score, next[1].score),
                                             std::min(next[2].score, next[3].score)) > bound)
      next += 4;
    if (next == scan_last)
      break;
    if (next->score > bound || !order(*next, *back))
      continue;
    const LpiItem item = *next;
    // The largest kept item moves behind the front, into the place it leaves.
    *next = *back;
    insert_in_order(first, back, item, order);
    bound = Order::highest_score_before(*back, len);
  }
}

// Sorts [first, middle) by insertion.
template <typename Order>
void insertion_sort(LpiItem *first, LpiItem *middle, Order order) {
  for (LpiItem *next = first + 1; next < middle; ++next)
    insert_in_order(first, next, LpiItem(*next), order);
}

// Puts the middle - first smallest items of [first, last) at the front in
// ascending order, the others behind them in some order: the front that
// std::partial_sort makes, by insertion instead of a heap. An extension wants
// at most 15 of its items, and most items are refused by one comparison with
// the largest one kept.
template <typename Order>
void select_smallest(LpiItem *first, LpiItem *middle, LpiItem *last, Order order) {
  if (first == middle)
    return;
  insertion_sort(first, middle, order);
  select_into_front(first, middle, middle, last, order, 0);
}

// Sorts [first, last) just far enough that [first, middle) holds, in order,
// what a sort of the whole range would put there. A short prefix, such as
// the first page of a list, is selected by insertion: most items are then
// refused by one comparison, where a heap costs a few per item.
constexpr std::ptrdiff_t kInsertionPrefix = 32;

template <typename Order>
void sort_prefix(LpiItem *first, LpiItem *middle, LpiItem *last, Order order) {
  if (middle == last)
    std::sort(first, last, order);
  else if (middle - first <= kInsertionPrefix)
    select_smallest(first, middle, last, order);
  else
    std::partial_sort(first, middle, last, order);
}

}  // namespace ime_pinyin
