// SPDX-License-Identifier: MIT
#include "userdictcheck.h"

#include <cstring>
#include <vector>

#include "spellingtrie.h"

namespace ime_pinyin {
namespace {

// Decides whether the bytes of a user dictionary are whole before their offsets are used as
// indexes. The file check proves the size and the version word, then cuts the data into arrays by
// the trailer's counts and hands them to the array check. That one walks the lemma area to learn
// where records start, then tests the offset, prediction and sync entries against those starts.
// The first problem found ends the check and is described with its file offset, except that
// spelling ids of another table are reported only when nothing else is wrong.
constexpr uint32_t kVersionSize = sizeof(uint32_t);
constexpr uint32_t kTrailerSize = sizeof(UserDictTrailer);
constexpr uint32_t kMinFileSize = kVersionSize + kTrailerSize;

uint16_t load_u16(const uint8_t *bytes) {
  uint16_t value;
  std::memcpy(&value, bytes, sizeof(value));
  return value;
}

// The index counts 4-byte entries, not bytes. The copy through memcpy matters because the arrays
// follow a lemma area whose size need not be a multiple of 4: with one 10-byte record the offset
// array starts at file offset 14.
uint32_t load_u32(const uint8_t *entries, uint64_t index) {
  uint32_t value;
  std::memcpy(&value, entries + index * sizeof(value), sizeof(value));
  return value;
}

// Returns false so that a check can fill the problem and return in one statement. The record walk
// also calls it without returning, to note a foreign id and go on.
bool fail(UserDictProblem *problem, const std::string &text, bool foreign_spellings = false) {
  problem->text = text;
  problem->foreign_spellings = foreign_spellings;
  return false;
}

std::string at(const char *section, uint64_t file_offset) {
  return std::string(section) + ", file offset " + std::to_string(file_offset) + ": ";
}

// Walks the records back to back from the start of the lemma area and marks
// where each one starts; *records counts them. False when a record is cut off
// by the end of the area, has a length outside 1 to 8, or holds a spelling id
// that is a half id. A full id that is past the loaded spelling table does not stop
// the walk: the first one is kept in *foreign, so that a whole file made with
// another spelling table can be told from a damaged one.
bool mark_record_starts(const uint8_t *lemmas, uint32_t record_bytes, std::vector<bool> *starts,
                        uint32_t *records, UserDictProblem *foreign, UserDictProblem *problem) {
  const SpellingTrie &trie = SpellingTrie::instance();
  // One flag per byte of the area, so that an entry's offset can index it directly. Records of 2
  // and 1 hanzi take 10 and 6 bytes and set flags 0 and 10 of 16.
  starts->assign(record_bytes, false);
  *records = 0;
  uint32_t offset = 0;
  while (offset < record_bytes) {
    const uint64_t where = kVersionSize + uint64_t{offset};
    // The length is the record's second byte, so two bytes must remain before it is read.
    if (record_bytes - offset < 2)
      return fail(problem, at("lemma area", where) + "a record is cut off by the end of the area");
    const uint32_t n = lemmas[offset + 1];
    if (n < 1 || n > kMaxLemmaLen)
      return fail(problem, at("lemma area", where) + "lemma length " + std::to_string(n) +
                               " is outside 1 to " + std::to_string(kMaxLemmaLen));
    // Comparing with the bytes left, rather than adding to offset, cannot wrap, and it keeps the
    // id reads below inside the area. It also means that offset ends exactly at record_bytes.
    if (user_dict_record_size(n) > record_bytes - offset)
      return fail(problem, at("lemma area", where) + "a record is cut off by the end of the area");
    for (uint32_t i = 0; i < n; ++i) {
      const uint16_t id = load_u16(lemmas + offset + 2 + 2 * i);
      // Full ids start at kFullSplIdStart in every spelling table.
      if (id < kFullSplIdStart)
        return fail(problem, at("lemma area", where + 2 + 2 * i) + "spelling id " +
                                 std::to_string(id) + " is not a full spelling id");
      if (!trie.is_full_id(id) && !foreign->found())
        fail(foreign,
             at("lemma area", where + 2 + 2 * i) + "spelling id " + std::to_string(id) +
                 " is not a full spelling id of the system dictionary (the file was made with "
                 "another spelling table)",
             true);
    }
    (*starts)[offset] = true;
    ++*records;
    offset += user_dict_record_size(n);
  }
  return true;
}

// Every entry's bits 0 to 30 name the start of a record.
bool entries_name_records(const char *section, uint64_t section_offset, const uint8_t *entries,
                          uint32_t count, const std::vector<bool> &starts,
                          UserDictProblem *problem) {
  for (uint32_t i = 0; i < count; ++i) {
    // The removed flag is masked off first, since the record of a removed lemma is still in the
    // area.
    const uint32_t offset = load_u32(entries, i) & kUserDictOffsetMask;
    // The range test must come first, as starts has no element past the area; with an empty area
    // it rejects every entry.
    if (offset >= starts.size() || !starts[offset])
      return fail(problem, at(section, section_offset + 4 * uint64_t{i}) + "entry " +
                               std::to_string(i) + " names lemma area offset " +
                               std::to_string(offset) + ", where no record starts");
  }
  return true;
}

}  // namespace

// Sums in 64 bits, because counts read from a damaged trailer could wrap a 32-bit sum to a
// plausible size. The 12 bytes per record are one 4-byte entry in each of the offset, prediction
// and score arrays. One record of 2 hanzi and no sync entries give 40 + 10 + 12 = 62 bytes.
uint64_t user_dict_expected_size(const UserDictTrailer &trailer) {
  return uint64_t{kMinFileSize} + trailer.record_bytes + 12 * uint64_t{trailer.record_count} +
         4 * uint64_t{trailer.sync_count};
}

// The arrays must be as long as the trailer's counts say; their sizes are not tested here. File
// offsets in the messages are computed from those counts, so no file pointer is needed.
bool check_user_dict_arrays(const UserDictArrays &arrays, UserDictProblem *problem) {
  const UserDictTrailer &trailer = arrays.trailer;
  const uint64_t trailer_offset = user_dict_expected_size(trailer) - kTrailerSize;
  if (trailer.removed_count > trailer.record_count)
    return fail(problem, at("trailer", trailer_offset + 20) + "removed count " +
                             std::to_string(trailer.removed_count) + " exceeds the record count " +
                             std::to_string(trailer.record_count));
  if (trailer.removed_bytes > trailer.record_bytes)
    return fail(problem, at("trailer", trailer_offset + 24) + "removed bytes " +
                             std::to_string(trailer.removed_bytes) + " exceed the lemma area's " +
                             std::to_string(trailer.record_bytes));
  std::vector<bool> starts;
  uint32_t records = 0;
  UserDictProblem foreign;
  if (!mark_record_starts(arrays.lemmas, trailer.record_bytes, &starts, &records, &foreign,
                          problem))
    return false;
  // The walk counts removed records too, so this compares with the full record count, not with the
  // lemmas still in use.
  if (records != trailer.record_count)
    return fail(problem, at("trailer", trailer_offset + 12) + "record count " +
                             std::to_string(trailer.record_count) + ", but the lemma area holds " +
                             std::to_string(records) + " records");
  const uint64_t offsets_at = kVersionSize + uint64_t{trailer.record_bytes};
  const uint64_t count_bytes = 4 * uint64_t{trailer.record_count};
  // The sync array lies three arrays past the offset array; the score array between is skipped, as
  // its words are not offsets.
  if (!entries_name_records("offset array", offsets_at, arrays.offsets, trailer.record_count,
                            starts, problem) ||
      !entries_name_records("prediction array", offsets_at + count_bytes, arrays.predicts,
                            trailer.record_count, starts, problem) ||
      !entries_name_records("sync array", offsets_at + 3 * count_bytes, arrays.syncs,
                            trailer.sync_count, starts, problem))
    return false;
  // Comes last so that a file both damaged and foreign is reported as damaged; foreign alone means
  // that the file is whole.
  if (foreign.found()) {
    *problem = foreign;
    return false;
  }
  return true;
}

bool check_user_dict_file(const uint8_t *data, uint64_t size, UserDictProblem *problem) {
  // Must precede the other reads: below 40 bytes, size - kTrailerSize could wrap or the trailer
  // overlap the version word.
  if (size < kMinFileSize)
    return fail(problem, "file: " + std::to_string(size) + " bytes, fewer than the " +
                             std::to_string(kMinFileSize) + " of an empty dictionary");
  if (load_u32(data, 0) != kUserDictFileVersion)
    return fail(problem, at("header", 0) + "the first word is not the version F0 DE BC 0A");
  UserDictArrays arrays;
  std::memcpy(&arrays.trailer, data + size - kTrailerSize, kTrailerSize);
  const uint64_t expected = user_dict_expected_size(arrays.trailer);
  // Exact equality is what keeps the pointers set below, and the counts walked from them, within
  // data.
  if (size != expected)
    return fail(problem, at("trailer", size - kTrailerSize) + "its counts give a file of " +
                             std::to_string(expected) + " bytes, but the file has " +
                             std::to_string(size));
  const uint64_t count_bytes = 4 * uint64_t{arrays.trailer.record_count};
  arrays.lemmas = data + kVersionSize;
  arrays.offsets = arrays.lemmas + arrays.trailer.record_bytes;
  arrays.predicts = arrays.offsets + count_bytes;
  arrays.syncs = arrays.predicts + 2 * count_bytes;  // past the score array
  return check_user_dict_arrays(arrays, problem);
}

}  // namespace ime_pinyin
