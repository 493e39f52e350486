// SPDX-License-Identifier: MIT
// A key event as the front ends' shared key handling sees it: each framework
// translates its own events into this.
#pragma once

enum class KeyKind {
  Character,  // a printable ASCII character, in `ch`
  Space,
  Enter,
  Escape,
  Backspace,
  PageUp,
  PageDown,
  Left,
  Right,
  Up,
  Down,
  Shift,  // either Shift key
  Other,  // any other key, including a character with Ctrl, Alt or Super
};

struct Key {
  KeyKind kind = KeyKind::Other;
  char ch = 0;           // for KeyKind::Character
  bool release = false;  // a key release rather than a press
  bool ctrl_alt_super = false;
  bool ctrl = false;  // Ctrl alone of the three, for the punctuation toggle Ctrl+.

  static Key character(char ch) { return Key{KeyKind::Character, ch, false, false}; }
  static Key press(KeyKind kind) { return Key{kind, 0, false, false}; }
  static Key release_of(KeyKind kind) { return Key{kind, 0, true, false}; }
};
