// SPDX-License-Identifier: MIT
// Morvane: turns pinyin letters into pages of Chinese candidates.
//
// A host opens the engine with Initialize, searches with SearchByPinyin and
// closes it with Destroy. The library holds one engine for the whole process.
// Calls may come from any thread but are not meant to overlap; if they do,
// one process-wide lock makes them run one after the other.
// Initialize and SearchByPinyin return true on success; on failure they
// return false and record a short message in the Error.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#if defined(MORVANE_BUILDING_LIBRARY)
#define MORVANE_EXPORT __attribute__((visibility("default")))
#else
#define MORVANE_EXPORT
#endif

namespace Morvane {

// The special members of the four records are declared here and defined in the
// library, so that they are exported by name; all of them are the memberwise ones.

// What Initialize needs.
struct MORVANE_EXPORT InitArg {
  InitArg();
  InitArg(const InitArg &other);
  InitArg(InitArg &&other) noexcept;
  InitArg &operator=(const InitArg &other);
  InitArg &operator=(InitArg &&other) noexcept;
  ~InitArg();

  bool isDebug = false;       // log the engine failures a search absorbs (Qt warning log)
  bool enablePinyin = false;  // open the pinyin engine if it is not open yet
  QString sysDictPath;        // the system dictionary file (read only)
  QString usrDictPath;        // the user dictionary file (created when missing or invalid)
  // The word-pair model: pairModelPath, or when it is empty the system
  // dictionary's path with its extension replaced by ".pairs" (system.dict ->
  // system.pairs), used only if that file exists. A model that does not fit
  // the system dictionary is refused with a warning, and the engine searches
  // without it.
  bool usePairModel = true;
  QString pairModelPath;
};

// One search request.
struct MORVANE_EXPORT SearchInArg {
  SearchInArg();
  SearchInArg(const SearchInArg &other);
  SearchInArg(SearchInArg &&other) noexcept;
  SearchInArg &operator=(const SearchInArg &other);
  SearchInArg &operator=(SearchInArg &&other) noexcept;
  ~SearchInArg();

  qint32 imeType = 0;         // 0 unspecified (rejected), 1 pinyin
  qint32 maxSpellingLen = 0;  // handed to the decoder; 0 stands for 39
  qint32 maxHanziLen = 0;     // handed to the decoder; 0 stands for 40
  qint32 pageCandsSize = 0;   // candidates per page; 0 or less returns no page
  qint32 pageIndex = 0;       // requested page from 0; negative means page 0
  QString spelling;           // the pinyin letters
};

// One search result.
struct MORVANE_EXPORT SearchOutArg {
  SearchOutArg();
  SearchOutArg(const SearchOutArg &other);
  SearchOutArg(SearchOutArg &&other) noexcept;
  SearchOutArg &operator=(const SearchOutArg &other);
  SearchOutArg &operator=(SearchOutArg &&other) noexcept;
  ~SearchOutArg();

  QString srcSpelling;         // the request's letters, unchanged
  QString imeSpelling;         // the letters the decoder holds after the search
  quint32 totalCandsSize = 0;  // candidates, the whole-input candidate included
  qint32 totalPagesSize = 0;   // pages of the given page size
  qint32 currPageIndex = 0;    // the page returned (0 when the index was out of range)
  qint32 currCandsSize = 0;    // entries in candidates
  QStringList candidates;      // the texts of the page, in candidate order

  void clear();
  // Seven "key: value" lines.
  QString tell() const;
  QJsonObject toJsonObj() const;
};

// The outcome of a call. Converts to true when an error is recorded.
class MORVANE_EXPORT Error {
 public:
  Error();
  Error(const Error &other);
  Error(Error &&other) noexcept;
  Error &operator=(const Error &other);
  Error &operator=(Error &&other) noexcept;
  ~Error();

  void clear();
  QString getMsg() const;
  void setMsg(const QString &msg);
  operator bool() const;

 private:
  bool hasError = false;
  QString msg;
};

// One typing request. Each typing call reads the fields its comment names.
struct MORVANE_EXPORT ComposeInArg {
  ComposeInArg();
  ComposeInArg(const ComposeInArg &other);
  ComposeInArg(ComposeInArg &&other) noexcept;
  ComposeInArg &operator=(const ComposeInArg &other);
  ComposeInArg &operator=(ComposeInArg &&other) noexcept;
  ~ComposeInArg();

  qint32 imeType = 0;        // 0 unspecified (rejected), 1 pinyin
  qint32 pageCandsSize = 0;  // entries per page of the answer; 0 or less returns no page
  qint32 pageIndex = 0;      // requested page from 0; negative means page 0
  qint32 candIndex = -1;     // a pick: index in the whole list, across pages
  QString spelling;          // SetOpenSpelling: the open letters, after the fixed text
  QString history;           // GetPredictions: the text to follow; empty: the last commit
};

// The state of the composition after a typing call, and the page to show.
struct MORVANE_EXPORT CompositionOutArg {
  CompositionOutArg();
  CompositionOutArg(const CompositionOutArg &other);
  CompositionOutArg(CompositionOutArg &&other) noexcept;
  CompositionOutArg &operator=(const CompositionOutArg &other);
  CompositionOutArg &operator=(CompositionOutArg &&other) noexcept;
  ~CompositionOutArg();

