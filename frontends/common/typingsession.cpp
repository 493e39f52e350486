// SPDX-License-Identifier: MIT
#include "typingsession.h"

Morvane::ComposeInArg TypingSession::request() const {
  Morvane::ComposeInArg in;
  in.imeType = 1;
  in.pageCandsSize = page_size_;
  return in;
}

bool TypingSession::run(Call call, Morvane::ComposeInArg in) {
  Morvane::CompositionOutArg out;
  Morvane::Error err;
  if (!call(in, out, err)) {
    error_ = err.getMsg();
    return false;
  }
  state_ = out;
  return true;
}

bool TypingSession::set_open_letters(const QString &letters) {
  Morvane::ComposeInArg in = request();
  in.spelling = letters;
  return run(Morvane::SetOpenSpelling, in);
}

bool TypingSession::pick(int index) {
  Morvane::ComposeInArg in = request();
  in.candIndex = index;
  return run(Morvane::PickCandidate, in);
}

bool TypingSession::undo() {
  return run(Morvane::UndoPick, request());
}

bool TypingSession::commit_early() {
  return run(Morvane::CommitComposition, request());
}

bool TypingSession::cancel() {
  return run(Morvane::CancelComposition, request());
}

bool TypingSession::show_page(int page_index) {
  Morvane::ComposeInArg in = request();
  in.pageIndex = page_index;
  return run(Morvane::GetComposition, in);
}

int TypingSession::index_of_slot(int slot) const {
  if (slot < 0 || slot >= state_.page.currCandsSize)
    return -1;
  return state_.page.currPageIndex * page_size_ + slot;
}
