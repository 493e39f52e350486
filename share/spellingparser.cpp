// SPDX-License-Identifier: MIT
#include "spellingparser.h"
