// SPDX-License-Identifier: MIT
#include "stepcache.h"

#include <cstdlib>

namespace ime_pinyin {

static_assert(StepCache::kEntries == size_t{1} << 12, "slot_of keeps the top 12 bits of the hash");

StepCache::~StepCache() {
  std::free(entries_);
}

StepCache::Entry *StepCache::slot(uint64_t key) {
  // Zeroed pages: every slot starts empty, and untouched ones cost nothing.
  if (nullptr == entries_)
    entries_ = static_cast<Entry *>(std::calloc(kEntries, sizeof(Entry)));
  if (nullptr == entries_)
    return nullptr;
  Entry &entry = entries_[slot_of(key)];
  entry.key = 0;
  return &entry;
}

void StepCache::clear() {
  if (nullptr == entries_)
    return;
  for (size_t i = 0; i < kEntries; ++i)
    entries_[i].key = 0;
}

}  // namespace ime_pinyin
