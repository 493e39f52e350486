// SPDX-License-Identifier: MIT
// Shared by the user dictionary tests: a small spelling table, a temporary
// dictionary path, and a builder for the bytes of a dictionary file.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "testspellings.h"
#include "userdict.h"

namespace userdict_test {

using ime_pinyin::char16;
using ime_pinyin::UserDictTrailer;

// Sorted, these take the full ids A 30, BA 31, GUO 32, HAO 33, HUA 34, NI 35,
// REN 36, ShI 37, ZE 38, ZhANG 39, ZhONG 40, ZhU 41.
inline const std::vector<spelling_test::Spelling> kSpellings = {
    {"A", 0},   {"BA", 0},  {"GUO", 0}, {"HAO", 0},   {"HUA", 0},   {"NI", 0},
    {"REN", 0}, {"ShI", 0}, {"ZE", 0},  {"ZhANG", 0}, {"ZhONG", 0}, {"ZhU", 0},
};

constexpr uint16_t kHalfZ = 28;
constexpr uint16_t kHalfZh = 29;
constexpr uint16_t kHalfG = 8;
constexpr uint16_t kHalfH = 9;

constexpr ime_pinyin::LemmaIdType kFirstId = ime_pinyin::kUserDictIdStart;
constexpr uint32_t kOthersTotal = 100000000;

// The full id of a spelling of kSpellings, as stored ("ZhONG").
inline uint16_t sid(const char *spelling) {
  const uint16_t id = spelling_test::full_id(spelling);
  EXPECT_NE(id, 0) << spelling;
  return id;
}

inline std::vector<uint16_t> sids(std::initializer_list<const char *> spellings) {
  std::vector<uint16_t> ids;
  for (const char *spelling : spellings)
    ids.push_back(sid(spelling));
  return ids;
}

// A lemma text as engine code units.
inline std::vector<char16> u16(const std::u16string &text) {
  return std::vector<char16>(text.begin(), text.end());
}

inline int64_t now_seconds() {
  return QDateTime::currentMSecsSinceEpoch() / 1000;
}

inline uint16_t current_week() {
  return static_cast<uint16_t>((now_seconds() - ime_pinyin::kUserDictEpoch) /
                               ime_pinyin::kUserDictWeekSeconds);
}

inline uint32_t score_word(uint16_t week, uint16_t frequency) {
  return (uint32_t{week} << 16) | frequency;
}

template <typename T>
void append_le(QByteArray *bytes, T value) {
  bytes->append(reinterpret_cast<const char *>(&value), sizeof(value));
}

inline uint32_t u32_at(const QByteArray &bytes, int offset) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.constData() + offset, sizeof(value));
  return value;
}

inline UserDictTrailer trailer_of(const QByteArray &file) {
  UserDictTrailer trailer = {};
  std::memcpy(&trailer, file.constData() + file.size() - sizeof(trailer), sizeof(trailer));
  return trailer;
}

inline uint64_t expected_size(const UserDictTrailer &t) {
  return 40 + uint64_t{t.record_bytes} + 12 * uint64_t{t.record_count} + 4 * uint64_t{t.sync_count};
}

// The bytes of a dictionary file, built record by record. add() fills the
// lemma area and the trailer's counts; the arrays are set by the test.
struct FileBuilder {
  QByteArray lemmas;
  std::vector<uint32_t> offsets, predicts, scores, syncs;
  UserDictTrailer trailer = {};

  uint32_t add(const std::vector<uint16_t> &splids, const std::u16string &text) {
    const auto offset = static_cast<uint32_t>(lemmas.size());
    lemmas.append('\0');
    lemmas.append(static_cast<char>(splids.size()));
    for (uint16_t id : splids)
      append_le<uint16_t>(&lemmas, id);
    for (char16_t unit : text)
      append_le<uint16_t>(&lemmas, static_cast<uint16_t>(unit));
    trailer.record_count += 1;
    trailer.record_bytes = static_cast<uint32_t>(lemmas.size());
    return offset;
  }

