// SPDX-License-Identifier: MIT
// The exported operations: open, search and close the pinyin engine.
//
// The engine reports a broken invariant by throwing a std::string. Exactly
// three places catch it, and nothing else: Initialize (reported in the
// Error), SearchByPinyin (reported in the Error) and the retry of
// run_pinyin_search, which answers a failure while the letters are decoded by
// dropping the last letter. Every other exception passes to the host.
#include <QMessageLogger>

#include <string>
#include <utility>

#include "calllock.h"
#include "decoderfront.h"
#include "morvane.h"

namespace Morvane {
namespace {

// Stand-ins for a request's maximum lengths of 0.
constexpr qint32 kDefaultMaxSpellingLen = 39;
constexpr qint32 kDefaultMaxHanziLen = 40;
// Units of a candidate text the decoder may write, terminator included.
constexpr uint32_t kCandidateBufLen = 40;

bool g_isDebug = false;
bool g_pinyinInited = false;

QStringList make_unable_spellings() {
  QStringList spellings;
  spellings.reserve(5);
  spellings.append(QStringLiteral("ymyyv"));
  spellings.append(QStringLiteral("ymyiy"));
  spellings.append(QStringLiteral("yimyy"));
  spellings.append(QStringLiteral("zanl"));
  spellings.append(QStringLiteral("ymyy"));
  return spellings;
}

// Built when the library is loaded, before any exported function can run.
const QStringList g_unableSpellings = make_unable_spellings();

// One page of the candidate list: its first candidate and how many it holds.
struct PageSpan {
  qint32 first;
  qint32 count;
};

// The page table of total candidates: full pages of page_size, then one page
// with the remainder if there is one; no pages for no candidates. A search
// reads one page, so the table is computed rather than built: its size and
// the entry asked for.
class PageTable {
 public:
  PageTable(quint32 total, quint32 page_size)
      : page_size_(page_size), full_pages_(total / page_size), remainder_(total % page_size) {}

  qint32 size() const { return static_cast<qint32>(full_pages_ + (remainder_ > 0 ? 1 : 0)); }
  // Entry k, 0 <= k < size().
  PageSpan at(quint32 k) const {
    return {static_cast<qint32>(k * page_size_),
            static_cast<qint32>(k < full_pages_ ? page_size_ : remainder_)};
  }

 private:
  quint32 page_size_;
  quint32 full_pages_;
  quint32 remainder_;
};

// The text of candidate i, empty when the decoder delivers none.
QString fetch_candidate(int i) {
  ime_pinyin::char16 buffer[kCandidateBufLen + 1] = {};
  if (ime_pinyin::decoder_get_candidate(static_cast<uint32_t>(i), buffer, kCandidateBufLen) ==
      nullptr)
    return QString();
  // Bounds the text even if the decoder wrote no terminator.
  buffer[kCandidateBufLen] = 0;
  return QString::fromUtf16(buffer);
}

// Decodes the letters, dropping the last one after each engine failure, and
// fills the result with one page. A failure while a candidate is fetched
// passes to the caller.
void run_pinyin_search(const SearchInArg &inArg, SearchOutArg &outArg) {
  ime_pinyin::decoder_set_max_lengths(
      inArg.maxSpellingLen == 0 ? kDefaultMaxSpellingLen : inArg.maxSpellingLen,
      inArg.maxHanziLen == 0 ? kDefaultMaxHanziLen : inArg.maxHanziLen);

  QString letters = inArg.spelling;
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
      letters = letters.left(letters.size() - 1);
    }
  }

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
  QStringList texts;
  texts.reserve(page.count);
  for (qint32 i = page.first; i < page.first + page.count; ++i) {
    QString text = fetch_candidate(i);
    // The whole-input candidate shows only the part that is not fixed yet.
    if (i == 0)
      text.remove(0, static_cast<int>(fixed_len));
    texts.append(text);
  }
  outArg.candidates = std::move(texts);
}

}  // namespace

bool Initialize(const InitArg &arg, Error &err) {
  const auto lock = take_call_lock();
  err.clear();
  g_isDebug = arg.isDebug;
  QStringList lines;
  if (arg.enablePinyin && !g_pinyinInited) {
    try {
      const QByteArray usr_dict = arg.usrDictPath.toUtf8();
      const QByteArray sys_dict = arg.sysDictPath.toUtf8();
      g_pinyinInited = ime_pinyin::decoder_open(sys_dict.constData(), usr_dict.constData());
      if (!g_pinyinInited)
        lines.append(QStringLiteral("can't initialize pinyin engine, sys_dict: %1 usr_dict: %2")
                         .arg(arg.sysDictPath)
                         .arg(arg.usrDictPath));
    } catch (const std::string &failure) {
      ime_pinyin::decoder_close();
      g_pinyinInited = false;
      lines.append(QStringLiteral("can't initialize pinyin engine, %1")
                       .arg(QString::fromStdString(failure)));
    }
  }
  if (!lines.isEmpty())
    err.setMsg(lines.join(QLatin1Char('\n')));
  return !err;
}

bool SearchByPinyin(const SearchInArg &inArg, SearchOutArg &outArg, Error &err) {
  const auto lock = take_call_lock();
  outArg.clear();
  err.clear();
  outArg.srcSpelling = inArg.spelling;
  switch (inArg.imeType) {
    case 0:
      err.setMsg(QStringLiteral("inArg.imeType unspecified"));
      break;
    case 1:
      if (!g_pinyinInited) {
        err.setMsg(QStringLiteral("curr type pinyin engine uninitialized"));
        break;
      }
      try {
        run_pinyin_search(inArg, outArg);
      } catch (const std::string &failure) {
        err.setMsg(QString::fromStdString(failure));
        return false;
      }
      outArg.currCandsSize = outArg.candidates.size();
      break;
    default:
      err.setMsg(QStringLiteral("curr type pinyin engine unimplemented"));
      break;
  }
  return !err;
}

void Destroy() {
  const auto lock = take_call_lock();
  if (g_pinyinInited) {
    ime_pinyin::decoder_close();
    g_pinyinInited = false;
  }
}

QStringList GetTestData_Pinyin_UnableSpellings() {
  return g_unableSpellings;
}

}  // namespace Morvane
