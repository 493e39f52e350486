// SPDX-License-Identifier: MIT
// The user dictionary: lemmas that the user added, with a frequency and a week
// of last use each, loaded whole from one file and written back on close.
//
// Error contract: every operation reports through its result (false, 0, -1 or
// an empty lookup); nothing here raises MV_CHECK. A missing file is created
// empty. A file that fails validation is moved aside as its newest backup
// (userdictfiles.h: <path>.bak, .bak.1 ..., none ever overwritten) and
// replaced by an empty one; if it cannot be moved, the load fails and the
// file is left as it was. A file that is whole but holds spelling ids of
// another spelling table is not damaged: the load fails and leaves it as it
// is. open_report() says what the last load found and did. Lookups on a
// closed dictionary find nothing.
//
// Write-back rewrites the file from the offset its state gives, but never in
// place: the new version is written and synced beside the file and renamed
// over it, so that the file is always either the old or the new version. A
// write-back that fails leaves the old file and keeps the changes in memory,
// still dirty, for the next write-back to try again.
//
// Several processes may share the file. Every load and write-back holds the
// advisory lock of userdictlock.h, and a write-back never runs without it.
// The dictionary keeps its changes since the last load as a list
// (pending_changes); when the file on disk is no longer the version loaded,
// the write-back loads the new version and applies the changes to it again
// instead of overwriting it, so that no process loses a completed change.
//
// Concurrency: g_user_dict_mutex guards the file and g_user_dict_last_write
// between the UserDict objects of the process; one object is used by one
// thread at a time.
#pragma once

#include <QMutex>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "atomdictbase.h"
#include "dictdef.h"
#include "userdictchange.h"
#include "userdictlock.h"

namespace ime_pinyin {

struct UserDictProblem;

// A write-back in four steps, so that the slow ones run without the lock of
// the caller: UserDict::begin_write takes the file lock and copies what is to
// be written, UserDict::write_temporary writes and syncs it beside the file,
// UserDict::finish_write renames it into place, UserDict::settle_write syncs
// the folder, which makes the rename durable, and lets go of the file lock.
// The file lock is held from the first step to the last; a write dropped
// unfinished deletes its temporary file and leaves the dictionary's file as
// it was, one dropped after the rename syncs the folder as it ends.
class UserDictWrite {
 public:
  UserDictWrite() = default;
  ~UserDictWrite();
  UserDictWrite(const UserDictWrite &) = delete;
  UserDictWrite &operator=(const UserDictWrite &) = delete;

  // True when begin_write left something to write.
  bool begun() const { return current_fd_ >= 0; }

 private:
  friend class UserDict;
  // Deletes the new version unless it was renamed into place (then syncs
  // the folder), closes the file and lets go of the lock.
  void end();

