// SPDX-License-Identifier: MIT
#include "matrixsearch.h"
