// SPDX-License-Identifier: MIT
#include "spellingtrie.h"
