// SPDX-License-Identifier: MIT
#include "userdict.h"

#include <QDateTime>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "fileload.h"
#include "growarray.h"
#include "regularfile.h"
#include "spellingtrie.h"
#include "userdictcheck.h"
#include "userdictfiles.h"

namespace ime_pinyin {

// Keeps a user's own lemmas in memory as parallel arrays and mirrors them to a file. A load checks
// the file and copies it into the arrays; lookups turn spelling ids into a key of first letters,
// search by halving and remember the outcome in small rings; changes edit the arrays, raise the
// dirty state and are recorded in pending_. A write-back holds the file lock, replays pending_
// when another writer replaced the file, then renames a complete new version over the old one.
// offsets_, scores_ and ids_ share one order, by length and then letters, while predicts_ is in
// text order and offsets_by_id_ in id order.
QMutex g_user_dict_mutex;
// Set by complete_write and compared with load_time_ in reload_due: this is how one dictionary of
// the process learns that another wrote and that its own arrays may be outdated. Guarded by
// g_user_dict_mutex.
UserDictTime g_user_dict_last_write = {0, 0};

namespace {

constexpr uint32_t kVersionSize = sizeof(uint32_t);
constexpr uint32_t kTrailerSize = sizeof(UserDictTrailer);
constexpr uint32_t kMinFileSize = kVersionSize + kTrailerSize;
// Units per step of natural logarithm. The sign turns a higher probability into a lower cost: a
// lemma e times as frequent costs 800 less.
constexpr double kScoreScale = -800.0;

// ---- Times ----------------------------------------------------------------

UserDictTime wall_clock_now() {
  const qint64 ms = QDateTime::currentMSecsSinceEpoch();
  // 1234567 ms become 1234 seconds and 567000 microseconds.
  return {static_cast<int32_t>(ms / 1000), static_cast<int32_t>(ms % 1000 * 1000)};
}

int64_t now_seconds() {
  return QDateTime::currentMSecsSinceEpoch() / 1000;
}

// The latest load or write-back time handed out in this process.
UserDictTime g_latest_stamp = {0, 0};

// The time of a load or a write-back: the wall clock, moved on by a
// microsecond when it has not passed the previous stamp. The clock counts
// milliseconds, so without this a write-back and a load within the same
// millisecond would look simultaneous, and a dictionary that flushed and then
// changed would drop its own changes at close. The caller holds
// g_user_dict_mutex.
UserDictTime take_stamp() {
  // With a previous stamp of 10 s and 999999 µs and a clock still at 10 s and 999000 µs, the
  // result is 11 s and 0 µs: later than the previous one, with the microseconds kept below a
  // million.
  UserDictTime stamp = wall_clock_now();
  if (!is_later(stamp, g_latest_stamp)) {
    stamp = g_latest_stamp;
    if (++stamp.microseconds == 1000000) {
      stamp.microseconds = 0;
      ++stamp.seconds;
    }
  }
  g_latest_stamp = stamp;
  return stamp;
}

uint16_t week_of(int64_t seconds) {
  // Whole weeks since kUserDictEpoch, cut to 16 bits because pack_score stores them in the upper
  // half of a score word.
  return static_cast<uint16_t>((seconds - kUserDictEpoch) / kUserDictWeekSeconds);
}

// ---- File access ----------------------------------------------------------

// Reads exactly size bytes, by as many reads as it takes.
bool read_fully(QIODevice *device, void *buffer, uint64_t size) {
  auto *bytes = static_cast<char *>(buffer);
  while (size > 0) {
    const qint64 got =
        device->read(bytes, static_cast<qint64>(std::min<uint64_t>(size, INT32_MAX)));
    // A read of 0 bytes is the end of the data, so a file that is too short gives false here
    // instead of looping for ever. A size of 0 succeeds without any read.
    if (got <= 0)
      return false;
    bytes += got;
    size -= static_cast<uint64_t>(got);
  }
  return true;
}

bool write_fully(int fd, const void *buffer, uint64_t size) {
  const auto *bytes = static_cast<const char *>(buffer);
  while (size > 0) {
    // write may take fewer bytes than offered; the loop goes on from where it stopped, so true
    // means that the whole buffer was handed over.
    const ssize_t put = ::write(fd, bytes, size);
    if (put <= 0)
      return false;
    bytes += put;
    size -= static_cast<uint64_t>(put);
  }
  return true;
}

// A borrowed stretch of the dictionary's memory. prepare_write copies the bytes into the write's
// own tail, so no Section outlives the arrays it points into.
struct Section {
  const void *data;
  uint64_t size;
};

// Copies the first size bytes of one file into another.
bool copy_prefix(int from_fd, int to_fd, uint64_t size) {
  char buffer[65536];
  for (uint64_t done = 0; done < size;) {
    // pread names its offset, so the position of from_fd plays no part, while to_fd is written on
    // from its own position. A size of 100000 takes at least two rounds, of up to 65536 and then
    // 34464 bytes; reaching the end of the source early is a failure.
    const ssize_t got = ::pread(from_fd, buffer, std::min<uint64_t>(sizeof(buffer), size - done),
                                static_cast<off_t>(done));
    if (got <= 0 || !write_fully(to_fd, buffer, static_cast<uint64_t>(got)))
      return false;
    done += static_cast<uint64_t>(got);
  }
  return true;
}

// Makes a rename inside the folder of path durable: until the folder is
// synced, a power cut may undo the rename and bring the old file back.
void sync_folder_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  // "a/b" gives "a" and a bare "b" gives ".". The minimum of one character keeps the slash of
  // "/b", whose folder would otherwise come out as an empty path.
  const std::string folder =
      slash == std::string::npos ? std::string(".") : path.substr(0, std::max<size_t>(slash, 1));
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failure here is not reported: the rename has already taken place, and only its durability is
  // at stake.
  if (fd < 0)
    return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

// Covers the paths on which a write is given up before settle_write. end resets what it handled,
// so running it a second time finds no file to delete, no folder to sync and no descriptor to
// close.
UserDictWrite::~UserDictWrite() {
  end();
}

void UserDictWrite::end() {
  if (!temporary_.empty())
    ::unlink(temporary_.c_str());
  temporary_.clear();
  // Until the folder is synced, a power cut may undo the rename.
  if (renamed_)
    sync_folder_of(target_);
  renamed_ = false;
  if (current_fd_ >= 0)
    ::close(current_fd_);
  current_fd_ = -1;
  // Released last: until then no other writer that respects the lock can start, so the folder is
  // synced before the file can be replaced again.
  file_lock_.release();
}

namespace {

// The members that take over these arrays are later freed with std::free, so the smart pointer has
// to release them the same way.
struct FreeDeleter {
  void operator()(void *pointer) const { std::free(pointer); }
};
template <typename T>
using MallocPtr = std::unique_ptr<T[], FreeDeleter>;

// ---- Orders ---------------------------------------------------------------

// The first letter of a spelling's printable form; Ch, Sh and Zh give C, S, Z.
char letter_of(uint16_t splid) {
  return SpellingTrie::instance().first_letter(splid);
}

// Undoes the packing of make_key: four letters to a word, the first in the lowest byte. Position 5
// is in signature[1], shifted by 8 bits.
char key_letter(const UserDictKey &key, uint16_t position) {
  return static_cast<char>(key.signature[position / 4] >> (8 * (position % 4)));
}

// Letters are compared as signed 8-bit characters.
int compare_letters(char a, char b) {
  // Whether plain char is signed depends on the platform. The casts fix the order, which must stay
  // the same because the offsets in the file are sorted by it.
  const auto sa = static_cast<int8_t>(a);
  const auto sb = static_cast<int8_t>(b);
  return sa < sb ? -1 : (sa > sb ? 1 : 0);
}

// The first n code units, unit by unit as unsigned 16-bit values.
int compare_units(const char16 *a, const char16 *b, uint16_t n) {
  for (uint16_t i = 0; i < n; ++i) {
    if (a[i] != b[i])
      return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// Text order of the prediction array: over the shorter length, and a prefix
// before the longer text.
int compare_text(const char16 *a, uint16_t a_len, const char16 *b, uint16_t b_len) {
  const int common = compare_units(a, b, std::min(a_len, b_len));
  if (common != 0)
    return common;
  // "ab" comes before "abc", and both come before "b". first_prediction relies on this: texts that
  // share a beginning lie next to each other, the shortest first.
  return a_len < b_len ? -1 : (a_len > b_len ? 1 : 0);
}

// ---- Cache rings ----------------------------------------------------------

// The slot of a ring holding the signature, or -1. Slots run from head to tail.
template <typename Cache>
int find_slot(const Cache &cache, const uint32_t signature[2]) {
  // head equal to tail means empty, so a zeroed ring holds nothing. The signature carries no
  // length; callers pick the ring by key length, which keeps keys of different lengths apart.
  for (uint16_t slot = cache.head; slot != cache.tail; slot = (slot + 1) % Cache::kSlots) {
    if (cache.signatures[slot][0] == signature[0] && cache.signatures[slot][1] == signature[1])
      return slot;
  }
  return -1;
}

// Writes the signature at the tail and returns its slot; a full ring drops
// its oldest slot.
template <typename Cache>
uint16_t push_slot(Cache *cache, const uint32_t signature[2]) {
  const uint16_t slot = cache->tail;
  cache->signatures[slot][0] = signature[0];
  cache->signatures[slot][1] = signature[1];
  cache->tail = (cache->tail + 1) % Cache::kSlots;
  // Once the tail catches up with the head, the head moves on, so a full ring is not mistaken for
  // an empty one. With 4 slots, head 0 and tail 3, a push fills slot 3 and leaves tail 0 and head
  // 1: slots 1 to 3 remain and slot 0 is dropped.
  if (cache->tail == cache->head)
    cache->head = (cache->head + 1) % Cache::kSlots;
  return slot;
}

}  // namespace

// ==== Lifecycle and persistence =============================================

UserDict::UserDict() {
  // The rings must be zeroed before the first lookup, since find_slot walks from head to tail.
  clear_caches();
}

UserDict::~UserDict() {
  close_dict();
}

// The end id is not used; full_for bounds the ids by kUserDictIdEnd instead.
bool UserDict::open_dict(const char *file_name, LemmaIdType start_id, LemmaIdType /*end_id*/) {
  return open_file(file_name, start_id, false);
}

bool UserDict::open_for_reading(const char *file_name, LemmaIdType start_id) {
  return open_file(file_name, start_id, true);
}

// Shared by both ways of opening. The path is copied, so the caller's string may go away, and it
// must be set before load, which reads it. On failure the path is freed again and the dictionary
// stays closed.
bool UserDict::open_file(const char *file_name, LemmaIdType start_id, bool read_only) {
  if (file_name == nullptr)
    return false;
  // A dictionary opened again must not leak what it holds.
  close_dict();
  read_only_ = read_only;
  file_path_ = strdup(file_name);
  if (file_path_ == nullptr)
    return false;
  first_id_ = start_id;

  // Opening does not wait for the process mutex: while another dictionary holds it, the open fails
  // at once. The wait for the file lock inside load is a separate matter.
  std::unique_lock<QMutex> lock(g_user_dict_mutex, std::try_to_lock);
  if (lock.owns_lock() && load(kUserDictSpareLemmas, kUserDictSpareBytes))
    return true;

  std::free(file_path_);
  file_path_ = nullptr;
  first_id_ = 0;
  return false;
}

// Reads the whole file and checks it without touching the dictionary's arrays. On false,
// problem->text holds the reason, which prepare_file puts into report_.
bool UserDict::validate_file(const char *file_name, UserDictProblem *problem) const {
  QFile file;
  if (!open_regular_file(file_name, &file, &problem->text))
    return false;
  const QByteArray bytes = file.readAll();
  // A read error or a file that changes size during the read shows up here as a difference, before
  // a partial image reaches the check.
  if (bytes.size() != file.size()) {
    problem->text = "cannot be read whole";
    return false;
  }
  return check_user_dict_file(reinterpret_cast<const uint8_t *>(bytes.constData()),
                              static_cast<uint64_t>(bytes.size()), problem);
}

// Makes sure that a valid file lies at the path, or says in report_ why not. A missing file is
// created and an invalid one is set aside and replaced by an empty one, but only when may_change
// is true, which load derives from holding the file lock.
bool UserDict::prepare_file(bool may_change) {
  struct stat info;
  // stat follows a symbolic link, so a link to a regular file passes the type test below.
  if (::stat(file_path_, &info) != 0) {
    if (errno != ENOENT || !may_change) {
      report_ = std::string("cannot be opened: ") + std::strerror(errno);
      return false;
    }
    return create_file(file_path_);
  }
  if (!S_ISREG(info.st_mode)) {
    report_ = "is not a regular file";
    return false;
  }
  UserDictProblem problem;
  if (validate_file(file_path_, &problem))
    return true;
  // Tested before the backup, so that a file refused for its spellings is neither moved nor
  // replaced, even when changes are allowed.
  if (problem.foreign_spellings) {
    report_ = problem.text + "; the file is kept as it is and not used";
    return false;
  }
  report_ = "is not a valid user dictionary (" + problem.text + ")";
  if (!may_change)
    return false;
  // The backup has to succeed first: create_file truncates whatever it finds at the path.
  const std::string backup = back_up_user_dict(user_dict_target(file_path_));
  if (backup.empty()) {
    report_ += "; it could not be set aside, and is left as it is";
    return false;
  }
  report_ += "; it was kept as " + backup + " and an empty one was started";
  return create_file(file_path_);
}

// Writes the smallest valid file: the version and a zeroed trailer, with no records between them.
// Zero limits in the trailer mean no limit to full_for. A file that could not be completed is
// deleted, so the next open finds none rather than a damaged one.
bool UserDict::create_file(const char *file_name) {
  const int fd = ::open(file_name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return false;
  const uint32_t version = kUserDictFileVersion;
  const UserDictTrailer trailer = {};
  const bool complete = ::write(fd, &version, kVersionSize) == kVersionSize &&
                        ::write(fd, &trailer, kTrailerSize) == kTrailerSize;
  ::close(fd);
  if (!complete)
    ::unlink(file_name);
  return complete;
}

// The caller holds g_user_dict_mutex; the file lock is local and ends with the call. The lock
// comes before the cleanup and the check, so neither meets another writer halfway. A load that
// fails leaves the arrays in memory as they were, because read_file replaces them only after its
// last check.
bool UserDict::load(uint32_t spare_lemmas, uint32_t spare_bytes) {
  report_.clear();
  const std::string target = user_dict_target(file_path_);
  UserDictFileLock file_lock;
  if (file_lock.acquire(target, !read_only_) == UserDictFileLock::kBusy) {
    report_ = "another writer held " + target + ".lock for longer than the wait";
    return false;
  }
  // Without a lock file (a folder that cannot be written, or a read-only
  // open before any writer made it) a valid file is still read, since
  // writers replace it only by a rename; but nothing is removed, set aside
  // or created.
  const bool may_change = file_lock.held() && !read_only_;
  if (may_change)
    remove_stale_writes(target);
  if (!prepare_file(may_change))
    return false;
  if (read_file(file_path_, first_id_, spare_lemmas, spare_bytes))
    return true;
  // A message from prepare_file, such as the name of a backup, is kept. For the same reason
  // report_ can hold text after a load that succeeded.
  if (report_.empty())
    report_ = "changed or could not be read while it was loaded";
  return false;
}

// The file holds the version, the records, the offsets, the prediction offsets, the scores, the
// sync offsets and the trailer, in that order. The trailer is read first because its counts give
// the sizes of all the rest. Everything goes into local buffers, so any return before the arrays
// are swapped leaves the dictionary unchanged.
bool UserDict::read_file(const char *file_name, LemmaIdType start_id, uint32_t spare_lemmas,
                         uint32_t spare_bytes) {
  QFile file;
  std::string problem_text;
  if (!open_regular_file(file_name, &file, &problem_text))
    return false;

  UserDictTrailer trailer;
  if (file.size() < kMinFileSize || !file.seek(file.size() - kTrailerSize) ||
      !read_fully(&file, &trailer, kTrailerSize))
    return false;

  // Added in 64 bits: a count near the 32-bit limit plus the spare room would otherwise wrap to a
  // small number, and the reads below would run past the allocation.
  const uint64_t rooms = uint64_t{trailer.record_count} + spare_lemmas;
  MallocPtr<uint8_t> lemmas(allocate_array<uint8_t>(uint64_t{trailer.record_bytes} + spare_bytes));
  MallocPtr<uint32_t> offsets(allocate_array<uint32_t>(rooms));
  MallocPtr<uint32_t> predicts(allocate_array<uint32_t>(rooms));
  MallocPtr<uint32_t> scores(allocate_array<uint32_t>(rooms));
  MallocPtr<uint32_t> ids(allocate_array<uint32_t>(rooms));
  MallocPtr<uint32_t> offsets_by_id(allocate_array<uint32_t>(rooms));
  MallocPtr<uint32_t> syncs(allocate_array<uint32_t>(uint64_t{trailer.sync_count} + spare_lemmas));
  if (!lemmas || !offsets || !predicts || !scores || !ids || !offsets_by_id || !syncs)
    return false;

  const uint64_t count_bytes = 4 * uint64_t{trailer.record_count};
  if (!file.seek(kVersionSize) || !read_fully(&file, lemmas.get(), trailer.record_bytes) ||
      !read_fully(&file, offsets.get(), count_bytes) ||
      !read_fully(&file, predicts.get(), count_bytes) ||
      !read_fully(&file, scores.get(), count_bytes) ||
      !read_fully(&file, syncs.get(), 4 * uint64_t{trailer.sync_count}))
    return false;
  // The file was validated by another open; what this one read is checked
  // again, so that no change in between reaches the lookups.
  const UserDictArrays arrays = {trailer, lemmas.get(),
                                 reinterpret_cast<const uint8_t *>(offsets.get()),
                                 reinterpret_cast<const uint8_t *>(predicts.get()),
                                 reinterpret_cast<const uint8_t *>(syncs.get())};
  UserDictProblem problem;
  if (!check_user_dict_arrays(arrays, &problem))
    return false;

  // Ids are not stored in the file but follow the key order at load time: start_id 100 and three
  // records give 100, 101 and 102. A lemma added later takes the next id whatever its place, so a
  // reload can give it another one. Ids must not be kept across a load.
  for (uint32_t i = 0; i < trailer.record_count; ++i) {
    ids[i] = start_id + i;
    // Without the removed flag: a removed lemma's id still yields its record.
    offsets_by_id[i] = offsets[i] & kUserDictOffsetMask;
  }
  free_arrays();
  lemmas_ = lemmas.release();
  offsets_ = offsets.release();
  predicts_ = predicts.release();
  scores_ = scores.release();
  ids_ = ids.release();
  offsets_by_id_ = offsets_by_id.release();
  syncs_ = syncs.release();
  spare_lemmas_ = spare_lemmas;
  spare_bytes_ = spare_bytes;
  sync_capacity_ = trailer.sync_count + spare_lemmas;
  trailer_ = trailer;
  // Marks how much of the record area the file already holds; prepare_write writes only what was
  // appended beyond it.
  loaded_record_bytes_ = trailer.record_bytes;
  // Taken from the open descriptor rather than the path, so that it names the file that was
  // actually read even if the path was replaced meanwhile.
  loaded_stamp_ = stamp_of_fd(file.handle());
  pending_.clear();
  state_ = kUserDictClean;
  // A fresh stamp lies after every write-back stamped so far, so reload_due does not ask for this
  // load again.
  load_time_ = take_stamp();
  ++lemmas_version_;
  ++letters_version_;
  return true;
}

// Memory is released whether or not the write-back succeeded; false tells the caller that the
// changes did not reach the file. Closing a closed dictionary is a success.
bool UserDict::close_dict() {
  if (state_ == kUserDictClosed)
    return true;
  bool written = true;
  if (state_ > kUserDictClean) {
    std::lock_guard<QMutex> lock(g_user_dict_mutex);
    written = write_back();
  }
  release();
  return written;
}

// Takes the other writer's version of the file and repeats this dictionary's changes on it. The
// caller holds the mutex and the file lock.
bool UserDict::reload_and_replay() {
  std::vector<UserDictChange> changes;
  // Moved out first, because read_file clears pending_. When the reload fails the list is put
  // back, so the changes are still there for a later attempt.
  changes.swap(pending_);
  uint32_t added = 0;
  uint32_t added_bytes = 0;
  for (const UserDictChange &change : changes) {
    if (change.kind == UserDictChange::kAdd) {
      ++added;
      added_bytes += user_dict_record_size(change.length);
    }
  }
  // Room for the recorded additions is asked for on top of the usual spare, so the replay does not
  // use up what later additions count on.
  if (!prepare_file(true) || !read_file(file_path_, first_id_, kUserDictSpareLemmas + added,
                                        kUserDictSpareBytes + added_bytes)) {
    pending_.swap(changes);
    return false;
  }
  clear_caches();
  // The replayed changes record themselves in pending_ again and raise the state from clean, so
  // the dictionary ends up dirty by exactly what took effect.
  for (const UserDictChange &change : changes)
    apply(change);
  return true;
}

// Finds the lemma by text and spellings, since ids and positions may have changed with the reload.
// An addition sets the frequency outright, while an update adds its delta to whatever the other
// writer left. The recorded times are used, not the time of the replay.
void UserDict::apply(const UserDictChange &change) {
  if (change.kind == UserDictChange::kAdd) {
    // The room that this dictionary made for the lemma (by removals, which
    // were applied again before it) is made again.
    if (full_for(change.length) && trailer_.removed_count > 0)
      drop_removed();
    add_or_update(change.text, change.splids, change.length, change.count, change.time_seconds);
    return;
  }
  // A lemma that the other writer removed meanwhile stays removed.
  const int32_t position = locate_lemma(change.text, change.splids, change.length);
  if (change.kind == UserDictChange::kUpdate && position >= 0)
    update_at(position, change.delta, change.selected, change.time_seconds);
  else if (change.kind == UserDictChange::kRemove)
    mark_removed(position);
}

// Notes a change that has just been made, for a replay on another version of the file. Text and
// spelling ids are copied instead of an id or a position, as neither survives a reload.
void UserDict::record(UserDictChange::Kind kind, const Lemma &lemma, uint16_t count, int16_t delta,
                      bool selected, int64_t time_seconds) {
  UserDictChange change = {};
  change.kind = kind;
  change.length = lemma.length;
  std::copy(lemma.splids, lemma.splids + lemma.length, change.splids);
  std::copy(lemma.text, lemma.text + lemma.length, change.text);
  change.count = count;
  change.delta = delta;
  change.selected = selected;
  change.time_seconds = time_seconds;
  pending_.push_back(change);
}

// Runs all the steps of a write at once, for callers that already hold the mutex. begin_write,
// write_temporary, finish_write and settle_write are the same steps taken apart.
bool UserDict::write_back() {
  UserDictWrite write;
  if (!prepare_write(&write))
    return false;
  if (!write.begun())
    return true;
  // The result can be dropped: a failure leaves temporary_ empty, and complete_write treats that
  // as a write that failed.
  write_temporary(&write);
  const bool written = complete_write(&write);
  settle_write(&write);
  return written;
}

// Gathers all that the write needs while the mutex is held. True with a write that has not begun
// means that there was nothing to write; false means that the changes stay in memory, still dirty.
bool UserDict::prepare_write(UserDictWrite *write) {
  if (state_ <= kUserDictClean)
    return true;
  // One write at a time: a second one begun before complete_write ran would start from an old file
  // that the first is about to replace.
  if (read_only_ || write_begun_)
    return false;
  // Through a symbolic link the file itself is replaced, not the link.
  write->target_ = user_dict_target(file_path_);
  if (write->file_lock_.acquire(write->target_, true) != UserDictFileLock::kLocked)
    return false;
  // Another writer replaced the file since it was loaded: its version is
  // taken and this dictionary's changes go on top of it.
  if (stamp_of_path(file_path_) != loaded_stamp_ && !reload_and_replay())
    return false;
  // After a replay the state can be clean, for example when the only change was an update of a
  // lemma that the other writer removed.
  if (state_ <= kUserDictClean)
    return true;
  const uint64_t lemma_end = kVersionSize + uint64_t{trailer_.record_bytes};
  const uint64_t count_bytes = 4 * uint64_t{trailer_.record_count};
  // Lemma-area bytes appended since the load.
  const uint32_t appended = trailer_.record_bytes - loaded_record_bytes_;
  // from is the length of the old file's unchanged beginning. With 10 records, 1000 record bytes
  // and 900 of them loaded, lemma_end is 1004. Changed scores keep 1084 bytes, up to the end of
  // both offset arrays; changed offsets keep 1004; appended lemmas keep 904, and the tail starts
  // with the 100 new bytes.
  uint64_t from = lemma_end + 2 * count_bytes;
  std::vector<Section> sections;
  if (state_ == kUserDictLemmasDirty) {
    from = lemma_end - appended;
    sections.push_back({lemmas_ + trailer_.record_bytes - appended, appended});
  }
  if (state_ >= kUserDictOffsetsDirty) {
    from = std::min(from, lemma_end);
    sections.push_back({offsets_, count_bytes});
    sections.push_back({predicts_, count_bytes});
  }
  // These three go into every write: scores and sync entries lie behind the part that is kept, and
  // the trailer must end the file.
  sections.push_back({scores_, count_bytes});
  sections.push_back({syncs_, 4 * uint64_t{trailer_.sync_count}});
  sections.push_back({&trailer_, kTrailerSize});
  // The file must still be there and writable, and not shorter than the part
  // kept; otherwise nothing is written.
  const int current = ::open(file_path_, O_RDWR | O_CLOEXEC);
  if (current < 0)
    return false;
  // Handed over at once, so that the returns below leave the closing to the write's end.
  write->current_fd_ = current;
  struct stat info;
  if (::fstat(current, &info) != 0 || static_cast<uint64_t>(info.st_size) < from)
    return false;
  // The permission bits are carried over to the new file, which replaces the old one.
  write->mode_ = info.st_mode & 07777;
  write->from_ = from;
  // A private copy: from here on the arrays may change, move or be freed while write_temporary
  // works.
  for (const Section &section : sections) {
    const auto *bytes = static_cast<const uint8_t *>(section.data);
    write->tail_.insert(write->tail_.end(), bytes, bytes + section.size);
  }
  // complete_write compares this with the counter to learn whether changes came in while the file
  // was being written; pending_written_ tells which recorded changes the new file contains.
  write->changes_made_ = changes_made_;
  write->pending_written_ = pending_.size();
  write->record_bytes_ = trailer_.record_bytes;
  write_begun_ = true;
  return true;
}

// Builds the new version next to the target. It reads nothing but the write, none of the
// dictionary's members, so it can run without the mutex while lookups and changes go on.
bool UserDict::write_temporary(UserDictWrite *write) {
  // The name begins with the target's own path, so both lie in one folder and the rename replaces
  // the file in a single step, without a copy between file systems.
  std::string temporary = write->target_ + kUserDictWritingInfix + "XXXXXX";
  const int fd = ::mkostemp(&temporary[0], O_CLOEXEC);
  if (fd < 0)
    return false;
  // mkostemp creates the file for its owner alone, hence the mode first. The fsync must come
  // before the rename, or a power cut could leave the final name on data that never reached the
  // disk.
  bool written = ::fchmod(fd, write->mode_) == 0 &&
                 copy_prefix(write->current_fd_, fd, write->from_) &&
                 write_fully(fd, write->tail_.data(), write->tail_.size()) && ::fsync(fd) == 0;
  // close stands first so that the descriptor is closed even when an earlier step failed.
  written = (::close(fd) == 0) && written;
  if (!written) {
    ::unlink(temporary.c_str());
    return false;
  }
  write->temporary_ = temporary;
  return true;
}

// The rename is the point at which the write counts. Before it the old file is whole, after it the
// new one is. The caller holds the mutex; on failure the state and pending_ stay, so a later
// write-back tries again.
bool UserDict::complete_write(UserDictWrite *write) {
  write_begun_ = false;
  const bool renamed = !write->temporary_.empty() &&
                       ::rename(write->temporary_.c_str(), write->target_.c_str()) == 0;
  if (!renamed) {
    write->end();  // deletes the new version, then lets go of the file lock
    return false;  // the old file stays as it was
  }
  write->temporary_.clear();
  write->renamed_ = true;  // settle_write syncs the folder
  // No change since prepare_write: memory and file agree. Otherwise, with 5 changes written and 2
  // made since, the first 5 leave pending_ and the 2 stay for the next write.
  if (changes_made_ == write->changes_made_) {
    state_ = kUserDictClean;
    loaded_record_bytes_ = trailer_.record_bytes;
    pending_.clear();
  } else {
    // Changes came while the file was written: they stay pending, and the
    // next write-back writes the whole file, since they may have moved any
    // part of it.
    pending_.erase(pending_.begin(),
                   pending_.begin() + std::min(write->pending_written_, pending_.size()));
    loaded_record_bytes_ = 0;
    state_ = kUserDictLemmasDirty;
  }
  // Without the new stamp the next prepare_write would take this dictionary's own file for another
  // writer's and reload it.
  loaded_stamp_ = stamp_of_path(file_path_);
  // The shared time makes the other dictionaries of the process reload at their next lookup.
  // load_time_ gets the same value, so this one does not.
  g_user_dict_last_write = take_stamp();
  load_time_ = g_user_dict_last_write;
  // The scores count the weeks from the load time.
  ++lemmas_version_;
  ++letters_version_;
  return true;
}

// First step of a write that keeps the slow part outside the mutex: begin_write, then
// write_temporary without the mutex, then finish_write, then settle_write. The file lock is held
// from here until the write ends. The caches are cleared because preparing may have reloaded the
// arrays.
bool UserDict::begin_write(UserDictWrite *write) {
  if (state_ == kUserDictClosed)
    return false;
  std::lock_guard<QMutex> lock(g_user_dict_mutex);
  const bool prepared = prepare_write(write);
  clear_caches();
  return prepared;
}

bool UserDict::finish_write(UserDictWrite *write) {
  std::lock_guard<QMutex> lock(g_user_dict_mutex);
  const bool written = complete_write(write);
  clear_caches();
  return written;
}

// Takes no mutex: syncing the folder can be slow and needs nothing of the dictionary.
void UserDict::settle_write(UserDictWrite *write) {
  write->end();
}

void UserDict::free_arrays() {
  std::free(lemmas_);
  std::free(offsets_);
  std::free(offsets_by_id_);
  std::free(scores_);
  std::free(ids_);
  std::free(predicts_);
  std::free(syncs_);
  lemmas_ = nullptr;
  offsets_ = offsets_by_id_ = scores_ = ids_ = predicts_ = syncs_ = nullptr;
}

// Drops everything without writing, so close_dict has to write back first. The versions move on so
// that neither the letter index nor a snapshot taken earlier passes for current.
void UserDict::release() {
  free_arrays();
  std::free(file_path_);
  file_path_ = nullptr;
  trailer_ = {};
  spare_lemmas_ = spare_bytes_ = sync_capacity_ = loaded_record_bytes_ = 0;
  loaded_stamp_ = {};
  pending_.clear();
  state_ = kUserDictClosed;
  ++lemmas_version_;
  ++letters_version_;
}

// Waits for the mutex, unlike reload_due. The reload may renumber the lemmas, so ids and positions
// obtained before the call must not be used after it.
void UserDict::flush() {
  if (state_ == kUserDictClosed)
    return;
  std::lock_guard<QMutex> lock(g_user_dict_mutex);
  // Changes are written back first; when that fails they stay, dirty, for
  // the next write-back. Then the file is loaded again, to see what others
  // wrote; when that fails (the lock held too long) memory keeps what it
  // holds, which is what the file held.
  if (write_back())
    load(kUserDictSpareLemmas, kUserDictSpareBytes);
  clear_caches();
}

bool UserDict::write_changes() {
  if (state_ == kUserDictClosed)
    return false;
  std::lock_guard<QMutex> lock(g_user_dict_mutex);
  const bool written = write_back();
  clear_caches();
  return written;
}

// Called for each change in memory. The state only rises here: a score change after an addition
// must not hide that the record area has to be written too. The versions make snapshots and the
// letter index outdated.
void UserDict::raise_state(UserDictState state) {
  ++lemmas_version_;
  // Scores alone leave every lemma's spellings as they were.
  if (state != kUserDictScoresDirty)
    ++letters_version_;
  ++changes_made_;
  if (state_ < state)
    state_ = state;
}

size_t UserDict::lemma_count() {
  // Removed records are counted until drop_removed takes them out.
  return trailer_.record_count;
}

// Nothing to reset: extend_by_step looks up the whole spelling anew at every step and keeps no
// milestones.
void UserDict::reset_milestones(uint16_t /*from_step*/, MileStoneHandle /*from_handle*/) {}

size_t UserDict::total_lemma_count() {
  // The sum of the frequencies, not a number of records. The cast to 32 unsigned bits comes first
  // so that a stored negative value is not sign-extended to 64 bits.
  return static_cast<uint32_t>(trailer_.total_freq);
}

void UserDict::set_others_total(size_t count) {
  other_total_freq_ = static_cast<uint32_t>(count);
  // Scores depend on this total, so snapshots become outdated; spellings do not, and nothing in
  // the file changes, so the state is not raised.
  ++lemmas_version_;
}

bool UserDict::entry_at(uint32_t position, UserDictEntry *entry) const {
  if (state_ == kUserDictClosed || entry == nullptr || position >= trailer_.record_count)
    return false;
  entry->id = ids_[position];
  entry->offset = offsets_[position] & kUserDictOffsetMask;
  entry->frequency = static_cast<uint16_t>(scores_[position]);
  entry->week = static_cast<uint16_t>(scores_[position] >> 16);
  entry->removed = (offsets_[position] & kUserDictRemovedFlag) != 0;
  return true;
}

// ==== Records ===============================================================

bool UserDict::in_range(LemmaIdType id) const {
  // The lower bound is tested before the subtraction, which is unsigned and would wrap for a
  // smaller id. Ids of removed lemmas are in range too.
  return state_ != kUserDictClosed && id >= first_id_ && id - first_id_ < trailer_.record_count;
}

// Returns a copy, which stays valid when lemmas_ is reallocated. A record is a zero byte, the
// length n, n spelling ids and n characters of two bytes each: for n = 2 the ids are bytes 2 to 5
// and the text bytes 6 to 9. The length is not checked here, so records have to be bounded before
// they enter lemmas_.
UserDict::Lemma UserDict::lemma_at_offset(uint32_t offset) const {
  Lemma lemma = {};
  const uint8_t *record = lemmas_ + offset;
  lemma.length = record[1];
  std::memcpy(lemma.splids, record + 2, 2 * lemma.length);
  std::memcpy(lemma.text, record + 2 + 2 * lemma.length, 2 * lemma.length);
  return lemma;
}

UserDict::Lemma UserDict::lemma_at(uint32_t position) const {
  return lemma_at_offset(offsets_[position] & kUserDictOffsetMask);
}

// Goes by the id's index, so an insertion that shifts positions does not matter. The caller has
// checked in_range.
UserDict::Lemma UserDict::lemma_of_id(LemmaIdType id) const {
  return lemma_at_offset(offsets_by_id_[id - first_id_]);
}

// ==== Lookups ===============================================================

void UserDict::make_key(const uint16_t *splids, uint16_t n, UserDictKey *key) {
  // A half id stands for a run of full ids, stored as its first id and its count; a full id is a
  // run of one. A half id covering 40 to 44 gives 40 and 5. Callers keep n within kMaxLemmaLen,
  // the capacity of the key.
  const SpellingTrie &trie = SpellingTrie::instance();
  *key = {};
  key->length = n;
  for (uint16_t i = 0; i < n; ++i) {
    const uint16_t id = splids[i];
    if (SpellingTrie::is_half_id(id)) {
      key->id_counts[i] = trie.half_to_full(id, &key->first_ids[i]);
    } else {
      key->id_counts[i] = 1;
      key->first_ids[i] = id;
    }
    // The cast to an unsigned byte keeps a negative char from spreading ones over the neighbouring
    // letters.
    key->signature[i / 4] |= uint32_t{static_cast<uint8_t>(letter_of(id))} << (8 * (i % 4));
  }
}

// The order of offsets_: length first, then letters. Spelling ids take no part, so "ni hao" and
// "na han" compare equal and lie in one run; ids_match_key tells them apart afterwards.
int UserDict::compare_key(const Lemma &lemma, const UserDictKey &key) {
  if (lemma.length != key.length)
    return lemma.length < key.length ? -1 : 1;
  for (uint16_t i = 0; i < key.length; ++i) {
    const int order = compare_letters(letter_of(lemma.splids[i]), key_letter(key, i));
    if (order != 0)
      return order;
  }
  return 0;
}

bool UserDict::key_is_prefix(const Lemma &lemma, const UserDictKey &key) {
  if (lemma.length < key.length)
    return false;
  for (uint16_t i = 0; i < key.length; ++i) {
    if (letter_of(lemma.splids[i]) != key_letter(key, i))
      return false;
  }
  return true;
}

bool UserDict::ids_begin_with_key(const Lemma &lemma, const UserDictKey &key) {
  if (lemma.length < key.length)
    return false;
  // Each id has to lie in the key's run at its place: first id 40 with count 5 accepts 40 to 44. A
  // count of 0 matches nothing.
  for (uint16_t i = 0; i < key.length; ++i) {
    if (lemma.splids[i] < key.first_ids[i] ||
        lemma.splids[i] >= uint32_t{key.first_ids[i]} + key.id_counts[i])
      return false;
  }
  return true;
}

bool UserDict::ids_match_key(const Lemma &lemma, const UserDictKey &key) {
  return lemma.length == key.length && ids_begin_with_key(lemma, key);
}

// The first position whose length and letters are not below the key's, or record_count when there
// is none. The length is passed separately so that begins_longer_lemma can look for the key as the
// beginning of longer lemmas. Removed records keep their place and are compared like the others.
int32_t UserDict::lower_bound(const UserDictKey &key, uint16_t length) const {
  uint32_t lo = 0;
  uint32_t hi = trailer_.record_count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const Lemma lemma = lemma_at(mid);
    int order = lemma.length < length ? -1 : (lemma.length > length ? 1 : 0);
    for (uint16_t i = 0; order == 0 && i < key.length; ++i)
      order = compare_letters(letter_of(lemma.splids[i]), key_letter(key, i));
    if (order < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return static_cast<int32_t>(lo);
}

// The start of the run with the key's length and letters, or -1. The record there may be removed
// or have other spelling ids, so callers still have to test both.
int32_t UserDict::first_candidate(const UserDictKey &key) const {
  const int32_t first = lower_bound(key, key.length);
  if (static_cast<uint32_t>(first) >= trailer_.record_count ||
      compare_key(lemma_at(static_cast<uint32_t>(first)), key) != 0)
    return -1;
  return first;
}

namespace {

// Up to 8 letters in one word, the first in the highest byte, 0 after the
// last: a prefix sorts right before the letters that extend it.
uint64_t packed_letters(const char *letters, uint16_t n) {
  uint64_t packed = 0;
  // "NH" becomes 0x4E48 followed by six zero bytes, and "NHM" 0x4E484D followed by five, so the
  // second sorts after the first.
  for (uint16_t i = 0; i < kMaxLemmaLen; ++i)
    packed = (packed << 8) | (i < n ? static_cast<uint8_t>(letters[i]) : 0);
  return packed;
}

}  // namespace

// Built on demand and kept until letters_version_ moves on. It needs a sort of its own, because
// offsets_ goes by length first and scatters the lemmas that begin with the same letters. The
// reference is good until the next change of the dictionary.
const std::vector<uint64_t> &UserDict::letter_index() const {
  if (letter_index_version_ == letters_version_)
    return letter_index_;
  letter_index_.clear();
  for (uint32_t position = 0; position < trailer_.record_count; ++position) {
    if (offsets_[position] & kUserDictRemovedFlag)
      continue;
    const Lemma lemma = lemma_at(position);
    char letters[kMaxLemmaLen];
    for (uint16_t i = 0; i < lemma.length; ++i)
      letters[i] = letter_of(lemma.splids[i]);
    letter_index_.push_back(packed_letters(letters, lemma.length));
  }
  std::sort(letter_index_.begin(), letter_index_.end());
  letter_index_version_ = letters_version_;
  return letter_index_;
}

// Answers in two stages: a single search in the letter index rules out most of the work, and the
// records are read only when the letters fit and the ids matter too.
bool UserDict::begins_longer_lemma(const UserDictKey &key, bool letters_only) const {
  char letters[kMaxLemmaLen];
  for (uint16_t i = 0; i < key.length; ++i)
    letters[i] = key_letter(key, i);
  const uint64_t prefix = packed_letters(letters, key.length);
  // The range of all extensions: for 2 letters the lower 48 bits are filled with ones. At full
  // length nothing can extend the key, and the shift by 64 bits, which is undefined, is avoided.
  const uint64_t last =
      prefix | (key.length == kMaxLemmaLen ? 0 : ~uint64_t{0} >> (8 * key.length));
  const std::vector<uint64_t> &index = letter_index();
  // upper_bound steps over entries equal to the prefix, which are lemmas of just these letters and
  // not longer ones.
  const auto longer = std::upper_bound(index.begin(), index.end(), prefix);
  if (longer == index.end() || *longer > last)
    return false;
  if (letters_only)
    return true;
  // offsets_ is sorted by length first, so the longer lemmas lie in a separate run per length,
  // each found by its own search and left at the first record that does not fit.
  for (uint16_t length = key.length + 1; length <= kMaxLemmaLen; ++length) {
    for (uint32_t position = static_cast<uint32_t>(lower_bound(key, length));
         position < trailer_.record_count; ++position) {
      const Lemma lemma = lemma_at(position);
      if (lemma.length != length || !key_is_prefix(lemma, key))
        break;
      if ((offsets_[position] & kUserDictRemovedFlag) == 0 && ids_begin_with_key(lemma, key))
        return true;
    }
  }
  return false;
}

// Does not wait: while another thread holds the mutex the answer is false, and the lookup goes on
// with what memory holds.
bool UserDict::reload_due() const {
  std::unique_lock<QMutex> lock(g_user_dict_mutex, std::try_to_lock);
  return lock.owns_lock() && is_later(g_user_dict_last_write, load_time_);
}

bool UserDict::unchanged_since(const DictSnapshot &snapshot) const {
  return snapshot.lemmas_version == lemmas_version_ && !reload_due();
}

void UserDict::reload_if_outdated() {
  if (reload_due())
    flush();
}

// The lookup behind extend_by_step and lookup_lemmas. Items come out in key order, not by score.
// need_more tells whether a longer lemma begins with these spellings, even when no item is found.
size_t UserDict::collect_items(const uint16_t *splids, uint16_t n, LpiItem *items, size_t max,
                               bool *need_more) {
  if (need_more != nullptr)
    *need_more = false;
  if (state_ == kUserDictClosed || max == 0 || splids == nullptr || items == nullptr || n == 0 ||
      n > kMaxLemmaLen)
    return 0;
  // Must come before any position is computed, since a reload replaces the arrays and clears the
  // rings.
  reload_if_outdated();
  if (state_ == kUserDictClosed)
    return 0;
  // Without records every lookup misses; a fresh user dictionary answers the
  // decoder's many lookups without building keys or filling its caches.
  if (trailer_.record_count == 0)
    return 0;

  UserDictKey key;
  make_key(splids, n, &key);
  if (miss_cache_holds(key))
    return 0;
  uint32_t start = 0;
  uint32_t count = 0;
  bool longer_letters = false;
  const bool cached = hit_cache_find(key, &start, &count, &longer_letters);
  if (!cached) {
    const int32_t first = first_candidate(key);
    longer_letters = begins_longer_lemma(key, true);
    // A miss is remembered only when no lemma of this length and no longer one has these letters,
    // so the early return above can leave need_more false as well.
    if (first < 0 && !longer_letters) {
      push_miss(key);
      return 0;
    }
    // Without a lemma of this length but with longer ones the run is empty, and that is remembered
    // as a hit. Otherwise the count is only an upper bound, and the loop below finds where the run
    // ends.
    start = first < 0 ? 0 : static_cast<uint32_t>(first);
    count = first < 0 ? 0 : trailer_.record_count - start;
  }
  // A longer user lemma begins with these spellings; the cache holds letters only.
  if (need_more != nullptr)
    *need_more = longer_letters && begins_longer_lemma(key, false);

  const uint32_t end = std::min(trailer_.record_count, start + count);
  size_t made = 0;
  uint32_t position = start;
  while (position < end && made < max) {
    const uint32_t entry = position++;
    if (offsets_[entry] & kUserDictRemovedFlag)
      continue;
    const Lemma lemma = lemma_at(entry);
    // Past the run of this key's length and letters.
    if (!cached && compare_key(lemma, key) != 0) {
      // Takes back the record that ended the run: from start 10 with entries 10 to 12 in the run,
      // entry 13 leaves position at 13 and a count of 3.
      --position;
      break;
    }
    if (ids_match_key(lemma, key)) {
      items[made].id = ids_[entry];
      items[made].lma_len = lemma.length;
      items[made].score = score_of(scores_[entry]);
      ++made;
    }
  }
  if (!cached)
    push_hit(key, start, position - start, longer_letters);
  return made;
}

MileStoneHandle UserDict::extend_by_step(MileStoneHandle /*from_handle*/, const DictExtArgs *dep,
                                         LpiItem *lpi_items, size_t lpi_max, size_t *lpi_num) {
  if (state_ == kUserDictClosed || dep == nullptr || lpi_num == nullptr)
    return 0;
  bool need_more = false;
  *lpi_num = collect_items(dep->splids, static_cast<uint16_t>(dep->splids_extended + 1), lpi_items,
                           lpi_max, &need_more);
  // The handle carries nothing but yes or no: 1 when a further step could still lead to a lemma or
  // this one found some.
  return (*lpi_num != 0 || need_more) ? 1 : 0;
}

size_t UserDict::lookup_lemmas(const uint16_t *splid_str, uint16_t splid_str_len,
                               LpiItem *lpi_items, size_t lpi_max) {
  return collect_items(splid_str, splid_str_len, lpi_items, lpi_max, nullptr);
}

uint16_t UserDict::lemma_string(LemmaIdType id_lemma, char16 *str_buf, uint16_t str_max) {
  if (!in_range(id_lemma) || str_buf == nullptr || str_max == 0)
    return 0;
  const Lemma lemma = lemma_of_id(id_lemma);
  // str_max includes the closing zero: with room for 3, a lemma of 4 characters is cut to 2.
  const uint16_t copied = std::min<uint16_t>(lemma.length, str_max - 1);
  std::copy(lemma.text, lemma.text + copied, str_buf);
  str_buf[copied] = 0;
  return copied;
}

void UserDict::fill_hanzi(LpiItem *items, size_t num) const {
  for (size_t i = 0; i < num; ++i) {
    // Stays 0 for longer lemmas and for ids that are not of this dictionary.
    items[i].hanzi = 0;
    if (in_range(items[i].id)) {
      const Lemma lemma = lemma_of_id(items[i].id);
      if (1 == lemma.length)
        items[i].hanzi = lemma.text[0];
    }
  }
}

uint16_t UserDict::lemma_spelling_ids(LemmaIdType id_lemma, uint16_t *splids, uint16_t splids_max,
                                      bool /*arg_valid*/) {
  if (!in_range(id_lemma) || splids == nullptr)
    return 0;
  const Lemma lemma = lemma_of_id(id_lemma);
  const uint16_t copied = std::min(lemma.length, splids_max);
  std::copy(lemma.splids, lemma.splids + copied, splids);
  return copied;
}

// Position in key order of the lemma with this text and these spellings, or -1; removed records
// are passed over. The position holds only until the next insertion, compaction or load. The hit
// ring is read here but not filled.
int32_t UserDict::locate_lemma(const char16 *lemma_str, const uint16_t *splids, uint16_t n) {
  if (state_ == kUserDictClosed || lemma_str == nullptr || splids == nullptr || n == 0 ||
      n > kMaxLemmaLen)
    return -1;
  UserDictKey key;
  make_key(splids, n, &key);
  uint32_t start = 0;
  uint32_t count = 0;
  bool longer = false;
  const bool cached = hit_cache_find(key, &start, &count, &longer);
  if (!cached) {
    const int32_t first = first_candidate(key);
    if (first < 0)
      return -1;
    start = static_cast<uint32_t>(first);
    count = trailer_.record_count - start;
  }
  const uint32_t end = std::min(trailer_.record_count, start + count);
  for (uint32_t position = start; position < end; ++position) {
    if (offsets_[position] & kUserDictRemovedFlag)
      continue;
    const Lemma lemma = lemma_at(position);
    if (!cached && compare_key(lemma, key) != 0)
      return -1;
    if (lemma.length == n && ids_match_key(lemma, key) &&
        compare_units(lemma.text, lemma_str, n) == 0)
      return static_cast<int32_t>(position);
  }
  return -1;
}

LemmaIdType UserDict::find_lemma_id(const char16 *lemma_str, const uint16_t *splids,
                                    uint16_t lemma_len) {
  const int32_t position = locate_lemma(lemma_str, splids, lemma_len);
  // 0 stands for no lemma.
  return position < 0 ? 0 : ids_[position];
}

// The cost of a lemma, lower being better: the share of its frequency in all frequencies, weighted
// by 80 in the week of the load and 16 less per week of age, down to 16 after four weeks.
// Frequency 10 of a total of 800000 costs 5526 when fresh and 6813 after four weeks.
LmaScoreType UserDict::score_of(uint32_t score_word) const {
  const uint32_t frequency = score_word & 0xFFFF;
  const int age = std::min(week_of(load_time_.seconds) - static_cast<int>(score_word >> 16), 4);
  const double factor = 80 - 16 * age;
  const uint32_t total = static_cast<uint32_t>(trailer_.total_freq) + other_total_freq_;
  // Without any frequency counted the ratio has no finite logarithm.
  if (frequency == 0 || total == 0)
    return 0;
  const double score = std::log(factor * frequency / total) * kScoreScale;
  return static_cast<LmaScoreType>(static_cast<int32_t>(score));
}

LmaScoreType UserDict::lemma_score_of(const char16 *lemma_str, const uint16_t *splids,
                                      uint16_t lemma_len) {
  const int32_t position = locate_lemma(lemma_str, splids, lemma_len);
  // A lemma that is not found passes a zero word, for which score_of gives 0.
  return score_of(position < 0 ? 0 : scores_[position]);
}

// Looks the lemma up again by its text, since scores_ is in key order and not in id order. The id
// of a removed lemma gives 0 unless the same lemma was added again.
LmaScoreType UserDict::lemma_score(LemmaIdType lemma_id) {
  if (!in_range(lemma_id))
    return 0;
  const Lemma lemma = lemma_of_id(lemma_id);
  return lemma_score_of(lemma.text, lemma.splids, lemma.length);
}

// ==== Caches ================================================================

void UserDict::clear_caches() {
  std::memset(miss_caches_, 0, sizeof(miss_caches_));
  std::memset(hit_caches_, 0, sizeof(hit_caches_));
}

bool UserDict::miss_cache_holds(const UserDictKey &key) const {
  return find_slot(miss_caches_[key.length - 1], key.signature) >= 0;
}

void UserDict::push_miss(const UserDictKey &key) {
  push_slot(&miss_caches_[key.length - 1], key.signature);
}

bool UserDict::hit_cache_find(const UserDictKey &key, uint32_t *start, uint32_t *count,
                              bool *longer) const {
  const UserDictHitCache &cache = hit_caches_[key.length - 1];
  const int slot = find_slot(cache, key.signature);
  if (slot < 0)
    return false;
  *start = cache.starts[slot];
  *count = cache.counts[slot];
  *longer = cache.longer[slot];
  return true;
}

void UserDict::push_hit(const UserDictKey &key, uint32_t start, uint32_t count, bool longer) {
  UserDictHitCache &cache = hit_caches_[key.length - 1];
  const uint16_t slot = push_slot(&cache, key.signature);
  cache.starts[slot] = start;
  cache.counts[slot] = count;
  cache.longer[slot] = longer;
}

// ==== Updates ===============================================================

uint32_t UserDict::pack_score(int64_t time_seconds, uint16_t frequency) {
  // Week in the upper half, frequency in the lower: week 100 and frequency 5 give 6553605.
  // score_of, entry_at and update_at take it apart again.
  return (uint32_t{week_of(time_seconds)} << 16) | frequency;
}

LemmaIdType UserDict::add_lemma(const char16 *lemma_str, const uint16_t *splids, uint16_t lemma_len,
                                uint16_t count) {
  return add_or_update(lemma_str, splids, lemma_len, count, now_seconds());
}

// For a lemma that exists the count replaces the frequency; otherwise a record is appended. The
// time is a parameter so that a replay can pass the original one. 0 means that nothing was
// changed.
LemmaIdType UserDict::add_or_update(const char16 *lemma_str, const uint16_t *splids,
                                    uint16_t lemma_len, uint16_t count, int64_t time_seconds) {
  if (state_ == kUserDictClosed || lemma_str == nullptr || splids == nullptr || lemma_len == 0 ||
      lemma_len > kMaxLemmaLen)
    return 0;
  // A record with any other id would make the file fail its next validation.
  const SpellingTrie &trie = SpellingTrie::instance();
  if (!std::all_of(splids, splids + lemma_len, [&](uint16_t id) { return trie.is_full_id(id); }))
    return 0;

  const int32_t position = locate_lemma(lemma_str, splids, lemma_len);
  if (position >= 0) {
    const uint16_t previous = static_cast<uint16_t>(scores_[position]);
    // The total moves by the difference: 1000 with a frequency going from 30 to 50 becomes 1020.
    // Unsigned arithmetic wraps where signed overflow would be undefined.
    trailer_.total_freq =
        static_cast<int32_t>(static_cast<uint32_t>(trailer_.total_freq) + count - previous);
    scores_[position] = pack_score(time_seconds, count);
    raise_state(kUserDictScoresDirty);
    record(UserDictChange::kAdd, lemma_at(static_cast<uint32_t>(position)), count, 0, false,
           time_seconds);
    return ids_[position];
  }

  const uint32_t size = user_dict_record_size(lemma_len);
  // Tested after the search, so a lemma that is already there can still be updated in a full
  // dictionary.
  if (full_for(lemma_len))
    return 0;
  // Room runs out in memory only: the arrays grow, and the new lemmas wait
  // for the next write-back like any other change.
  if ((spare_lemmas_ == 0 || spare_bytes_ < size) && !grow_room(size))
    return 0;
  const LemmaIdType id = append_lemma(lemma_str, splids, lemma_len, count, time_seconds);
  if (id == 0)
    return 0;
  queue_sync(id);
  record(UserDictChange::kAdd, lemma_of_id(id), count, 0, false, time_seconds);
  return id;
}

bool UserDict::grow_room(uint32_t size) {
  const uint64_t entries = uint64_t{trailer_.record_count} + spare_lemmas_ + kUserDictSpareLemmas;
  // At least the record that is waiting, even if it were larger than the usual step.
  const uint32_t more_bytes = std::max(size, kUserDictSpareBytes);
  const uint64_t bytes = uint64_t{trailer_.record_bytes} + spare_bytes_ + more_bytes;
  // Arrays that grew before one failed stay larger; the counts stay as they were.
  if (!resize_array(&lemmas_, bytes) || !resize_array(&offsets_, entries) ||
      !resize_array(&predicts_, entries) || !resize_array(&scores_, entries) ||
      !resize_array(&ids_, entries) || !resize_array(&offsets_by_id_, entries))
    return false;
  spare_lemmas_ += kUserDictSpareLemmas;
  spare_bytes_ += more_bytes;
  return true;
}

// Tells whether a limit stands against one more record, as opposed to memory that can grow. A
// maximum of 0 is no limit. The last test keeps offsets within the mask, clear of the removed
// flag. Removed records still count, so drop_removed can make room.
bool UserDict::full_for(uint16_t lemma_len) const {
  const uint32_t size = user_dict_record_size(lemma_len);
  return (trailer_.max_lemmas != 0 && trailer_.record_count >= trailer_.max_lemmas) ||
         (trailer_.max_lemma_bytes != 0 &&
          uint64_t{trailer_.record_bytes} + size > trailer_.max_lemma_bytes) ||
         uint64_t{first_id_} + trailer_.record_count > kUserDictIdEnd ||
         uint64_t{trailer_.record_bytes} + size > kUserDictOffsetMask;
}

// Compacts the arrays and renumbers the lemmas. With first id 100 and four records of which the
// second is removed, ids 102 and 103 become 101 and 102, so ids held outside are no longer good.
// When it returns false nothing has changed.
bool UserDict::drop_removed() {
  const uint32_t count = trailer_.record_count;
  if (state_ == kUserDictClosed || trailer_.removed_count == 0)
    return false;
  // Index i stands for the record of id first_id_ + i, in the order added.
  std::vector<bool> removed(count, false);
  for (uint32_t position = 0; position < count; ++position) {
    if (offsets_[position] & kUserDictRemovedFlag)
      removed[ids_[position] - first_id_] = true;
  }
  const uint64_t capacity = uint64_t{trailer_.record_bytes} + spare_bytes_;
  MallocPtr<uint8_t> lemmas(allocate_array<uint8_t>(capacity));
  if (!lemmas)
    return false;
  std::vector<uint32_t> new_index(count, 0);
  std::vector<uint32_t> new_offset(count, 0);
  // predicts_ and syncs_ know records only by offset; this leads from an old offset to the
  // record's index and so to its new offset.
  std::unordered_map<uint32_t, uint32_t> index_of_offset;
  uint32_t kept = 0;
  uint32_t bytes = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = offsets_by_id_[i];
    index_of_offset[offset] = i;
    if (removed[i])
      continue;
    const uint32_t size = user_dict_record_size(lemmas_[offset + 1]);
    std::memcpy(lemmas.get() + bytes, lemmas_ + offset, size);
    new_index[i] = kept;
    new_offset[i] = bytes;
    // kept never passes i, so writing in place touches only entries that were already read. The
    // loops below compact their arrays in the same way.
    offsets_by_id_[kept] = bytes;
    ++kept;
    bytes += size;
  }
  // The arrays in key and text order keep their order, without the removed.
  uint32_t written = 0;
  for (uint32_t position = 0; position < count; ++position) {
    if (offsets_[position] & kUserDictRemovedFlag)
      continue;
    const uint32_t i = ids_[position] - first_id_;
    offsets_[written] = new_offset[i];
    scores_[written] = scores_[position];
    ids_[written] = first_id_ + new_index[i];
    ++written;
  }
  written = 0;
  for (uint32_t position = 0; position < count; ++position) {
    if (predicts_[position] & kUserDictRemovedFlag)
      continue;
    predicts_[written++] = new_offset[index_of_offset[predicts_[position] & kUserDictOffsetMask]];
  }
  for (uint32_t k = 0; k < trailer_.sync_count; ++k)
    syncs_[k] = new_offset[index_of_offset[syncs_[k] & kUserDictOffsetMask]];

  std::free(lemmas_);
  lemmas_ = lemmas.release();
  // What the removed records occupied becomes spare, so that count plus spare still equals what is
  // allocated.
  spare_lemmas_ += count - kept;
  spare_bytes_ += trailer_.record_bytes - bytes;
  trailer_.record_count = kept;
  trailer_.record_bytes = bytes;
  trailer_.removed_count = 0;
  trailer_.removed_bytes = 0;
  // Every record may have moved: the next write-back writes the lemma area whole.
  loaded_record_bytes_ = 0;
  raise_state(kUserDictLemmasDirty);
  clear_caches();
  return true;
}

// Writes the record and its array entries at the end, then rotates the entries into place. The
// caller has validated the lemma and made room for it; nothing here grows an array.
LemmaIdType UserDict::append_lemma(const char16 *lemma_str, const uint16_t *splids, uint16_t n,
                                   uint16_t count, int64_t time_seconds) {
  const uint32_t c = trailer_.record_count;
  const LemmaIdType id = first_id_ + c;
  const uint32_t offset = trailer_.record_bytes;
  if (offset > kUserDictOffsetMask)
    return 0;

  uint8_t *record = lemmas_ + offset;
  record[0] = 0;
  record[1] = static_cast<uint8_t>(n);
  std::memcpy(record + 2, splids, 2 * n);
  std::memcpy(record + 2 + 2 * n, lemma_str, 2 * n);

  offsets_[c] = offset;
  scores_[c] = pack_score(time_seconds, count);
  ids_[c] = id;
  predicts_[c] = offset;
  offsets_by_id_[c] = offset;
  const uint32_t size = user_dict_record_size(n);
  // Raised before the searches, because lower_bound and text_order_position count the new entry as
  // the last one.
  ++trailer_.record_count;
  trailer_.record_bytes += size;
  --spare_lemmas_;
  spare_bytes_ -= size;

  // Key order: the new lemma goes before the first one of equal or greater
  // order. The entries before it are in key order and it is the last, equal
  // to itself, so the halving search finds that place among them.
  const Lemma lemma = lemma_at_offset(offset);
  UserDictKey key;
  make_key(lemma.splids, n, &key);
  const auto position = static_cast<uint32_t>(lower_bound(key, key.length));
  // With the new entry at 5 and its place at 2, entry 5 moves to 2 and entries 2 to 4 move up by
  // one. The three arrays turn by the same position, or scores and ids would belong to other
  // lemmas.
  std::rotate(offsets_ + position, offsets_ + c, offsets_ + c + 1);
  std::rotate(scores_ + position, scores_ + c, scores_ + c + 1);
  std::rotate(ids_ + position, ids_ + c, ids_ + c + 1);

  const uint32_t text_position = text_order_position(lemma);
  std::rotate(predicts_ + text_position, predicts_ + c, predicts_ + c + 1);

  // A letter index that is up to date takes the new lemma's letters in place.
  const bool index_current = letter_index_version_ == letters_version_;
  raise_state(kUserDictLemmasDirty);
  // One insertion instead of a rebuild over all records. raise_state has just moved
  // letters_version_ on, which is why the comparison was made before it and the index takes the
  // new number here.
  if (index_current) {
    char letters[kMaxLemmaLen];
    for (uint16_t i = 0; i < n; ++i)
      letters[i] = letter_of(lemma.splids[i]);
    const uint64_t packed = packed_letters(letters, n);
    letter_index_.insert(std::upper_bound(letter_index_.begin(), letter_index_.end(), packed),
                         packed);
    letter_index_version_ = letters_version_;
  }
  clear_caches();
  trailer_.total_freq = static_cast<int32_t>(static_cast<uint32_t>(trailer_.total_freq) + count);
  return id;
}

// Where the text order puts a new lemma among the prediction entries before
// it: after every entry whose text is not greater, so that equal texts keep
// the order in which they were added.
uint32_t UserDict::text_order_position(const Lemma &lemma) const {
  uint32_t lo = 0;
  uint32_t hi = trailer_.record_count - 1;  // the new entry itself is the last one
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const Lemma other = lemma_at_offset(predicts_[mid] & kUserDictOffsetMask);
    if (compare_text(other.text, other.length, lemma.text, lemma.length) <= 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

void UserDict::queue_sync(LemmaIdType id) {
  // When the array cannot grow, the old one stays and this entry is not queued.
  if (trailer_.sync_count >= sync_capacity_ &&
      !grow_array(&syncs_, &sync_capacity_, kUserDictSpareLemmas))
    return;
  // The offset is queued and not the id, since offsets are what the file keeps while ids are given
  // anew at each load.
  syncs_[trailer_.sync_count++] = offsets_by_id_[id - first_id_];
}

LemmaIdType UserDict::update_lemma(LemmaIdType lemma_id, int16_t delta_count, bool selected) {
  if (!in_range(lemma_id))
    return 0;
  const Lemma lemma = lemma_of_id(lemma_id);
  // The id leads to the record, but scores_ needs the position in key order, which has to be
  // searched. A removed lemma is not found and gives 0.
  const int32_t position = locate_lemma(lemma.text, lemma.splids, lemma.length);
  if (position < 0)
    return 0;
  return update_at(position, delta_count, selected, now_seconds());
}

LemmaIdType UserDict::update_at(int32_t position, int16_t delta_count, bool selected,
                                int64_t time_seconds) {
  const uint32_t score_word = scores_[position];
  const int32_t frequency = static_cast<int32_t>(score_word & 0xFFFF);
  // The frequency stays within 0 to kUserDictMaxFreq whatever the delta.
  const int32_t delta = std::clamp<int32_t>(delta_count, -frequency,
                                            static_cast<int32_t>(kUserDictMaxFreq) - frequency);
  trailer_.total_freq = static_cast<int32_t>(static_cast<uint32_t>(trailer_.total_freq) +
                                             static_cast<uint32_t>(delta));
  // Without a selection the old week is turned back into seconds, from which pack_score gets the
  // same week again: the lemma does not look freshly used.
  const int64_t used_at =
      selected ? time_seconds : (score_word >> 16) * kUserDictWeekSeconds + kUserDictEpoch;
  scores_[position] = pack_score(used_at, static_cast<uint16_t>(frequency + delta));
  raise_state(kUserDictScoresDirty);
  const LemmaIdType id = ids_[position];
  queue_sync(id);
  // The delta as it was asked for, not as limited here, so that a replay can limit it against the
  // frequency it finds then.
  record(UserDictChange::kUpdate, lemma_at(static_cast<uint32_t>(position)), 0, delta_count,
         selected, time_seconds);
  return id;
}

bool UserDict::remove_lemma(LemmaIdType lemma_id) {
  if (!in_range(lemma_id))
    return false;
  const Lemma lemma = lemma_of_id(lemma_id);
  return mark_removed(locate_lemma(lemma.text, lemma.splids, lemma.length));
}

// Only flags the lemma; its record and entries stay until drop_removed. No position shifts, so the
// rings need no clearing: lookups pass over flagged entries, and a remembered longer lemma is
// checked again against the records.
bool UserDict::mark_removed(int32_t position) {
  if (state_ == kUserDictClosed || position < 0)
    return false;
  offsets_[position] |= kUserDictRemovedFlag;
  const uint32_t offset = offsets_[position] & kUserDictOffsetMask;

  uint32_t *const syncs_end = syncs_ + trailer_.sync_count;
  uint32_t *sync = std::find_if(syncs_, syncs_end, [offset](uint32_t entry) {
    return (entry & kUserDictOffsetMask) == offset;
  });
  // The last entry fills the gap, so the order of the sync entries is not kept.
  if (sync != syncs_end) {
    *sync = syncs_end[-1];
    --trailer_.sync_count;
  }
  uint32_t *const predicts_end = predicts_ + trailer_.record_count;
  uint32_t *predict = std::find_if(predicts_, predicts_end, [offset](uint32_t entry) {
    return (entry & kUserDictOffsetMask) == offset;
  });
  if (predict != predicts_end)
    *predict |= kUserDictRemovedFlag;

  // The counters of a file that loaded may already be too high (nothing but
  // the load's bounds checks them); they stop at those bounds so that the
  // write-back never leaves a file that the next load refuses.
  trailer_.removed_count = std::min(trailer_.removed_count + 1, trailer_.record_count);
  trailer_.removed_bytes = std::min(
      trailer_.removed_bytes + user_dict_record_size(lemmas_[offset + 1]), trailer_.record_bytes);
  raise_state(kUserDictOffsetsDirty);
  record(UserDictChange::kRemove, lemma_at_offset(offset), 0, 0, false, 0);
  return true;
}

// ==== Prediction ============================================================

int32_t UserDict::first_prediction(const char16 *history, uint16_t h) const {
  int32_t lo = 0;
  // Signed, so that an empty dictionary starts with hi at -1 and skips the loop.
  int32_t hi = static_cast<int32_t>(trailer_.record_count) - 1;
  int32_t found = -1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const Lemma lemma = lemma_at_offset(predicts_[mid] & kUserDictOffsetMask);
    const int order = compare_units(lemma.text, history, std::min(lemma.length, h));
    if (order < 0) {
      lo = mid + 1;
    } else if (order > 0) {
      hi = mid - 1;
    } else if (lemma.length >= h) {
      found = mid;
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return found;
}

// Walks the texts that begin with the history, from the first one on, and returns what follows it
// in each. Items come in text order, not by score.
size_t UserDict::predict(const char16 *last_hzs, uint16_t hzs_len, PredictItem *npre_items,
                         size_t npre_max, size_t /*b4_used*/) {
  if (state_ == kUserDictClosed || last_hzs == nullptr || npre_items == nullptr)
    return 0;
  const int32_t first = first_prediction(last_hzs, hzs_len);
  if (first < 0)
    return 0;
  size_t made = 0;
  for (uint32_t position = static_cast<uint32_t>(first); position < trailer_.record_count;
       ++position) {
    if (predicts_[position] & kUserDictRemovedFlag)
      continue;
    const Lemma lemma = lemma_at_offset(predicts_[position] & kUserDictOffsetMask);
    // A lemma that is just the history has nothing to predict; it is skipped and does not end the
    // run.
    if (lemma.length <= hzs_len)
      continue;
    if (compare_units(lemma.text, last_hzs, hzs_len) != 0 || made == npre_max)
      break;
    PredictItem &item = npre_items[made++];
    item.history_len = hzs_len;
    item.score = lemma_score_of(lemma.text, lemma.splids, lemma.length);
    // Zeroes behind the copied characters mark where the prediction ends when it does not fill the
    // field.
    std::fill(std::begin(item.following), std::end(item.following), 0);
    // Text beyond kMaxPredictSize characters, history included, is cut off; when the history alone
    // reaches that size the difference is not positive and nothing is copied.
    const int following = std::min<int>(lemma.length, kMaxPredictSize) - hzs_len;
    if (following > 0)
      std::copy(lemma.text + hzs_len, lemma.text + hzs_len + following, item.following);
  }
  return made;
}

}  // namespace ime_pinyin
