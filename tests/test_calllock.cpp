// SPDX-License-Identifier: MIT
// Exported calls that overlap from several threads: each runs whole, so every
// search answers as it does alone and nothing corrupts memory (the suite also
// runs under AddressSanitizer).
#include <morvane/morvane.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "testdict.h"

namespace {

const QByteArray kLexicon =
    "你 900 ni\n好 800 hao\n你好 950 ni hao\n中 700 zhong\n国 600 guo\n中国 990 zhong guo\n"
    "人 500 ren\n中国人 980 zhong guo ren\n";
const char *const kSpellings[] = {"nihao", "zhongguo", "zhongguoren", "ni", "zgr", "qqqq"};

Morvane::InitArg init_arg(const QTemporaryDir &dir, const QString &system_dict) {
  Morvane::InitArg init;
  init.enablePinyin = true;
  init.sysDictPath = system_dict;
  init.usrDictPath = dir.filePath(QStringLiteral("user.dict"));
  return init;
}

QString answer(const char *spelling, QString *error) {
  Morvane::SearchInArg in;
  in.imeType = 1;
  in.pageCandsSize = 5;
  in.spelling = QString::fromLatin1(spelling);
  Morvane::SearchOutArg out;
  Morvane::Error err;
  Morvane::SearchByPinyin(in, out, err);
  *error = err.getMsg();
  return out.tell();
}

TEST(CallLockTest, OverlappingCallsFromThreadsEachRunWhole) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString system_dict = morvane_test::write_test_dict(dir.path(), kLexicon);
  ASSERT_FALSE(system_dict.isEmpty());
  Morvane::Error err;
  ASSERT_TRUE(Morvane::Initialize(init_arg(dir, system_dict), err));
  std::map<const char *, QString> alone;
  for (const char *spelling : kSpellings) {
    QString error;
    alone[spelling] = answer(spelling, &error);
    ASSERT_TRUE(error.isEmpty()) << spelling;
  }

  // Searching threads, and one that closes and opens the engine meanwhile: a
  // search either answers as it did alone or finds the engine closed.
  constexpr int kSearchThreads = 6;
  constexpr int kRounds = 150;
  std::atomic<int> mismatches{0};
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kSearchThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const char *spelling = kSpellings[(t + round) % std::size(kSpellings)];
        QString error;
        const QString text = answer(spelling, &error);
        if (error.isEmpty() && text == alone[spelling])
          ++answered;
        else if (error != QLatin1String("curr type pinyin engine uninitialized"))
          ++mismatches;
      }
    });
  }
  threads.emplace_back([&] {
    // Not before a search has answered: on a loaded machine the searching
    // threads may start late, and could otherwise all run while it is closed.
    while (answered.load() == 0 && mismatches.load() == 0)
      std::this_thread::yield();
    for (int round = 0; round < kRounds / 5; ++round) {
      Morvane::Destroy();
      Morvane::Error open_err;
      if (!Morvane::Initialize(init_arg(dir, system_dict), open_err))
        ++mismatches;
    }
  });
  for (std::thread &thread : threads)
    thread.join();
  Morvane::Destroy();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_GT(answered.load(), 0);
}

}  // namespace
