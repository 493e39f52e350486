// SPDX-License-Identifier: MIT
#include "benchsupport.h"

#include <QFile>
#include <QTextStream>

#include <algorithm>

namespace bench {

std::vector<QString> read_queries(const QString &path) {
  std::vector<QString> queries;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return queries;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    // The line is already trimmed, so an indented # also marks a comment.
    if (!line.isEmpty() && !line.startsWith('#'))
      queries.push_back(line);
  }
  return queries;
}

double proc_self_kb(const char *file, const char *key) {
  QFile proc(QStringLiteral("/proc/self/") + QLatin1String(file));
  if (!proc.open(QIODevice::ReadOnly))
    return 0;
  // The colon makes the whole key match: "Pss" must not pick up a "Pss_Anon:" line.
  const QByteArray prefix = QByteArray(key) + ':';
  for (const QByteArray &line : proc.readAll().split('\n')) {
    if (line.startsWith(prefix))
      return line.mid(prefix.size()).trimmed().split(' ').first().toDouble();
  }
  return 0;
}

double percentile(std::vector<double> samples, double q) {
  if (samples.empty())
    return 0;
  // The samples came by value, so sorting leaves the caller's order alone.
  std::sort(samples.begin(), samples.end());
  // The index rounds down without interpolation: 50 samples at 0.99 give 49, the largest; the min
  // keeps q = 1 in range.
  const size_t at = std::min(samples.size() - 1, static_cast<size_t>(samples.size() * q));
  return samples[at];
}

}  // namespace bench
