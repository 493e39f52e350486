// SPDX-License-Identifier: MIT
#include "candidatewindow.h"

// Keeps the letters, the candidate page and the committed text in step: an edit changes letters_
// first and then calls search(), which refills result_ and error_ from the engine. Picking or
// committing moves text into committed_ and empties the letters, so the search that follows just
// clears the page.
bool CandidateWindow::is_letter(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '\'';
}

void CandidateWindow::type_letter(char letter) {
  letters_.append(QLatin1Char(letter));
  search(0);
}

void CandidateWindow::backspace() {
  if (letters_.isEmpty())
    return;
  letters_.chop(1);
  search(0);
}

void CandidateWindow::page_forward() {
  // The index is 0-based: with 3 pages, index 2 is the last, as 2 + 1 < 3 fails.
  if (result_.currPageIndex + 1 < result_.totalPagesSize)
    search(result_.currPageIndex + 1);
}

void CandidateWindow::page_back() {
  if (result_.currPageIndex > 0)
    search(result_.currPageIndex - 1);
}

void CandidateWindow::pick(int slot) {
  if (slot < 0 || slot >= result_.candidates.size())
    return;
  // The candidate is taken before search(0), which clears the result it comes from.
  committed_.append(result_.candidates.at(slot));
  letters_.clear();
  search(0);
}

void CandidateWindow::commit_letters() {
  committed_.append(letters_);
  letters_.clear();
  search(0);
}

QString CandidateWindow::take_committed() {
  QString text = committed_;
  committed_.clear();
  return text;
}

void CandidateWindow::search(int page_index) {
  error_.clear();
  if (letters_.isEmpty()) {
    result_.clear();
    return;
  }
  if (!engine_.search(letters_, page_index, &result_, &error_))
    result_.clear();
}
