// SPDX-License-Identifier: MIT
// The user dictionary file: creation, validation with backup, loading, and
// write-back by state, checked on the file's bytes.
#include <QDir>
#include <QFileInfo>

#include <mutex>

#include "userdict_fixture.h"
#include "userdictfiles.h"

namespace userdict_test {
namespace {

using ime_pinyin::LemmaIdType;
using ime_pinyin::UserDict;

// Runs UserDict on real files in a temporary folder and compares the bytes left on disk with files
// assembled by FileBuilder. A test typically writes a file, opens it, changes the dictionary,
// closes it and reads the file back. Closing matters, since changes stay in memory until a close,
// a destructor or a full spare area writes them out. The damage and write-back tests are driven by
// tables of functions, so a new case needs just a table row. The last tests load two dictionaries
// from one path to pin down which of them may write.
const QByteArray kEmptyFile = QByteArray::fromHex("F0DEBC0A") + QByteArray(36, '\0');

class UserDictFileTest : public UserDictFixture {
 protected:
  // The suffix has to match the one the dictionary itself uses, or the checks that no backup
  // exists would pass without testing anything.
  QString backup_path() const { return path_ + ".bak"; }
};

TEST_F(UserDictFileTest, MissingFileIsCreatedEmpty) {
  UserDict dict;
  ASSERT_TRUE(open(&dict));
  // The 40 bytes are the version word and a zeroed 36-byte trailer, which is what expected_size()
  // gives for no records and no sync entries.
  EXPECT_EQ(file_bytes(), kEmptyFile);
  EXPECT_EQ(dict.lemma_count(), 0u);
  EXPECT_EQ(dict.total_lemma_count(), 0u);
  EXPECT_FALSE(QFileInfo::exists(backup_path()));
}

TEST_F(UserDictFileTest, WorkedExampleIsValidAndLoadsUnchanged) {
  const QByteArray original = three_lemma_file(current_week()).bytes();
  // 4 bytes of version word, three records of 10 bytes, 12 bytes of array entries for each record
  // and 36 of trailer: 4 + 30 + 36 + 36 = 106.
  ASSERT_EQ(original.size(), 106);
  write_file(original);
  {
    UserDict dict;
    ASSERT_TRUE(open(&dict));
    EXPECT_EQ(dict.lemma_count(), 3u);
    EXPECT_EQ(dict.total_lemma_count(), 3u);
    // Ids follow the offset array: entry 0 (你好) has the first id.
    EXPECT_EQ(text_of(&dict, kFirstId), u"你好");
    EXPECT_EQ(text_of(&dict, kFirstId + 1), u"中国");
    EXPECT_EQ(text_of(&dict, kFirstId + 2), u"中华");
    EXPECT_TRUE(dict.close_dict());
    EXPECT_TRUE(dict.close_dict()) << "closing a closed dictionary";
  }
  EXPECT_EQ(file_bytes(), original) << "a clean dictionary writes nothing";
  EXPECT_FALSE(QFileInfo::exists(backup_path()));
}

// Each case damages the valid 106-byte file; the damaged bytes must end up in
// a new backup, every older backup stays as it was, an empty dictionary takes
// their place, and the report names the first check that failed.
struct DamageCase {
  const char *name;
  QByteArray (*damage)(FileBuilder file);
  const char *report;  // part of open_report()
};

QByteArray resize_to(QByteArray bytes, int size) {
  bytes.resize(size);
  return bytes;
}

const DamageCase kDamageCases[] = {
    {"thirty_nine_bytes", [](FileBuilder f) { return resize_to(f.bytes(), 39); },
     "file: 39 bytes, fewer than the 40 of an empty dictionary"},
    {"wrong_version_word",
     [](FileBuilder f) {
       QByteArray b = f.bytes();
       b[0] = '\xF1';
       return b;
     },
     "header, file offset 0: the first word is not the version"},
    {"one_byte_too_long", [](FileBuilder f) { return f.bytes() + QByteArray(1, '\0'); },
     "trailer, file offset 71: its counts give a file of"},
    {"offset_outside_lemma_area",
     [](FileBuilder f) {
       f.offsets[1] = 30;
       return f.bytes();
     },
     "offset array, file offset 38: entry 1 names lemma area offset 30"},
    {"offset_inside_a_record",
     [](FileBuilder f) {
       f.offsets[1] = 12;
       return f.bytes();
     },
     "offset array, file offset 38: entry 1 names lemma area offset 12"},
    {"removed_offset_outside_area",
     [](FileBuilder f) {
       f.offsets[2] = ime_pinyin::kUserDictRemovedFlag | 0x1000;
       return f.bytes();
     },
     "offset array, file offset 42: entry 2"},
    {"prediction_outside_area",
     [](FileBuilder f) {
       f.predicts[0] = 4000;
       return f.bytes();
     },
     "prediction array, file offset 46: entry 0 names lemma area offset 4000"},
    {"sync_entry_inside_a_record",
     [](FileBuilder f) {
       f.syncs = {4};
       f.trailer.sync_count = 1;
       return f.bytes();
     },
     "sync array, file offset 70: entry 0 names lemma area offset 4"},
    {"record_length_zero",
     [](FileBuilder f) {
       f.lemmas[21] = 0;
       return f.bytes();
     },
     "lemma area, file offset 24: lemma length 0 is outside 1 to 8"},
    {"record_length_nine",
     [](FileBuilder f) {
       f.lemmas[21] = 9;
       return f.bytes();
     },
     "lemma area, file offset 24: lemma length 9 is outside 1 to 8"},
    {"record_past_lemma_area",
     [](FileBuilder f) {
       f.lemmas[21] = 3;  // 14 bytes from offset 20 in an area of 30
       return f.bytes();
     },
     "lemma area, file offset 24: a record is cut off"},
    {"half_spelling_id_in_record",
     [](FileBuilder f) {
       f.lemmas[2] = static_cast<char>(kHalfZh);
       f.lemmas[3] = 0;
       return f.bytes();
     },
     "lemma area, file offset 6: spelling id 29 is not a full spelling id"},
    {"record_count_below_records",
     [](FileBuilder f) {
       // Two records' worth of arrays over an area of three records.
       f.offsets.pop_back();
       f.predicts.pop_back();
       f.scores.pop_back();
       f.trailer.record_count = 2;
       return f.bytes();
     },
     "record count 2, but the lemma area holds 3 records"},
    {"removed_count_above_record_count",
     [](FileBuilder f) {
       f.trailer.removed_count = 4;
       return f.bytes();
     },
     "removed count 4 exceeds the record count 3"},
    {"removed_bytes_above_record_bytes",
     [](FileBuilder f) {
       f.trailer.removed_bytes = 31;
       return f.bytes();
     },
     "removed bytes 31 exceed the lemma area's 30"},
};

TEST_F(UserDictFileTest, DamagedFilesAreBackedUpAndReplaced) {
  for (const DamageCase &damage : kDamageCases) {
    SCOPED_TRACE(damage.name);
    const QByteArray damaged = damage.damage(three_lemma_file(current_week()));
    write_file(damaged);
    {
      QFile older(backup_path());
      ASSERT_TRUE(older.open(QIODevice::WriteOnly | QIODevice::Truncate));
      older.write("an older backup");
    }
    QFile::remove(backup_path() + ".1");
    UserDict dict;
    ASSERT_TRUE(open(&dict));
    EXPECT_EQ(dict.lemma_count(), 0u);
    EXPECT_EQ(file_bytes(), kEmptyFile);
    EXPECT_EQ(read_file(backup_path()), "an older backup");
    EXPECT_EQ(read_file(backup_path() + ".1"), damaged);
    EXPECT_NE(dict.open_report().find(damage.report), std::string::npos) << dict.open_report();
    EXPECT_NE(dict.open_report().find("user.dict.bak.1"), std::string::npos);
  }
}

// Backups are never overwritten: each damaged file takes the first free
// slot; with every slot taken the oldest (.bak) goes and the rest move down.
TEST_F(UserDictFileTest, BackupsAreNeverOverwrittenAndTheOldestGoesFirst) {
  const QByteArray damaged = resize_to(three_lemma_file(current_week()).bytes(), 39);
  std::vector<QByteArray> kept;
  for (int round = 0; round < ime_pinyin::kUserDictMaxBackups + 2; ++round) {
    SCOPED_TRACE(round);
    const QByteArray bytes = damaged + QByteArray::number(round);
    write_file(bytes);
    UserDict dict;
    ASSERT_TRUE(open(&dict));
    kept.push_back(bytes);
    if (kept.size() > static_cast<size_t>(ime_pinyin::kUserDictMaxBackups))
      kept.erase(kept.begin());
    for (size_t slot = 0; slot < kept.size(); ++slot) {
      const QString name = QString::fromStdString(
          ime_pinyin::user_dict_backup_name(path_utf8_, static_cast<int>(slot)));
      EXPECT_EQ(read_file(name), kept[slot]) << name.toStdString();
    }
  }
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(
      ime_pinyin::user_dict_backup_name(path_utf8_, ime_pinyin::kUserDictMaxBackups))));
}

