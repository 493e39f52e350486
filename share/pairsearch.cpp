// SPDX-License-Identifier: MIT
// The decoder's use of the pair model: opening it, and extending a node by
// the items of a dictionary step at the cost of each (node, item) pair.
#include <QString>

#include <algorithm>
#include <memory>

#include "atomdictbase.h"
#include "matrixsearch.h"
#include "pairmodel.h"
#include "unigramtable.h"

namespace ime_pinyin {

bool MatrixSearch::use_pair_model(std::unique_ptr<PairModel> checked, QString *why) {
  if (!ready_) {
    *why = QStringLiteral("the decoder is not open");
    return false;
  }
  if (nullptr == checked) {
    *why = QStringLiteral("out of memory");
    return false;
  }
  if (!checked->bind(dicts_.dicts[kSystemDict]->fingerprint(),
                     UnigramTable::instance().slot_count(), why))
    return false;
  delete pair_model_;
  pair_model_ = checked.release();
  items_tried_ = kPairItemsTried;
  // Rows decoded before were scored without the model.
  forget_kept_rows();
  reset_search();
  return true;
}

static_assert(MatrixSearch::kPairItemsTried >= MatrixSearch::kPairRowNodes,
              "the items tried include a row's worth");
static_assert(MatrixSearch::kPairRowNodes <= MatrixSearch::kMaxNodesPerRow,
              "a row of the pair path fits the room a row is given");

bool MatrixSearch::extend_mtrx_nd_by_pairs(MatrixNode *mtrx_nd, const LpiItem *lpi_items,
                                           size_t lpi_num, uint16_t dmi_fr, uint16_t res_row,
                                           float penalty) {
  // The nodes of a row ascend by score: past the gap from its best, so is
  // every later one.
  const MatrixNode &row_best = mtrx_nd_pool_[matrix_[mtrx_nd->step].mtrx_nd_pos];
  if (mtrx_nd->score - row_best.score > kPairNodeGap)
    return false;
  MatrixRow &row = matrix_[res_row];
  const PairModel::Successors next = pair_model_->after(mtrx_nd->id);
  const MatrixNode *nodes = mtrx_nd_pool_ + row.mtrx_nd_pos;
  // The best items by their own score, which ascend: as many as a row holds
  // when the node is no context.
  const size_t own_num = std::min<size_t>(lpi_num, kPairRowNodes);
  if (0 == next.count) {
    for (size_t pos = 0; pos < own_num; ++pos) {
      const float score = extended_score(*mtrx_nd, lpi_items[pos]) + penalty;
      if (row.mtrx_nd_num == kPairRowNodes && score >= nodes[kPairRowNodes - 1].score)
        break;
      insert_recombined(row, lpi_items[pos].id, score, mtrx_nd, dmi_fr, res_row);
    }
    return true;
  }
  // Else the best row's worth adjusted by their pair or backed off to the
  // context's back-off plus their hanzi pair's (user lemmas keep their own
  // scores), and after the row's best node those of the next best up to
  // items_tried_ that the model lists after it.
  const size_t tried = std::min<size_t>(lpi_num, &row_best == mtrx_nd ? items_tried_ : own_num);
  if (!item_heads_found_)
    find_item_heads();
  // A prefetch of each item's slot first, and of its hanzi pair's slot when
  // it may back off, so that the lookups below wait for memory once rather
  // than once per item.
  for (size_t pos = 0; pos < tried; ++pos) {
    pair_model_->prefetch(next, item_head_hashes_[pos]);
    if (pos < own_num)
      pair_model_->prefetch_hanzi(next, item_first_hanzi_[pos]);
  }
  // No item costs less after this node than its own score lowered by the
  // context's largest lift; later items cost no less than earlier ones.
  const auto lowest = static_cast<float>(pair_model_->lowest_adjustment(next));
  // Nor does an item that the model does not list cost less than its own
  // score plus this.
  const auto lowest_backoff = static_cast<float>(pair_model_->lowest_backoff(next));
  for (size_t pos = 0; pos < tried; ++pos) {
    const LpiItem &item = lpi_items[pos];
    const float own = extended_score(*mtrx_nd, item) + penalty;
    const float least = own + lowest;
    // Past the gap from the row's best node, or unable to enter a full row.
    if (row.mtrx_nd_num > 0 &&
        (least - kPairPruneGap > nodes[0].score ||
         (row.mtrx_nd_num == kPairRowNodes && least >= nodes[kPairRowNodes - 1].score)))
      break;
    const bool system = item.id <= kSysDictIdEnd;
    int32_t adjustment = 0;
    if (!system ||
        !pair_model_->find_word(next, item_heads_[pos], item_head_hashes_[pos], &adjustment)) {
      if (pos >= own_num)
        continue;
      if (system) {
        // Its hanzi pair could not bring it into a full row.
        if (row.mtrx_nd_num == kPairRowNodes &&
            own + lowest_backoff >= nodes[kPairRowNodes - 1].score)
          continue;
        adjustment = next.backoff + pair_model_->hanzi_adjustment(next, item_first_hanzi_[pos]);
      }
    }
    const float score = own + adjustment;
    // Most items meet a full row of better nodes: refused without the call.
    if (row.mtrx_nd_num == kPairRowNodes && nodes[kPairRowNodes - 1].score <= score)
      continue;
    insert_recombined(row, item.id, score, mtrx_nd, dmi_fr, res_row);
  }
  return true;
}

void MatrixSearch::find_item_heads() {
  item_heads_found_ = true;
  const size_t tried = std::min<size_t>(ext_num_, items_tried_);
  for (size_t pos = 0; pos < tried; ++pos) {
    item_heads_[pos] = pair_model_->head_of(ext_items_[pos].id);
    item_head_hashes_[pos] = PairModel::word_hash(item_heads_[pos]);
  }
  // Only a row's worth of items ever back off to their hanzi pair.
  for (size_t pos = 0; pos < std::min<size_t>(tried, kPairRowNodes); ++pos)
    item_first_hanzi_[pos] = pair_model_->first_hanzi_of(ext_items_[pos].id);
}

void MatrixSearch::insert_recombined(MatrixRow &row, LemmaIdType id, float score, MatrixNode *from,
                                     uint16_t dmi_fr, uint16_t res_row) {
  MatrixNode *nodes = mtrx_nd_pool_ + row.mtrx_nd_pos;
  uint16_t num = row.mtrx_nd_num;
  // Refused by a full row of better nodes, which holds any node of the same
  // lemma at a cost no higher.
  if (num == kPairRowNodes && nodes[num - 1].score <= score)
    return;
  for (uint16_t k = 0; k < num; ++k) {
    if (nodes[k].id != id)
      continue;
    if (nodes[k].score <= score)
      return;
    std::copy(nodes + k + 1, nodes + num, nodes + k);
    --num;
    break;
  }
  // A full row drops its worst node; an equal score goes after.
  uint16_t slot = num < kPairRowNodes ? num : num - 1;
  while (slot > 0 && nodes[slot - 1].score > score) {
    nodes[slot] = nodes[slot - 1];
    --slot;
  }
  MatrixNode &node = nodes[slot];
  node.id = id;
  node.score = score;
  node.from = from;
  node.dmi_fr = dmi_fr;
  node.step = res_row;
  row.mtrx_nd_num = num < kPairRowNodes ? num + 1 : num;
}

}  // namespace ime_pinyin
