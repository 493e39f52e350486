// SPDX-License-Identifier: MIT
#include "unigramtable.h"
