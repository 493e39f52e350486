// SPDX-License-Identifier: MIT
#include "dictlist.h"
