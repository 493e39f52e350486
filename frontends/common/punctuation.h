// SPDX-License-Identifier: MIT
// Chinese punctuation for the ASCII keys a user types in Chinese mode.
#pragma once

#include <QString>

class Punctuation {
 public:
  // The Chinese text of an ASCII key, or an empty string for a key that has
  // none. The quote keys alternate between their opening and closing marks,
  // each key on its own.
  QString convert(char key);

 private:
  bool double_open_ = true;
  bool single_open_ = true;
};