  UserDictFileLock file_lock_;
  int current_fd_ = -1;  // the file as it is, whose first from_ bytes are kept
  uint64_t from_ = 0;
  mode_t mode_ = 0;            // the permissions of the file, which the new version takes
  std::vector<uint8_t> tail_;  // what follows them in the new version
  std::string target_;
  std::string temporary_;       // the synced new version, once written
  bool renamed_ = false;        // the new version is in place; its folder not yet synced
  uint64_t changes_made_ = 0;   // the dictionary's change count that tail_ holds
  size_t pending_written_ = 0;  // entries of pending_changes() that tail_ holds
  uint32_t record_bytes_ = 0;
};

// The first word of every user dictionary file (bytes F0 DE BC 0A).
constexpr uint32_t kUserDictFileVersion = 0x0ABCDEF0;
// Bit 31 of an offset or prediction entry marks the lemma removed; bits 0 to
// 30 are the byte offset of its record in the lemma area.
constexpr uint32_t kUserDictRemovedFlag = 0x80000000;
constexpr uint32_t kUserDictOffsetMask = 0x7FFFFFFF;
// Weeks of use are counted from this time, in seconds since the Unix epoch.
constexpr int64_t kUserDictEpoch = 1229904000;
constexpr int64_t kUserDictWeekSeconds = 604800;
constexpr uint32_t kUserDictMaxFreq = 65535;
// Room that each load leaves for appended lemmas, and by which the arrays
// grow in memory when it runs out: 32 records of the largest size.
constexpr uint32_t kUserDictSpareLemmas = 32;
constexpr uint32_t kUserDictSpareBytes = 1088;
// Bytes of a lemma record of n hanzi: flag byte, n, n spelling ids, n code units.
constexpr uint32_t user_dict_record_size(uint32_t n) {
  return 2 + 4 * n;
}

// The last 36 bytes of the file.
struct UserDictTrailer {
  uint32_t reclaim_percent;  // kept as read; 0 in a fresh file
  uint32_t max_lemmas;       // most lemmas the dictionary may hold; 0: no limit
  uint32_t max_lemma_bytes;  // largest lemma area in bytes; 0: no limit
  uint32_t record_count;     // C: entries of the offset, prediction and score arrays
  uint32_t record_bytes;     // LB: bytes of the lemma area
  uint32_t removed_count;    // lemmas marked removed
  uint32_t removed_bytes;    // bytes of the records of removed lemmas
  uint32_t sync_count;       // S: entries of the sync array
  int32_t total_freq;        // sum of the frequencies of the user lemmas
};
static_assert(sizeof(UserDictTrailer) == 36, "the trailer is a 36-byte file record");

// Which parts of the file differ from memory, in increasing order of how much
// a write-back must rewrite.
enum UserDictState {
  kUserDictClosed = 0,        // nothing loaded
  kUserDictClean = 1,         // memory matches the file
  kUserDictScoresDirty = 2,   // score and sync arrays changed
  kUserDictOffsetsDirty = 3,  // offset or prediction arrays changed as well
  kUserDictLemmasDirty = 4,   // lemmas were appended
};

// A wall-clock time: whole seconds since the Unix epoch and microseconds.
struct UserDictTime {
  int32_t seconds;
  int32_t microseconds;
};
inline bool is_later(const UserDictTime &a, const UserDictTime &b) {
  return a.seconds > b.seconds || (a.seconds == b.seconds && a.microseconds > b.microseconds);
}

// Guards every user dictionary file of the process and g_user_dict_last_write.
extern QMutex g_user_dict_mutex;
// The time of the last write-back by any UserDict of the process.
extern UserDictTime g_user_dict_last_write;

// A lookup key built from 1 to 8 spelling ids.
struct UserDictKey {
  uint16_t length;                   // number of spelling ids
  uint16_t first_ids[kMaxLemmaLen];  // per position, the first full id it accepts
  uint16_t id_counts[kMaxLemmaLen];  // per position, how many consecutive full ids it accepts
  // The first letter of each position's spelling, letter i in byte i % 4 of
  // word i / 4; unused bytes are 0.
  uint32_t signature[2];
};

// Signatures for which a search found no candidate; a ring of 7 slots that
// holds at most 6, empty when head equals tail.
struct UserDictMissCache {
  static constexpr uint16_t kSlots = 7;
  uint32_t signatures[kSlots][2];
  uint16_t head;
  uint16_t tail;
};

// For a signature, the stretch of the offset array that the last full search
// walked, and whether a longer lemma begins with the signature's letters; a
// ring of 4 slots that holds at most 3.
struct UserDictHitCache {
  static constexpr uint16_t kSlots = 4;
  uint32_t signatures[kSlots][2];
  uint32_t starts[kSlots];
  uint32_t counts[kSlots];
  bool longer[kSlots];
  uint16_t head;
  uint16_t tail;
};

// One entry of the offset array as tools show it.
struct UserDictEntry {
  LemmaIdType id;
  uint32_t offset;  // of the record in the lemma area: records are appended in the order added
  uint16_t frequency;
  uint16_t week;  // week of last use, counted from kUserDictEpoch
  bool removed;
};

class UserDict : public AtomDictBase {
 public:
  UserDict();
  ~UserDict() override;
  UserDict(const UserDict &) = delete;
  UserDict &operator=(const UserDict &) = delete;

