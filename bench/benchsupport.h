// SPDX-License-Identifier: MIT
// What the benchmark programs share: the query list, memory figures of the
// process from /proc and the percentiles of a set of samples.
#pragma once

#include <QString>

#include <vector>

namespace bench {

// The non-empty lines of a query file that are not comments (#); empty when
// the file cannot be read.
std::vector<QString> read_queries(const QString &path);

// The value of a "Key: N kB" line of a file of /proc/self (status,
// smaps_rollup), in kB; 0 when the file or the key is missing.
double proc_self_kb(const char *file, const char *key);

// The sample at fraction q (0.5 the median, 0.99 the p99) of the samples
// sorted; 0 for none.
double percentile(std::vector<double> samples, double q);

}  // namespace bench
