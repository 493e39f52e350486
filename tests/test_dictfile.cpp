// SPDX-License-Identifier: MIT
// Opening system dictionary files that are damaged, truncated, foreign or at
// the edges of the format: each either loads and then answers every lookup
// safely, or is refused and leaves nothing loaded.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dicttrie.h"
#include "lpicache.h"
#include "spellingtrie.h"
#include "systemdict_helpers.h"
#include "testdict.h"
#include "unigramtable.h"

using namespace ime_pinyin;
using namespace systemdict_test;

namespace {

// Tests the loading of system dictionary files by changing a good one byte or field at a time.
// SetUp builds the good file from the lexicon below and keeps its bytes; DictImage splits them
// into fields and joins them again after a test has changed some. The result goes through open()
// into one shared DictTrie, which then has to look empty with a report naming the broken section,
// or has to answer lookups. Paths compared between two files must be read while the first one is
// still loaded, since the next open replaces it.
const char kLexicon[] =
    "啊 700 a\n"
    "八 400 ba\n"
    "不 3000 bu\n"
    "中 1000 zhong\n"
    "重 800 zhong\n"
    "重 700 chong\n"
    "共 800 gong\n"
    "国 900 guo\n"
    "人 900 ren\n"
    "新 600 xin\n"
    "中国 2000 zhong guo\n"
    "中共 300 zhong gong\n"
    "中国人 800 zhong guo ren\n"
    "重新 500 chong xin\n"
    "不过 400 bu guo\n";

// Little-endian field access on a byte image of a file.
class Bytes {
 public:
  explicit Bytes(const QByteArray &data) : data_(data) {}
  template <typename T>
  T take() {
    // Starts at zero, so a read past the end yields zeros instead of stray bytes. The position
    // moves on all the same, so later reads find nothing either. The copy goes through memcpy
    // because fields follow one another without padding and may lie at odd offsets.
    T value{};
    if (pos_ + sizeof(T) <= static_cast<size_t>(data_.size()))
      std::memcpy(&value, data_.constData() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return value;
  }
  QByteArray take_bytes(size_t size) {
    const QByteArray part = data_.mid(static_cast<int>(pos_), static_cast<int>(size));
    pos_ += size;
    return part;
  }
  template <typename T>
  std::vector<T> take_array(size_t count) {
    std::vector<T> values(count);
    for (T &value : values)
      value = take<T>();
    return values;
  }
  QByteArray rest() const { return data_.mid(static_cast<int>(pos_)); }

 private:
  QByteArray data_;
  size_t pos_ = 0;
};

// Appends the value just as it lies in memory, so the argument's type alone fixes the width
// written. Counts held as size_t are therefore cast to uint32_t by the callers, and the node
// structs can go in whole only because they hold no padding.
template <typename T>
void put(QByteArray *out, const T &value) {
  out->append(reinterpret_cast<const char *>(&value), sizeof(T));
}
template <typename T>
void put_array(QByteArray *out, const std::vector<T> &values) {
  for (const T &value : values)
    put(out, value);
}

// A system dictionary file taken apart into its fields, so that a test can
// break exactly one of them and put the file together again.
struct DictImage {
  QByteArray spellings;  // section 1 as it is
  uint32_t spelling_count = 0;
  // Boundaries of the groups by lemma length: lemmas of length L take text[pos[L-1]] up to pos[L]
  // and the ids ids[L-1] up to ids[L]. With pos 0, 2, 4 and ids 1, 3, 4 there are two single
  // hanzi, ids 1 and 2, and one lemma of two hanzi, id 3.
  std::vector<uint32_t> pos, ids;  // 9 each
  std::vector<char16> single_hz;
  // Runs parallel to single_hz. The full spelling id sits above the low five bits, which hold the
  // half id: 31 * 32 + 29 is full id 31 with half id 29.
  std::vector<uint16_t> single_splid;
  std::vector<char16> text;
  std::vector<LmaNodeLe0> le0;
  std::vector<LmaNodeGe1> ge1;
  // Three bytes an entry. The homo offsets of both kinds of node count entries here, not bytes,
  // which is why the tests divide the size by 3.
  QByteArray lemma_ids;
  uint32_t top_lemma_num = 0;
  // Slots are indexed by lemma id, so there must be at least ids[8] of them: ids 1 to 3 need four
  // slots, slot 0 included.
  uint32_t slot_count = 0;
  QByteArray codes;       // 512 bytes
  QByteArray code_index;  // slot_count bytes
  QByteArray trailing;