  // end_id is not used: lemma ids run from start_id on.
  bool open_dict(const char *file_name, LemmaIdType start_id, LemmaIdType end_id) override;
  // Opens for looking only: no file is created, removed, set aside or
  // written back; a file that does not load is reported in open_report().
  bool open_for_reading(const char *file_name, LemmaIdType start_id);
  // What the last open found wrong with the file and what it did about it,
  // such as "is not a valid user dictionary (lemma area, file offset 16: ...);
  // it was kept as user.dict.bak and an empty one was started"; empty when
  // the file was sound or missing and created.
  std::string open_report() const override { return report_; }
  // Writes the changes back and closes; false when they could not be written
  // (they are lost, the file stays as it was).
  bool close_dict() override;
  size_t lemma_count() override;
  void reset_milestones(uint16_t from_step, MileStoneHandle from_handle) override;
  MileStoneHandle extend_by_step(MileStoneHandle from_handle, const DictExtArgs *dep,
                                 LpiItem *lpi_items, size_t lpi_max, size_t *lpi_num) override;
  size_t lookup_lemmas(const uint16_t *splid_str, uint16_t splid_str_len, LpiItem *lpi_items,
                       size_t lpi_max) override;
  uint16_t lemma_string(LemmaIdType id_lemma, char16 *str_buf, uint16_t str_max) override;
  uint16_t lemma_spelling_ids(LemmaIdType id_lemma, uint16_t *splids, uint16_t splids_max,
                              bool arg_valid) override;
  size_t predict(const char16 *last_hzs, uint16_t hzs_len, PredictItem *npre_items, size_t npre_max,
                 size_t b4_used) override;
  LemmaIdType add_lemma(const char16 *lemma_str, const uint16_t *splids, uint16_t lemma_len,
                        uint16_t count) override;
  LemmaIdType update_lemma(LemmaIdType lemma_id, int16_t delta_count, bool selected) override;
  LemmaIdType find_lemma_id(const char16 *lemma_str, const uint16_t *splids,
                            uint16_t lemma_len) override;
  LmaScoreType lemma_score_of(const char16 *lemma_str, const uint16_t *splids,
                              uint16_t lemma_len) override;
  LmaScoreType lemma_score(LemmaIdType lemma_id) override;
  bool remove_lemma(LemmaIdType lemma_id) override;
  size_t total_lemma_count() override;
  void set_others_total(size_t count) override;
  void flush() override;
  // Writes the changes back without loading the file again, as a running
  // host does now and then; false when they stay in memory, still dirty.
  bool write_changes();
  // The steps of write_changes (UserDictWrite), for a caller that lets other
  // calls change the dictionary while the file is written. Changes made
  // between begin_write and finish_write stay dirty for the next write-back.
  // begin_write is false when the changes cannot be written (still dirty)
  // and true with nothing begun when there is nothing to write; while a
  // write is begun, other write-backs of this dictionary fail and it must
  // not be closed. finish_write is false when nothing was written;
  // settle_write needs no lock of the caller.
  bool begin_write(UserDictWrite *write);
  static bool write_temporary(UserDictWrite *write);
  bool finish_write(UserDictWrite *write);
  static void settle_write(UserDictWrite *write);
  void fill_hanzi(LpiItem *items, size_t num) const override;
  // Milestones are not used: a lookup matches the whole key every time.
  DictSnapshot snapshot() const override { return {lemmas_version_, 0, 0}; }
  bool unchanged_since(const DictSnapshot &snapshot) const override;
  void restore_milestones(const DictSnapshot & /*snapshot*/) override {}

  // add_lemma with the time of use given in seconds since the Unix epoch:
  // adds the lemma, or sets the frequency of an existing one to count.
  // Spelling ids must be full ids of the loaded spelling table.
  LemmaIdType add_or_update(const char16 *lemma_str, const uint16_t *splids, uint16_t lemma_len,
                            uint16_t count, int64_t time_seconds);

