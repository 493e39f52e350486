// SPDX-License-Identifier: MIT
// The words that usually follow a text: the dictionaries' lemmas that begin
// with its last hanzi. Not exported.
#pragma once

#include <QString>
#include <QStringList>

namespace Morvane {
namespace internal {

// User words first, then system words; longer matches of the text's end
// before shorter ones, each by score; every text once, at most kMaxPredictions.
QStringList predict_following(const QString &history);

constexpr int kMaxPredictions = 60;

}  // namespace internal
}  // namespace Morvane
