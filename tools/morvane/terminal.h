// SPDX-License-Identifier: MIT
// The keyboard of a plain terminal: raw mode and the keys the repl knows.
#pragma once

#include <signal.h>

// Switches a terminal to raw input (no line editing, no echo, keys as they
// are typed) and restores its settings when destroyed, and also when the
// process is ended by SIGINT (Ctrl-C) or SIGTERM. Job control is kept: on
// SIGTSTP (Ctrl-Z) the settings are restored before the process stops, and
// raw input comes back when it continues (SIGCONT), after which read_key
// returns kRedraw so that the screen, which the shell wrote over, is drawn
// again; when the terminal changes its size (SIGWINCH) read_key returns
// kResize so that the window is drawn again to the new width. One at a time.
class RawTerminal {
 public:
  explicit RawTerminal(int fd);
  ~RawTerminal();
  RawTerminal(const RawTerminal &) = delete;
  RawTerminal &operator=(const RawTerminal &) = delete;

  // False when the settings could not be changed (fd is not a terminal).
  bool active() const { return active_; }

 private:
  void restore_signals();

  int fd_;
  bool active_ = false;
  sigset_t saved_mask_;
};

enum class KeyKind {
  kCharacter,  // a printable character, in Key::ch
  kBackspace,
  kEnter,
  kPageForward,  // PageDown or Right
  kPageBack,     // PageUp or Left
  kLeave,        // Escape, Ctrl-D, or the end of input
  kIgnored,      // any other key or sequence
  kRedraw,       // not a key: the process continued after a stop
  kResize,       // not a key: the terminal changed its size
};

struct Key {
  KeyKind kind;
  char ch;  // the character of kCharacter, 0 otherwise
};

// Waits for the next key on fd. A lone Escape is told from the start of a
// key sequence by a short wait for the bytes that would follow it.
Key read_key(int fd);

// Columns of the terminal on fd, 80 when it does not say.
int terminal_columns(int fd);
