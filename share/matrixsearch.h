// SPDX-License-Identifier: MIT
// The decoder: a lattice over the letter positions of the pinyin input, the
// best split of the letters into spellings and lemmas, and the candidate list.
//
// Error contract: init returns false for a missing path, memory that cannot be
// had or a system dictionary that does not load; every other operation
// returns false, 0 or null while the decoder is not ready. A broken invariant
// of the lattice raises MV_CHECK; so does a first spelling step for which the
// system dictionary records no milestone (its milestones are full on a long
// input), which the exported layer answers by retrying with a shorter input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "candidatelist.h"
#include "dictdef.h"
#include "dictpair.h"
#include "dicttrie.h"
#include "keptrows.h"
#include "spellingexpansion.h"

class QString;

namespace ime_pinyin {

class PairModel;

class SpellingParser;
class SpellingTrie;

// One lemma ending at a lattice row: the tip of a path from the root.
struct MatrixNode {
  LemmaIdType id;    // lemma id (24 bits used); 0 for the root
  float score;       // sum of the item scores of the path's lemmas; lower is better
  MatrixNode *from;  // previous node of the path; null for the root
  uint16_t dmi_fr;   // match record of the lemma's last spelling; kNoDmi for the root
  uint16_t step;     // the row where the lemma ends
};

// One state of a dictionary match ending at a row: a chain of spellings that
// is a prefix of the spellings of some lemma in at least one dictionary.
struct DictMatchInfo {
  MileStoneHandle dict_handles[2];  // [0] system, [1] user dictionary; 0 means no match there
  uint16_t dmi_fr;                  // record this one extends; kNoDmi at the chain's start
  uint16_t spl_id : 14;             // spelling id added by this step
  uint16_t changes : 2;             // fuzzy pairs and corrections of the whole chain
  uint8_t dict_level : 7;           // spellings in the chain, 1 to kMaxLemmaLen
  uint8_t splid_end_split : 1;      // the step's span ends with a separator
  uint8_t splstr_len : 7;           // letters covered by the whole chain
  uint8_t all_full_id : 1;          // every spelling of the chain is a full id
};
static_assert(sizeof(DictMatchInfo) == 10, "match records are packed to 10 bytes");

// One row of the lattice: the position after the first k letters. A row's
// nodes and match records are consecutive runs of the two pools.
struct MatrixRow {
  uint16_t mtrx_nd_pos;          // pool index of the row's first node
  uint16_t dmi_pos;              // pool index of the row's first match record
  uint16_t mtrx_nd_num;          // nodes, at most kMaxNodesPerRow, ascending by score
  uint16_t dmi_num : 15;         // match records
  uint16_t dmi_has_full_id : 1;  // a record of the row was made with a full id; set for row 0
  MatrixNode *mtrx_nd_fixed;     // node ending the fixed prefix here: the root for row 0, else null
};

class MatrixSearch {
 public:
  static constexpr uint32_t kMaxLetters = kMaxRowNum - 1;  // letters decoded at most
  static constexpr uint16_t kMtrxNdPoolSize = 200;
  static constexpr uint16_t kMaxNodesPerRow = 5;
  // With a pair model a row keeps this many nodes: every node is the context
  // of each later item, so each node kept costs a pair lookup per item, and
  // nodes beyond the third decided no sentence of either development set
  // (3 of 3707 technical phrases held out from their choice).
  static constexpr uint16_t kPairRowNodes = 3;
  // With a pair model, the best items of an extension that the best node of
  // a row tries (a pair may lift an item that its own score puts below the
  // row's); the row's other nodes try a row's worth.
  static constexpr uint16_t kPairItemsTried = 5;
  // With a pair model, a node this far above the best node of its row is not
  // extended, nor any later one of the row. Gaps of 1000 cost sentences on
  // every set checked, of 1500 to 2500 on some; none at this one.
  static constexpr float kPairNodeGap = 3000;
  // With a pair model, an item whose cost after a node, lowered as far as
  // the node's context can lower any item, is still this far above the row's
  // best node is not tried, nor any later item after that node. Gaps of 0
  // and less began to cost sentences on a development set; this keeps a margin.
  static constexpr float kPairPruneGap = 2000;
  static constexpr uint16_t kDmiPoolSize = 800;
  static constexpr size_t kMaxLpiItems = 1450;
  static constexpr uint16_t kMaxSpanLen = 7;
  static constexpr uint32_t kMaxPathSpellings = 9;
  static constexpr uint16_t kLemmaStrBufLen = kMaxLemmaLen + 1;
  static constexpr double kPruneScoreGap = 8000;
  static constexpr uint16_t kNoDmi = 0xFFFF;
  // Candidates of at most this many hanzi, and the longest, take the lemmas
  // of changed readings too (spelling options).
  static constexpr uint32_t kMaxShortLemmaLen = 2;