  // Reads the fields in file order, since the counts size the arrays after them. Nothing is
  // validated, so the input has to be a well-formed file.
  static DictImage parse(const QByteArray &file) {
    DictImage image;
    Bytes in(file);
    const uint32_t entry_size = in.take<uint32_t>();
    image.spelling_count = in.take<uint32_t>();
    // A second cursor takes section 1 whole from byte 0: 13 bytes of head and the entries. The
    // first cursor has read 8 of those 13 bytes by then, so it skips 5 plus the entries to reach
    // the same place.
    Bytes header(file);
    image.spellings = header.take_bytes(13 + size_t{entry_size} * image.spelling_count);
    in.take_bytes(5 + size_t{entry_size} * image.spelling_count);
    const uint32_t single_num = in.take<uint32_t>();
    image.pos = in.take_array<uint32_t>(9);
    image.ids = in.take_array<uint32_t>(9);
    image.single_hz = in.take_array<char16>(single_num);
    image.single_splid = in.take_array<uint16_t>(single_num);
    image.text = in.take_array<char16>(image.pos[8]);
    // The declarators of one declaration are evaluated from left to right, so the first-level
    // count is read before the deep count, as they lie in the file.
    const uint32_t le0_num = in.take<uint32_t>(), ge1_num = in.take<uint32_t>();
    const uint32_t ids_len = in.take<uint32_t>();
    image.top_lemma_num = in.take<uint32_t>();
    image.le0 = in.take_array<LmaNodeLe0>(le0_num);
    image.ge1 = in.take_array<LmaNodeGe1>(ge1_num);
    image.lemma_ids = in.take_bytes(ids_len);
    image.slot_count = in.take<uint32_t>();
    image.codes = in.take_bytes(512);
    image.code_index = in.take_bytes(image.slot_count);
    image.trailing = in.rest();
    return image;
  }

  // The counts of single hanzi, nodes and id bytes are taken from the containers, so a test may
  // grow or shrink those freely. The values pos, ids, top_lemma_num and slot_count are written as
  // stored: a test that changes the length of text or code_index must adjust pos[8] or slot_count
  // itself, or the sections after it shift.
  QByteArray bytes() const {
    QByteArray out = spellings;
    put(&out, static_cast<uint32_t>(single_hz.size()));
    put_array(&out, pos);
    put_array(&out, ids);
    put_array(&out, single_hz);
    put_array(&out, single_splid);
    put_array(&out, text);
    put(&out, static_cast<uint32_t>(le0.size()));
    put(&out, static_cast<uint32_t>(ge1.size()));
    put(&out, static_cast<uint32_t>(lemma_ids.size()));
    put(&out, top_lemma_num);
    put_array(&out, le0);
    put_array(&out, ge1);
    out.append(lemma_ids);
    put(&out, slot_count);
    out.append(codes);
    out.append(code_index);
    out.append(trailing);
    return out;
  }

  uint32_t lemma_id(size_t entry) const {
    uint32_t id = 0;
    std::memcpy(&id, lemma_ids.constData() + 3 * entry, 3);
    return id;
  }
  void set_lemma_id(size_t entry, uint32_t id) {
    // Writes the low three bytes of the id, so only values below 2^24 survive whole. The call to
    // data() detaches the array first, so other images copied from the same one keep their ids.
    std::memcpy(lemma_ids.data() + 3 * entry, &id, 3);
  }
  // The first deep node with at least min_sons sons.
  LmaNodeGe1 &deep_parent(uint8_t min_sons = 1) {
    // The result refers into ge1 and dangles once that vector grows. When no node fits, the throw
    // ends the test as a failure instead of letting it go on with an unchanged file.
    for (LmaNodeGe1 &node : ge1) {
      if (node.son_num >= min_sons)
        return node;
    }
    throw std::string("the lexicon has no such node");
  }
  // The first first-level node with at least min_sons sons.
  LmaNodeLe0 &first_level_parent(uint16_t min_sons = 1) {
    // Starts at 1 because node 0 is the root, whose sons are first-level nodes and not deep ones.
    for (size_t i = 1; i < le0.size(); ++i) {
      if (le0[i].son_num >= min_sons)
        return le0[i];
    }
    throw std::string("the lexicon has no such node");
  }
};

// Holds one DictTrie for all opens of a test, so a refusal is also tried on an object that had
// loaded data before, and a good file on one that has just refused. A fatal failure in SetUp keeps
// the test body from running without good bytes.
class DictFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    const QString path = morvane_test::write_test_dict(dir_.path(), kLexicon);
    ASSERT_FALSE(path.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    good_ = file.readAll();
  }

  QByteArray path_of(const QByteArray &bytes, const char *name = "probe.dict") {
    const QString path = dir_.filePath(name);
    // The QFile is destroyed on return, which flushes and closes it before the caller hands the
    // path to open_dict.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path.toUtf8();
  }

  bool open(const QByteArray &bytes, LemmaIdType start = kSysDictIdStart,
            LemmaIdType end = kSysDictIdEnd) {
    return dict_.open_dict(path_of(bytes).constData(), start, end);
  }

  // The spelling ids of every lemma of the open dictionary, from its first id.
  std::vector<std::vector<uint16_t>> lemma_paths(const DictImage &image) {
    // Works on dict_, so the file loaded at the moment must hold the same ids as the image. Entry
    // k of the result belongs to id ids[0] + k.
    std::vector<std::vector<uint16_t>> paths;
    for (LemmaIdType id = image.ids[0]; id < image.ids[8]; ++id) {
      uint16_t splids[kMaxLemmaLen];
      const uint16_t len = dict_.lemma_spelling_ids(id, splids, kMaxLemmaLen, false);
      EXPECT_GT(len, 0) << id;
      paths.emplace_back(splids, splids + len);
    }
    return paths;
  }