  QString committedText;      // text this call committed, for the host to insert; else empty
  QString fixedText;          // text of the picks so far
  QString openSpelling;       // letters no pick covers yet
  QStringList openSyllables;  // openSpelling as the decoder splits it; letters it did
                              // not take come last as one entry
  QString typedSpelling;      // every letter of the composition, as typed
  qint32 pickCount = 0;       // picks that made fixedText
  bool isPrediction = false;  // page holds predictions of what follows the last commit
  SearchOutArg page;          // candidates of openSpelling, or the predictions

  void clear();
  // "key: value" lines, the page's own lines last.
  QString tell() const;
  QJsonObject toJsonObj() const;
};

// Opens the pinyin engine over the two dictionaries when enablePinyin is set
// and it is not open yet.
MORVANE_EXPORT bool Initialize(const InitArg &arg, Error &err);
// Searches the letters and returns one page of candidates.
MORVANE_EXPORT bool SearchByPinyin(const SearchInArg &inArg, SearchOutArg &outArg, Error &err);
// Closes the engine; the user dictionary writes its changes back.
MORVANE_EXPORT void Destroy();
// The typing session. The engine holds one composition: text fixed by picks
// and the letters still open. A pick, undo or commit answers with the state
// and one page, like a search, and leaves the state unchanged when it fails.
// A commit learns what was typed in the user dictionary, which a thread of
// the library writes back 2 s after the last change (10 s after the first
// one when commits never pause that long), besides at Destroy.
//
// Replaces the open letters (spelling) and searches them; empty letters
// leave the fixed text and show no candidates.
MORVANE_EXPORT bool SetOpenSpelling(const ComposeInArg &inArg, CompositionOutArg &outArg,
                                    Error &err);
// Picks candidate candIndex of the open letters (or of the predictions).
// One that covers every open letter commits the composition; otherwise its
// text is fixed and the letters it did not cover are searched.
MORVANE_EXPORT bool PickCandidate(const ComposeInArg &inArg, CompositionOutArg &outArg, Error &err);
// Takes back the last pick: its letters are open again, with the same candidates.
MORVANE_EXPORT bool UndoPick(const ComposeInArg &inArg, CompositionOutArg &outArg, Error &err);
// Commits early: the fixed text and the first candidate of the open letters.
MORVANE_EXPORT bool CommitComposition(const ComposeInArg &inArg, CompositionOutArg &outArg,
                                      Error &err);
// Drops the composition without committing or learning anything.
MORVANE_EXPORT bool CancelComposition(const ComposeInArg &inArg, CompositionOutArg &outArg,
                                      Error &err);
// The state and page pageIndex of what is shown (candidates or predictions).
MORVANE_EXPORT bool GetComposition(const ComposeInArg &inArg, CompositionOutArg &outArg,
                                   Error &err);
// Words that usually follow history (or the last commit), user words first;
// only while no letter is open.
MORVANE_EXPORT bool GetPredictions(const ComposeInArg &inArg, CompositionOutArg &outArg,
                                   Error &err);
// Commits prediction candIndex and predicts what follows it.
MORVANE_EXPORT bool PickPrediction(const ComposeInArg &inArg, CompositionOutArg &outArg,
                                   Error &err);
// Five fixed spellings for a host's own checks.
MORVANE_EXPORT QStringList GetTestData_Pinyin_UnableSpellings();
// A file name as the system gives it (argv, a directory listing) in the form
// that the paths of InitArg take, which keeps every byte: valid UTF-8 as its
// characters, each other byte as the lone code unit U+DC00 + byte. Initialize
// hands a path to the file system as these bytes, so a name that is not
// UTF-8 opens too; a plain QString path is used as its UTF-8.
MORVANE_EXPORT QString PathFromBytes(const QByteArray &bytes);

// Spelling options: fuzzy pairs and corrections of common slips, all off
// until set. They are recorded on the open engine and kept until set again;
// Destroy drops them with the engine. A fuzzy or corrected spelling costs a
// score penalty, so that an exact reading of the same lemma ranks above it.

// The options that are on, by name; every name not listed is off.
struct MORVANE_EXPORT SpellingOptions {
  SpellingOptions();
  SpellingOptions(const SpellingOptions &other);
  SpellingOptions(SpellingOptions &&other) noexcept;
  SpellingOptions &operator=(const SpellingOptions &other);
  SpellingOptions &operator=(SpellingOptions &&other) noexcept;
  ~SpellingOptions();

  // Pairs whose sides also match each other, in full spellings and initials:
  // z=zh c=ch s=sh n=l r=l f=h an=ang en=eng in=ing ian=iang uan=uang
  // (either side first).
  QStringList fuzzy;
  // Slips read as the right spelling: ign (xign for xing), uei (guei for gui),
  // iou (liou for liu), uen (luen for lun), v (jv for ju after j, q, x, y).
  QStringList corrections;
};

// Sets the options of the open engine, replacing the ones set before. An
// unknown name, or no open engine (before Initialize, after Destroy), fails
// with a message and changes nothing.
MORVANE_EXPORT bool SetSpellingOptions(const SpellingOptions &options, Error &err);
// The options of the open engine, in the order of the lists below; none
// while no engine is open.
MORVANE_EXPORT SpellingOptions GetSpellingOptions();
// Every fuzzy pair and every correction by name.
MORVANE_EXPORT QStringList AvailableFuzzyPairs();
MORVANE_EXPORT QStringList AvailableCorrections();

}  // namespace Morvane