  // True when a new lemma of lemma_len hanzi would pass the file's limits:
  // the trailer's maximum lemma count or bytes, or the id range of user lemmas.
  bool full_for(uint16_t lemma_len) const;
  // Drops the records of removed lemmas, so that their room serves new
  // ones. The lemmas kept take the ids first_id to first_id + count - 1
  // again, and the next write-back rewrites the whole file. False when none
  // was removed or memory ran out.
  bool drop_removed();

  // The entry at a position of the offset array (0 to record_count - 1);
  // false when closed or out of range.
  bool entry_at(uint32_t position, UserDictEntry *entry) const;
  const UserDictTrailer &trailer() const { return trailer_; }
  UserDictState state() const { return state_; }
  // True when another UserDict wrote back since this one loaded, so that
  // the next lookup reloads the file before it answers.
  bool reload_due() const;
  // The changes since the file was last loaded or written back, in the order
  // made: add_or_update, update_lemma and remove_lemma record them (a lemma
  // dropped to make room is removed with remove_lemma, and so recorded too).
  const std::vector<UserDictChange> &pending_changes() const { return pending_; }

 private:
  // A lemma record copied out of the lemma area.
  struct Lemma {
    uint16_t length;
    uint16_t splids[kMaxLemmaLen];
    char16 text[kMaxLemmaLen];
  };

  bool open_file(const char *file_name, LemmaIdType start_id, bool read_only);
  bool validate_file(const char *file_name, UserDictProblem *problem) const;
  static bool create_file(const char *file_name);
  // Makes sure that a valid file is at the path: creates a missing one, and
  // sets an invalid one aside for a fresh one, when may_change; otherwise
  // false with report_ set.
  bool prepare_file(bool may_change);
  // Loads the file under the file lock, leaving room for the given appends
  // without a flush. The caller holds g_user_dict_mutex.
  bool load(uint32_t spare_lemmas, uint32_t spare_bytes);
  // Reads a validated file in place of what memory holds.
  bool read_file(const char *file_name, LemmaIdType start_id, uint32_t spare_lemmas,
                 uint32_t spare_bytes);
  // Writes the changes back under the file lock, merging them into the file
  // when another writer replaced it; false, still dirty, when it could not.
  // The caller holds g_user_dict_mutex.
  bool write_back();
  // The steps of write_back; the caller holds g_user_dict_mutex in the first
  // and the last. complete_write ends the write that prepare_write began.
  bool prepare_write(UserDictWrite *write);
  bool complete_write(UserDictWrite *write);
  // Loads the file as it is now and applies the pending changes to it again;
  // false, with memory as it was, when the file cannot be read. A file that
  // fails validation is set aside and started afresh. The caller holds the
  // file lock.
  bool reload_and_replay();
  void apply(const UserDictChange &change);
  void record(UserDictChange::Kind kind, const Lemma &lemma, uint16_t count, int16_t delta,
              bool selected, int64_t time_seconds);
  void free_arrays();
  // Frees the path and every array; the dictionary is closed.
  void release();
  void raise_state(UserDictState state);

  bool in_range(LemmaIdType id) const;
  Lemma lemma_at_offset(uint32_t offset) const;
  Lemma lemma_at(uint32_t position) const;
  Lemma lemma_of_id(LemmaIdType id) const;

  // Lookup key and the orders of the offset array.
  static void make_key(const uint16_t *splids, uint16_t n, UserDictKey *key);
  static int compare_key(const Lemma &lemma, const UserDictKey &key);
  static bool key_is_prefix(const Lemma &lemma, const UserDictKey &key);
  static bool ids_match_key(const Lemma &lemma, const UserDictKey &key);
  // Each of the first key.length ids lies in the key's range for its position.
  static bool ids_begin_with_key(const Lemma &lemma, const UserDictKey &key);
  // The first position of the lemmas of `length` hanzi whose first letters
  // are not before the key's (the offset array is ordered by length, then letters).
  int32_t lower_bound(const UserDictKey &key, uint16_t length) const;
  // The first position of the run of lemmas of the key's length and letters, or -1.
  int32_t first_candidate(const UserDictKey &key) const;
  // True when a lemma of more hanzi than the key begins with the key's
  // letters, and with its spelling ids too unless letters_only.
  bool begins_longer_lemma(const UserDictKey &key, bool letters_only) const;
  // The first letters of every lemma held, packed (packed_letters), sorted;
  // rebuilt when the lemmas changed. One search of it tells whether a longer
  // lemma begins with a key's letters.
  const std::vector<uint64_t> &letter_index() const;
  size_t collect_items(const uint16_t *splids, uint16_t n, LpiItem *items, size_t max,
                       bool *need_more);
  // Reloads when another UserDict wrote the file since this one loaded it.
  void reload_if_outdated();
  int32_t locate_lemma(const char16 *lemma_str, const uint16_t *splids, uint16_t n);
  LmaScoreType score_of(uint32_t score_word) const;

