// SPDX-License-Identifier: MIT
// The exported operations: open, search and close the pinyin engine.
//
// The engine reports a broken invariant by throwing a std::string. Exactly
// three places catch it, and nothing else: Initialize (reported in the
// Error), SearchByPinyin (reported in the Error) and the retry of
// run_pinyin_search, which answers a failure while the letters are decoded by
// dropping the last letter. Every other exception passes to the host.
#include <QDir>
#include <QFileInfo>
#include <QMessageLogger>

#include <string>
#include <utility>

#include "calllock.h"
#include "composition.h"
#include "decoderfront.h"
#include "morvane.h"
#include "pairmodelcheck.h"
#include "pathbytes.h"
#include "pinyinsearch.h"
#include "writeback.h"

namespace Morvane {
namespace {

using internal::g_isDebug;
using internal::g_pinyinInited;
using internal::PairModelCheck;
using internal::run_pinyin_search;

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

// The model file Initialize looks for; empty when none is wanted or found.
QString pair_model_path(const InitArg &arg) {
  if (!arg.usePairModel)
    return QString();
  if (!arg.pairModelPath.isEmpty())
    return arg.pairModelPath;
  const QFileInfo dict(arg.sysDictPath);
  const QString beside = dict.dir().filePath(dict.completeBaseName() + QStringLiteral(".pairs"));
  return QFileInfo::exists(beside) ? beside : QString();
}

// Hands the checked pair model, if one is wanted, to the open decoder; a
// refused model is reported as a warning only, since the engine works as
// well without it.
void use_pair_model(PairModelCheck *check) {
  if (!check->wanted())
    return;
  QString why;
  if (!ime_pinyin::decoder_use_pair_model(check->take(), &why))
    qWarning("morvane: pair model %s refused: %s; searching without it",
             qUtf8Printable(check->path()), qUtf8Printable(why));
}

}  // namespace

bool Initialize(const InitArg &arg, Error &err) {
  const auto lock = take_call_lock();
  err.clear();
  g_isDebug = arg.isDebug;
  QStringList lines;
  if (arg.enablePinyin && !g_pinyinInited) {
    try {
      const QByteArray usr_dict = ime_pinyin::path_to_bytes(arg.usrDictPath);
      const QByteArray sys_dict = ime_pinyin::path_to_bytes(arg.sysDictPath);
      // The model's file is checked while the dictionary loads; that thread
      // is joined by take() or on leaving this block, however it is left.
      PairModelCheck pair_model_check(pair_model_path(arg));
      g_pinyinInited = ime_pinyin::decoder_open(sys_dict.constData(), usr_dict.constData());
      // The engine opens without a user dictionary that does not load, or
      // with a fresh one in place of a damaged one: the user's words are not
      // in use, so the log says so whether or not isDebug is set.
      const std::string user_report = ime_pinyin::decoder_user_dict_report();
      if (!user_report.empty())
        QMessageLogger().warning().noquote()
            << "user dictionary" << arg.usrDictPath << QString::fromStdString(user_report);
      if (g_pinyinInited)
        use_pair_model(&pair_model_check);
      if (!g_pinyinInited) {
        // One arg() call for both: a path holding "%1" stays as it is.
        lines.append(QStringLiteral("can't initialize pinyin engine, sys_dict: %1 usr_dict: %2")
                         .arg(arg.sysDictPath, arg.usrDictPath));
        const std::string system_report = ime_pinyin::decoder_system_dict_report();
        if (!system_report.empty())
          lines.append(QStringLiteral("sys_dict %1 %2")
                           .arg(arg.sysDictPath, QString::fromStdString(system_report)));
      }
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
  // The last page's list and strings lend their buffers to the new page.
  QStringList storage = std::move(outArg.candidates);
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
        run_pinyin_search(inArg, outArg, std::move(storage));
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
  auto lock = take_call_lock();
  internal::wait_for_write_back(lock);
  internal::composition().reset();
  internal::delayed_write_back().reset();
  if (g_pinyinInited) {
    ime_pinyin::decoder_close();
    g_pinyinInited = false;
  }
}

QString PathFromBytes(const QByteArray &bytes) {
  return ime_pinyin::path_from_bytes(bytes);
}

QStringList GetTestData_Pinyin_UnableSpellings() {
  return g_unableSpellings;
}

}  // namespace Morvane
