// SPDX-License-Identifier: MIT
// A system dictionary file taken apart field by field, so that tests can check
// the bytes that the builder wrote without going through the engine's loader.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dictdef.h"
#include "dicttrie.h"

namespace morvane_test {

// Decodes a dictionary's bytes into plain vectors and answers lookups on them. read_dict_image
// takes the four sections through one ImageReader that only moves forward, so the order of its
// reads is the file layout. A lemma id then leads to its text through start_id and start_pos, and
// to its score through code_of_lemma and codes. In the other direction, full_id turns a spelling
// into an id, and lemmas_at follows such ids through first_level and deep to a run of lemma_ids.
struct DictImage {
  // Section 1.
  uint32_t entry_size = 0;
  float score_amplifier = 0;
  uint8_t average_score = 0;
  std::vector<std::string> spellings;  // in file order
  std::vector<uint8_t> spelling_scores;
  // Section 2.
  uint32_t start_pos[ime_pinyin::kMaxLemmaLen + 1] = {};
  // Lemmas of n units have the ids from start_id[n - 1] up to, but not including, start_id[n];
  // their text begins at start_pos[n - 1].
  uint32_t start_id[ime_pinyin::kMaxLemmaLen + 1] = {};
  std::u16string single_hz;
  std::vector<uint16_t> single_splid;
  std::u16string text;
  // Section 3.
  uint32_t top_lemma_count = 0;
  std::vector<ime_pinyin::LmaNodeLe0> first_level;
  std::vector<ime_pinyin::LmaNodeGe1> deep;
  std::vector<uint32_t> lemma_ids;
  // Section 4.
  std::vector<uint16_t> codes;
  std::vector<uint8_t> code_of_lemma;
  // Bytes after the last field do not make read_dict_image fail; a test that minds them checks
  // this count.
  size_t trailing_bytes = 0;

  uint32_t lemma_count() const { return start_id[ime_pinyin::kMaxLemmaLen] - start_id[0]; }
  // The full id of a spelling in table form, such as ZhONG; 0 if absent.
  uint16_t full_id(const std::string &spelling) const {
    for (size_t i = 0; i < spellings.size(); ++i) {
      if (spellings[i] == spelling)
        return static_cast<uint16_t>(ime_pinyin::kFullSplIdStart + i);
    }
    return 0;
  }
  std::u16string lemma_text(uint32_t id) const {
    // With start_id[1] = 101 and start_pos[1] = 100, id 103 of length 2 is the third of its group:
    // 100 + 2 * 2 gives units 104 and 105.
    for (size_t length = 1; length <= ime_pinyin::kMaxLemmaLen; ++length) {
      if (id >= start_id[length - 1] && id < start_id[length])
        return text.substr(start_pos[length - 1] + (id - start_id[length - 1]) * length, length);
    }
    return std::u16string();
  }
  uint16_t score(uint32_t id) const { return codes.at(code_of_lemma.at(id)); }
  // The lemma ids at the node that the spelling ids lead to; empty if there is no node.
  std::vector<uint32_t> lemmas_at(const std::vector<uint16_t> &splids) const {
    // These start at zero, so an empty splids gives an empty result.
    uint32_t homo_1st_off = 0, homo_num = 0, son_1st_off = 0, son_num = 0;
    for (size_t level = 0; level < splids.size(); ++level) {
      bool found = false;
      if (level == 0) {
        // Entry 0 is passed over and cannot match a spelling id.
        for (size_t i = 1; i < first_level.size() && !found; ++i) {
          const ime_pinyin::LmaNodeLe0 &node = first_level[i];
          if (node.spl_idx != splids[0])
            continue;
          found = true;
          homo_1st_off = node.homo_1st_off, homo_num = node.homo_num;
          son_1st_off = node.son_1st_off, son_num = node.son_num;
        }
      } else {
        // The range comes from the node matched one level up and always indexes deep. A match
        // overwrites these bounds, but found ends the loop before they select another node.
        for (uint32_t i = son_1st_off; i < son_1st_off + son_num && !found; ++i) {
          const ime_pinyin::LmaNodeGe1 &node = deep.at(i);
          if (node.spl_idx != splids[level])
            continue;
          found = true;
          homo_1st_off = ime_pinyin::homo_1st_off_of(node), homo_num = node.homo_num;
          son_1st_off = ime_pinyin::son_1st_off_of(node), son_num = node.son_num;
        }
      }
      if (!found)
        return {};
    }
    return std::vector<uint32_t>(lemma_ids.begin() + homo_1st_off,
                                 lemma_ids.begin() + homo_1st_off + homo_num);
  }
};

// Reads little-endian fields; every read past the end leaves ok false.
class ImageReader {
 public:
  explicit ImageReader(const QByteArray &bytes) : bytes_(bytes) {}
  template <typename T>
  T get() {
    T value{};
    // A failed read returns zero and does not advance, so a smaller read may still succeed
    // afterwards; ok stays false all the same.
    if (position_ + sizeof(T) > static_cast<size_t>(bytes_.size())) {
      ok = false;
      return value;
    }
    // memcpy copes with unaligned fields, which are usual here: the spelling table starts at byte
    // 13.
    std::memcpy(&value, bytes_.constData() + position_, sizeof(T));
    position_ += sizeof(T);
    return value;
  }
  size_t remaining() const { return static_cast<size_t>(bytes_.size()) - position_; }
  bool ok = true;