  MatrixSearch();
  ~MatrixSearch();
  MatrixSearch(const MatrixSearch &) = delete;
  MatrixSearch &operator=(const MatrixSearch &) = delete;

  // Opens both dictionaries and allocates the lattice storage. A user
  // dictionary that does not load is dropped and the decoder works without it.
  bool init(const char *fn_sys_dict, const char *fn_usr_dict);
  // Scores paths from now on with the pair model whose file was checked
  // (PairModel::check_file), once it binds to the system dictionary. False,
  // with *why set and the decoder working as without a model, when the file
  // does not fit the system dictionary.
  bool use_pair_model(std::unique_ptr<PairModel> checked, QString *why);
  bool has_pair_model() const { return nullptr != pair_model_; }
  // Writes back the user dictionary and frees everything init made.
  void close();
  // Kept for the caller; a search is bounded by the fixed capacities instead.
  void set_max_lengths(uint32_t max_spelling_len, uint32_t max_hanzi_len);
  // Returns the lattice to row 0 with the root alone.
  bool reset_search();
  // Copies the rows that a search after a reset would take back, so that a
  // later restore_kept_rows makes them the kept rows again, as they were
  // when copied, whatever was searched in between. The copy holds until the
  // next save, new spelling options or a new pair model; the kept rows'
  // own checks (the letters, the dictionaries unchanged) still decide what
  // a search takes back.
  void save_kept_rows();
  // Puts the copy back and resets the search; false, and nothing changed,
  // without a copy.
  bool restore_kept_rows();
  // Decodes up to 39 letters; returns the number of letters accepted.
  uint32_t search(const char *py, uint32_t py_len);
  // After a search that raised an engine failure while it decoded a letter:
  // that letter's index. Decoding a letter reads only the letters before it,
  // so every search of the same first letters fails there again.
  // kNoFailingLetter when the last search failed elsewhere or not at all.
  uint32_t failing_letter() const { return failing_letter_; }
  static constexpr uint32_t kNoFailingLetter = UINT32_MAX;

  // The sentence plus the lemma candidates; 0 when no path covers the input.
  uint32_t candidate_count();
  // Writes candidate cand_id, zero-terminated, and its length to *length
  // when given; null when it does not fit max_len units.
  char16 *get_candidate(uint32_t cand_id, char16 *cand_str, uint32_t max_len,
                        uint16_t *length = nullptr);
  // Units a lemma candidate takes in get_lemma_candidates' buffer.
  static constexpr uint32_t kLemmaTextLen = CandidateList::kTextLen;
  // Writes lemma candidates cand_id to cand_id + count - 1 (cand_id from 1) as
  // get_candidate does, the k-th at texts + k * kLemmaTextLen with its length
  // at lengths[k] (0 where get_candidate gives null). Returns how many it
  // wrote: none when the sentence is the only candidate, fewer at the end.
  uint32_t get_lemma_candidates(uint32_t cand_id, uint32_t count, char16 *texts, uint16_t *lengths);
  uint32_t fixed_length();
  // The letter buffer (the decoded letters, maybe followed by undecoded ones).
  const char *decoded_letters(uint32_t *decoded_len);
  // What init found wrong with the user dictionary file; empty when nothing.
  // The decoder opens without a user dictionary that did not load.
  const std::string &user_dict_report() const { return user_dict_report_; }
  // Why init could not open the system dictionary, when it says.
  const std::string &system_dict_report() const { return system_dict_report_; }

  // Turns fuzzy pairs and corrections (SpellingOption bits) on and off for
  // the next searches; false while the decoder is not ready.
  bool set_spelling_options(uint32_t options);
  uint32_t spelling_options() const { return expansion_.options(); }

  // What candidate cand_id of the last search is made of: writes its lemmas
  // in input order (the sentence: the lemmas of the best path; another
  // candidate: its one lemma) and after each the number of path spellings
  // covered so far; returns how many, 0 for no such candidate.
  uint32_t candidate_lemmas(uint32_t cand_id, LemmaIdType *ids, uint16_t *spelling_ends,
                            uint32_t max);
  // The spellings of the best path: writes their ids and the letter where
  // each begins, then where the last one ends (count + 1 starts); returns the count.
  uint32_t path_spellings(uint16_t *splids, uint16_t *starts, uint32_t max) const;
  // Dictionary kSystemDict or kUserDict (null when the user one did not load).
  AtomDictBase *dictionary(size_t which) const { return dicts_.dicts[which]; }