// A whole file whose spelling ids are past the loaded spelling table was made
// with another system dictionary: it is not damaged, so it stays byte for
// byte, no backup is made, and the report says why it was not opened.
TEST_F(UserDictFileTest, FileOfAnotherSpellingTableIsKeptByteForByte) {
  FileBuilder builder = three_lemma_file(current_week());
  builder.lemmas[2] = 60;
  builder.lemmas[3] = 0;
  const QByteArray foreign = builder.bytes();
  write_file(foreign);
  UserDict dict;
  EXPECT_FALSE(open(&dict));
  EXPECT_EQ(file_bytes(), foreign);
  EXPECT_FALSE(QFileInfo::exists(backup_path()));
  EXPECT_NE(dict.open_report().find("lemma area, file offset 6: spelling id 60"), std::string::npos)
      << dict.open_report();
  EXPECT_NE(dict.open_report().find("kept as it is"), std::string::npos);
}

// Only the engine's own temporary names (<path>.writing. and six characters)
// are removed at the next open; other files beside the dictionary stay.
TEST_F(UserDictFileTest, OpenRemovesTheNewVersionsOfInterruptedWriteBacks) {
  write_file(kEmptyFile);
  const QStringList stale = {"user.dict.writing.a1B2c3", "user.dict.writing.XXXXXX"};
  const QStringList others = {"user.dict.writing.toolong", "user.dict.a1B2c3", "user.dict.bak",
                              "other.dict.writing.a1B2c3"};
  for (const QString &name : stale + others) {
    QFile file(dir_.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  UserDict dict;
  ASSERT_TRUE(open(&dict));
  for (const QString &name : stale)
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(name))) << name.toStdString();
  for (const QString &name : others)
    EXPECT_TRUE(QFileInfo::exists(dir_.filePath(name))) << name.toStdString();
}