  // Every lemma of the open dictionary ends where its path leads.
  void expect_paths_lead_to_lemmas(const DictImage &image,
                                   std::vector<std::vector<uint16_t>> paths) {
    // The paths may come from another file than the one now loaded, which is how two layouts of
    // one trie are compared. They are indexed by the distance from the first id, the order in
    // which lemma_paths stores them.
    for (LemmaIdType id = image.ids[0]; id < image.ids[8]; ++id) {
      std::vector<uint16_t> &path = paths[id - image.ids[0]];
      EXPECT_TRUE(dict_.path_has_lemma(path.data(), static_cast<uint16_t>(path.size()), id)) << id;
    }
  }

  // After a refused open nothing can be found.
  void expect_empty() {
    // Asks through the count, the list, the lemma lookup, the text of an id and the step-wise
    // extension, since a refused open must clear what each of them reads. Id 1 is the first id of
    // the good file, so an answer here would show data left from an earlier load.
    EXPECT_EQ(dict_.lemma_num(), 0u);
    EXPECT_EQ(dict_.dict_list(), nullptr);
    const uint16_t splid = kFullSplIdStart;
    LpiItem item{};
    EXPECT_EQ(dict_.lookup_lemmas(&splid, 1, &item, 1), 0u);
    char16 buf[9];
    EXPECT_EQ(dict_.lemma_string(1, buf, 9), 0);
    DictExtArgs dep{};
    dep.id_start = kFullSplIdStart;
    dep.id_num = 1;
    size_t count = 0;
    EXPECT_EQ(dict_.extend_by_step(0, &dep, &item, 1, &count), 0);
  }

