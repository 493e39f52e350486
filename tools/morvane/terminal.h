// SPDX-License-Identifier: MIT
// The keyboard of a plain terminal: raw mode and the keys the repl knows.
#pragma once

// Switches a terminal to raw input (no line editing, no echo, keys as they
// are typed) and restores its settings when destroyed, and also when the
// process is stopped by SIGINT (Ctrl-C) or SIGTERM. One at a time.
class RawTerminal {
 public:
  explicit RawTerminal(int fd);
  ~RawTerminal();
  RawTerminal(const RawTerminal &) = delete;
  RawTerminal &operator=(const RawTerminal &) = delete;

  // False when the settings could not be changed (fd is not a terminal).
  bool active() const { return active_; }

 private:
  int fd_;
  bool active_ = false;
};

enum class KeyKind {
  kCharacter,  // a printable character, in Key::ch
  kBackspace,
  kEnter,
  kPageForward,  // PageDown or Right
  kPageBack,     // PageUp or Left
  kLeave,        // Escape, Ctrl-D, or the end of input
  kIgnored,      // any other key or sequence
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