TEST_F(UserDictFileTest, PathThatIsNotAFileFailsAndStaysUntouched) {
  // A directory takes the dictionary's path, so there is something there that can neither be read
  // as a file nor be replaced by one.
  ASSERT_TRUE(QDir(dir_.path()).mkdir("user.dict"));
  UserDict dict;
  EXPECT_FALSE(open(&dict));
  EXPECT_TRUE(QFileInfo(path_).isDir());
  EXPECT_FALSE(QFileInfo::exists(backup_path()));
  EXPECT_EQ(dict.lookup_lemmas(sids({"NI"}).data(), 1, nullptr, 0), 0u);
}

TEST_F(UserDictFileTest, HeldLockMakesTheLoadFailWithoutWaiting) {
  write_file(kEmptyFile);
  UserDict dict;
  {
    // This same thread holds the mutex, so a load that waited for it would hang the test instead
    // of failing. The scope releases it before the second open, which shows that a failed load
    // leaves the object usable.
    std::lock_guard<QMutex> lock(ime_pinyin::g_user_dict_mutex);
    EXPECT_FALSE(open(&dict));
  }
  EXPECT_TRUE(open(&dict));
}

TEST_F(UserDictFileTest, AppendsKeepTheLengthEquationAndReload) {
  write_file(three_lemma_file(current_week()).bytes());
  ime_pinyin::LemmaIdType ren_id = 0;
  {
    UserDict dict;
    ASSERT_TRUE(open(&dict));
    EXPECT_EQ(add(&dict, sids({"ZhONG", "GUO", "REN"}), u"中国人"), kFirstId + 3);
    ren_id = add(&dict, sids({"REN"}), u"人");
    EXPECT_EQ(ren_id, kFirstId + 4);
  }
  const QByteArray file = file_bytes();
  const UserDictTrailer trailer = trailer_of(file);
  EXPECT_EQ(trailer.record_count, 5u);
  // A record takes 2 + 4 * n bytes for n hanzi: 14 for the three of 中国人 and 6 for 人.
  EXPECT_EQ(trailer.record_bytes, 30u + 14 + 6);
  // The two added lemmas have a sync entry each; the three from the original file had none.
  EXPECT_EQ(trailer.sync_count, 2u);
  EXPECT_EQ(trailer.total_freq, 5);
  EXPECT_EQ(static_cast<uint64_t>(file.size()), expected_size(trailer));

  UserDict dict;
  ASSERT_TRUE(open(&dict));
  EXPECT_FALSE(QFileInfo::exists(backup_path()));
  EXPECT_EQ(dict.lemma_count(), 5u);
  // After the reload ids follow key order: 人 is the only one-hanzi lemma.
  EXPECT_EQ(text_of(&dict, kFirstId), u"人");
  // 人 had the id kFirstId + 4 before the reload and has kFirstId after it, so ids must not be kept
  // across loads.
  EXPECT_EQ(text_of(&dict, kFirstId + 4), u"中国人");
}

