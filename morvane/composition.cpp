// SPDX-License-Identifier: MIT
#include "composition.h"

#include <QByteArray>

#include "dictdef.h"
#include "pinyinsearch.h"
#include "spellingparser.h"

namespace Morvane {
namespace internal {
namespace {

constexpr uint16_t kMaxSpellings = ime_pinyin::kMaxRowNum;

SearchInArg search_request(const QString &letters, const PageRequest &page) {
  SearchInArg request;
  request.imeType = 1;
  request.pageCandsSize = page.size;
  request.pageIndex = page.index;
  request.spelling = letters;
  return request;
}

// Where each spelling of the decoded letters begins, and last where the
// decoded letters end.
std::vector<int> spelling_starts(const QString &decoded) {
  const QByteArray bytes = decoded.toLatin1();
  uint16_t ids[kMaxSpellings];
  uint16_t starts[kMaxSpellings + 1];
  bool last_is_pre = false;
  ime_pinyin::SpellingParser parser;
  const uint16_t count = parser.parse(bytes.constData(), static_cast<uint16_t>(bytes.size()), ids,
                                      starts, kMaxSpellings, last_is_pre);
  std::vector<int> result(starts, starts + count);
  result.push_back(bytes.size());
  return result;
}

}  // namespace

Composition &composition() {
  static Composition the_composition;
  return the_composition;
}

QString Composition::fixed_text() const {
  QString text;
  for (const Part &part : picks_)
    text += part.text;
  return text;
}

void Composition::answer(const PageRequest &page, CompositionOutArg *out) {
  out->clear();
  if (!open_.isEmpty())
    run_pinyin_search(search_request(open_, page), out->page);
  out->page.srcSpelling = open_;
  out->page.currCandsSize = out->page.candidates.size();
  out->fixedText = fixed_text();
  out->openSpelling = open_;
  QString typed;
  for (const Part &part : picks_)
    typed += part.letters;
  out->typedSpelling = typed + open_;
  out->pickCount = static_cast<qint32>(picks_.size());
  if (open_.isEmpty())
    return;
  const int decoded = static_cast<int>(decoded_length());
  const std::vector<int> starts = spelling_starts(open_.left(decoded));
  for (size_t k = 0; k + 1 < starts.size(); ++k)
    out->openSyllables.append(open_.mid(starts[k], starts[k + 1] - starts[k]));
  if (decoded < open_.size())
    out->openSyllables.append(open_.mid(decoded));
}

void Composition::answer_predictions(const PageRequest &page, CompositionOutArg *out) {
  out->clear();
  out->isPrediction = true;
  SearchOutArg &list = out->page;
  list.totalCandsSize = static_cast<quint32>(predictions_.size());
  list.currPageIndex = page.index < 0 ? 0 : page.index;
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

void Composition::commit_parts(const std::vector<Part> &parts, const PageRequest &page,
                               CompositionOutArg *out) {
  QString text;
  for (const Part &part : parts)
    text += part.text;
  picks_.clear();
  open_.clear();
  searched_ = false;
  predicting_ = true;
  history_ = text;
  predictions_.clear();
  answer_predictions(page, out);
  out->committedText = text;
}

bool Composition::set_open(const QString &letters, const PageRequest &page, CompositionOutArg *out,
                           QString *message) {
  Q_UNUSED(message);
  const QString old_open = open_;
  open_ = letters;
  try {
    answer(page, out);
  } catch (...) {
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
  SearchOutArg list;
  run_pinyin_search(search_request(open_, PageRequest()), list);
  if (index < 0 || static_cast<quint32>(index) >= list.totalCandsSize) {
    *message = QStringLiteral("candidate %1 out of range: %2 candidates")
                   .arg(index)
                   .arg(list.totalCandsSize);
    return false;
  }
  const QString text = fetch_candidate(index);
  const int decoded = static_cast<int>(decoded_length());
  int covered = decoded;
  if (index > 0) {
    const std::vector<int> starts = spelling_starts(open_.left(decoded));
    const size_t spellings = static_cast<size_t>(text.size());
    covered = spellings + 1 < starts.size() ? starts[spellings] : decoded;
  }
  Part part{text, open_.left(covered)};
  if (covered >= open_.size()) {
    std::vector<Part> parts = picks_;
    parts.push_back(part);
    commit_parts(parts, page, out);
    return true;
  }
  const QString old_open = open_;
  picks_.push_back(part);
  open_ = open_.mid(covered);
  try {
    answer(page, out);
  } catch (...) {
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
  const Part last = picks_.back();
  const QString old_open = open_;
  picks_.pop_back();
  open_ = last.letters + open_;
  try {
    answer(page, out);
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
  std::vector<Part> parts = picks_;
  // The first candidate of what is open, again and again for the letters
  // the decoder did not take; letters that convert to nothing stay letters.
  QString rest = open_;
  while (!rest.isEmpty()) {
    SearchOutArg list;
    run_pinyin_search(search_request(rest, PageRequest()), list);
    const int decoded = static_cast<int>(decoded_length());
    if (list.totalCandsSize == 0 || decoded == 0) {
      parts.push_back({rest, rest});
      break;
    }
    parts.push_back({fetch_candidate(0), rest.left(decoded)});
    rest = rest.mid(decoded);
  }
  commit_parts(parts, page, out);
  return true;
}

void Composition::cancel(CompositionOutArg *out) {
  reset();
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
  if (!history.isEmpty()) {
    history_ = history;
    predictions_.clear();
  }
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
  const QString text = predictions_.at(index);
  commit_parts({Part{text, QString()}}, page, out);
  return true;
}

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