  QByteArray bytes() const {
    QByteArray file;
    append_le<uint32_t>(&file, ime_pinyin::kUserDictFileVersion);
    file += lemmas;
    for (const std::vector<uint32_t> *array : {&offsets, &predicts, &scores, &syncs}) {
      for (uint32_t entry : *array)
        append_le<uint32_t>(&file, entry);
    }
    file.append(reinterpret_cast<const char *>(&trailer), sizeof(trailer));
    return file;
  }
};

// A file of one lemma of one hanzi used this week, such as one whose spelling
// id lies past the loaded table (a file made with another system dictionary).
inline QByteArray one_lemma_file(uint16_t splid, const std::u16string &text) {
  FileBuilder file;
  const uint32_t offset = file.add({splid}, text);
  file.offsets = {offset};
  file.predicts = {offset};
  file.scores = {score_word(current_week(), 1)};
  file.trailer.total_freq = 1;
  return file.bytes();
}

// The worked example of the format: 你好 ni hao, 中国 zhong guo and 中华
// zhong hua, added in this order, each with frequency 1 in the given week.
// Offsets in key order (N H < Z G < Z H), predictions in text order
// (中华 < 中国 < 你好); no sync entries; 106 bytes.
inline FileBuilder three_lemma_file(uint16_t week) {
  FileBuilder file;
  const uint32_t nihao = file.add(sids({"NI", "HAO"}), u"你好");
  const uint32_t zhongguo = file.add(sids({"ZhONG", "GUO"}), u"中国");
  const uint32_t zhonghua = file.add(sids({"ZhONG", "HUA"}), u"中华");
  file.offsets = {nihao, zhongguo, zhonghua};
  file.predicts = {zhonghua, zhongguo, nihao};
  file.scores = {score_word(week, 1), score_word(week, 1), score_word(week, 1)};
  file.trailer.total_freq = 3;
  return file;
}

// Members are public so that tables of cases can drive the fixture.
class UserDictFixture : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(spelling_test::build_trie(kSpellings));
    path_ = dir_.filePath("user.dict");
    path_utf8_ = path_.toStdString();
  }

  const char *path() const { return path_utf8_.c_str(); }

  QByteArray read_file(const QString &path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  QByteArray file_bytes() const { return read_file(path_); }

  void write_file(const QByteArray &bytes) const {
    QFile file(path_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  // Overwrites one byte of the file in place and puts its modification time
  // back, so that the file still looks like the version a dictionary loaded.
  void poke(int offset, char value) const {
    struct stat before;
    ASSERT_EQ(::stat(path(), &before), 0);
    {
      QFile file(path_);
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      ASSERT_TRUE(file.seek(offset));
      ASSERT_EQ(file.write(&value, 1), 1);
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path(), times, 0), 0);
  }

  bool open(ime_pinyin::UserDict *dict) const {
    if (!dict->open_dict(path(), kFirstId, ime_pinyin::kUserDictIdEnd))
      return false;
    dict->set_others_total(kOthersTotal);
    return true;
  }

  ime_pinyin::LemmaIdType add(ime_pinyin::UserDict *dict, const std::vector<uint16_t> &splids,
                              const std::u16string &text, uint16_t count = 1) const {
    const std::vector<char16> units = u16(text);
    return dict->add_lemma(units.data(), splids.data(), static_cast<uint16_t>(splids.size()),
                           count);
  }

  std::u16string text_of(ime_pinyin::UserDict *dict, ime_pinyin::LemmaIdType id) const {
    char16 buffer[ime_pinyin::kMaxLemmaLen + 1] = {};
    const uint16_t length = dict->lemma_string(id, buffer, ime_pinyin::kMaxLemmaLen + 1);
    return std::u16string(buffer, buffer + length);
  }

  QTemporaryDir dir_;
  QString path_;
  std::string path_utf8_;
};

}  // namespace userdict_test
