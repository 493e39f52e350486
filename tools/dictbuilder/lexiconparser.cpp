// SPDX-License-Identifier: MIT
#include "lexiconparser.h"

#include <map>
#include <set>

#include "dictdef.h"
#include "spellingtrie.h"

namespace morvane_dict {

namespace {

// Turns the lexicon's bytes into merged lemma records and stops at the first line that breaks a
// rule. parse_lexicon cuts the text into lines, split_fields cuts a line into fields, and a
// LineParser checks those fields, returning an empty string for an accepted line or the reason for
// a refusal. One parser serves the whole text, because its key index and its set of distinct
// syllables must span all lines. The index stores positions in the caller's vector, so that vector
// must not be reordered or cleared while lines are still being added.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// The blank-separated fields of one line.
std::vector<QByteArray> split_fields(const char *begin, const char *end) {
  std::vector<QByteArray> fields;
  const char *p = begin;
  while (p < end) {
    while (p < end && is_blank(*p))
      ++p;
    const char *start = p;
    while (p < end && !is_blank(*p))
      ++p;
    // Trailing blanks leave start at the end of the line and add nothing, so no field is ever
    // empty; syllable_problem relies on this when it reads the first letter.
    if (p > start)
      fields.emplace_back(start, static_cast<int>(p - start));
  }
  return fields;
}

// A positive decimal number that fits in 32 bits.
bool parse_frequency(const QByteArray &field, uint64_t *frequency) {
  // Ten digits are the length of 4294967295, so the sum below stays under 10^10 and cannot
  // overflow 64 bits. Leading zeros count: 0000000005 is accepted as 5, but one more zero is
  // refused.
  if (field.isEmpty() || field.size() > 10)
    return false;
  uint64_t value = 0;
  for (char c : field) {
    if (c < '0' || c > '9')
      return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value == 0 || value > UINT32_MAX)
    return false;
  *frequency = value;
  return true;
}

// Why a syllable is not pinyin-shaped, or an empty string when it is.
QString syllable_problem(const QByteArray &syllable) {
  // Checking the letters first means the later messages can treat the syllable as plain ASCII. A
  // u-umlaut written in UTF-8 fails here.
  for (char c : syllable) {
    if (c < 'a' || c > 'z')
      return QStringLiteral("bad syllable '%1': only letters a-z").arg(QString::fromUtf8(syllable));
  }
  const char first = syllable.at(0);
  if (first == 'i' || first == 'u' || first == 'v')
    return QStringLiteral("bad syllable '%1': no syllable begins with %2")
        .arg(QString::fromLatin1(syllable))
        .arg(QLatin1Char(first));
  if (static_cast<size_t>(syllable.size()) > kMaxSyllableLetters)
    return QStringLiteral("bad syllable '%1': longer than %2 letters")
        .arg(QString::fromLatin1(syllable))
        .arg(kMaxSyllableLetters);
  return QString();
}

class LineParser {
 public:
  LineParser(std::vector<LexiconLemma> *lemmas) : lemmas_(lemmas) {}

  // Adds the lemma of one non-comment line; returns the reason for refusing it.
  QString add(const std::vector<QByteArray> &fields) {
    const QString text = QString::fromUtf8(fields[0]);
    // Surrogates lie outside the ranges of is_hanzi, so a character that needs two code units is
    // refused. After this loop text.size() is therefore the number of hanzi.
    for (QChar unit : text) {
      if (!is_hanzi(unit.unicode()))
        return QStringLiteral("non-hanzi text '%1'").arg(text);
    }
    if (static_cast<size_t>(text.size()) > ime_pinyin::kMaxLemmaLen)
      return QStringLiteral("text '%1' too long: %2 hanzi, at most %3")
          .arg(text)
          .arg(text.size())
          .arg(ime_pinyin::kMaxLemmaLen);
    if (fields.size() < 2)
      return QStringLiteral("missing frequency");
    uint64_t frequency = 0;
    if (!parse_frequency(fields[1], &frequency))
      return QStringLiteral("bad frequency '%1': a positive integer below 2^32 is needed")
          .arg(QString::fromUtf8(fields[1]));
    // Cannot wrap below zero, since fewer than two fields were refused above.
    const size_t syllable_count = fields.size() - 2;
    if (syllable_count != static_cast<size_t>(text.size()))
      return QStringLiteral("wrong syllable count: %1 hanzi, %2 syllables")
          .arg(text.size())
          .arg(syllable_count);

    LexiconLemma lemma;
    lemma.text = text.toStdU16String();
    lemma.frequency = frequency;
    for (size_t i = 2; i < fields.size(); ++i) {
      const QString problem = syllable_problem(fields[i]);
      if (!problem.isEmpty())
        return problem;
      lemma.syllables.push_back(fields[i].toStdString());
    }
    for (const std::string &syllable : lemma.syllables)
      distinct_syllables_.insert(syllable);
    // The limit counts syllables over all lines so far, not those of this lemma. The new ones need
    // no removal on refusal, because parse_lexicon then gives up.
    if (distinct_syllables_.size() > ime_pinyin::SpellingTrie::kMaxSpellingCount)
      return QStringLiteral("more than %1 distinct syllables")
          .arg(ime_pinyin::SpellingTrie::kMaxSpellingCount);
    merge(std::move(lemma), fields);
    return QString();
  }

 private:
  // Lines of the same text and reading add up; the key is the line without its frequency.
  void merge(LexiconLemma &&lemma, const std::vector<QByteArray> &fields) {
    // The fields are rejoined with single blanks, so lines that differ only in spacing or tabs get
    // the same key.
    std::string key = fields[0].toStdString();
    for (size_t i = 2; i < fields.size(); ++i)
      key.append(" ").append(fields[i].constData(), static_cast<size_t>(fields[i].size()));
    const auto found = index_.find(key);
    if (found != index_.end()) {
      (*lemmas_)[found->second].frequency += lemma.frequency;
      return;
    }
    // Must come before push_back, while size() is still the index the new lemma will get.
    index_.emplace(std::move(key), lemmas_->size());
    lemmas_->push_back(std::move(lemma));
  }

  std::vector<LexiconLemma> *lemmas_;
  std::map<std::string, size_t> index_;
  std::set<std::string> distinct_syllables_;
};

}  // namespace

bool is_hanzi(char16_t unit) {
  return unit == 0x3007 || (unit >= 0x3400 && unit <= 0x4DBF) ||
         (unit >= 0x4E00 && unit <= 0x9FFF) || (unit >= 0xF900 && unit <= 0xFAFF);
}

bool parse_lexicon(const QByteArray &utf8, std::vector<LexiconLemma> *lemmas, QString *error) {
  lemmas->clear();
  LineParser parser(lemmas);
  const char *data = utf8.constData();
  const char *end = data + utf8.size();
  // A byte order mark at the start is not part of the first line's text.
  if (utf8.startsWith("\xEF\xBB\xBF"))
    data += 3;
  int line_number = 0;
  while (data < end) {
    // Comment and empty lines count too, so the reported number matches a text editor's.
    ++line_number;
    const char *line_end = data;
    while (line_end < end && *line_end != '\n')
      ++line_end;
    const std::vector<QByteArray> fields = split_fields(data, line_end);
    data = line_end + 1;
    // Leading blanks are already gone, so an indented '#' also starts a comment.
    if (fields.empty() || fields[0].startsWith('#'))
      continue;
    const QString problem = parser.add(fields);
    if (!problem.isEmpty()) {
      *error = QStringLiteral("line %1: %2").arg(line_number).arg(problem);
      lemmas->clear();
      return false;
    }
  }
  return true;
}

}  // namespace morvane_dict
