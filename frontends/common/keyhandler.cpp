// SPDX-License-Identifier: MIT
#include "keyhandler.h"

namespace {

bool is_lower(char ch) {
  return ch >= 'a' && ch <= 'z';
}
bool is_upper(char ch) {
  return ch >= 'A' && ch <= 'Z';
}
bool is_digit(char ch) {
  return ch >= '0' && ch <= '9';
}

// The page slot of a digit key: 1 to 9 are the first nine, 0 the tenth.
int slot_of_digit(char ch) {
  return ch == '0' ? 9 : ch - '1';
}

// The page move of a key: -1 back, 1 forward, 0 for a key that does not page.
int page_move(const Key &key) {
  switch (key.kind) {
    case KeyKind::PageUp:
    case KeyKind::Left:
    case KeyKind::Up:
      return -1;
    case KeyKind::PageDown:
    case KeyKind::Right:
    case KeyKind::Down:
      return 1;
    case KeyKind::Character:
      return key.ch == '-' ? -1 : key.ch == '=' ? 1 : 0;
    default:
      return 0;
  }
}

}  // namespace

QString candidate_label(int slot) {
  return QString::number((slot + 1) % 10);
}

KeyHandler::KeyHandler(const FrontendSettings &settings)
    : settings_(settings),
      session_(settings.clamped_page_size()),
      punctuation_on_(settings.punctuation) {}

bool KeyHandler::composing() const {
  const Morvane::CompositionOutArg &state = session_.state();
  return !state.isPrediction && !(state.openSpelling.isEmpty() && state.fixedText.isEmpty());
}

bool KeyHandler::process(const Key &key) {
  if (key.kind == KeyKind::Shift) {
    // Shift pressed and released with no key between toggles the mode.
    const bool toggle = key.release && shift_alone_;
    shift_alone_ = !key.release;
    if (toggle)
      set_chinese_mode(!chinese_);
    return false;
  }
  if (key.release)
    return false;
  shift_alone_ = false;
  if (!chinese_)
    return false;
  if (key.ctrl && key.kind == KeyKind::Character && key.ch == '.') {
    punctuation_on_ = !punctuation_on_;
    return true;
  }
  bool taken = false;
  if (composing())
    taken = process_composing(key);
  else if (predicting_)
    taken = process_predicting(key);
  else
    taken = process_idle(key);
  refresh();
  return taken;
}

bool KeyHandler::process_composing(const Key &key) {
  const QString open = session_.state().openSpelling;
  if (key.ctrl_alt_super)
    return true;
  if (const int move = page_move(key)) {
    turn_page(move);
    return true;
  }
  switch (key.kind) {
    case KeyKind::Space:
      pick_slot(0);
      return true;
    case KeyKind::Enter:
      commit_letters_as_typed();
      return true;
    case KeyKind::Escape:
      if (!session_.cancel())
        note(session_.error());
      last_was_pick_ = false;
      return true;
    case KeyKind::Backspace:
      if ((last_was_pick_ || open.isEmpty()) && session_.state().pickCount > 0) {
        if (!session_.undo())
          note(session_.error());
      } else if (!session_.set_open_letters(open.chopped(1))) {
        note(session_.error());
      }
      last_was_pick_ = false;
      return true;
    case KeyKind::Character:
      break;
    default:
      return true;
  }
  const char ch = key.ch;
  if (is_lower(ch) || is_upper(ch) || (ch == '\'' && !open.isEmpty() && !open.endsWith('\''))) {
    if (!session_.set_open_letters(open + QChar::fromLatin1(ch).toLower()))
      note(session_.error());
    last_was_pick_ = false;
    return true;
  }
  if (is_digit(ch)) {
    pick_slot(slot_of_digit(ch));
    return true;
  }
  if (ch == '\'')
    return true;
  // Any other character ends the composition with its best candidate first.
  if (!session_.commit_early()) {
    note(session_.error());
    return true;
  }
  commit_ += session_.state().committedText;
  last_was_pick_ = false;
  return punctuation_key(ch);
}

