// SPDX-License-Identifier: MIT
// The exported records: their special members, the error record and the two
// renderings of a search result.
#include "morvane.h"

#include <QJsonArray>

namespace Morvane {

// Gives the plain data that crosses the library boundary its copying, clearing and output.
// Initialize and SearchByPinyin clear the Error first, set it on failure and return whether it
// stayed clear. A SearchOutArg is likewise cleared before a search fills it, and its text and JSON
// forms read the same seven fields under the same keys.
InitArg::InitArg() = default;
InitArg::InitArg(const InitArg &other) = default;
InitArg::InitArg(InitArg &&other) noexcept = default;
InitArg &InitArg::operator=(const InitArg &other) = default;
InitArg &InitArg::operator=(InitArg &&other) noexcept = default;
InitArg::~InitArg() = default;

SearchInArg::SearchInArg() = default;
SearchInArg::SearchInArg(const SearchInArg &other) = default;
SearchInArg::SearchInArg(SearchInArg &&other) noexcept = default;
SearchInArg &SearchInArg::operator=(const SearchInArg &other) = default;
SearchInArg &SearchInArg::operator=(SearchInArg &&other) noexcept = default;
SearchInArg::~SearchInArg() = default;

SearchOutArg::SearchOutArg() = default;
SearchOutArg::SearchOutArg(const SearchOutArg &other) = default;
SearchOutArg::SearchOutArg(SearchOutArg &&other) noexcept = default;
SearchOutArg &SearchOutArg::operator=(const SearchOutArg &other) = default;
SearchOutArg &SearchOutArg::operator=(SearchOutArg &&other) noexcept = default;
SearchOutArg::~SearchOutArg() = default;

ComposeInArg::ComposeInArg() = default;
ComposeInArg::ComposeInArg(const ComposeInArg &other) = default;
ComposeInArg::ComposeInArg(ComposeInArg &&other) noexcept = default;
ComposeInArg &ComposeInArg::operator=(const ComposeInArg &other) = default;
ComposeInArg &ComposeInArg::operator=(ComposeInArg &&other) noexcept = default;
ComposeInArg::~ComposeInArg() = default;

CompositionOutArg::CompositionOutArg() = default;
CompositionOutArg::CompositionOutArg(const CompositionOutArg &other) = default;
CompositionOutArg::CompositionOutArg(CompositionOutArg &&other) noexcept = default;
CompositionOutArg &CompositionOutArg::operator=(const CompositionOutArg &other) = default;
CompositionOutArg &CompositionOutArg::operator=(CompositionOutArg &&other) noexcept = default;
CompositionOutArg::~CompositionOutArg() = default;

Error::Error() = default;
Error::Error(const Error &other) = default;
// Moving copies the flag, so a moved-from Error still converts to true if it held an error.
Error::Error(Error &&other) noexcept = default;
Error &Error::operator=(const Error &other) = default;
Error &Error::operator=(Error &&other) noexcept = default;
Error::~Error() = default;

void Error::clear() {
  hasError = false;
  msg.clear();
}

QString Error::getMsg() const {
  return msg;
}

// The flag is set even for an empty text, so callers must test the conversion to bool, not the
// message.
void Error::setMsg(const QString &text) {
  hasError = true;
  msg = text;
}

Error::operator bool() const {
  return hasError;
}

// Resets every field, so that a search that stops early, for example on a page size of 0, leaves
// no earlier page behind.
void SearchOutArg::clear() {
  srcSpelling.clear();
  imeSpelling.clear();
  totalCandsSize = 0;
  totalPagesSize = 0;
  currPageIndex = 0;
  currCandsSize = 0;
  candidates = QStringList();
}

QString SearchOutArg::tell() const {
  // The key goes in first, so a value holding a place marker stays as it is.
  const QString line = QStringLiteral("%1: %2\n");
  QString text;
  text.append(line.arg(QStringLiteral("srcSpelling")).arg(srcSpelling));
  text.append(line.arg(QStringLiteral("imeSpelling")).arg(imeSpelling));
  // The first arg fills %1 and the second %2, so a total of 5 gives "totalCandsSize: 5" and a
  // newline.
  text.append(line.arg(QStringLiteral("totalCandsSize")).arg(totalCandsSize));
  text.append(line.arg(QStringLiteral("totalPagesSize")).arg(totalPagesSize));
  text.append(line.arg(QStringLiteral("currPageIndex")).arg(currPageIndex));
  text.append(line.arg(QStringLiteral("currCandsSize")).arg(currCandsSize));
  text.append(line.arg(QStringLiteral("candidates")).arg(candidates.join(QLatin1Char(','))));
  return text;
}

QJsonObject SearchOutArg::toJsonObj() const {
  QJsonObject object;
  object.insert(QStringLiteral("srcSpelling"), srcSpelling);
  object.insert(QStringLiteral("imeSpelling"), imeSpelling);
  // QJsonValue has no constructor for an unsigned 32-bit number, so the cast selects the int one;
  // totals up to 2147483647 keep their value.
  object.insert(QStringLiteral("totalCandsSize"), static_cast<qint32>(totalCandsSize));
  object.insert(QStringLiteral("totalPagesSize"), totalPagesSize);
  object.insert(QStringLiteral("currPageIndex"), currPageIndex);
  object.insert(QStringLiteral("currCandsSize"), currCandsSize);
  object.insert(QStringLiteral("candidates"), QJsonArray::fromStringList(candidates));
  return object;
}

void CompositionOutArg::clear() {
  committedText.clear();
  fixedText.clear();
  openSpelling.clear();
  openSyllables = QStringList();
  typedSpelling.clear();
  pickCount = 0;
  isPrediction = false;
  page.clear();
}

QString CompositionOutArg::tell() const {
  const QString line = QStringLiteral("%1: %2\n");
  QString text;
  text.append(line.arg(QStringLiteral("committedText")).arg(committedText));
  text.append(line.arg(QStringLiteral("fixedText")).arg(fixedText));
  text.append(line.arg(QStringLiteral("openSpelling")).arg(openSpelling));
  text.append(line.arg(QStringLiteral("openSyllables")).arg(openSyllables.join(QLatin1Char('\''))));
  text.append(line.arg(QStringLiteral("typedSpelling")).arg(typedSpelling));
  text.append(line.arg(QStringLiteral("pickCount")).arg(pickCount));
  text.append(line.arg(QStringLiteral("isPrediction")).arg(isPrediction ? 1 : 0));
  text.append(page.tell());
  return text;
}

QJsonObject CompositionOutArg::toJsonObj() const {
  QJsonObject object;
  object.insert(QStringLiteral("committedText"), committedText);
  object.insert(QStringLiteral("fixedText"), fixedText);
  object.insert(QStringLiteral("openSpelling"), openSpelling);
  object.insert(QStringLiteral("openSyllables"), QJsonArray::fromStringList(openSyllables));
  object.insert(QStringLiteral("typedSpelling"), typedSpelling);
  object.insert(QStringLiteral("pickCount"), pickCount);
  object.insert(QStringLiteral("isPrediction"), isPrediction);
  object.insert(QStringLiteral("page"), page.toJsonObj());
  return object;
}

}  // namespace Morvane
