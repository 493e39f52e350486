// SPDX-License-Identifier: MIT
// The optional word-pair model beside the system dictionary: for a system
// lemma, the costs of the lemmas seen after it in the corpora and the cost of
// backing off to any other lemma's own score.
//
// The file is mapped read-only and used in place. open checks the header,
// the fingerprint of the system dictionary it was built for, the checksum of
// everything after the header and every range the lookups rely on; on any
// failure it holds nothing and says why. See docs/formats/pair-model.md.
#pragma once

#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "dictdef.h"

namespace ime_pinyin {

class PairModel {
 public:
  static constexpr char kMagic[8] = {'M', 'V', 'P', 'A', 'I', 'R', 'S', 0};
  static constexpr uint32_t kVersion = 1;
  static constexpr size_t kHeaderBytes = 40;
  static constexpr size_t kCodeCount = 256;

  // The lemmas seen after one lemma, ascending by id, with their cost codes.
  struct Successors {
    const uint32_t *ids = nullptr;
    const uint8_t *codes = nullptr;
    uint32_t count = 0;
    uint16_t backoff = 0;  // added to the own score of any lemma not listed
  };

  PairModel() = default;
  ~PairModel();
  PairModel(const PairModel &) = delete;
  PairModel &operator=(const PairModel &) = delete;

  // Maps the file and checks it against the system dictionary's fingerprint
  // and lemma slot count; false, with *why set and nothing held, when it does
  // not fit.
  bool open(const QString &path, uint64_t dict_fingerprint, uint32_t lemma_slots, QString *why);
  void close();
  bool loaded() const { return nullptr != first_pair_; }

  // Empty (no ids, back-off 0) for a lemma the model holds nothing for.
  Successors successors(LemmaIdType left) const {
    Successors s;
    if (left >= slot_count_)
      return s;
    const uint32_t begin = first_pair_[left];
    s.ids = right_ids_ + begin;
    s.codes = pair_codes_ + begin;
    s.count = first_pair_[left + 1] - begin;
    s.backoff = backoff_costs_[backoff_codes_[left]];
    return s;
  }
  // The cost of a pair cost code, compensation not included.
  uint16_t pair_cost(uint8_t code) const { return pair_costs_[code]; }
  // The cost of right after left as the list gives it, or -1 when unlisted.
  int32_t find_pair_cost(const Successors &s, LemmaIdType right) const;

  uint32_t slot_count() const { return slot_count_; }
  uint32_t pair_count() const { return pair_count_; }
  size_t file_size() const { return size_; }

 private:
  // Checks the mapped bytes and sets the array pointers; the reason on failure.
  const char *check_and_bind(const unsigned char *bytes, uint64_t dict_fingerprint,
                             uint32_t lemma_slots);

  QFile file_;
  size_t size_ = 0;
  uint32_t slot_count_ = 0;
  uint32_t pair_count_ = 0;
  uint16_t pair_costs_[kCodeCount] = {};
  uint16_t backoff_costs_[kCodeCount] = {};
  const uint32_t *first_pair_ = nullptr;  // slot_count_ + 1 entries, into the mapping
  const uint8_t *backoff_codes_ = nullptr;
  const uint32_t *right_ids_ = nullptr;
  const uint8_t *pair_codes_ = nullptr;
};

// The sizes of the parts of a model file, shared by the loader and the builder.
struct PairModelLayout {
  size_t first_pair_offset;
  size_t backoff_code_offset;
  size_t right_id_offset;
  size_t pair_code_offset;
  size_t file_size;
};
PairModelLayout pair_model_layout(uint32_t slot_count, uint32_t pair_count);

}  // namespace ime_pinyin