 private:
  // Only a reference is kept, so the bytes must outlive the reader.
  const QByteArray &bytes_;
  size_t position_ = 0;
};

// Takes the file apart; false when it ends before its counts say.
inline bool read_dict_image(const QByteArray &bytes, DictImage *image) {
  // The vectors are appended to and not cleared, so image should be freshly constructed.
  ImageReader in(bytes);
  image->entry_size = in.get<uint32_t>();
  const uint32_t spelling_count = in.get<uint32_t>();
  image->score_amplifier = in.get<float>();
  image->average_score = in.get<uint8_t>();
  // Testing ok in the loops keeps a count larger than the file from growing the vectors to that
  // count.
  for (uint32_t i = 0; i < spelling_count && in.ok; ++i) {
    std::string entry;
    for (uint32_t b = 0; b < image->entry_size; ++b)
      entry.push_back(in.get<char>());
    // The last byte of an entry is the score. With entry_size 8, ZhONG fills bytes 0 to 4, zeros
    // follow in 5 and 6, and the score is byte 7.
    image->spelling_scores.push_back(static_cast<uint8_t>(entry.back()));
    image->spellings.push_back(entry.substr(0, entry.find('\0')));
  }
  const uint32_t single_num = in.get<uint32_t>();
  for (uint32_t &pos : image->start_pos)
    pos = in.get<uint32_t>();
  for (uint32_t &id : image->start_id)
    id = in.get<uint32_t>();
  for (uint32_t i = 0; i < single_num && in.ok; ++i)
    image->single_hz.push_back(in.get<char16_t>());
  for (uint32_t i = 0; i < single_num && in.ok; ++i)
    image->single_splid.push_back(in.get<uint16_t>());
  // The last start_pos is also the length of the whole text in units.
  for (uint32_t i = 0; i < image->start_pos[ime_pinyin::kMaxLemmaLen] && in.ok; ++i)
    image->text.push_back(in.get<char16_t>());

  // f and g count nodes, while h counts bytes, three to a lemma id.
  const uint32_t f = in.get<uint32_t>(), g = in.get<uint32_t>(), h = in.get<uint32_t>();
  image->top_lemma_count = in.get<uint32_t>();
  for (uint32_t i = 0; i < f && in.ok; ++i) {
    // Fields are read one by one, so the file's 16 bytes per node do not depend on how the struct
    // is laid out.
    ime_pinyin::LmaNodeLe0 node{};
    node.son_1st_off = in.get<uint32_t>();
    node.homo_1st_off = in.get<uint32_t>();
    node.spl_idx = in.get<uint16_t>();
    node.son_num = in.get<uint16_t>();
    node.homo_num = in.get<uint16_t>();
    node.padding = in.get<uint16_t>();
    image->first_level.push_back(node);
  }
  for (uint32_t i = 0; i < g && in.ok; ++i) {
    ime_pinyin::LmaNodeGe1 node{};
    node.son_1st_off_l = in.get<uint16_t>();
    node.homo_1st_off_l = in.get<uint16_t>();
    node.spl_idx = in.get<uint16_t>();
    node.son_num = in.get<uint8_t>();
    node.homo_num = in.get<uint8_t>();
    node.son_1st_off_h = in.get<uint8_t>();
    node.homo_1st_off_h = in.get<uint8_t>();
    image->deep.push_back(node);
  }
  for (uint32_t i = 0; i < h / 3 && in.ok; ++i) {
    // Separate initializers run from left to right; inside one expression the order of the three
    // reads would be unspecified.
    const uint32_t b0 = in.get<uint8_t>(), b1 = in.get<uint8_t>(), b2 = in.get<uint8_t>();
    // Low byte first: 1, 2, 3 give 1 + 512 + 196608 = 197121.
    image->lemma_ids.push_back(b0 | (b1 << 8) | (b2 << 16));
  }
  if (h % 3 != 0)
    return false;

  const uint32_t slot_count = in.get<uint32_t>();
  for (int i = 0; i < 256 && in.ok; ++i)
    image->codes.push_back(in.get<uint16_t>());
  for (uint32_t i = 0; i < slot_count && in.ok; ++i)
    image->code_of_lemma.push_back(in.get<uint8_t>());
  image->trailing_bytes = in.remaining();
  return in.ok;
}

}  // namespace morvane_test
