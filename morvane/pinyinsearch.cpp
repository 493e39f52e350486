// SPDX-License-Identifier: MIT
#include "pinyinsearch.h"

#include <QMessageLogger>

#include <algorithm>
#include <string>
#include <utility>

#include "decoderfront.h"
#include "utf16text.h"

namespace Morvane {
namespace internal {

bool g_isDebug = false;
bool g_pinyinInited = false;

namespace {

// Stand-ins for a request's maximum lengths of 0.
constexpr qint32 kDefaultMaxSpellingLen = 39;
constexpr qint32 kDefaultMaxHanziLen = 40;
// Units of a candidate text the decoder may write, terminator included.
constexpr uint32_t kCandidateBufLen = 40;

// The last search that run_pinyin_search decoded: its request, its
// candidate count, and the decoder and dictionaries just after it.
struct HeldSearch {
  bool valid = false;
  uint64_t serial = 0;
  QString letters;
  qint32 max_spelling_len = 0;
  qint32 max_hanzi_len = 0;
  quint32 total = 0;
  ime_pinyin::DictSnapshot dicts[ime_pinyin::kDictNum] = {};
};

HeldSearch g_held;

}  // namespace

void fetch_candidate_into(int i, QString *text) {
  ime_pinyin::char16 buffer[kCandidateBufLen];
  uint16_t length = 0;
  if (ime_pinyin::decoder_get_candidate(static_cast<uint32_t>(i), buffer, kCandidateBufLen,
                                        &length) == nullptr) {
    *text = QString();
    return;
  }
  // The text ends at its first zero unit, if one comes before its length.
  assign_utf16_to_zero(buffer, static_cast<int>(std::min<uint32_t>(length, kCandidateBufLen)),
                       text);
}

QString fetch_candidate(int i) {
  QString text;
  fetch_candidate_into(i, &text);
  return text;
}

quint32 decoded_length() {
  uint32_t decoded_len = 0;
  return ime_pinyin::decoder_decoded_letters(&decoded_len) != nullptr ? decoded_len : 0;
}

void run_pinyin_search(const SearchInArg &inArg, SearchOutArg &outArg, QStringList storage) {
  g_held.valid = false;
  ime_pinyin::decoder_set_max_lengths(
      inArg.maxSpellingLen == 0 ? kDefaultMaxSpellingLen : inArg.maxSpellingLen,
      inArg.maxHanziLen == 0 ? kDefaultMaxHanziLen : inArg.maxHanziLen);

  // The decoder reads no letter past its capacity, so every attempt on a
  // longer input would repeat the attempt on its first letters: the retries
  // start there, and a search costs at most capacity + 1 attempts whatever
  // the input's length.
  QString letters = inArg.spelling.left(static_cast<int>(ime_pinyin::decoder_letter_capacity()));
  for (;;) {
    try {
      ime_pinyin::decoder_reset_search();
      const QByteArray bytes = letters.toLatin1();
      outArg.totalCandsSize =
          ime_pinyin::decoder_search(bytes.constData(), static_cast<uint32_t>(bytes.size()));
      break;
    } catch (const std::string &failure) {
      if (g_isDebug)
        QMessageLogger().warning() << failure.c_str();
      if (letters.isEmpty()) {
        ime_pinyin::decoder_reset_search();
        return;
      }
      // The last letter goes; when the failure came while a letter was
      // decoded, every attempt that still holds that letter would fail the
      // same way, so the letters go from that one on at once.
      const uint32_t failing = ime_pinyin::decoder_failing_letter();
      letters.truncate(
          static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(letters.size()) - 1, failing)));
    }
  }

  g_held.serial = ime_pinyin::decoder_state_serial();
  g_held.letters = inArg.spelling;
  g_held.max_spelling_len = inArg.maxSpellingLen;
  g_held.max_hanzi_len = inArg.maxHanziLen;
  g_held.total = outArg.totalCandsSize;
  ime_pinyin::decoder_dict_snapshots(g_held.dicts);
  g_held.valid = true;

  uint32_t decoded_len = 0;
  outArg.imeSpelling = QString::fromLatin1(ime_pinyin::decoder_decoded_letters(&decoded_len));

  outArg.currPageIndex = inArg.pageIndex < 0 ? 0 : inArg.pageIndex;
  const qint32 page_size = inArg.pageCandsSize < 0 ? 0 : inArg.pageCandsSize;
  if (page_size == 0) {
    outArg.currPageIndex = 0;
    return;
  }

  const PageTable pages(outArg.totalCandsSize, static_cast<quint32>(page_size));
  outArg.totalPagesSize = pages.size();
  if (0 == pages.size() || outArg.currPageIndex >= outArg.totalPagesSize) {
    outArg.currPageIndex = 0;
    return;
  }

  const PageSpan page = pages.at(static_cast<quint32>(outArg.currPageIndex));
  const uint32_t fixed_len = ime_pinyin::decoder_fixed_length();
  storage.reserve(page.count);
  while (storage.size() > page.count)
    storage.removeLast();
  while (storage.size() < page.count)
    storage.append(QString());
  // One detach of the list for the page, not one for every string.
  const QStringList::iterator page_texts = storage.begin();
  qint32 k = 0;
  if (page.first == 0) {
    fetch_candidate_into(0, &page_texts[0]);
    // The whole-input candidate shows only the part that is not fixed yet.
    page_texts[0].remove(0, static_cast<int>(fixed_len));
    k = 1;
  }
  // The lemma candidates, a few at a time.
  constexpr uint32_t kBatch = 16;
  ime_pinyin::char16 texts[kBatch * ime_pinyin::kLemmaCandidateLen];
  uint16_t lengths[kBatch];
  while (k < page.count) {
    const uint32_t count = std::min<uint32_t>(kBatch, static_cast<uint32_t>(page.count - k));
    const uint32_t written = ime_pinyin::decoder_get_lemma_candidates(
        static_cast<uint32_t>(page.first + k), count, texts, lengths);
    for (uint32_t j = 0; j < count; ++j, ++k) {
      QString &text = page_texts[k];
      if (j < written && 0 != lengths[j])
        assign_utf16_to_zero(texts + j * ime_pinyin::kLemmaCandidateLen, lengths[j], &text);
      else
        text = QString();
    }
  }
  outArg.candidates = std::move(storage);
}

quint32 search_unless_held(const SearchInArg &inArg) {
  if (g_held.valid && g_held.serial == ime_pinyin::decoder_state_serial() &&
      g_held.letters == inArg.spelling && g_held.max_spelling_len == inArg.maxSpellingLen &&
      g_held.max_hanzi_len == inArg.maxHanziLen &&
      ime_pinyin::decoder_dicts_unchanged_since(g_held.dicts))
    return g_held.total;
  SearchOutArg list;
  run_pinyin_search(inArg, list);
  return list.totalCandsSize;
}

}  // namespace internal
}  // namespace Morvane