 private:
  // Destroys the dictionaries and the parser, releases the share buffer.
  void free_resource();
  bool alloc_resource();

  bool reset_search_to(uint32_t row);
  // Sets the pools' counters to the end of row `row`, the last in use.
  void rewind_to_row(uint32_t row);
  // Forgets the kept rows and their copy: the rows decoded before were
  // decoded otherwise.
  void forget_kept_rows();
  // Keeps the rows of the letters py shares with the last input, or right
  // after a reset takes back the kept rows; returns the first row to decode.
  uint32_t take_over_rows(const char *py, uint32_t n);
  // Empties the process-wide lemma cache unless this decoder filled it over
  // the dictionaries as they are now.
  void claim_lemma_cache();
  // Decodes letters_ from row `from` on, a row each, until a letter cannot
  // be decoded or the match pool is full; returns the letters decoded.
  uint32_t decode_letters(uint32_t from);
  // Opens the row after the next letter at the current ends of both pools.
  void open_row();
  bool decode_letter();
  // Cuts letters from the end until the best path has at most kMaxPathSpellings.
  void cut_to_max_spellings(uint32_t letter_num);

  // Extends every match record of row `begin`, then the root, by the span
  // of len letters ending at row pos. changes counts the fuzzy pairs and
  // corrections that led from the letters to splid.
  void extend_span(uint16_t begin, uint16_t len, uint16_t splid, uint8_t changes, bool end_split,
                   uint16_t *longest_ext);
  // Fills dep_->splids from the chain that ends at dmi_s.
  void fill_chain_splids(const DictMatchInfo *dmi_s);
  // One spelling step from dmi_s (the root when null) in both dictionaries:
  // the items of the lemmas it completes to ext_items_, a match record for
  // the step when a dictionary matched, with the chain's changes; returns the
  // records added (0 or 1).
  uint16_t extend_dmi(DictExtArgs *dep, DictMatchInfo *dmi_s, uint8_t changes);
  // Extends in each dictionary that matched the chain so far; returns
  // whether any dictionary matched the step, with the handles of each. Of
  // the system dictionary's items only the best keep are taken: no more
  // are read.
  bool extend_in_dicts(const DictExtArgs *dep, const DictMatchInfo *dmi_s, size_t keep,
                       MileStoneHandle *handles);
  void fill_dmi(DictMatchInfo *dmi, const MileStoneHandle *handles, uint16_t dmi_fr,
                uint16_t spl_id, uint16_t dict_level, bool splid_end_split, uint16_t splstr_len,
                bool all_full_id, uint8_t changes);
  // How many of a step's best items are read at most.
  size_t items_read(uint16_t splid, bool first_step) const;
  // Keeps ext_items_ to the best items, which are the only ones read; a
  // first step by a half id takes them from, or gives them to, the cache.
  void keep_best_items(uint16_t splid, bool first_step);
  // penalty is added to the score of every node made. Returns false when no
  // item can enter the row from a node with no lower score either: the row
  // refused this node's best item, or the pool is full. The nodes of a row
  // ascend by score, so extending them stops there.
  bool extend_mtrx_nd(MatrixNode *mtrx_nd, const LpiItem *lpi_items, size_t lpi_num,
                      uint16_t dmi_fr, uint16_t res_row, float penalty);
  // extend_mtrx_nd with the pair model (pairsearch.cpp): an item costs the
  // pair (node, item) when the model lists it, else its own score plus the
  // node's back-off; user lemmas cost their own scores. False when no later
  // node of the node's row is extended.
  bool extend_mtrx_nd_by_pairs(MatrixNode *mtrx_nd, const LpiItem *lpi_items, size_t lpi_num,
                               uint16_t dmi_fr, uint16_t res_row, float penalty);
  // Finds the head words of the items of ext_items_ that
  // extend_mtrx_nd_by_pairs tries, once for all the nodes they extend, the
  // first time a node is a context.
  void find_item_heads();
  // Puts a node into the row, which stays in ascending score order and holds
  // at most kPairRowNodes, unless the row is full of better nodes or holds
  // the lemma already at no higher cost; a worse node of the same lemma
  // leaves. With pairs a node is the context of the next lemma, so two nodes
  // of one lemma would waste a slot.
  void insert_recombined(MatrixRow &row, LemmaIdType id, float score, MatrixNode *from,
                         uint16_t dmi_fr, uint16_t res_row);
  // The score of the path that ends at `from`, extended by the item's lemma.
  static float extended_score(const MatrixNode &from, const LpiItem &item) {
    return item.score + from.score;
  }

  void trace_best_path();
  // Turns the path arrays, collected from the end backwards, into input order.
  void reverse_collected_path();

