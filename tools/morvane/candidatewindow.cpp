// SPDX-License-Identifier: MIT
#include "candidatewindow.h"

// Turns key actions into requests to the library's composition calls and keeps the latest answer.
// Requests start from compose_request and go through run, which replaces state_ on success or
// stores the message on failure. The other methods read state_ to decide what to send next, while
// committed text gathers in committed_ until take_committed empties it.
bool CandidateWindow::is_letter(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '\'';
}

QString CandidateWindow::letters() const {
  if (state_.fixedText.isEmpty())
    return state_.openSpelling;
  return state_.fixedText + QLatin1Char(' ') + state_.openSpelling;
}

void CandidateWindow::type_letter(char letter) {
  Morvane::ComposeInArg in = engine_.compose_request(0);
  in.spelling = state_.openSpelling + QLatin1Char(letter);
  run(Morvane::SetOpenSpelling, in);
}

void CandidateWindow::backspace() {
  if (just_picked_ || (state_.openSpelling.isEmpty() && state_.pickCount > 0)) {
    run(Morvane::UndoPick, engine_.compose_request(0));
    return;
  }
  if (state_.openSpelling.isEmpty())
    return;
  Morvane::ComposeInArg in = engine_.compose_request(0);
  in.spelling = state_.openSpelling.left(state_.openSpelling.size() - 1);
  // With no pick left to keep, losing the last letter cancels the composition; after a pick, an
  // empty spelling is sent instead.
  if (in.spelling.isEmpty() && state_.pickCount == 0)
    run(Morvane::CancelComposition, in);
  else
    run(Morvane::SetOpenSpelling, in);
}

void CandidateWindow::page_forward() {
  const Morvane::SearchOutArg &page = state_.page;
  // Page indexes are 0-based: with 3 pages, index 2 is the last and sends nothing.
  if (page.currPageIndex + 1 < page.totalPagesSize)
    run(Morvane::GetComposition, engine_.compose_request(page.currPageIndex + 1));
}

void CandidateWindow::page_back() {
  const Morvane::SearchOutArg &page = state_.page;
  if (page.currPageIndex > 0)
    run(Morvane::GetComposition, engine_.compose_request(page.currPageIndex - 1));
}

void CandidateWindow::pick(int slot) {
  const Morvane::SearchOutArg &page = state_.page;
  if (slot < 0 || slot >= page.candidates.size())
    return;
  Morvane::ComposeInArg in = engine_.compose_request(0);
  // The engine counts candidates across pages: slot 3 of page index 2, at 10 per page, is 23.
  in.candIndex = page.currPageIndex * engine_.page_size() + slot;
  run(Morvane::PickCandidate, in);
  // Set after run, which clears the flag; a failed pick, or one that ends the composition, leaves
  // it false.
  just_picked_ = error_.isEmpty() && composing();
}

void CandidateWindow::commit_first() {
  if (composing())
    run(Morvane::CommitComposition, engine_.compose_request(0));
}

void CandidateWindow::commit_letters() {
  // Copied first, because run replaces state_ with the answer to the cancel.
  const QString typed = state_.typedSpelling;
  run(Morvane::CancelComposition, engine_.compose_request(0));
  committed_.append(typed);
}

QString CandidateWindow::take_committed() {
  QString text = committed_;
  committed_.clear();
  return text;
}

void CandidateWindow::run(TypingCall call, Morvane::ComposeInArg in) {
  just_picked_ = false;
  Morvane::Error err;
  Morvane::CompositionOutArg answer;
  // A failed call leaves state_ and committed_ as they were, so the window still shows the
  // composition beside the message.
  if (!call(in, answer, err)) {
    error_ = err.getMsg();
    return;
  }
  error_.clear();
  state_ = answer;
  committed_.append(state_.committedText);
}