// A write-back rewrites the file from an offset that its state decides. Two
// bytes are changed on disk while the dictionary is loaded: the one just
// before that offset must survive the write-back, the one at it must not.
struct WriteBackCase {
  const char *name;
  // A plain function pointer, so the lambdas cannot capture; the fixture is passed in for its
  // add() helper.
  void (*change)(UserDictFixture *fixture, UserDict *dict);
  // The offset where the write-back starts, for the worked example (LB 30, C 3).
  int from;
};

const WriteBackCase kWriteBackCases[] = {
    {"scores_dirty",
     [](UserDictFixture *, UserDict *dict) {
       EXPECT_NE(dict->update_lemma(kFirstId, 1, false), 0u);
       EXPECT_EQ(dict->state(), ime_pinyin::kUserDictScoresDirty);
     },
     4 + 30 + 8 * 3},
    {"offsets_dirty",
     [](UserDictFixture *, UserDict *dict) {
       EXPECT_TRUE(dict->remove_lemma(kFirstId + 1));
       EXPECT_EQ(dict->state(), ime_pinyin::kUserDictOffsetsDirty);
     },
     4 + 30},
    {"lemmas_dirty",
     [](UserDictFixture *fixture, UserDict *dict) {
       EXPECT_NE(fixture->add(dict, sids({"BA"}), u"八"), 0u);
       EXPECT_EQ(dict->state(), ime_pinyin::kUserDictLemmasDirty);
     },
     4 + 30},
};

TEST_F(UserDictFileTest, WriteBackStartsWhereTheStateSays) {
  for (const WriteBackCase &test : kWriteBackCases) {
    SCOPED_TRACE(test.name);
    const QByteArray original = three_lemma_file(current_week()).bytes();
    write_file(original);
    UserDict dict;
    ASSERT_TRUE(open(&dict));
    test.change(this, &dict);
    // XOR with a nonzero mask guarantees a byte that differs from the original. The bytes are
    // changed only after the load, so the dictionary's memory still holds the original values.
    const char kept = static_cast<char>(original[test.from - 1] ^ 0x5A);
    poke(test.from - 1, kept);
    poke(test.from, static_cast<char>(original[test.from] ^ 0x5A));
    ASSERT_TRUE(dict.close_dict());
    EXPECT_EQ(dict.state(), ime_pinyin::kUserDictClosed);

    const QByteArray file = file_bytes();
    EXPECT_EQ(file[test.from - 1], kept);
    // Everything from the write-back offset on is what the dictionary holds:
    // equal to the original there unless the change itself rewrote the byte.
    EXPECT_NE(file[test.from], static_cast<char>(original[test.from] ^ 0x5A));
    EXPECT_EQ(static_cast<uint64_t>(file.size()), expected_size(trailer_of(file)));
    EXPECT_EQ(file.left(test.from - 1), original.left(test.from - 1));
  }
}