  // The candidate list of the spellings after the fixed prefix.
  void prepare_candidates();
  // The spelling ids the letters of the path's spellings from first on spell
  // as typed (maybe correction ids), whichever ids the path took.
  void typed_spelling_ids(uint32_t first, uint32_t num, uint16_t *typed);
  char16 *build_sentence(char16 *buf, uint32_t buf_len, uint16_t *text_len);
  // True when the last decoded row holds a node, so a path covers the input.
  bool has_full_path() const;

  bool ready_ = false;
  SpellingTrie *spl_trie_;  // not owned: the process-wide spelling trie
  DictPair dicts_;          // owned
  std::string user_dict_report_;
  std::string system_dict_report_;
  SpellingParser *spl_parser_ = nullptr;  // owned
  SpellingExpansion expansion_;           // empty until spelling options are set
  PairModel *pair_model_ = nullptr;       // owned; null without a model
  uint32_t max_spelling_len_ = kMaxLetters;
  uint32_t max_hanzi_len_ = kMaxRowNum;

  char letters_[kMaxRowNum] = {};  // zero-terminated; the first decoded_len_ are decoded
  uint32_t decoded_len_ = 0;       // letters decoded: the last row in use
  uint32_t failing_letter_ = kNoFailingLetter;
  KeptRows kept_rows_;  // rows of letters_ that a search after a reset takes back
  // A copy of the kept rows of an earlier search (save_kept_rows): the
  // letters, the rows, the pools up to the last kept row and the system
  // dictionary's milestones, while valid.
  struct SavedRows {
    bool valid = false;
    char letters[kMaxRowNum] = {};
    KeptRows kept;
    std::vector<MatrixRow> rows;
    std::vector<MatrixNode> nodes;
    std::vector<DictMatchInfo> dmis;
    DictTrie::MilestoneCopy milestones;
  };
  SavedRows saved_rows_;
  DictSnapshot cache_snapshots_[kDictNum] =
      {};  // the dictionaries when the lemma cache was claimed

  // One allocation, carved into the four arrays below. The pools are bump
  // allocators: a row opens at the current counters and they are only ever
  // rewound to the end of an earlier row, never freed piece by piece.
  uint32_t *share_buf_ = nullptr;
  MatrixNode *mtrx_nd_pool_ = nullptr;  // kMtrxNdPoolSize nodes; node 0 is the root
  // The best items of an extension that are sorted and tried: a row's worth
  // without a pair model, kPairItemsTried with one.
  uint16_t items_tried_ = kMaxNodesPerRow;
  uint16_t mtrx_nd_pool_used_ = 0;
  // Room for kDmiPoolSize * DictTrie::kWideRoomFactor records, of which
  // dmi_pool_limit_ are used: more with spelling options, which extend every
  // span by several spellings.
  DictMatchInfo *dmi_pool_ = nullptr;
  uint16_t dmi_pool_limit_ = kDmiPoolSize;
  uint16_t dmi_pool_used_ = 0;
  MatrixRow *matrix_ = nullptr;  // kMaxRowNum rows
  DictExtArgs *dep_ = nullptr;   // refilled before every dictionary extension

  // The best path, in input order: lemma k covers the spellings from
  // lma_start_[k] to lma_start_[k + 1]; spelling k begins at row spl_start_[k].
  uint32_t lma_id_num_ = 0;
  uint16_t lma_start_[kMaxRowNum] = {};
  LemmaIdType lma_id_[kMaxRowNum] = {};
  uint32_t fixed_lmas_ = 0;
  uint32_t spl_id_num_ = 0;
  uint16_t spl_start_[kMaxRowNum] = {};
  uint16_t spl_id_[kMaxRowNum] = {};
  uint32_t fixed_hzs_ = 0;

  // The items of the latest extension, the best first.
  LpiItem ext_items_[kMaxLpiItems];
  uint32_t ext_num_ = 0;
  // The items of the latest extension are the system dictionary's alone:
  // its best ones, in order already.
  bool ext_items_in_order_ = false;
  // With a pair model: the head word of each tried item of ext_items_ (the
  // model's word count for none), its word_hash, and the first hanzi of the
  // items that may back off (the model's hanzi count for none).
  uint32_t item_heads_[kPairItemsTried] = {};
  uint32_t item_head_hashes_[kPairItemsTried] = {};
  uint16_t item_first_hanzi_[kPairRowNodes] = {};
  bool item_heads_found_ = false;  // for the items of ext_items_

  CandidateList candidates_;  // of the last search; candidate i > 0 is item i - 1
};

}  // namespace ime_pinyin
