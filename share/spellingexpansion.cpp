// SPDX-License-Identifier: MIT
#include "spellingexpansion.h"

#include <algorithm>
#include <cstring>

#include "dictdef.h"
#include "spellingtrie.h"

namespace ime_pinyin {

namespace {

// The two sides are interchangeable: variants matches a part against either one and offers the
// other. The option is the bit that switches the pair on.
struct FuzzyPair {
  uint32_t option;
  const char *one;
  const char *other;
};

// l stands in two pairs, so with both options on l yields n and r, while n yields only l: variants
// compares the typed part alone and never chains one pair into the next.
constexpr FuzzyPair kInitialPairs[] = {
    {kFuzzyZZh, "z", "zh"}, {kFuzzyCCh, "c", "ch"}, {kFuzzySSh, "s", "sh"},
    {kFuzzyNL, "n", "l"},   {kFuzzyRL, "r", "l"},   {kFuzzyFH, "f", "h"},
};

// A final pair applies only when the whole final is one side: an=ang turns
// lan into lang but leaves lian alone.
constexpr FuzzyPair kFinalPairs[] = {
    {kFuzzyAnAng, "an", "ang"},     {kFuzzyEnEng, "en", "eng"},     {kFuzzyInIng, "in", "ing"},
    {kFuzzyIanIang, "ian", "iang"}, {kFuzzyUanUang, "uan", "uang"},
};

// A slip at the end of a spelling: the right ending typed as the wrong one.
struct EndingSlip {
  uint32_t option;
  const char *right;
  const char *wrong;
};

constexpr EndingSlip kEndingSlips[] = {
    {kCorrectIgn, "ing", "ign"},
    {kCorrectUei, "ui", "uei"},
    {kCorrectIou, "iu", "iou"},
    {kCorrectUen, "un", "uen"},
};

// Letters of the longest misspelt form; longer spans are no form.
constexpr size_t kMaxFormLen = 8;
// Five bits hold 1 to 26 for a letter and 0 for no letter, so the longest form takes 40 bits of
// the 64.
constexpr uint32_t kBitsPerLetter = 5;

// Up to kMaxFormLen lower-case letters as one number, the first letter in the
// highest bits (a = 1): numbers of forms ascend as the forms sort, and the
// forms that begin with some letters lie between the letters' number and
// that number with every lower bit set.
uint64_t pack_letters(const char *letters, size_t len) {
  uint64_t packed = 0;
  // The loop always runs over all eight places, filling the missing ones with 0, so that a short
  // form sorts just before the longer ones that begin with it. For "ab" the result is 1 << 35 | 2
  // << 30.
  for (size_t pos = 0; pos < kMaxFormLen; ++pos) {
    const uint64_t code = pos < len ? static_cast<uint64_t>(letters[pos] - 'a' + 1) : 0;
    packed = packed << kBitsPerLetter | code;
  }
  return packed;
}

// The bits below the first len letters of a packed form.
uint64_t bits_after(size_t len) {
  // len must not exceed kMaxFormLen, or the unsigned subtraction wraps. At 8 letters the mask is
  // 0, at 7 it is 31, the room of one letter.
  return (uint64_t{1} << (kBitsPerLetter * (kMaxFormLen - len))) - 1;
}

// The initial of a lower-case spelling: zh, ch, sh, one consonant, or none
// for a spelling that starts with a vowel.
size_t initial_length(const std::string &spelling) {
  if (spelling.size() >= 2 && spelling[1] == 'h' &&
      (spelling[0] == 'z' || spelling[0] == 'c' || spelling[0] == 's'))
    return 2;
  // strchr also matches the terminating zero, so an empty spelling has an initial of length 0.
  return std::strchr("aeo", spelling[0]) != nullptr ? 0 : 1;
}

// The part itself (no change), then every part it pairs with under the options.
template <size_t N>
std::vector<std::pair<std::string, uint8_t>> variants(const std::string &part,
                                                      const FuzzyPair (&pairs)[N],
                                                      uint32_t options) {
  // The unchanged part comes first with 0 changes; the callers tell it from the real variants by
  // that count.
  std::vector<std::pair<std::string, uint8_t>> out{{part, 0}};
  for (const FuzzyPair &pair : pairs) {
    if ((options & pair.option) == 0)
      continue;
    if (part == pair.one)
      out.emplace_back(pair.other, 1);
    else if (part == pair.other)
      out.emplace_back(pair.one, 1);
  }
  return out;
}

std::string lower_case(const char *stored) {
  std::string out(stored);
  // Setting bit 0x20 turns an ASCII capital into its small letter and leaves a small letter as it
  // is.
  for (char &ch : out)
    ch = static_cast<char>(ch | 0x20);
  return out;
}

// The lower-case initial a half id stands for: "zh" for Zh, "n" for N.
std::string initial_of_half(uint16_t half_id) {
  // In the letter table a small letter marks a two-letter initial ending in h, and a capital a
  // single letter.
  const char letter = SpellingTrie::kHalfIdLetters[half_id];
  if (letter >= 'a' && letter <= 'z')
    return std::string{letter, 'h'};
  return std::string(1, static_cast<char>(letter | 0x20));
}

// The half id of a lower-case initial, 0 if there is none.
uint16_t half_of_initial(const std::string &initial) {
  const char letter = initial.size() == 2 ? initial[0] : static_cast<char>(initial[0] - 'a' + 'A');
  // The search starts at index 1 because 0 is the answer for no half id, but the distance is taken
  // from the start of the table, so that it is the id itself.
  const char *found = std::strchr(SpellingTrie::kHalfIdLetters + 1, letter);
  return found == nullptr ? 0 : static_cast<uint16_t>(found - SpellingTrie::kHalfIdLetters);
}

bool by_changes(const SpellingAlternative &a, const SpellingAlternative &b) {
  return a.changes < b.changes;
}

}  // namespace

void SpellingExpansion::clear() {
  options_ = 0;
  first_correction_id_ = 0;
  spellings_.clear();
  ids_by_spelling_.clear();
  alternatives_.clear();
  forms_.clear();
}

// The order of the steps matters: full_id_of needs the sorted list, the alternatives of half and
// full ids need their slots, and the corrections come last because they append behind those slots
// and copy the fuzzy alternatives of the spelling they correct to. With no option on, or an empty
// trie, everything stays empty.
void SpellingExpansion::build(SpellingTrie &trie, uint32_t options) {
  clear();
  options &= kAllSpellingOptions;
  if (options == 0 || trie.spelling_count() == 0)
    return;
  options_ = options;
  // One past the last full id. Correction ids count up from here, in the order of forms_.
  first_correction_id_ = static_cast<uint16_t>(kFullSplIdStart + trie.spelling_count());
  for (uint32_t k = 0; k < trie.spelling_count(); ++k) {
    const auto id = static_cast<uint16_t>(kFullSplIdStart + k);
    spellings_.push_back(lower_case(trie.spelling_str(id)));
    ids_by_spelling_.emplace_back(spellings_.back(), id);
  }
  std::sort(ids_by_spelling_.begin(), ids_by_spelling_.end());

  alternatives_.resize(first_correction_id_);
  for (uint16_t half = 1; half <= kHalfSpellingIdNum; ++half)
    add_alternatives_of_half(trie, half);
  for (uint16_t id = kFullSplIdStart; id < first_correction_id_; ++id)
    add_alternatives_of_full(id);
  add_corrections();
}

// Binary search, valid only once build has sorted the list. 0 means that no such spelling exists.
uint16_t SpellingExpansion::full_id_of(const std::string &spelling) const {
  const auto found = std::lower_bound(ids_by_spelling_.begin(), ids_by_spelling_.end(), spelling,
                                      [](const std::pair<std::string, uint16_t> &entry,
                                         const std::string &key) { return entry.first < key; });
  return found != ids_by_spelling_.end() && found->first == spelling ? found->second : 0;
}

void SpellingExpansion::add_alternatives_of_half(SpellingTrie &trie, uint16_t half_id) {
  uint16_t first = 0;
  const uint16_t count = trie.half_to_full(half_id, &first);
  if (count == 0)
    return;
  for (const auto &[initial, changes] :
       variants(initial_of_half(half_id), kInitialPairs, options_)) {
    if (changes == 0)
      continue;
    const uint16_t other = half_of_initial(initial);
    uint16_t other_first = 0;
    const uint16_t other_count = other == 0 ? 0 : trie.half_to_full(other, &other_first);
    // Z already covers every spelling of Zh: no alternative adds nothing new.
    const bool covered = other_first >= first && other_first + other_count <= first + count;
    // The test works one way only. If this half spans ids 10 to 14 and the other 12 to 13, the
    // other is covered and left out; seen from the other, 10 lies before its first id, so the
    // wider half is added.
    if (other_count > 0 && !covered)
      alternatives_[half_id].push_back({other, changes});
  }
}

void SpellingExpansion::add_alternatives_of_full(uint16_t full_id) {
  const std::string &spelling = spellings_[full_id - kFullSplIdStart];
  const size_t split = initial_length(spelling);
  const auto initials = variants(spelling.substr(0, split), kInitialPairs, options_);
  const auto finals = variants(spelling.substr(split), kFinalPairs, options_);
  std::vector<SpellingAlternative> &out = alternatives_[full_id];
  // Each initial is combined with each final, and only combinations that are spellings are kept.
  // With z=zh and an=ang on, zan tries zang and zhan at one change and zhang at two.
  for (const auto &[initial, initial_changes] : initials) {
    for (const auto &[final_part, final_changes] : finals) {
      const auto changes = static_cast<uint8_t>(initial_changes + final_changes);
      const uint16_t other = changes == 0 ? 0 : full_id_of(initial + final_part);
      if (other != 0)
        out.push_back({other, changes});
    }
  }
  // The nested loops can put a two-change entry before a one-change one, as when l pairs with both
  // n and r. changed_readings stops at the first entry that is not one change, so the order must
  // ascend.
  std::stable_sort(out.begin(), out.end(), by_changes);
}

// out must not be an element of alternatives_, since this reads from that table while it appends.
void SpellingExpansion::append_fuzzy(uint16_t full_id, uint8_t changes_so_far,
                                     std::vector<SpellingAlternative> *out) const {
  for (const SpellingAlternative &alternative : alternatives_[full_id]) {
    if (alternative.changes + changes_so_far <= kMaxChanges)
      out->push_back({alternative.id, static_cast<uint8_t>(alternative.changes + changes_so_far)});
  }
}

void SpellingExpansion::add_corrections() {
  // Each misspelt form with the spelling it corrects to; a form that is
  // itself a spelling is read as that spelling and gets no correction.
  std::vector<std::pair<uint64_t, uint16_t>> corrections;
  auto add = [&](const std::string &form, uint16_t right) {
    if (form.size() <= kMaxFormLen && full_id_of(form) == 0)
      corrections.emplace_back(pack_letters(form.data(), form.size()), right);
  };
  for (uint16_t id = kFullSplIdStart; id < first_correction_id_; ++id) {
    const std::string &spelling = spellings_[id - kFullSplIdStart];
    for (const EndingSlip &slip : kEndingSlips) {
      const size_t right_len = std::strlen(slip.right);
      // The strict comparison demands at least one letter before the ending: gui gives guei, but a
      // bare ending gives no form.
      if ((options_ & slip.option) != 0 && spelling.size() > right_len &&
          spelling.compare(spelling.size() - right_len, right_len, slip.right) == 0)
        add(spelling.substr(0, spelling.size() - right_len) + slip.wrong, id);
    }
    // After j, q, x or y only the second letter is replaced, so juan gives jvan.
    if ((options_ & kCorrectV) != 0 && spelling.size() >= 2 &&
        std::strchr("jqxy", spelling[0]) != nullptr && spelling[1] == 'u') {
      std::string form = spelling;
      form[1] = 'v';
      add(form, id);
    }
  }
  // Sorting by form and then by id serves the binary search in correction_id and puts equal forms
  // side by side; of those the lowest id is kept.
  std::sort(corrections.begin(), corrections.end());
  for (const auto &[form, right] : corrections) {
    if (!forms_.empty() && forms_.back() == form)
      continue;
    // forms_ and alternatives_ must grow together: the form at index n has the id
    // first_correction_id_ + n, which is also its index in alternatives_.
    forms_.push_back(form);
    // The corrected spelling comes first at one change, and its fuzzy alternatives follow with
    // that change added, so the list still ascends.
    std::vector<SpellingAlternative> corrected{{right, 1}};
    append_fuzzy(right, 1, &corrected);
    alternatives_.push_back(std::move(corrected));
  }
}

const SpellingAlternative *SpellingExpansion::alternatives(uint16_t splid, size_t *count) const {
  if (splid >= alternatives_.size() || alternatives_[splid].empty()) {
    *count = 0;
    return nullptr;
  }
  *count = alternatives_[splid].size();
  return alternatives_[splid].data();
}

// Writes readings with one position changed or, when something typed is a correction id, also two.
// A reading is written only if every correction id in it has been replaced, so three or more of
// them give none. Output stops silently at max.
size_t SpellingExpansion::changed_readings(const uint16_t *typed, uint16_t splid_num,
                                           ChangedReading *out, size_t max) const {
  if (splid_num == 0 || splid_num > kMaxLemmaLen)
    return 0;
  size_t corrections = 0;
  for (uint16_t k = 0; k < splid_num; ++k)
    corrections += is_correction_id(typed[k]) ? 1 : 0;
  // A half id is offered as an alternative only when it is the whole input.
  const auto worth_changing = [splid_num](const SpellingAlternative &alternative) {
    return splid_num == 1 || !SpellingTrie::is_half_id(alternative.id);
  };
  size_t num = 0;
  ChangedReading reading;
  std::copy(typed, typed + splid_num, reading.ids);
  const auto add = [&](uint8_t changes) {
    if (num == max)
      return;
    out[num] = reading;
    out[num++].changes = changes;
  };
  for (uint16_t p = 0; p < splid_num; ++p) {
    const size_t p_corrections = is_correction_id(typed[p]) ? 1 : 0;
    size_t p_num = 0;
    const SpellingAlternative *p_alternatives = alternatives(typed[p], &p_num);
    for (size_t a = 0; a < p_num; ++a) {
      if (!worth_changing(p_alternatives[a]))
        continue;
      reading.ids[p] = p_alternatives[a].id;
      if (corrections == p_corrections)
        add(p_alternatives[a].changes);
      // A second position is tried only beside a correction and only if the first change cost one.
      // For a correction, a plain id and a correction, only the first and third positions together
      // pass the count below.
      for (uint16_t q = p + 1; q < splid_num && corrections != 0 && p_alternatives[a].changes == 1;
           ++q) {
        if (corrections != p_corrections + (is_correction_id(typed[q]) ? 1 : 0))
          continue;
        size_t q_num = 0;
        const SpellingAlternative *q_alternatives = alternatives(typed[q], &q_num);
        for (size_t b = 0; b < q_num && q_alternatives[b].changes == 1; ++b) {
          if (!worth_changing(q_alternatives[b]))
            continue;
          reading.ids[q] = q_alternatives[b].id;
          add(2);
        }
        // Both positions are put back after their loops, as the next reading starts from the typed
        // ids.
        reading.ids[q] = typed[q];
      }
    }
    reading.ids[p] = typed[p];
  }
  return num;
}

// Non-letters may follow the letters but not precede or split them: a letter after one gives 0, as
// does a ninth letter. begins_form tells whether a longer form starts with these letters, and is
// false once a separator was seen.
uint16_t SpellingExpansion::correction_id(const char *letters, uint16_t len,
                                          bool *begins_form) const {
  *begins_form = false;
  char key[kMaxFormLen];
  size_t key_len = 0;
  bool separated = false;
  for (uint16_t pos = 0; pos < len; ++pos) {
    const char ch = letters[pos];
    const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
    if (!letter) {
      separated = true;
      continue;
    }
    if (separated || key_len == kMaxFormLen)
      return 0;
    key[key_len++] = static_cast<char>(ch | 0x20);
  }
  if (key_len == 0)
    return 0;
  const uint64_t wanted = pack_letters(key, key_len);
  const auto found = std::lower_bound(forms_.begin(), forms_.end(), wanted);
  const bool exact = found != forms_.end() && *found == wanted;
  // Forms are distinct, so the entry after an exact match is the first that could be longer. For
  // gu the upper bound has the low 30 bits set, and guei falls within it.
  const auto longer = exact ? found + 1 : found;
  *begins_form = !separated && longer != forms_.end() && *longer <= (wanted | bits_after(key_len));
  return exact ? static_cast<uint16_t>(first_correction_id_ + (found - forms_.begin())) : 0;
}

}  // namespace ime_pinyin
