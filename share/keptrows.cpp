// SPDX-License-Identifier: MIT
#include "keptrows.h"

#include <algorithm>

namespace ime_pinyin {

bool KeptRows::unchanged(const DictPair &dicts) const {
  for (size_t d = 0; d < kDictNum; ++d) {
    if (nullptr != dicts.dicts[d] && !dicts.dicts[d]->unchanged_since(begun_[d]))
      return false;
  }
  return true;
}

uint32_t KeptRows::take_back(const char *kept_letters, const char *py, uint32_t n,
                             const DictPair &dicts) {
  uint32_t p = 0;
  if (unchanged(dicts))
    p = shared_letters(py, kept_letters, std::min(rows_, n));
  for (size_t d = 0; d < kDictNum; ++d) {
    AtomDictBase *dict = dicts.dicts[d];
    if (nullptr == dict)
      continue;
    if (0 != p)
      dict->restore_milestones(row_state_[p][d]);
    begun_[d] = dict->snapshot();
  }
  // The rows after p are about to be decoded again; an engine failure
  // before finish leaves none.
  rows_ = 0;
  recording_ = true;
  return p;
}

void KeptRows::finish(uint32_t row_num, const DictPair &dicts) {
  if (recording_ && unchanged(dicts))
    rows_ = row_num;
  recording_ = false;
}

}  // namespace ime_pinyin
