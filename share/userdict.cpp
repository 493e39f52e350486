// SPDX-License-Identifier: MIT
#include "userdict.h"
