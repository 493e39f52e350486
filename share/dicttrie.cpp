// SPDX-License-Identifier: MIT
#include "dicttrie.h"