// Adds past the room a load leaves (32 lemmas) grow the arrays in memory:
// nothing is written before the write-back, and then every lemma is.
TEST_F(UserDictFileTest, AddsPastTheSpareRoomWaitForTheWriteBack) {
  UserDict dict;
  ASSERT_TRUE(open(&dict));
  const std::vector<uint16_t> ba = sids({"BA"});
  constexpr char16_t kAdds = 3 * ime_pinyin::kUserDictSpareLemmas + 5;
  for (char16_t i = 0; i < kAdds; ++i)
    ASSERT_NE(add(&dict, ba, std::u16string(1, static_cast<char16_t>(u'一' + i))), 0u);
  EXPECT_EQ(file_bytes(), kEmptyFile) << "nothing is written before the write-back";
  EXPECT_EQ(text_of(&dict, kFirstId + kAdds - 1), std::u16string(1, u'一' + kAdds - 1));
  ASSERT_TRUE(dict.close_dict());

  const QByteArray file = file_bytes();
  EXPECT_EQ(trailer_of(file).record_count, kAdds);
  EXPECT_EQ(static_cast<uint64_t>(file.size()), expected_size(trailer_of(file)));
  UserDict reloaded;
  ASSERT_TRUE(open(&reloaded));
  EXPECT_EQ(reloaded.lemma_count(), kAdds);
}

// Two dictionaries load the same file; the later one writes back first, so
// the earlier one finds the file replaced and applies its changes to the new
// version: both sets of changes end up in the file.
struct MergeCase {
  const char *name;
  void (*late)(UserDictFixture *fixture, UserDict *dict);
  void (*early)(UserDictFixture *fixture, UserDict *dict);
  void (*check)(UserDictFixture *fixture, UserDict *merged);
  uint32_t max_lemmas = 0;  // the file's limit; 0: none
};

LemmaIdType id_of(UserDict *dict, const std::vector<uint16_t> &splids, const std::u16string &text) {
  const std::vector<char16> units = u16(text);
  return dict->find_lemma_id(units.data(), splids.data(), static_cast<uint16_t>(splids.size()));
}

uint16_t frequency_of(UserDict *dict, const std::vector<uint16_t> &splids,
                      const std::u16string &text) {
  const LemmaIdType id = id_of(dict, splids, text);
  ime_pinyin::UserDictEntry entry = {};
  for (uint32_t position = 0; dict->entry_at(position, &entry); ++position) {
    if (entry.id == id && !entry.removed)
      return entry.frequency;
  }
  return 0;
}

const MergeCase kMergeCases[] = {
    {"both_add",
     [](UserDictFixture *f, UserDict *d) { EXPECT_NE(f->add(d, sids({"REN"}), u"人"), 0u); },
     [](UserDictFixture *f, UserDict *d) { EXPECT_NE(f->add(d, sids({"BA"}), u"八"), 0u); },
     [](UserDictFixture *, UserDict *m) {
       EXPECT_NE(id_of(m, sids({"REN"}), u"人"), 0u);
       EXPECT_NE(id_of(m, sids({"BA"}), u"八"), 0u);
       EXPECT_EQ(m->lemma_count(), 5u);
     }},
    {"both_update",
     [](UserDictFixture *, UserDict *d) {
       EXPECT_NE(d->update_lemma(id_of(d, sids({"ZhONG", "GUO"}), u"中国"), 1, false), 0u);
     },
     [](UserDictFixture *, UserDict *d) {
       EXPECT_NE(d->update_lemma(id_of(d, sids({"ZhONG", "GUO"}), u"中国"), 2, true), 0u);
     },
     [](UserDictFixture *, UserDict *m) {
       EXPECT_EQ(frequency_of(m, sids({"ZhONG", "GUO"}), u"中国"), 1 + 1 + 2);
       EXPECT_EQ(m->total_lemma_count(), 3u + 1 + 2);
     }},
    {"removed_there_updated_here",
     [](UserDictFixture *, UserDict *d) {
       EXPECT_TRUE(d->remove_lemma(id_of(d, sids({"NI", "HAO"}), u"你好")));
     },
     [](UserDictFixture *, UserDict *d) {
       EXPECT_NE(d->update_lemma(id_of(d, sids({"NI", "HAO"}), u"你好"), 3, true), 0u);
     },
     [](UserDictFixture *, UserDict *m) {
       EXPECT_EQ(id_of(m, sids({"NI", "HAO"}), u"你好"), 0u) << "the removal stands";
     }},
    {"added_there_removed_here",
     [](UserDictFixture *f, UserDict *d) { EXPECT_NE(f->add(d, sids({"REN"}), u"人"), 0u); },
     [](UserDictFixture *, UserDict *d) {
       EXPECT_TRUE(d->remove_lemma(id_of(d, sids({"ZhONG", "HUA"}), u"中华")));
     },
     [](UserDictFixture *, UserDict *m) {
       EXPECT_NE(id_of(m, sids({"REN"}), u"人"), 0u);
       EXPECT_EQ(id_of(m, sids({"ZhONG", "HUA"}), u"中华"), 0u);
       EXPECT_EQ(m->trailer().removed_count, 1u);
     }},
    {"room_made_at_the_limit",
     [](UserDictFixture *, UserDict *d) {
       EXPECT_NE(d->update_lemma(id_of(d, sids({"NI", "HAO"}), u"你好"), 1, true), 0u);
     },
     [](UserDictFixture *f, UserDict *d) {
       EXPECT_TRUE(d->full_for(1));
       EXPECT_TRUE(d->remove_lemma(id_of(d, sids({"ZhONG", "HUA"}), u"中华")));
       EXPECT_TRUE(d->drop_removed());
       EXPECT_NE(f->add(d, sids({"REN"}), u"人"), 0u);
       EXPECT_EQ(d->pending_changes().size(), 2u);
     },
     [](UserDictFixture *, UserDict *m) {
       EXPECT_NE(id_of(m, sids({"REN"}), u"人"), 0u);
       EXPECT_EQ(id_of(m, sids({"ZhONG", "HUA"}), u"中华"), 0u);
       EXPECT_EQ(frequency_of(m, sids({"NI", "HAO"}), u"你好"), 2);
       EXPECT_EQ(m->lemma_count(), 3u);
     },
     3},
};