bool KeyHandler::process_predicting(const Key &key) {
  if (!key.ctrl_alt_super) {
    if (const int move = page_move(key)) {
      turn_page(move);
      return true;
    }
    if (key.kind == KeyKind::Character && is_digit(key.ch) &&
        session_.index_of_slot(slot_of_digit(key.ch)) >= 0) {
      pick_slot(slot_of_digit(key.ch));
      return true;
    }
  }
  predicting_ = false;
  if (!session_.cancel())
    note(session_.error());
  if (key.kind == KeyKind::Escape)
    return true;
  return process_idle(key);
}

bool KeyHandler::process_idle(const Key &key) {
  if (key.ctrl_alt_super || key.kind != KeyKind::Character)
    return false;
  if (is_lower(key.ch)) {
    if (!session_.set_open_letters(QString(QChar::fromLatin1(key.ch))))
      note(session_.error());
    return true;
  }
  return punctuation_key(key.ch);
}

bool KeyHandler::punctuation_key(char ch) {
  if (!punctuation_on_)
    return false;
  const QString text = punctuation_.convert(ch);
  commit_ += text;
  return !text.isEmpty();
}

void KeyHandler::pick_slot(int slot) {
  const int index = session_.index_of_slot(slot);
  if (index < 0)
    return;
  if (!session_.pick(index)) {
    note(session_.error());
    return;
  }
  const QString committed = session_.state().committedText;
  last_was_pick_ = committed.isEmpty();
  if (!committed.isEmpty())
    after_commit(committed);
}

void KeyHandler::after_commit(const QString &committed) {
  commit_ += committed;
  // A commit answers with the words that follow it.
  const Morvane::CompositionOutArg &state = session_.state();
  predicting_ = settings_.prediction && state.isPrediction && state.page.currCandsSize > 0;
}

void KeyHandler::commit_letters_as_typed() {
  const Morvane::CompositionOutArg &state = session_.state();
  const QString text = state.fixedText + state.openSpelling;
  if (!session_.cancel()) {
    note(session_.error());
    return;
  }
  commit_ += text;
  last_was_pick_ = false;
}

void KeyHandler::select(int slot) {
  if (composing() || predicting_)
    pick_slot(slot);
  refresh();
}

void KeyHandler::turn_page(int delta) {
  const Morvane::SearchOutArg &page = session_.state().page;
  const int target = page.currPageIndex + delta;
  if (target >= 0 && target < page.totalPagesSize && !session_.show_page(target))
    note(session_.error());
  refresh();
}

void KeyHandler::reset() {
  if ((composing() || predicting_) && !session_.cancel())
    note(session_.error());
  predicting_ = false;
  last_was_pick_ = false;
  shift_alone_ = false;
  refresh();
}

void KeyHandler::set_chinese_mode(bool chinese) {
  if (chinese == chinese_)
    return;
  if (composing())
    commit_letters_as_typed();
  else if (predicting_ && !session_.cancel())
    note(session_.error());
  predicting_ = false;
  chinese_ = chinese;
  ++revision_;
  refresh();
}

QString KeyHandler::take_commit() {
  QString text;
  text.swap(commit_);
  return text;
}

QString KeyHandler::take_error() {
  QString text;
  text.swap(error_);
  return text;
}

void KeyHandler::note(const QString &error) {
  error_ = error;
  ++revision_;
}

void KeyHandler::refresh() {
  const Morvane::CompositionOutArg &state = session_.state();
  PanelView view;
  if (composing()) {
    view.preedit = state.fixedText + state.openSyllables.join(QLatin1Char('\''));
    view.candidates = state.page.candidates;
  } else if (predicting_) {
    view.candidates = state.page.candidates;
    view.predictions = true;
  }
  if (!view.candidates.isEmpty()) {
    view.has_prev = state.page.currPageIndex > 0;
    view.has_next = state.page.currPageIndex + 1 < state.page.totalPagesSize;
  }
  const bool changed = view.preedit != view_.preedit || view.candidates != view_.candidates ||
                       view.has_prev != view_.has_prev || view.has_next != view_.has_next ||
                       view.predictions != view_.predictions;
  if (changed || !commit_.isEmpty())
    ++revision_;
  view_ = view;
}
