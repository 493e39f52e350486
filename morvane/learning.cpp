// SPDX-License-Identifier: MIT
#include "learning.h"

#include <algorithm>
#include <utility>

#include "atomdictbase.h"
#include "userdict.h"

namespace Morvane {
namespace internal {
namespace {

using ime_pinyin::char16;
using ime_pinyin::LemmaIdType;

// The frequency a learned lemma starts with, and what each later pick adds.
constexpr uint16_t kLearnedCount = 64;
constexpr int16_t kPickRaise = 64;
constexpr int kMaxLemmaHanzi = static_cast<int>(ime_pinyin::kMaxLemmaLen);
// User lemmas removed at most to make room for one new lemma.
constexpr int kMaxEvictions = 8;
// Lemmas looked up to tell whether a text is a system lemma.
constexpr size_t kLookupItems = 256;

bool is_user_lemma(LemmaIdType id) {
  return id >= ime_pinyin::kUserDictIdStart && id <= ime_pinyin::kUserDictIdEnd;
}

std::vector<char16> units_of(const QString &text) {
  return std::vector<char16>(text.utf16(), text.utf16() + text.size());
}

bool has_spellings(const CommitPart &part) {
  return !part.splids.empty() && part.splids.size() == static_cast<size_t>(part.text.size());
}

// Runs [begin, end) of consecutive parts of at most kMaxLemmaLen hanzi,
// longest first from the left (the whole text when it fits), except that a
// last run of one hanzi takes the last part of the run before it, since one
// hanzi alone is not learned. A part longer than a lemma (a sentence the
// decoder made) is in no run.
std::vector<std::pair<size_t, size_t>> runs_of(const std::vector<CommitPart> &parts) {
  std::vector<std::pair<size_t, size_t>> runs;
  size_t begin = 0;
  while (begin < parts.size()) {
    size_t end = begin;
    int length = 0;
    while (end < parts.size() && length + parts[end].text.size() <= kMaxLemmaHanzi)
      length += parts[end++].text.size();
    if (end == begin) {
      ++begin;
      continue;
    }
    runs.emplace_back(begin, end);
    begin = end;
  }
  if (runs.size() >= 2) {
    std::pair<size_t, size_t> &last = runs.back();
    std::pair<size_t, size_t> &before = runs[runs.size() - 2];
    if (last.second - last.first == 1 && parts[last.first].text.size() == 1 &&
        before.second - before.first >= 2 && before.second == last.first) {
      --before.second;
      --last.first;
    }
  }
  return runs;
}

}  // namespace

std::vector<LemmaIdType> Learner::learn(const std::vector<CommitPart> &parts) {
  std::vector<LemmaIdType> learned;
  if (user_ == nullptr)
    return learned;
  for (const CommitPart &part : parts) {
    if (part.picked_lemma)
      raise_picked(part);
  }
  std::vector<Lemma> runs;
  for (const std::pair<size_t, size_t> &run : runs_of(parts)) {
    Lemma lemma;
    if (learn_run(parts, run.first, run.second, &lemma))
      runs.push_back(lemma);
  }
  // Ids are read at the end: making room renumbers the user lemmas.
  for (const Lemma &lemma : runs) {
    const LemmaIdType id = user_->find_lemma_id(lemma.text.data(), lemma.splids.data(),
                                                static_cast<uint16_t>(lemma.text.size()));
    if (id != 0)
      learned.push_back(id);
  }
  return learned;
}

bool Learner::learn_run(const std::vector<CommitPart> &parts, size_t begin, size_t end,
                        Lemma *lemma) {
  for (size_t k = begin; k < end; ++k) {
    if (!has_spellings(parts[k]))
      return false;
    const std::vector<char16> units = units_of(parts[k].text);
    lemma->text.insert(lemma->text.end(), units.begin(), units.end());
    lemma->splids.insert(lemma->splids.end(), parts[k].splids.begin(), parts[k].splids.end());
  }
  if (lemma->text.size() < 2)
    return false;
  // One lemma that either dictionary holds is a user lemma only when picked.
  if (end - begin == 1 && is_single_lemma(lemma->text, lemma->splids))
    return true;
  return add_or_raise(lemma->text, lemma->splids) != 0;
}

bool Learner::boost(LemmaIdType id) {
  for (uint32_t position = 0;; ++position) {
    ime_pinyin::UserDictEntry entry;
    if (!user_->entry_at(position, &entry))
      return false;
    if (entry.id != id)
      continue;
    if (entry.frequency >= ime_pinyin::kUserDictMaxFreq)
      return false;
    const int32_t room = ime_pinyin::kUserDictMaxFreq - entry.frequency;
    const int16_t delta = static_cast<int16_t>(std::min<int32_t>({entry.frequency, room, 32767}));
    return user_->update_lemma(id, delta, true) != 0;
  }
}

void Learner::raise_picked(const CommitPart &part) {
  if (part.lemmas.size() != 1)
    return;
  const LemmaIdType id = part.lemmas.front();
  if (is_user_lemma(id)) {
    user_->update_lemma(id, kPickRaise, true);
    return;
  }
  if (part.text.size() >= 2 && has_spellings(part))
    add_or_raise(units_of(part.text), part.splids);
}

LemmaIdType Learner::add_or_raise(const std::vector<char16> &text,
                                  const std::vector<uint16_t> &splids) {
  const uint16_t n = static_cast<uint16_t>(text.size());
  const LemmaIdType known = user_->find_lemma_id(text.data(), splids.data(), n);
  if (known != 0)
    return user_->update_lemma(known, kPickRaise, true);
  for (int evicted = 0; user_->full_for(n) && evicted < kMaxEvictions; ++evicted) {
    if (!evict_least_recent())
      break;
  }
  return user_->add_lemma(text.data(), splids.data(), n, kLearnedCount);
}

bool Learner::evict_least_recent() {
  bool found = false;
  ime_pinyin::UserDictEntry oldest = {};
  ime_pinyin::UserDictEntry entry;
  for (uint32_t position = 0; user_->entry_at(position, &entry); ++position) {
    if (entry.removed)
      continue;
    if (!found || entry.week < oldest.week ||
        (entry.week == oldest.week &&
         (entry.frequency < oldest.frequency ||
          (entry.frequency == oldest.frequency && entry.id < oldest.id)))) {
      oldest = entry;
      found = true;
    }
  }
  return found && user_->remove_lemma(oldest.id) && user_->drop_removed();
}

bool Learner::is_single_lemma(const std::vector<char16> &text,
                              const std::vector<uint16_t> &splids) {
  const uint16_t n = static_cast<uint16_t>(text.size());
  if (user_->find_lemma_id(text.data(), splids.data(), n) != 0)
    return true;
  if (system_ == nullptr)
    return false;
  ime_pinyin::LpiItem items[kLookupItems];
  const size_t found = system_->lookup_lemmas(splids.data(), n, items, kLookupItems);
  for (size_t i = 0; i < found; ++i) {
    char16 lemma[ime_pinyin::kMaxLemmaLen + 1];
    if (system_->lemma_string(items[i].id, lemma, ime_pinyin::kMaxLemmaLen + 1) == n &&
        std::equal(text.begin(), text.end(), lemma))
      return true;
  }
  return false;
}

}  // namespace internal
}  // namespace Morvane
