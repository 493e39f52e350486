// SPDX-License-Identifier: MIT
#include "composition.h"

#include "decoderfront.h"
#include "dictdef.h"
#include "pinyinsearch.h"
#include "prediction.h"
#include "userdict.h"
#include "writeback.h"

namespace Morvane {
namespace internal {
namespace {

using ime_pinyin::LemmaIdType;

// Sizes the id, start and lemma arrays that the decoder fills; the same number goes with each call
// as the limit it may write.
constexpr uint32_t kMaxSpellings = ime_pinyin::kMaxRowNum;
// How often a learned text is raised, at most, to come first for its letters.
constexpr int kMaxBoosts = 10;

// A default PageRequest (size 0) serves callers that want the candidate count and the decoder's
// state, not a page of texts.
SearchInArg search_request(const QString &letters, const PageRequest &page) {
  SearchInArg request;
  request.imeType = 1;
  request.pageCandsSize = page.size;
  request.pageIndex = page.index;
  request.spelling = letters;
  return request;
}

// The spellings of the best path of the last search.
struct PathSpellings {
  uint16_t ids[kMaxSpellings] = {};
  // Spelling k covers letters starts[k] up to starts[k + 1], so the array needs one entry more
  // than ids: "nihao" read as two spellings gives 0, 2, 5.
  uint16_t starts[kMaxSpellings + 1] = {};
  uint32_t count = 0;
};

// Reads whatever the decoder searched last, so call it right after the search it is meant to
// describe. Without a decoder the count is 0.
PathSpellings last_path() {
  PathSpellings path;
  path.count = ime_pinyin::decoder_path_spellings(path.ids, path.starts, kMaxSpellings);
  return path;
}

}  // namespace

Composition &composition() {
  static Composition the_composition;
  return the_composition;
}

QString Composition::fixed_text() const {
  QString text;
  for (const CommitPart &part : picks_)
    text += part.text;
  return text;
}

// Writes only *out and the decoder's search, no member. Callers therefore change open_ and picks_
// first and put them back themselves if the search throws.
void Composition::answer(const PageRequest &page, CompositionOutArg *out) {
  out->clear();
  if (!open_.isEmpty())
    run_pinyin_search(search_request(open_, page), out->page);
  out->page.srcSpelling = open_;
  out->page.currCandsSize = out->page.candidates.size();
  out->fixedText = fixed_text();
  out->openSpelling = open_;
  QString typed;
  for (const CommitPart &part : picks_)
    typed += part.letters;
  out->typedSpelling = typed + open_;
  out->pickCount = static_cast<qint32>(picks_.size());
  // With no open letters nothing was searched above, and the decoder's path would still describe
  // an earlier search.
  if (open_.isEmpty())
    return;
  const PathSpellings path = last_path();
  int end = 0;
  for (uint32_t k = 0; k < path.count; ++k) {
    end = path.starts[k + 1];
    out->openSyllables.append(open_.mid(path.starts[k], end - path.starts[k]));
  }
  // Letters beyond the path become one last piece, so the pieces joined give open_ again. With
  // starts 0, 2, 5 and six open letters, the sixth stands alone.
  if (end < open_.size())
    out->openSyllables.append(open_.mid(end));
}

// The decoder must still hold the search of these same letters: the text, the path and the lemmas
// are all read from it.
CommitPart Composition::part_of_candidate(qint32 index, const QString &letters) {
  CommitPart part;
  part.text = fetch_candidate(index);
  const PathSpellings path = last_path();
  LemmaIdType ids[kMaxSpellings];
  uint16_t ends[kMaxSpellings];
  const uint32_t lemmas =
      ime_pinyin::decoder_candidate_lemmas(static_cast<uint32_t>(index), ids, ends, kMaxSpellings);
  // The ends count path spellings from the start of the path, so the last lemma's end is the
  // number of spellings the whole candidate covers.
  const uint16_t covered = lemmas == 0 ? 0 : ends[lemmas - 1];
  // Turns spellings into letters: with starts 0, 2, 5 a candidate covering one spelling takes 2
  // letters of "nihao" and leaves "hao". An end beyond the path has no start to look up, so the
  // decoded length is used.
  part.letters = letters.left(covered <= path.count ? path.starts[covered]
                                                    : static_cast<int>(decoded_length()));
  part.picked_lemma = index > 0;
  part.candidate = index;
  uint16_t begin = 0;
  // Each lemma owns the path spellings from begin to its end: ends 2 and 3 give the first lemma
  // spellings 0 and 1, and the second spelling 2. The ids are copied to splids because the lookup
  // overwrites them with full ids.
  for (uint32_t k = 0; k < lemmas && ends[k] <= path.count; ++k) {
    uint16_t splids[ime_pinyin::kMaxLemmaLen];
    const uint16_t n = static_cast<uint16_t>(ends[k] - begin);
    if (n > ime_pinyin::kMaxLemmaLen)
      break;
    std::copy(path.ids + begin, path.ids + ends[k], splids);
    if (ime_pinyin::decoder_lemma_spellings(ids[k], splids, n) != n)
      break;
    part.lemmas.push_back(ids[k]);
    part.splids.insert(part.splids.end(), splids, splids + n);
    begin = ends[k];
  }
  // Learning needs one spelling id for each unit of text. If the loop stopped early, say after two
  // spellings of a three-unit text, the lemmas would describe only part of it, so both lists go
  // and just text and letters remain.
  if (part.splids.size() != static_cast<size_t>(part.text.size())) {
    part.lemmas.clear();
    part.splids.clear();
  }
  return part;
}

// Pages through predictions_ without touching the decoder. A page out of range answers with index
// 0 and no candidates, but with the totals filled in.
void Composition::answer_predictions(const PageRequest &page, CompositionOutArg *out) {
  out->clear();
  out->isPrediction = true;
  SearchOutArg &list = out->page;
  list.totalCandsSize = static_cast<quint32>(predictions_.size());
  list.currPageIndex = page.index < 0 ? 0 : page.index;
  // Must come before the page table: a negative size cast to unsigned would become a huge page,
  // and a size of 0 has no pages.
  if (page.size <= 0) {
    list.currPageIndex = 0;
    return;
  }
  const PageTable pages(list.totalCandsSize, static_cast<quint32>(page.size));
  list.totalPagesSize = pages.size();
  if (pages.size() == 0 || list.currPageIndex >= pages.size()) {
    list.currPageIndex = 0;
    return;
  }
  const PageSpan span = pages.at(static_cast<quint32>(list.currPageIndex));
  list.candidates = predictions_.mid(span.first, span.count);
  list.currCandsSize = list.candidates.size();
}

void Composition::bring_to_front(const std::vector<LemmaIdType> &ids, const QString &text,
                                 const QString &letters) {
  Learner learner(ime_pinyin::decoder_system_dict(), ime_pinyin::decoder_user_dict());
  // Each round searches again because a boost shows its effect only in a new ranking. It ends when
  // the text leads, when no lemma rises, or after kMaxBoosts rounds.
  for (int boosts = 0; boosts < kMaxBoosts; ++boosts) {
    SearchOutArg list;
    run_pinyin_search(search_request(letters, PageRequest{1, 0}), list);
    if (list.candidates.value(0) == text)
      return;
    bool raised = false;
    // The call to boost stands left of the || so that each lemma is raised in every round; the
    // other way round, the first success would skip the rest.
    for (const LemmaIdType id : ids)
      raised = learner.boost(id) || raised;
    if (!raised)
      return;
  }
}

void Composition::commit_parts(const std::vector<CommitPart> &parts, const PageRequest &page,
                               CompositionOutArg *out) {
  QString text;
  QString letters;
  for (const CommitPart &part : parts) {
    text += part.text;
    letters += part.letters;
  }
  // Parts must not be picks_ itself, which is emptied here; pick() and commit() pass a copy.
  picks_.clear();
  open_.clear();
  searched_ = false;
  predicting_ = true;
  // Kept so that a later predict() with an empty history goes on from this text.
  history_ = text;
  Learner learner(ime_pinyin::decoder_system_dict(), ime_pinyin::decoder_user_dict());
  const std::vector<LemmaIdType> learned = learner.learn(parts);
  if (!learned.empty())
    bring_to_front(learned, text, letters);
  const ime_pinyin::UserDict *user = ime_pinyin::decoder_user_dict();
  if (user != nullptr && user->state() > ime_pinyin::kUserDictClean)
    note_learning_change();
  predictions_ = predict_following(text);
  answer_predictions(page, out);
  // Set last, since answer_predictions() clears *out.
  out->committedText = text;
}

bool Composition::set_open(const QString &letters, const PageRequest &page, CompositionOutArg *out,
                           QString *) {
  const QString old_open = open_;
  open_ = letters;
  try {
    answer(page, out);
  } catch (...) {
    // The failed search replaced the one of the old letters in the decoder, so picking is refused
    // until a search succeeds again.
    open_ = old_open;
    searched_ = false;
    throw;
  }
  searched_ = true;
  predicting_ = false;
  return true;
}

bool Composition::pick(qint32 index, const PageRequest &page, CompositionOutArg *out,
                       QString *message) {
  if (predicting_)
    return pick_prediction(index, page, out, message);
  if (!searched_ || open_.isEmpty()) {
    *message = QStringLiteral("no candidates to pick: search letters first");
    return false;
  }
  // Makes sure the decoder holds the candidates of open_ before part_of_candidate() reads them,
  // and gives the range for index.
  const quint32 total = search_unless_held(search_request(open_, PageRequest()));
  if (index < 0 || static_cast<quint32>(index) >= total) {
    *message = QStringLiteral("candidate %1 out of range: %2 candidates").arg(index).arg(total);
    return false;
  }
  const CommitPart part = part_of_candidate(index, open_);
  // Such a pick would add text while leaving the open letters as they were.
  if (part.letters.isEmpty()) {
    *message = QStringLiteral("candidate %1 covers no letter").arg(index);
    return false;
  }
  // Nothing would stay open, so the pick ends the composition: the earlier picks and this one are
  // committed together.
  if (part.letters.size() >= open_.size()) {
    std::vector<CommitPart> parts = picks_;
    parts.push_back(part);
    commit_parts(parts, page, out);
    return true;
  }
  // The decoder holds the search of open_, which an undo searches again.
  ime_pinyin::decoder_save_rows();
  const QString old_open = open_;
  picks_.push_back(part);
  open_ = open_.mid(part.letters.size());
  try {
    answer(page, out);
  } catch (...) {
    // searched_ can stay true here: the next pick goes through search_unless_held() before it
    // reads a candidate.
    picks_.pop_back();
    open_ = old_open;
    throw;
  }
  return true;
}

bool Composition::undo(const PageRequest &page, CompositionOutArg *out, QString *message) {
  if (picks_.empty()) {
    *message = QStringLiteral("no pick to undo");
    return false;
  }
  // A copy, because pop_back() destroys the element and the rollback below needs it.
  const CommitPart last = picks_.back();
  const QString old_open = open_;
  picks_.pop_back();
  open_ = last.letters + open_;
  // The page the pick was made from, whatever page the host asks for.
  PageRequest picked_from = page;
  // Candidate 7 with pages of 5 was on page 1. A size of 0 or less would not divide, so it maps to
  // page 0.
  picked_from.index = page.size > 0 ? last.candidate / page.size : 0;
  try {
    // The rows of the search before the pick, when it left some for these
    // letters: the search of the letters after the pick came in between.
    ime_pinyin::decoder_restore_rows();
    answer(picked_from, out);
  } catch (...) {
    picks_.push_back(last);
    open_ = old_open;
    throw;
  }
  searched_ = true;
  return true;
}

bool Composition::commit(const PageRequest &page, CompositionOutArg *out, QString *message) {
  if (picks_.empty() && open_.isEmpty()) {
    *message = QStringLiteral("nothing to commit");
    return false;
  }
  // Parts and rest are locals, so a search that throws in the loop leaves the picks and open
  // letters untouched.
  std::vector<CommitPart> parts = picks_;
  // The first candidate of what is open, again and again for the letters
  // the decoder did not take; letters that convert to nothing stay letters.
  QString rest = open_;
  while (!rest.isEmpty()) {
    CommitPart part;
    if (search_unless_held(search_request(rest, PageRequest())) > 0)
      part = part_of_candidate(0, rest);
    // Guarantees that each turn takes at least one letter, without which the loop would not end.
    // The part is built afresh so that no text or lemma of the unusable candidate remains.
    if (part.letters.isEmpty()) {
      part = CommitPart();
      part.text = rest;
      part.letters = rest;
    }
    parts.push_back(part);
    rest = rest.mid(part.letters.size());
  }
  commit_parts(parts, page, out);
  return true;
}

// Unlike reset(), keeps history_, so predictions can still follow the last committed text.
void Composition::cancel(CompositionOutArg *out) {
  picks_.clear();
  open_.clear();
  searched_ = false;
  predicting_ = false;
  predictions_.clear();
  out->clear();
}

void Composition::show(const PageRequest &page, CompositionOutArg *out) {
  if (predicting_)
    answer_predictions(page, out);
  else
    answer(page, out);
}

bool Composition::predict(const QString &history, const PageRequest &page, CompositionOutArg *out,
                          QString *message) {
  if (!open_.isEmpty() || !picks_.empty()) {
    *message = QStringLiteral("no predictions while letters are open");
    return false;
  }
  // An empty history means the one already held, normally the last commit.
  if (!history.isEmpty())
    history_ = history;
  predictions_ = predict_following(history_);
  predicting_ = true;
  answer_predictions(page, out);
  return true;
}

bool Composition::pick_prediction(qint32 index, const PageRequest &page, CompositionOutArg *out,
                                  QString *message) {
  if (!predicting_ || index < 0 || index >= predictions_.size()) {
    *message = QStringLiteral("prediction %1 out of range: %2 predictions")
                   .arg(index)
                   .arg(predicting_ ? predictions_.size() : 0);
    return false;
  }
  // Carries text only, with no letters, lemmas or spelling ids. The commit then predicts from this
  // text, so predictions can be picked one after another.
  CommitPart part;
  part.text = predictions_.at(index);
  commit_parts({part}, page, out);
  return true;
}

bool Composition::holds_picks() const {
  return !picks_.empty();
}

// Destroy() calls this before it closes the decoder, because picks hold lemma ids that mean
// something only with the dictionaries now loaded.
void Composition::reset() {
  picks_.clear();
  open_.clear();
  searched_ = false;
  predicting_ = false;
  history_.clear();
  predictions_.clear();
}

}  // namespace internal
}  // namespace Morvane