  QTemporaryDir dir_;
  QByteArray good_;
  DictTrie dict_;
};

TEST_F(DictFileTest, BuiltFileOpensAndReopens) {
  ASSERT_TRUE(open(good_));
  // One more than the spellings, because the root is counted as a first-level node.
  EXPECT_EQ(dict_.first_level_node_count(), SpellingTrie::instance().spelling_count() + 1);
  ASSERT_TRUE(open(good_)) << "opening again replaces the loaded data";
  EXPECT_EQ(lemma_text(dict_, lemma_id(dict_, "中国人")), "中国人");
}

TEST_F(DictFileTest, TruncationAnywhereIsRefused) {
  // Tries each shorter length from the empty file to one byte less than whole, so the cuts fall
  // inside fields as well as between sections. The assertion stops at the first length that loads.
  for (int size = 0; size < good_.size(); ++size) {
    ASSERT_FALSE(open(good_.left(size))) << "truncated to " << size << " bytes";
    expect_empty();
  }
  ASSERT_TRUE(open(good_)) << "a good file still opens after failed ones";
}

TEST_F(DictFileTest, TrailingBytesAreIgnored) {
  EXPECT_TRUE(open(good_ + QByteArray(100, '\x5A')));
}

TEST_F(DictFileTest, ArgumentsAreCheckedBeforeTheFile) {
  EXPECT_FALSE(dict_.open_dict(nullptr, 1, 500000));
  EXPECT_FALSE(open(good_, 1, 1)) << "the last id must exceed the first";
  EXPECT_FALSE(dict_.open_dict(dir_.filePath("missing.dict").toUtf8().constData(), 1, 500000));
}

TEST_F(DictFileTest, IdRangeBoundsTheLemmaCount) {
  const QString two =
      morvane_test::write_test_dict(dir_.path(), "八 400 ba\n不 3000 bu\n", "two.dict");
  ASSERT_FALSE(two.isEmpty());
  // Two lemmas take ids 1 and 2 and fit a range from 1 to 2, so the last id belongs to the range.
  EXPECT_TRUE(dict_.open_dict(two.toUtf8().constData(), 1, 2));
  EXPECT_FALSE(open(good_, 1, 2));
  expect_empty();
}

TEST_F(DictFileTest, LemmaIdBufferMayEndInAPartialEntry) {
  DictImage image = DictImage::parse(good_);
  // The buffer now has 3n + 1 bytes. The file's own byte count includes the extra one, so the
  // sections after it still line up, and the lemma count is expected to round down to n.
  image.lemma_ids.append('\x07');
  ASSERT_TRUE(open(image.bytes()));
  EXPECT_EQ(dict_.lemma_num(), static_cast<uint32_t>(image.lemma_ids.size() / 3));
}

TEST_F(DictFileTest, MoreFirstLevelNodesThanSpellingsRaiseTheCheck) {
  // Unlike the refusals elsewhere, this one leaves open() by an exception: an engine check throws
  // its expression as a std::string. The repeated node makes the first level one larger than the
  // spellings and the root together.
  DictImage image = DictImage::parse(good_);
  image.le0.push_back(image.le0.back());
  try {
    open(image.bytes());
    FAIL() << "expected the engine check";
  } catch (const std::string &failure) {
    EXPECT_NE(failure.find("lma_node_num_le0_ <= buf_size"), std::string::npos) << failure;
  }
  const uint16_t splid = kFullSplIdStart;
  LpiItem item{};
  EXPECT_EQ(dict_.lookup_lemmas(&splid, 1, &item, 1), 0u) << "nothing usable is left";
}

// Each case breaks one invariant that the lookups rely on.
TEST_F(DictFileTest, BrokenInvariantsAreRefused) {
  struct Mutation {
    const char *name;
    std::function<void(DictImage &)> apply;
    const char *section;  // named first by the refusal
  };
  const Mutation mutations[] = {
      {"start position of the first group not 0",
       [](DictImage &d) {
         // Shifts the boundaries together and adds one character to match, so the group lengths
         // and the file layout stay right and only the start is wrong.
         for (uint32_t &pos : d.pos)
           pos += 1;
         d.text.insert(d.text.begin(), d.text.front());
       },
       "lemma list"},
      {"group length not a multiple of the lemma length", [](DictImage &d) { d.pos[2] += 1; },
       "lemma list"},
      {"ids disagree with positions", [](DictImage &d) { d.ids[1] += 1; }, "lemma list"},
      {"first id 0",
       [](DictImage &d) {
         // Lowering all ids alike keeps the number of lemmas in each group, so the first id alone
         // is at fault.
         for (uint32_t &id : d.ids)
           id -= 1;
       },
       "lemma list"},
      {"ids beyond the range",
       [](DictImage &d) {
         for (uint32_t &id : d.ids)
           id += kSysDictIdEnd;
       },
       "lemma list"},
      {"ids beyond the score slots",
       [](DictImage &d) {
         // One slot too few: the last lemma id, ids[8] - 1, has none. The index bytes are cut to
         // match, so the file is not refused merely for being too short or misaligned.
         d.slot_count = d.ids[8] - 1;
         d.code_index.chop(d.code_index.size() - static_cast<int>(d.slot_count));
       },
       "unigram scores"},
      {"single hanzi out of order", [](DictImage &d) { std::swap(d.single_hz[0], d.single_hz[1]); },
       "lemma list"},
      {"reading with an unknown full id",
       [](DictImage &d) {
         // Full ids run from kFullSplIdStart for spelling_count values, so this is the first one
         // past them. The low five bits are kept, leaving the half id as it was.
         d.single_splid[0] = static_cast<uint16_t>(((kFullSplIdStart + d.spelling_count) << 5) |
                                                   (d.single_splid[0] & 31));
       },
       "lemma list"},
      {"reading with a half id that does not cover it",
       [](DictImage &d) {
         // Takes 2, or 22 when the reading already has 2, so the half id changes in either case
         // while the full id stays.
         const uint16_t full = d.single_splid[0] >> 5;
         const uint16_t half = d.single_splid[0] & 31;
         d.single_splid[0] = static_cast<uint16_t>((full << 5) | (half == 2 ? 22 : 2));
       },
       "lemma list"},
      {"reading with half id 31",
       [](DictImage &d) { d.single_splid[0] = static_cast<uint16_t>(d.single_splid[0] | 31); },
       "lemma list"},
      {"lemma hanzi without a reading", [](DictImage &d) { d.text[d.pos[1] - 1] = 0xFFFE; },
       "lemma list"},
      {"lemma group out of order",
       [](DictImage &d) {
         // Exchanges the first two lemmas of two hanzi, both characters of each, so the lemmas
         // stay whole and only their order breaks.
         std::swap(d.text[d.pos[1]], d.text[d.pos[1] + 2]);
         std::swap(d.text[d.pos[1] + 1], d.text[d.pos[1] + 3]);
       },
       "lemma list"},
      {"root's first son not at 1", [](DictImage &d) { d.le0[0].son_1st_off = 2; }, "trie"},
      {"a spelling without a first-level node", [](DictImage &d) { d.le0.pop_back(); }, "trie"},
      {"first-level nodes out of order",
       [](DictImage &d) { std::swap(d.le0[1].spl_idx, d.le0[2].spl_idx); }, "trie"},
      {"first-level sons outside the deep nodes",
       [](DictImage &d) {
         d.first_level_parent().son_1st_off = static_cast<uint32_t>(d.ge1.size());
       },
       "trie"},
      {"first-level lemmas outside the id buffer",
       [](DictImage &d) {
         d.le0[1].homo_num = 1;
         d.le0[1].homo_1st_off = static_cast<uint32_t>(d.lemma_ids.size() / 3);
       },
       "trie"},
      {"deep sons outside the deep nodes",
       [](DictImage &d) { set_son_1st_off(&d.deep_parent(), static_cast<uint32_t>(d.ge1.size())); },
       "trie"},
      {"deep lemmas outside the id buffer",
       [](DictImage &d) {
         // Two entries starting at the last one reach just one past the end, so the check has to
         // look at the end of the range and not only at its start.
         d.ge1[0].homo_num = 2;
         set_homo_1st_off(&d.ge1[0], static_cast<uint32_t>(d.lemma_ids.size() / 3 - 1));
       },
       "trie"},
      {"sons not ascending",
       [](DictImage &d) {
         // Needs a parent with two sons, as zhong has with gong and guo; with one son there would
         // be no order to break.
         const LmaNodeLe0 &parent = d.first_level_parent(2);
         std::swap(d.ge1[parent.son_1st_off].spl_idx, d.ge1[parent.son_1st_off + 1].spl_idx);
       },
       "trie"},
      {"son with a half id", [](DictImage &d) { d.ge1[0].spl_idx = 2; }, "trie"},
      {"deep node with two parents",
       [](DictImage &d) {
         // Copied before the loop writes to the nodes. A first-level node without sons then claims
         // the first son of this one, which gives that deep node two parents.
         const LmaNodeLe0 parent = d.first_level_parent();
         for (size_t i = 1; i < d.le0.size(); ++i) {
           if (d.le0[i].son_num == 0) {
             d.le0[i].son_1st_off = parent.son_1st_off;
             d.le0[i].son_num = 1;
             return;
           }
         }
       },
       "trie"},
      {"deep node with sons at index 0", [](DictImage &d) { set_son_1st_off(&d.deep_parent(), 0); },
       "trie"},
      {"lemma at the wrong level",
       [](DictImage &d) {
         // The first id belongs to a lemma of one hanzi, while a deep node stands for at least two
         // spellings.
         const uint32_t single = d.ids[0];
         for (const LmaNodeGe1 &node : d.ge1) {
           if (node.homo_num > 0) {
             d.set_lemma_id(homo_1st_off_of(node), single);
             return;
           }
         }
       },
       "trie"},
      {"lemma range running into longer lemmas",
       [](DictImage &d) {
         // The last first-level lemmas are followed by those of the second level.
         LmaNodeLe0 *last = nullptr;
         for (LmaNodeLe0 &node : d.le0) {
           if (node.homo_num > 0 && (!last || node.homo_1st_off > last->homo_1st_off))
             last = &node;
         }
         last->homo_num += 1;
       },
       "trie"},
      {"lemma id outside the list",
       [](DictImage &d) { d.set_lemma_id(d.lemma_ids.size() / 3 - 1, d.ids[8]); }, "trie"},
      {"top lemma count not below the buffer length",
       [](DictImage &d) { d.top_lemma_num = static_cast<uint32_t>(d.lemma_ids.size()); }, "trie"},
  };

  // Shows that the round trip gives a file that loads, so a refusal below comes from the mutation
  // and not from taking the file apart.
  ASSERT_TRUE(open(DictImage::parse(good_).bytes())) << "taking apart and back loses nothing";
  for (const Mutation &mutation : mutations) {
    DictImage image = DictImage::parse(good_);
    mutation.apply(image);
    // Guards against a mutation that found nothing to change, such as a search loop that ran to
    // its end; its good file would load and blur the result.
    ASSERT_NE(image.bytes(), good_) << mutation.name;
    EXPECT_FALSE(open(image.bytes())) << mutation.name;
    // A match at position 0 means the report starts with the section. A file refused by the check
    // of another section would pass the line above but fail here.
    EXPECT_EQ(dict_.open_report().rfind(std::string(mutation.section) + " at byte ", 0), 0u)
        << mutation.name << ": " << dict_.open_report();
    expect_empty();
  }
}

// The refusal names the first check that failed by its section and the byte
// of the file where the broken field lies.
TEST_F(DictFileTest, RefusalNamesTheSectionAndTheByte) {
  // The offsets follow from the field sizes: 76 is the count and two tables of nine, 4 + 36 + 36,
  // and 16 is the four trie counts. With 27 bytes of spellings, two single hanzi and four
  // characters of text, the trie starts at 27 + 76 + 8 + 8 = 119. Three first-level nodes from
  // 135, one deep node from 183 and nine id bytes then put the scores at 202.
  const DictImage good = DictImage::parse(good_);
  const uint64_t list_start = static_cast<uint64_t>(good.spellings.size());
  const uint64_t trie_start =
      list_start + 76 + 4 * uint64_t{good.single_hz.size()} + 2 * uint64_t{good.text.size()};
  const uint64_t first_level = trie_start + 16;
  const uint64_t deep = first_level + 16 * uint64_t{good.le0.size()};
  const uint64_t scores = deep + 10 * uint64_t{good.ge1.size()} + good.lemma_ids.size();
  // Damages a copy, so the cases do not add up and the offsets taken from the good image stay
  // valid.
  const auto damaged = [&good](const std::function<void(DictImage &)> &damage) {
    DictImage d = good;
    damage(d);
    return d.bytes();
  };
  struct Case {
    const char *name;
    QByteArray file;
    std::string failure_begins;
  };
  const Case cases[] = {
      {"lemma list cut short", good_.left(static_cast<int>(list_start) + 50),
       "lemma list at byte " + std::to_string(list_start) + ":"},
      {"root's first son", damaged([](DictImage &d) { d.le0[0].son_1st_off = 2; }),
       "trie at byte " + std::to_string(first_level) + ": first-level node 0"},
      {"first-level node out of order",
       damaged([](DictImage &d) { std::swap(d.le0[1].spl_idx, d.le0[2].spl_idx); }),
       "trie at byte " + std::to_string(first_level + 16) + ": first-level node 1"},
      {"deep node with a half id", damaged([](DictImage &d) { d.ge1[0].spl_idx = 2; }),
       "trie at byte " + std::to_string(deep) + ": deep node 0"},
      {"ids without a score", damaged([](DictImage &d) {
         d.slot_count = d.ids[8] - 1;
         d.code_index.chop(d.code_index.size() - static_cast<int>(d.slot_count));
       }),
       "unigram scores at byte " + std::to_string(scores) + ":"},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_FALSE(open(test.file));
    EXPECT_EQ(dict_.open_report().rfind(test.failure_begins, 0), 0u) << dict_.open_report();
  }
  ASSERT_TRUE(open(good_));
  EXPECT_EQ(dict_.open_report(), "") << "a successful open clears the last refusal";
}

// The image with its runs of deep sons stored in reverse order but for the
// first (index 0 must stay a first-level node's first son), so that deep
// nodes mostly come before their parents; the trie is the same.
DictImage with_son_runs_reversed(DictImage d) {
  // Moves whole runs, because a parent names only its first son and a count, so sons must stay
  // adjacent and ascending. Runs (0, 2), (2, 1), (3, 1) become (0, 2), (3, 1), (2, 1): the node at
  // 3 moves to 2 and the node at 2 moves to 3.
  std::vector<std::pair<uint32_t, uint32_t>> runs;  // first son, son count
  for (size_t i = 1; i < d.le0.size(); ++i) {
    if (d.le0[i].son_num > 0)
      runs.emplace_back(d.le0[i].son_1st_off, d.le0[i].son_num);
  }
  for (const LmaNodeGe1 &node : d.ge1) {
    if (node.son_num > 0)
      runs.emplace_back(son_1st_off_of(node), node.son_num);
  }
  std::sort(runs.begin(), runs.end());
  std::reverse(runs.begin() + 1, runs.end());
  std::vector<uint32_t> new_index(d.ge1.size());
  std::vector<LmaNodeGe1> nodes;
  for (const auto &run : runs) {
    for (uint32_t old = run.first; old < run.first + run.second; ++old) {
      new_index[old] = static_cast<uint32_t>(nodes.size());
      nodes.push_back(d.ge1[old]);
    }
  }
  // If a node lay in no run or in two, the index map would be wrong and the offsets below would
  // point at the wrong sons.
  if (nodes.size() != d.ge1.size())
    throw std::string("the deep nodes are not exactly the runs of sons");
  // Only nodes with sons are translated: the index kept by a node without sons need not name a
  // run, and may lie outside the map.
  for (size_t i = 1; i < d.le0.size(); ++i) {
    if (d.le0[i].son_num > 0)
      d.le0[i].son_1st_off = new_index[d.le0[i].son_1st_off];
  }
  for (LmaNodeGe1 &node : nodes) {
    if (node.son_num > 0)
      set_son_1st_off(&node, new_index[son_1st_off_of(node)]);
  }
  d.ge1 = nodes;
  return d;
}

TEST_F(DictFileTest, DeepNodesMayComeBeforeTheirParents) {
  ASSERT_TRUE(open(good_));
  const DictImage good = DictImage::parse(good_);
  // Must be read here, while the good file is loaded; after the next open the same call would
  // describe the reordered file and the comparison would prove nothing.
  const std::vector<std::vector<uint16_t>> paths = lemma_paths(good);

  const DictImage reordered = with_son_runs_reversed(good);
  ASSERT_NE(reordered.bytes(), good_);
  ASSERT_TRUE(open(reordered.bytes()));
  expect_paths_lead_to_lemmas(good, paths);

  // The checks hold for sons met before their parent: a second parent, and
  // a son with a half id, are refused there too.
  DictImage two_parents = reordered;
  const LmaNodeGe1 parent = two_parents.deep_parent();
  const uint32_t sons = son_1st_off_of(parent);
  for (uint32_t i = 0; i < two_parents.ge1.size(); ++i) {
    LmaNodeGe1 &node = two_parents.ge1[i];
    // Leaves out the parent's own sons: one of them pointing at the run would make a node its own
    // ancestor or its sibling's parent, and the refusal could then have another cause than the
    // second parent.
    if (node.son_num == 0 && (i < sons || i >= sons + parent.son_num)) {
      set_son_1st_off(&node, sons);
      node.son_num = 1;
      break;
    }
  }
  ASSERT_NE(two_parents.bytes(), reordered.bytes());
  EXPECT_FALSE(open(two_parents.bytes()));
  expect_empty();

  DictImage unordered = reordered;
  unordered.ge1[son_1st_off_of(unordered.deep_parent())].spl_idx = 2;
  EXPECT_FALSE(open(unordered.bytes()));
  expect_empty();
}

// The builder writes where a node's sons would begin even when it has none;
// the lookups never read that index, so a file holding another value in
// range there loads all the same, with the same trie.
TEST_F(DictFileTest, UnusedIndexesOfANodeMayHoldAnyValueInRange) {
  ASSERT_TRUE(open(good_));
  const DictImage good = DictImage::parse(good_);
  const std::vector<std::vector<uint16_t>> paths = lemma_paths(good);
  // Each change sets an unused index to 0; false when no node has one to change.
  struct Case {
    const char *what;
    std::function<bool(DictImage *)> change;
  } cases[] = {
      {"son index of the first deep node without sons",
       [](DictImage *d) {
         for (LmaNodeGe1 &n : d->ge1) {
           // A node whose index is already 0 is passed over, since setting it would leave the file
           // as it was and the case would test nothing.
           if (n.son_num == 0 && son_1st_off_of(n) != 0) {
             set_son_1st_off(&n, 0);
             return true;
           }
         }
         return false;
       }},
      {"son index of the last first-level node without sons",
       [](DictImage *d) {
         for (size_t i = d->le0.size() - 1; i > 0; --i) {
           if (d->le0[i].son_num == 0 && d->le0[i].son_1st_off != 0) {
             d->le0[i].son_1st_off = 0;
             return true;
           }
         }
         return false;
       }},
  };
  for (const Case &c : cases) {
    DictImage changed = good;
    ASSERT_TRUE(c.change(&changed)) << c.what;
    ASSERT_TRUE(open(changed.bytes())) << c.what << ": " << dict_.open_report();
    expect_paths_lead_to_lemmas(good, paths);
  }
}

// Two lemmas of each length that differ only in their last hanzi (一...一一
// and 一...一二): a group holding them in the wrong order is refused whatever
// the place of the difference, one holding two equal neighbours loads.
TEST_F(DictFileTest, GroupOrderIsDecidedByTheLastDifferingHanzi) {
  QByteArray lexicon = "一 100 yi\n二 100 er\n";
  // For length 2 this adds 一一 read yi yi and 一二 read yi er, so that each group from 2 to 8 holds
  // exactly two lemmas.
  for (int len = 2; len <= 8; ++len) {
    const QByteArray spellings = QByteArray("yi ").repeated(len - 1);
    lexicon += QByteArray("一").repeated(len) + " 50 " + spellings + "yi\n";
    lexicon += QByteArray("一").repeated(len - 1) + "二 40 " + spellings + "er\n";
  }
  const QString path = morvane_test::write_test_dict(dir_.path(), lexicon);
  ASSERT_FALSE(path.isEmpty());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray built = file.readAll();
  ASSERT_TRUE(open(built));

  for (uint32_t len = 2; len <= 8; ++len) {
    const DictImage image = DictImage::parse(built);
    ASSERT_EQ(image.pos[len] - image.pos[len - 1], 2 * len);
    // Index of the second lemma's last hanzi; the first lemma's lies len before it. For length 3
    // the group begins at 6, after two single hanzi and four characters of length 2, so the two
    // last hanzi are at 8 and 11.
    const size_t second_last = image.pos[len - 1] + 2 * len - 1;

    DictImage swapped = image;
    std::swap(swapped.text[second_last - len], swapped.text[second_last]);
    EXPECT_FALSE(open(swapped.bytes())) << "length " << len;

    DictImage equal = image;
    equal.text[second_last] = equal.text[second_last - len];
    EXPECT_TRUE(open(equal.bytes())) << "length " << len;
  }
}

TEST_F(DictFileTest, DocumentedExampleLoads) {
  // The worked example of docs/formats/system-dictionary.md.
  QByteArray file;
  put(&file, uint32_t{7});
  put(&file, uint32_t{2});
  put(&file, 1.0f);
  put(&file, uint8_t{100});
  // The lengths are given because the entries contain zero bytes, at which an append without a
  // length would stop. Both are 7 bytes, the entry size written first.
  file.append("GUO\0\0\0\x78", 7);
  file.append("ZhONG\0\x5A", 7);
  put(&file, uint32_t{2});
  put_array(&file, std::vector<uint32_t>{0, 2, 4, 4, 4, 4, 4, 4, 4});
  put_array(&file, std::vector<uint32_t>{1, 3, 4, 4, 4, 4, 4, 4, 4});
  put_array(&file, std::vector<uint16_t>{0x4E2D, 0x56FD, 31 * 32 + 29, 30 * 32 + 8});
  put_array(&file, std::vector<uint16_t>{0x4E2D, 0x56FD, 0x4E2D, 0x56FD});
  put_array(&file, std::vector<uint32_t>{3, 1, 9, 0});
  // The root has two sons from index 1. Node 30 has id entry 0; node 31 has entry 1 and the deep
  // node 0 as its son, whose own entry is 2. The entries hold the ids 2, 1 and 3, so the path 31,
  // 30 ends at id 3, which is 中国.
  put_array(&file,
            std::vector<LmaNodeLe0>{{1, 0, 0, 2, 0, 0}, {0, 0, 30, 0, 1, 0}, {0, 1, 31, 1, 1, 0}});
  put(&file, LmaNodeGe1{0, 2, 30, 0, 1, 0, 0});
  file.append("\x02\0\0\x01\0\0\x03\0\0", 9);
  put(&file, uint32_t{4});
  std::vector<uint16_t> codes(256, 0);
  codes[0] = 3684;
  codes[1] = 4240;
  codes[2] = 4608;
  put_array(&file, codes);
  file.append("\x02\0\x01\0", 4);
  ASSERT_EQ(file.size(), 722);

  ASSERT_TRUE(open(file));
  const uint16_t zhongguo[] = {31, 30};
  LpiItem item{};
  ASSERT_EQ(dict_.lookup_lemmas(zhongguo, 2, &item, 1), 1u);
  EXPECT_EQ(item.id, 3u);
  EXPECT_EQ(lemma_text(dict_, item.id), "中国");
  // With the others' total at 0 the score is the stored code itself: slot 3 of the index holds 0,
  // and code 0 is 3684.
  dict_.set_others_total(0);
  EXPECT_EQ(dict_.lookup_lemmas(zhongguo, 2, &item, 1), 1u);
  EXPECT_EQ(item.score, 3684);
}

// Every lookup of the engine over a loaded dictionary; engine checks may
// fire for requests that a damaged spelling table makes invalid, nothing else.
void exercise(DictTrie &dict) {
  const uint32_t spelling_count = SpellingTrie::instance().spelling_count();
  // Every id, and one past the last full id; half ids that cover nothing
  // raise a check at once, so they are tried alone only.
  std::vector<uint16_t> ids;
  for (uint16_t id = 0; id < kFullSplIdStart + spelling_count + 1; ++id)
    ids.push_back(id);
  // Pairs are built from these ids only: full ids, and half ids that stand for at least one full
  // id. Otherwise the check raised by one bad half id would end the lookup before its partner was
  // reached.
  std::vector<uint16_t> covering;
  for (uint16_t id : ids) {
    uint16_t first_full = 0;
    if (!SpellingTrie::is_half_id(id) || SpellingTrie::instance().half_to_full(id, &first_full) > 0)
      covering.push_back(id);
  }
  LpiItem items[64];
  // Each lookup gets its own guard, so one engine check does not skip the lookups after it. Only
  // std::string is caught; another exception still fails the test.
  auto guarded = [](const std::function<void()> &call) {
    try {
      call();
    } catch (const std::string &) {
    }
  };
  for (uint16_t first : ids)
    guarded([&] { dict.lookup_lemmas(&first, 1, items, 64); });
  for (uint16_t first : covering) {
    for (uint16_t second : covering) {
      const uint16_t pair[] = {first, second, second};
      guarded([&] { dict.lookup_lemmas(pair, 2, items, 64); });
      guarded([&] { dict.lookup_lemmas(pair, 3, items, 64); });
    }
    guarded([&] {
      DictExtArgs dep{};
      // Starts a new walk for this first id; the first step below passes handle 0, as there is
      // nothing to extend yet.
      dict.reset_milestones(0, 0);
      dep.splids[0] = first;
      dep.id_start = first;
      dep.id_num = 1;
      // A half id stands for a run of full ids: half_to_full stores the first of them in id_start
      // and returns how many there are. A full id is a run of one.
      if (SpellingTrie::is_half_id(first))
        dep.id_num = SpellingTrie::instance().half_to_full(first, &dep.id_start);
      size_t count = 0;
      MileStoneHandle handle = dict.extend_by_step(0, &dep, items, 64, &count);
      // Up to three more steps, each offering all full ids, so the walk follows sons of any
      // spelling. Handle 0 means that no path is left and ends it early.
      for (uint16_t step = 1; step < 4 && handle != 0; ++step) {
        dep.splids_extended = step;
        dep.id_start = kFullSplIdStart;
        dep.id_num = static_cast<uint16_t>(spelling_count);
        handle = dict.extend_by_step(handle, &dep, items, 64, &count);
      }
    });
  }
  // Requires a loaded dictionary, since the list is null after a refusal. The loop includes id 0
  // and the id one past the last lemma, neither of which names one.
  const uint32_t *start_ids = dict.dict_list()->len_start_id();
  for (LemmaIdType id = 0; id <= start_ids[kMaxLemmaLen]; ++id) {
    char16 text[kMaxLemmaLen + 1] = {};
    const uint16_t len = dict.lemma_string(id, text, kMaxLemmaLen + 1);
    uint16_t splids[kMaxLemmaLen] = {};
    guarded([&] { dict.lemma_spelling_ids(id, splids, kMaxLemmaLen, false); });
    // Gives each proper beginning of the lemma as history, so that at least one hanzi is left to
    // predict; a lemma of one hanzi makes no call.
    for (uint16_t history = 1; history < len; ++history) {
      PredictItem predictions[16];
      guarded([&] { dict.predict(text, history, predictions, 16, 0); });
    }
  }
}

TEST_F(DictFileTest, RandomDamageIsRefusedOrHarmless) {
  // A fixed seed gives the same damage on each run, so a failing round can be repeated.
  std::mt19937 random(20261222);
  int loaded = 0, refused = 0;
  for (int round = 0; round < 3000; ++round) {
    QByteArray damaged = good_;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i)
      damaged[static_cast<int>(random() % damaged.size())] = static_cast<char>(random());
    // Stays false when the load throws, so that round counts as refused and its dictionary is not
    // exercised.
    bool opened = false;
    try {
      opened = open(damaged);
    } catch (const std::string &) {
      // Only a first level larger than the spelling table raises at load.
    }
    if (!opened) {
      ++refused;
      continue;
    }
    ++loaded;
    exercise(dict_);
  }
  // Both outcomes have to occur: without a load no lookup would have run on damaged data, and
  // without a refusal the checks at load would not have been tried.
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
