// SPDX-License-Identifier: MIT
// The smallest real host: open the engine over the installed system dictionary,
// search the letters given on the command line, print the first page, close.
#include <morvane/morvane.h>
#include <morvane/morvaneconfig.h>

#include <QDir>
#include <QTextStream>

int main(int argc, char **argv) {
  QTextStream out(stdout);
  Morvane::Error err;
  Morvane::InitArg init;
  init.enablePinyin = true;
  init.sysDictPath = QStringLiteral(MORVANE_SYSTEM_DICT_PATH);
  init.usrDictPath = QDir::temp().filePath(QStringLiteral("morvane-example-user.dict"));
  if (!Morvane::Initialize(init, err)) {
    QTextStream(stderr) << err.getMsg() << '\n';
    return 1;
  }

  Morvane::SearchInArg in;
  in.imeType = 1;
  in.pageCandsSize = 10;
  in.spelling = QString::fromLatin1(argc > 1 ? argv[1] : "nihao");
  Morvane::SearchOutArg result;
  const bool ok = Morvane::SearchByPinyin(in, result, err);
  out << (ok ? result.tell() : err.getMsg() + '\n');

  Morvane::Destroy();
  return ok ? 0 : 1;
}
