// SPDX-License-Identifier: MIT
// The IBus engine's settings file: the keys it reads, the defaults it keeps.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <vector>

#include "ibussettings.h"

namespace {

struct Expected {
  int page_size;
  bool prediction;
  bool punctuation;
  QString user_dict;
  QString system_dict;
};

TEST(IBusSettings, ReadsEachKeyAndKeepsTheDefaultsOfTheOthers) {
  const FrontendSettings defaults;
  struct Case {
    const char *file;  // nullptr: no file at all
    Expected expected;
  };
  const std::vector<Case> cases = {
      {nullptr, {defaults.page_size, defaults.prediction, defaults.punctuation, {}, {}}},
      {"[General]\nPageSize=5\n", {5, defaults.prediction, defaults.punctuation, {}, {}}},
      {"[General]\nPrediction=false\nChinesePunctuation=false\n",
       {defaults.page_size, false, false, {}, {}}},
      {"[General]\nUserDictionary=/u.dict\nSystemDictionary=/s.dict\n",
       {defaults.page_size, defaults.prediction, defaults.punctuation, "/u.dict", "/s.dict"}},
  };
  for (const Case &c : cases) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ibus.conf"));
    if (c.file != nullptr) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(c.file);
    }
    const FrontendSettings read = read_ibus_settings(path);
    const char *label = c.file != nullptr ? c.file : "(no file)";
    EXPECT_EQ(read.page_size, c.expected.page_size) << label;
    EXPECT_EQ(read.prediction, c.expected.prediction) << label;
    EXPECT_EQ(read.punctuation, c.expected.punctuation) << label;
    EXPECT_EQ(read.user_dict, c.expected.user_dict) << label;
    EXPECT_EQ(read.system_dict, c.expected.system_dict) << label;
  }
}

TEST(IBusSettings, FileFollowsXdgConfigHome) {
  QTemporaryDir home;
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
  EXPECT_EQ(ibus_settings_path(), home.filePath(QStringLiteral("morvane/ibus.conf")));
  qputenv("XDG_CONFIG_HOME", saved);
}

}  // namespace