  // Caches of lookups, one of each kind per key length.
  void clear_caches();
  bool miss_cache_holds(const UserDictKey &key) const;
  void push_miss(const UserDictKey &key);
  bool hit_cache_find(const UserDictKey &key, uint32_t *start, uint32_t *count, bool *longer) const;
  void push_hit(const UserDictKey &key, uint32_t start, uint32_t count, bool longer);

  // Updates.
  static uint32_t pack_score(int64_t time_seconds, uint16_t frequency);
  LemmaIdType append_lemma(const char16 *lemma_str, const uint16_t *splids, uint16_t n,
                           uint16_t count, int64_t time_seconds);
  // Room in memory for kUserDictSpareLemmas more lemmas and at least size
  // more lemma bytes; false when memory runs out.
  bool grow_room(uint32_t size);
  uint32_t text_order_position(const Lemma &lemma) const;
  void queue_sync(LemmaIdType id);
  LemmaIdType update_at(int32_t position, int16_t delta_count, bool selected, int64_t time_seconds);
  bool mark_removed(int32_t position);
  int32_t first_prediction(const char16 *history, uint16_t h) const;

  uint32_t other_total_freq_ = 0;  // frequency total of the other dictionaries
  UserDictTime load_time_ = {0, 0};
  // Counts the loads, the closes and the changes of lemmas or scores (the
  // scores also depend on the load time and the others' total).
  uint32_t lemmas_version_ = 0;
  // Changes with every load and every change of a lemma's presence or
  // spellings, not with scores: the letter index follows it.
  uint64_t letters_version_ = 0;
  LemmaIdType first_id_ = 0;
  uint8_t *lemmas_ = nullptr;     // owned: lemma area, record_bytes + spare_bytes_ bytes
  uint32_t *offsets_ = nullptr;   // owned: record_count + spare_lemmas_ entries, key order
  uint32_t *scores_ = nullptr;    // owned: score word of each offset entry
  uint32_t *ids_ = nullptr;       // owned: lemma id of each offset entry; memory only
  uint32_t *predicts_ = nullptr;  // owned: offsets in text order
  uint32_t *syncs_ = nullptr;     // owned: sync_capacity_ entries
  uint32_t sync_capacity_ = 0;
  uint32_t *offsets_by_id_ = nullptr;  // owned: record offset at index id - first_id_
  uint32_t spare_lemmas_ = 0;
  uint32_t spare_bytes_ = 0;
  uint32_t loaded_record_bytes_ = 0;  // lemma area bytes that the file holds
  UserDictFileStamp loaded_stamp_;    // the file as last loaded or written
  uint64_t changes_made_ = 0;         // counts the changes that made it dirty
  bool write_begun_ = false;          // a UserDictWrite is between its steps
  std::vector<UserDictChange> pending_;
  mutable std::vector<uint64_t> letter_index_;
  mutable uint64_t letter_index_version_ = ~uint64_t{0};
  bool read_only_ = false;
  std::string report_;
  char *file_path_ = nullptr;  // owned copy of the path
  UserDictTrailer trailer_ = {};
  UserDictState state_ = kUserDictClosed;
  UserDictMissCache miss_caches_[kMaxLemmaLen];
  UserDictHitCache hit_caches_[kMaxLemmaLen];
};

}  // namespace ime_pinyin
