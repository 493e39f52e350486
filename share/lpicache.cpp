// SPDX-License-Identifier: MIT
#include "lpicache.h"
