// SPDX-License-Identifier: MIT
// Fitting text into terminal columns: hanzi and other wide characters take
// two columns, everything else one.
#pragma once

#include <QString>

int display_width(const QString &text);
// The longest start of text that fits in columns, with "…" when cut.
QString fit_head(const QString &text, int columns);
// The longest end of text that fits in columns, with "…" in front when cut.
QString fit_tail(const QString &text, int columns);