TEST_F(UserDictFileTest, DictionaryLoadedEarlierMergesItsChangesIntoTheNewerFile) {
  for (const MergeCase &test : kMergeCases) {
    SCOPED_TRACE(test.name);
    FileBuilder builder = three_lemma_file(current_week());
    builder.trailer.max_lemmas = test.max_lemmas;
    write_file(builder.bytes());
    UserDict early;
    UserDict late;
    ASSERT_TRUE(open(&early));
    ASSERT_TRUE(open(&late));
    test.late(this, &late);
    ASSERT_TRUE(late.close_dict());
    test.early(this, &early);
    EXPECT_FALSE(early.pending_changes().empty());
    ASSERT_TRUE(early.close_dict());

    const QByteArray file = file_bytes();
    EXPECT_EQ(static_cast<uint64_t>(file.size()), expected_size(trailer_of(file)));
    EXPECT_FALSE(QFileInfo::exists(backup_path()));
    UserDict merged;
    ASSERT_TRUE(open(&merged));
    test.check(this, &merged);
  }
}

// A flush whose reload does not get the lock in time (another writer holds
// it) keeps the lemmas it holds, instead of closing the dictionary.
TEST_F(UserDictFileTest, FlushThatCannotReloadKeepsWhatItHolds) {
  write_file(three_lemma_file(current_week()).bytes());
  UserDict dict;
  ASSERT_TRUE(open(&dict));
  ime_pinyin::UserDictFileLock other_writer;
  ASSERT_EQ(other_writer.acquire(path_utf8_, true), ime_pinyin::UserDictFileLock::kLocked);
  dict.flush();
  EXPECT_EQ(dict.state(), ime_pinyin::kUserDictClean);
  EXPECT_EQ(dict.lemma_count(), 3u);
  EXPECT_EQ(text_of(&dict, kFirstId), u"你好");
  EXPECT_NE(dict.open_report().find(".lock"), std::string::npos) << dict.open_report();
}

TEST_F(UserDictFileTest, LookupReloadsAfterAnotherDictionaryWrote) {
  write_file(kEmptyFile);
  UserDict reader;
  ASSERT_TRUE(open(&reader));
  {
    UserDict writer;
    ASSERT_TRUE(open(&writer));
    EXPECT_NE(add(&writer, sids({"NI", "HAO"}), u"你好"), 0u);
  }
  ime_pinyin::LpiItem items[4] = {};
  // The reader is not reopened; the lookup itself notices the write. The id it returns belongs to
  // the reloaded data, so it can be passed to text_of() at once.
  ASSERT_EQ(reader.lookup_lemmas(sids({"NI", "HAO"}).data(), 2, items, 4), 1u);
  EXPECT_EQ(text_of(&reader, items[0].id), u"你好");
}

}  // namespace
}  // namespace userdict_test
