// SPDX-License-Identifier: MIT
#include "dictsummary.h"

#include <cstring>

namespace {

// Reads little-endian fields from the front of a byte array.
class ByteReader {
 public:
  // Keeps a reference, so the byte array must outlive the reader.
  explicit ByteReader(const QByteArray &bytes) : bytes_(bytes) {}

  bool read(uint8_t *value) { return take(value, 1); }
  // Puts the value together by shifts, so the result does not depend on the host's byte order: the
  // bytes 2C 01 00 00 give 300.
  bool read(uint32_t *value) {
    unsigned char raw[4];
    if (!take(raw, sizeof(raw)))
      return false;
    *value = raw[0] | (uint32_t{raw[1]} << 8) | (uint32_t{raw[2]} << 16) | (uint32_t{raw[3]} << 24);
    return true;
  }
  bool read(float *value) {
    uint32_t bits;
    if (!read(&bits))
      return false;
    // Copies the bit pattern; an assignment would convert the number instead.
    std::memcpy(value, &bits, sizeof(bits));
    return true;
  }

  bool skip(uint64_t size) {
    // Compares with what is left instead of adding to the position, so a huge size from a damaged
    // header cannot wrap round.
    if (size > remaining())
      return false;
    position_ += size;
    return true;
  }

  uint64_t remaining() const { return static_cast<uint64_t>(bytes_.size()) - position_; }

 private:
  bool take(unsigned char *out, size_t size) {
    if (size > remaining())
      return false;
    std::memcpy(out, bytes_.constData() + position_, size);
    position_ += size;
    return true;
  }

  const QByteArray &bytes_;
  uint64_t position_ = 0;
};

bool read_spellings(ByteReader *in, DictSummary *summary) {
  // The fields are read in file order, and && stops at the first one that is cut off. The product
  // is taken in 64 bits, as 70000 entries of 70000 bytes would overflow 32.
  return in->read(&summary->entry_size) && in->read(&summary->spelling_count) &&
         in->read(&summary->score_amplifier) && in->read(&summary->average_score) &&
         in->skip(uint64_t{summary->spelling_count} * summary->entry_size);
}

bool read_lemma_list(ByteReader *in, DictSummary *summary) {
  if (!in->read(&summary->single_count))
    return false;
  for (uint32_t &position : summary->start_pos) {
    if (!in->read(&position))
      return false;
  }
  for (uint32_t &id : summary->start_id) {
    if (!in->read(&id))
      return false;
  }
  // Four bytes for each single-hanzi reading, then two for each code unit of text; the last
  // start_pos is the length of the whole text.
  return in->skip(uint64_t{summary->single_count} * 4 +
                  uint64_t{summary->start_pos[ime_pinyin::kMaxLemmaLen]} * 2);
}

bool read_trie(ByteReader *in, DictSummary *summary) {
  // With 2 first-level nodes, 3 deep nodes and 6 id bytes, the skip is 32 + 30 + 6 = 68 bytes.
  return in->read(&summary->first_level_nodes) && in->read(&summary->deep_nodes) &&
         in->read(&summary->lemma_id_bytes) && in->read(&summary->top_lemma_count) &&
         in->skip(uint64_t{summary->first_level_nodes} * 16 + uint64_t{summary->deep_nodes} * 10 +
                  summary->lemma_id_bytes);
}

bool read_unigram(ByteReader *in, DictSummary *summary) {
  return in->read(&summary->slot_count) && in->skip(512 + uint64_t{summary->slot_count});
}

}  // namespace

DictSummary summarise_dict(const QByteArray &bytes, uint64_t file_size) {
  DictSummary summary;
  summary.file_size = file_size;
  ByteReader in(bytes);
  bool (*const sections[])(ByteReader *, DictSummary *) = {read_spellings, read_lemma_list,
                                                           read_trie, read_unigram};
  // A section that is cut short ends the summary, because the next one would start at an unknown
  // place. Fields read so far keep their values; complete_sections tells which sections are whole.
  for (auto read_section : sections) {
    if (!read_section(&in, &summary))
      return summary;
    ++summary.complete_sections;
  }
  // The bytes may be only the front of the file, so the part beyond them counts too: 100 bytes
  // left over from 1000, in a file of 1500, make 600.
  summary.trailing_bytes = in.remaining() + (file_size - static_cast<uint64_t>(bytes.size()));
  return summary;
}
